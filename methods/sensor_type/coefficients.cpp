// The special-sensor coefficients of a Callendar-Van Dusen sensor in a configuration pass of
// METHOD_change_sensor_type_conn: the choice of form, the device's coefficients read with
// command 174, the entry as R0, A, B, C or as R0, alpha, beta, delta (converted back to A, B
// and C), and the send with command 175.
#include "methods/sensor_type/change.h"
#include "methods/sensor_type/cvd.h"

namespace sensor_type {
namespace {

inline constexpr std::string_view kSelectForm = "Select Coeff Type";
inline constexpr std::string_view kForms = "Alpha Beta Delta;A B C";
inline constexpr std::string_view kNewValues =
    "New values are:\r\nR0=%[14.5E]{R0}\r\nA= %[14.5E]{A}\r\nB= %[14.5E]{B}\r\nC= %[14.5E]{C}";
inline constexpr std::string_view kComputedValues =
    "Computed values:\r\nR0=%[15.5E]{R0}\r\nA= %[15.5E]{A}\r\nB= %[15.5E]{B}\r\nC= %[15.5E]{C}";
inline constexpr std::string_view kSending = "Sending coefficients";

constexpr auto& kTypeAtCheck = kChosenSensor<kSensorType, 5881, 51, 93>;

// A value as the user enters it and as it is read back, where its paths stand.
struct Entry {
  std::string_view prompt;
  const MethodPath& entered;
  const MethodPath& readBack;
};

// The entry as R0, A, B, C.
constexpr Entry kCoefficientEntries[] = {
    {"Enter R0 value", kChosenSensor<kCoeffR0, 5933, 78, 120>,
     kChosenSensor<kCoeffR0, 5938, 54, 96>},
    {"Enter A value", kChosenSensor<kCoeffA, 5934, 77, 119>, kChosenSensor<kCoeffA, 5939, 53, 95>},
    {"Enter B value", kChosenSensor<kCoeffB, 5935, 77, 119>, kChosenSensor<kCoeffB, 5940, 53, 95>},
    {"Enter C value", kChosenSensor<kCoeffC, 5936, 77, 119>, kChosenSensor<kCoeffC, 5941, 53, 95>},
};

// The entry as R0, alpha, beta, delta.
constexpr Entry kConstantEntries[] = {
    {"Enter R0 value", kChosenSensor<kCoeffR0, 5908, 73, 115>,
     kChosenSensor<kCoeffR0, 5913, 49, 91>},
    {"Enter alpha value", kChosenSensor<kCoeffAlpha, 5909, 76, 118>,
     kChosenSensor<kCoeffAlpha, 5914, 52, 94>},
    {"Enter beta value", kChosenSensor<kCoeffBeta, 5910, 75, 117>,
     kChosenSensor<kCoeffBeta, 5915, 51, 93>},
    {"Enter delta value", kChosenSensor<kCoeffDelta, 5911, 76, 118>,
     kChosenSensor<kCoeffDelta, 5916, 52, 94>},
};

// The device's coefficients, from which the constants are computed and offered.
constexpr auto& kReadA = kChosenSensor<kCoeffA, 5889, 53, 95>;
constexpr auto& kReadB = kChosenSensor<kCoeffB, 5890, 53, 95>;
constexpr auto& kReadC = kChosenSensor<kCoeffC, 5891, 53, 95>;
constexpr auto& kOfferAlpha = kChosenSensor<kCoeffAlpha, 5904, 41, 83>;
constexpr auto& kOfferBeta = kChosenSensor<kCoeffBeta, 5905, 41, 83>;
constexpr auto& kOfferDelta = kChosenSensor<kCoeffDelta, 5906, 41, 83>;

// The coefficients converted from the constants.
constexpr auto& kConvertedA = kChosenSensor<kCoeffA, 5922, 41, 83>;
constexpr auto& kConvertedB = kChosenSensor<kCoeffB, 5923, 41, 83>;
constexpr auto& kConvertedC = kChosenSensor<kCoeffC, 5924, 41, 83>;

// The four entries one after the other, then the four values read back into `into` in the
// same order.
void EnterAndReadBack(Run& run, const Entry (&entries)[4], Single* const (&into)[4]) {
  for (const Entry& entry : entries) run.GetDeviceVariableValue(entry.prompt, NoIds, entry.entered);
  for (int i = 0; i < 4; ++i) ReadInto(run, entries[i].readBack, *into[i]);
}

void EntryAsCoefficients(Run& run, CvdLocals& coeff) {
  EnterAndReadBack(run, kCoefficientEntries, {&coeff.R0, &coeff.A, &coeff.B, &coeff.C});
  run.Acknowledge(kNewValues);
}

// The constants computed from the device's coefficients are offered for editing; the edited
// ones are converted back, assigned and shown.
void EntryAsConstants(Run& run, CvdLocals& coeff) {
  ReadInto(run, kReadA, coeff.A);
  ReadInto(run, kReadB, coeff.B);
  ReadInto(run, kReadC, coeff.C);
  ComputeConstants(run, coeff);
  run.AssignFloat(kOfferAlpha, coeff.alpha);
  run.AssignFloat(kOfferBeta, coeff.beta);
  run.AssignFloat(kOfferDelta, coeff.delta);
  EnterAndReadBack(run, kConstantEntries, {&coeff.R0, &coeff.alpha, &coeff.beta, &coeff.delta});

  const cvd::Coefficients converted = cvd::ToCoefficients(
      coeff.alpha, coeff.delta, coeff.beta, [&run](Fp value) { return run.Checked(value); });
  coeff.A = converted.A;
  coeff.B = converted.B;
  coeff.C = converted.C;
  run.AssignFloat(kConvertedA, coeff.A);
  run.AssignFloat(kConvertedB, coeff.B);
  run.AssignFloat(kConvertedC, coeff.C);
  run.Acknowledge(kConstantsSummary);
  run.Acknowledge(kComputedValues);
}

}  // namespace

void SpecialSensorCheck(Run& run, ChangeLocals& l) {
  const std::string type = run.Resolve(kTypeAtCheck);
  run.GetIntegerValue(type);
  if (run.GetIntegerValue(type) != 8) return;

  l.calvandu_type = run.SelectFromList(kSelectForm, NoIds, kForms);
  run.SendCommand(174);
  if (l.calvandu_type == 0)
    EntryAsConstants(run, l.coeff);
  else if (l.calvandu_type == 1)
    EntryAsCoefficients(run, l.coeff);

  run.SendCommand(175);
  run.DelayFor(2, kSending);
}

}  // namespace sensor_type
