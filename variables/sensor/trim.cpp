// Sensor trim: the trim units, which follow the sensor's current type, the calibration mode,
// and the trim point limits and values.
#include "frame/sensor_units.h"
#include "variables/sensor/sensor.h"

namespace items {

using namespace frame;

namespace {

// Builds the trim variables of both sensors: units, calibration mode, and the upper and lower trim
// point limits and values. Three helpers take a Var and set help, label, type, class flags and
// handling, while the public routines supply the label and, where needed, a sensor type name or a
// TrimPoint row. The units alone depend on another variable, as their entries come from
// SensorTypeUnitEntries for the named sensor type. Limits and values share one helper, in which a
// single flag decides both edit format and write access.
VarObj TrimUnits(Var v, std::string_view label, std::string_view sensorType) {
  v.Help("Units associated with the Upper and Lower sensor trim points.");
  v.Label(label);
  // The largest value stays 251 whatever the sensor type, although the entries added next vary
  // with it.
  v.EnumeratedType(251);
  // Receives the name of the type variable, not its value, so each sensor must pass its own or it
  // would offer the other sensor's units.
  SensorTypeUnitEntries(v, sensorType);
  v.Classes({ClassFlag::ClassFlag2, ClassFlag::ClassFlag11});
  v.Handling(true, true);
  return v.Done();
}

constexpr EnumEntry kCalibrationModes[] = {
    {0, "Factory Trim", "Use Factory default calibration constants only."},
    {1, "User Trim", "Use calibration constants obtained in trim method."},
};

// Takes no sensor type: the two modes are the same for both sensors and whatever is connected.
VarObj CalibrationMode(Var v, std::string_view label) {
  v.Help(
      "Calibration or Trim Type- Factory default, or User defined calibration constants to be "
      "used in sensor computation.");
  v.Label(label);
  v.EnumeratedType(1);
  v.Entries(kCalibrationModes);
  v.Classes({ClassFlag::ClassFlag2, ClassFlag::ClassFlag11});
  v.Handling(true, true);
  return v.Done();
}

// A trim point limit (read only, the default edit format) or value (its own edit format,
// writable).
struct TrimPoint {
  std::string_view help;
  // True for a trim value the user enters, false for a limit. It drives two decisions in
  // TrimPointVariable, so a writable point without its own edit format cannot be expressed by this
  // flag alone.
  bool value;
};

// The four rows are shared by both sensors, so their helps name no sensor; the label passed by
// each routine does.
constexpr TrimPoint kUpperLimit{"Upper Limit assocaited with the Upper Trim Point Value.", false};
constexpr TrimPoint kLowerLimit{"Lower Limit assocaited with the Lower Trim Point Value.", false};
// The restriction to User Trim is told to the user in this text; TrimPointVariable sets no
// validity condition for it.
constexpr TrimPoint kUpperValue{
    "Upper Trim Point Value- Value used to carry out the Upper Trim.  This variable only applies "
    "to User Trim calibration mode.",
    true};
constexpr TrimPoint kLowerValue{
    "Lower Trim Point Value- Value used to carry out the Lower Trim.  This variable only applies "
    "to User Trim calibration mode.",
    true};

VarObj TrimPointVariable(Var v, const TrimPoint& point, std::string_view label) {
  v.Help(point.help);
  v.Label(label);
  // No unit is attached in this helper: trim points are expressed in the sensor's trim units,
  // which are a separate variable.
  v.FloatType();
  v.DisplayFormat("3.2f");
  // Values are edited with more decimals than they are displayed with: read as printf-style
  // formats, 100.1236 displays as 100.12 but is edited as 100.1236. Limits skip the call and so
  // keep the default edit format.
  if (point.value) v.EditFormat("10.4f");
  v.Classes({ClassFlag::ClassFlag0, ClassFlag::ClassFlag11});
  // Reading is allowed for both kinds; the flag opens writing for values only.
  v.Handling(true, point.value);
  return v.Done();
}

}  // namespace

VarObj VarAttrs_sensor_1_upper_lower_trim_units(KernelArg Kernel, ModelArg ComponentModel,
                                                VarObj& Obj) {
  return TrimUnits({Kernel, ComponentModel, Obj}, "Snsr 1 trim units", sensor::kSensor1Type);
}

VarObj VarAttrs_sensor_2_upper_lower_trim_units(KernelArg Kernel, ModelArg ComponentModel,
                                                VarObj& Obj) {
  // Must name sensor 2's type, since the label alone does not select the unit list.
  return TrimUnits({Kernel, ComponentModel, Obj}, "Snsr 2 trim units", sensor::kSensor2Type);
}

VarObj VarAttrs_sensor_1_calibration_mode(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return CalibrationMode({Kernel, ComponentModel, Obj}, "Snsr 1 Cal Mode");
}

VarObj VarAttrs_sensor_2_calibration_mode(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return CalibrationMode({Kernel, ComponentModel, Obj}, "Snsr 2 Cal Mode");
}

VarObj VarAttrs_sensor_1_upper_trim_point_limit(KernelArg Kernel, ModelArg ComponentModel,
                                                VarObj& Obj) {
  // The kUpperLimit row makes this read only; passing kUpperValue instead would change the help
  // and open it for writing.
  return TrimPointVariable({Kernel, ComponentModel, Obj}, kUpperLimit, "Snsr 1 Upr trim limit");
}

VarObj VarAttrs_sensor_1_lower_trim_point_limit(KernelArg Kernel, ModelArg ComponentModel,
                                                VarObj& Obj) {
  return TrimPointVariable({Kernel, ComponentModel, Obj}, kLowerLimit, "Snsr 1 Lor trim limit");
}

VarObj VarAttrs_sensor_1_upper_trim_point_value(KernelArg Kernel, ModelArg ComponentModel,
                                                VarObj& Obj) {
  return TrimPointVariable({Kernel, ComponentModel, Obj}, kUpperValue, "Snsr 1 Upr trim pt");
}

VarObj VarAttrs_sensor_1_lower_trim_point_value(KernelArg Kernel, ModelArg ComponentModel,
                                                VarObj& Obj) {
  return TrimPointVariable({Kernel, ComponentModel, Obj}, kLowerValue, "Snsr 1 Lor trim pt");
}

VarObj VarAttrs_sensor_2_upper_trim_point_limit(KernelArg Kernel, ModelArg ComponentModel,
                                                VarObj& Obj) {
  return TrimPointVariable({Kernel, ComponentModel, Obj}, kUpperLimit, "Snsr 2 Upr trim limit");
}

VarObj VarAttrs_sensor_2_lower_trim_point_limit(KernelArg Kernel, ModelArg ComponentModel,
                                                VarObj& Obj) {
  return TrimPointVariable({Kernel, ComponentModel, Obj}, kLowerLimit, "Snsr 2 Lor trim limit");
}

VarObj VarAttrs_sensor_2_upper_trim_point_value(KernelArg Kernel, ModelArg ComponentModel,
                                                VarObj& Obj) {
  // Same row as the sensor 1 upper value, so a change to kUpperValue reaches both sensors.
  return TrimPointVariable({Kernel, ComponentModel, Obj}, kUpperValue, "Snsr 2 Upr trim pt");
}

VarObj VarAttrs_sensor_2_lower_trim_point_value(KernelArg Kernel, ModelArg ComponentModel,
                                                VarObj& Obj) {
  return TrimPointVariable({Kernel, ComponentModel, Obj}, kLowerValue, "Snsr 2 Lor trim pt");
}

}  // namespace items
