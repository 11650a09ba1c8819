// What the two sensor type and connection methods share: the special-sensor locals, the array
// paths to the chosen sensor's variables, the reading of a coefficient, the Callendar-Van
// Dusen constants computed from the coefficients and the summary that shows them.
#pragma once
#include <string_view>

#include "methods/runtime/attributes.h"
#include "methods/runtime/run.h"

namespace sensor_type {

using namespace methods;

// The seven special-sensor locals, in the order both methods' locals tables give them.
struct CvdLocals {
  explicit CvdLocals(Locals& locals)
      : A(locals, "A"),
        B(locals, "B"),
        C(locals, "C"),
        R0(locals, "R0"),
        alpha(locals, "alpha"),
        delta(locals, "delta"),
        beta(locals, "beta") {}
  Single A;
  Single B;
  Single C;
  Single R0;
  Single alpha;
  Single delta;
  Single beta;
};

// Members of the sensor collections.
inline constexpr frame::FixedText kSensorType = "SENSOR_TYPE";
inline constexpr frame::FixedText kSensorCalib = "SENSOR_CALIB";
inline constexpr frame::FixedText kCoeffR0 = "SPECIAL_SENSOR_COEFF_R0";
inline constexpr frame::FixedText kCoeffA = "SPECIAL_SENSOR_COEFF_A";
inline constexpr frame::FixedText kCoeffB = "SPECIAL_SENSOR_COEFF_B";
inline constexpr frame::FixedText kCoeffC = "SPECIAL_SENSOR_COEFF_C";
inline constexpr frame::FixedText kCoeffAlpha = "SPECIAL_SENSOR_COEFF_ALPHA";
inline constexpr frame::FixedText kCoeffBeta = "SPECIAL_SENSOR_COEFF_BETA";
inline constexpr frame::FixedText kCoeffDelta = "SPECIAL_SENSOR_COEFF_DELTA";

// sensor_variables[sensor_number_variable_code].Member at one place of the device's source.
template <frame::FixedText Member, int Line, int ElementColumn, int MemberColumn>
inline constexpr MethodPath kChosenSensor{
    frame::At("sensor_variables", "sensor_number_variable_code", Member.view()),
    kPathSite<frame::kDeviceSource, Line, ElementColumn, MemberColumn>};

// The chosen sensor's constants as entered or computed.
inline constexpr std::string_view kConstantsSummary =
    "R0=   %[14.5E]{R0}\r\nalpha=%[14.5E]{alpha}\r\nbeta= %[14.5E]{beta}\r\ndelta=%[14.5E]{delta}";

// The floating-point variable rounded to single precision into `local`, without a test.
void ReadInto(Run& run, const MethodPath& path, Single& local);

// alpha, delta and beta from the locals A, B and C, each tested when stored.
void ComputeConstants(Run& run, CvdLocals& coeff);

}  // namespace sensor_type
