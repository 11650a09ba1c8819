// Special sensor coefficients: R0, A, B and C as the device stores them, and the
// Callendar-Van Dusen constants alpha, beta and delta kept by the host. All seven of a sensor
// are valid exactly while its type is 8, "Cal VanDusen".
#include "frame/condition.h"
#include "variables/sensor/sensor.h"

namespace items {

using namespace frame;

namespace {

// Builds fourteen coefficient variables, seven for each of two sensors, from constant rows of
// label, help and number formats. Each public routine pairs a row with the name of its sensor's
// type variable and passes both to DeviceCoefficient or LocalCoefficient. Those helpers install
// the validity condition first, then share CoefficientTexts, and differ in class flags and in the
// point at which the texts are set. The type name is what ties a variable's validity to its
// sensor: with the wrong one, it would follow the other sensor's type.
struct Coefficient {
  // The members are views and own no text, so a row must be built from storage that outlives it.
  // The string literals below last for the whole program.
  std::string_view label;
  std::string_view help;
  std::string_view displayFormat;
  // In the exponent rows this asks for one digit more than the display format: nine after the
  // point instead of eight, padded to at least 16 columns.
  std::string_view editFormat;
};

// The only row in fixed notation: read as printf-style formats, 100 displays as 100.000 and is
// edited as 100.0000.
constexpr Coefficient kR0{"R0 value", "R0 Resistance in Ohms at zero degrees C.", "6.3f", "8.4f"};
constexpr Coefficient kSensor1A{
    "A value", "A value - xmtr storage format. Set in snsr conn Method.", ".8E", "16.9E"};
// Differs from kSensor1A only in the help, which has no space before the hyphen. Merging the two
// rows would change one sensor's text.
constexpr Coefficient kSensor2A{"A value", "A value- xmtr storage format. Set in snsr conn Method.",
                                ".8E", "16.9E"};
// B and C, unlike A, have one row each that serves both sensors.
constexpr Coefficient kB{"B value", "B value - xmtr storage format. Set in snsr conn Method.",
                         ".8E", "16.9E"};
constexpr Coefficient kC{"C value", "C value - xmtr storage format. Set in snsr conn Method.",
                         ".8E", "16.9E"};
// Alpha, beta and delta have an empty help, which CoefficientTexts still passes to Help like any
// other.
constexpr Coefficient kAlpha{"alpha value", "", ".8E", "16.9E"};
constexpr Coefficient kBeta{"beta value", "", ".8E", "16.9E"};
constexpr Coefficient kDelta{"delta value", "", ".8E", "16.9E"};

void CoefficientValidity(Var& v, std::string_view sensorType) {
  // The type is read through the kernel when the condition is evaluated: 8 makes the variable
  // valid, 7 or 9 does not. The lambda captures v and the sensorType parameter by reference, so it
  // must not be called after this function returns.
  ConditionalValidity(v, [&] { return Test(v.Kernel(), sensorType, Op::Equal, 8); });
}

// Sets the part common to both groups. It leaves class flags and handling to the callers because
// they place those on different sides of this call.
void CoefficientTexts(Var& v, const Coefficient& c) {
  v.Help(c.help);
  v.Label(c.label);
  v.FloatType();
  v.DisplayFormat(c.displayFormat);
  v.EditFormat(c.editFormat);
}

// R0, A, B, C: the texts and type, then class flags and handling.
VarObj DeviceCoefficient(Var v, std::string_view sensorType, const Coefficient& c) {
  CoefficientValidity(v, sensorType);
  CoefficientTexts(v, c);
  v.Classes({ClassFlag::ClassFlag0, ClassFlag::ClassFlag11});
  // Readable and writable, as in LocalCoefficient; the groups differ in class flags and call
  // order, not in access.
  v.Handling(true, true);
  return v.Done();
}

// Alpha, beta, delta: class flag and handling first, then the texts and type.
VarObj LocalCoefficient(Var v, std::string_view sensorType, const Coefficient& c) {
  CoefficientValidity(v, sensorType);
  v.Classes({ClassFlag::ClassLocal});
  v.Handling(true, true);
  // Runs after Classes and Handling here but before them in DeviceCoefficient. Folding the two
  // helpers into one would change the call order for one group.
  CoefficientTexts(v, c);
  return v.Done();
}

}  // namespace

VarObj VarAttrs_sensor_1_special_snsr_coeff_r0(KernelArg Kernel, ModelArg ComponentModel,
                                               VarObj& Obj) {
  return DeviceCoefficient({Kernel, ComponentModel, Obj}, sensor::kSensor1Type, kR0);
}

VarObj VarAttrs_sensor_1_special_snsr_coeff_a(KernelArg Kernel, ModelArg ComponentModel,
                                              VarObj& Obj) {
  return DeviceCoefficient({Kernel, ComponentModel, Obj}, sensor::kSensor1Type, kSensor1A);
}

VarObj VarAttrs_sensor_1_special_snsr_coeff_b(KernelArg Kernel, ModelArg ComponentModel,
                                              VarObj& Obj) {
  return DeviceCoefficient({Kernel, ComponentModel, Obj}, sensor::kSensor1Type, kB);
}

VarObj VarAttrs_sensor_1_special_snsr_coeff_c(KernelArg Kernel, ModelArg ComponentModel,
                                              VarObj& Obj) {
  return DeviceCoefficient({Kernel, ComponentModel, Obj}, sensor::kSensor1Type, kC);
}

VarObj VarAttrs_sensor_1_special_snsr_coeff_alpha(KernelArg Kernel, ModelArg ComponentModel,
                                                  VarObj& Obj) {
  return LocalCoefficient({Kernel, ComponentModel, Obj}, sensor::kSensor1Type, kAlpha);
}

VarObj VarAttrs_sensor_1_special_snsr_coeff_beta(KernelArg Kernel, ModelArg ComponentModel,
                                                 VarObj& Obj) {
  return LocalCoefficient({Kernel, ComponentModel, Obj}, sensor::kSensor1Type, kBeta);
}

VarObj VarAttrs_sensor_1_special_snsr_coeff_delta(KernelArg Kernel, ModelArg ComponentModel,
                                                  VarObj& Obj) {
  return LocalCoefficient({Kernel, ComponentModel, Obj}, sensor::kSensor1Type, kDelta);
}

VarObj VarAttrs_sensor_2_special_snsr_coeff_r0(KernelArg Kernel, ModelArg ComponentModel,
                                               VarObj& Obj) {
  // Uses the same row as sensor 1, so label and help are identical for both sensors and only the
  // type name differs.
  return DeviceCoefficient({Kernel, ComponentModel, Obj}, sensor::kSensor2Type, kR0);
}

VarObj VarAttrs_sensor_2_special_snsr_coeff_a(KernelArg Kernel, ModelArg ComponentModel,
                                              VarObj& Obj) {
  // Needs the sensor 2 row, since the help text for A is not shared.
  return DeviceCoefficient({Kernel, ComponentModel, Obj}, sensor::kSensor2Type, kSensor2A);
}

VarObj VarAttrs_sensor_2_special_snsr_coeff_b(KernelArg Kernel, ModelArg ComponentModel,
                                              VarObj& Obj) {
  return DeviceCoefficient({Kernel, ComponentModel, Obj}, sensor::kSensor2Type, kB);
}

VarObj VarAttrs_sensor_2_special_snsr_coeff_c(KernelArg Kernel, ModelArg ComponentModel,
                                              VarObj& Obj) {
  return DeviceCoefficient({Kernel, ComponentModel, Obj}, sensor::kSensor2Type, kC);
}

VarObj VarAttrs_sensor_2_special_snsr_coeff_alpha(KernelArg Kernel, ModelArg ComponentModel,
                                                  VarObj& Obj) {
  return LocalCoefficient({Kernel, ComponentModel, Obj}, sensor::kSensor2Type, kAlpha);
}

VarObj VarAttrs_sensor_2_special_snsr_coeff_beta(KernelArg Kernel, ModelArg ComponentModel,
                                                 VarObj& Obj) {
  return LocalCoefficient({Kernel, ComponentModel, Obj}, sensor::kSensor2Type, kBeta);
}

VarObj VarAttrs_sensor_2_special_snsr_coeff_delta(KernelArg Kernel, ModelArg ComponentModel,
                                                  VarObj& Obj) {
  return LocalCoefficient({Kernel, ComponentModel, Obj}, sensor::kSensor2Type, kDelta);
}

}  // namespace items
