// Non-PV alarm suspension, open-sensor hold-off, the active-calibrator mode and the detection
// of intermittent sensor errors (its mode, threshold and how the threshold is reported).
#include "variables/options/options.h"

namespace items {

using namespace frame;

namespace {

// Builds six variables, five of them enumerated settings that go through
// options::EnumeratedSetting with a table from this namespace. The sixth, the intermittent-error
// threshold, is a float with a unit, formats and limits, so it sets its attributes on a Var
// directly. All six carry the same two class flags and are both readable and writable. No routine
// reads another's setting: the mode, threshold and conversion method are linked only by their help
// texts.
constexpr std::initializer_list<ClassFlag> kClasses = {ClassFlag::ClassFlag8,
                                                       ClassFlag::ClassFlag11};

// There is no entry 1.
constexpr EnumEntry kSuspendModes[] = {
    {0, "Disabled", "Suspend Non-PV Alarm Mode disabled."},
    {2, "Enabled", "Suspend Non-PV Alarm Mode enabled."},
};

// Value 0 is the ordinary behaviour and 1 the quicker reaction, at the cost of more false
// detections in electrical noise.
constexpr EnumEntry kHoldoffModes[] = {{0, "Normal"}, {1, "Fast"}};

// 0 is off, 1 on.
constexpr EnumEntry kCalibratorModes[] = {
    {0, "Off (Normal)", "Normal operation mode."},
    {1, "On|fr|Marche|de|Ein|kt|.b.On.e.",
     "For use with an Active RTD or T/C simulator.  Not for normal use."},
};

// 0 is on, 1 off: the reverse of the calibrator mode.
constexpr EnumEntry kResponseModes[] = {
    {0, "On (Normal)",
     "This is the default setting.  Better immunity to Intermittent Sensor errors."},
    {1, "Off|fr|Arrêt|de|Aus|kt|.b.Off.e.",
     "Not Recommended under normal circumstances. Read Manual before choosing."},
};

// Both choices are percentages and differ in what the percentage is taken of: the 4-20 mA range
// for 0, the sensor limits for 1.
constexpr EnumEntry kConversionMethods[] = {
    {0, "% of 4-20", "% of 4-20 mA Range."},
    {1, "% of SL", "% of Sensor Limits."},
};

}  // namespace

VarObj VarAttrs_suspend_non_pv_alarm_mode(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  // The largest value is 2 although the table has two rows; a row count minus one would give 1 and
  // fall short of "Enabled".
  return options::EnumeratedSetting(
      {Kernel, ComponentModel, Obj},
      "Whether or not Suspend Non-PV Alarm Mode is enabled for this device", "Suspnd NonPV Alm", 2,
      kSuspendModes, kClasses, true);
}

VarObj VarAttrs_open_sensor_holdoff_mode(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return options::EnumeratedSetting(
      {Kernel, ComponentModel, Obj},
      "Open Sensor Holdoff Mode -- allows the user to trade off quickness of reacting to open "
      "sensors with possibilities of false detection of open sensors in environments containing "
      "excessive electrical interference.",
      "Open Snsr Holdoff", 1, kHoldoffModes, kClasses, true);
}

VarObj VarAttrs_calibrator_mode(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  // The class flags and handling match the other settings here, so the volatility shows only in
  // the help text.
  return options::EnumeratedSetting(
      {Kernel, ComponentModel, Obj},
      "Calibrator Mode allows user to suspend sensor current switching when using active "
      "calibration sources (instead of an actual snsr). This is a volatile setting and will be "
      "turned off on power-up or after a Master Reset.",
      "Active Calibrator", 1, kCalibratorModes, kClasses, true);
}

VarObj VarAttrs_output_response_mode(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  // A stored 1 turns detection off, so code that reads this variable must not take nonzero as
  // enabled.
  return options::EnumeratedSetting(
      {Kernel, ComponentModel, Obj},
      "Provides 'cleaner' detection of Intermittent Sensor errors vs. process output response.  "
      "It is recommended to leave this ON.",
      "Intermit Detect", 1, kResponseModes, kClasses, true);
}

// The threshold puts its unit before it attaches its own type record.
VarObj VarAttrs_output_response_threshold(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  Var v(Kernel, ComponentModel, Obj);
  v.Help(
      "Threshold value associated with the Intermittent Detection mode. Enter value as a percent "
      "of PV sensor limits span. Normal value is 0.2%.\r\nRefer to manual for details.");
  v.Label("Intermit Thresh");
  v.ConstantUnit("%");
  v.FloatType();
  // Read as printf-style formats, 0.2 displays as 0.20, and the edit width of 6 just fits the
  // maximum, 100.00.
  v.DisplayFormat("3.2f");
  v.EditFormat("6.2f");
  // The limits are integer variants although the variable is a float: whole percents, 0 to 100.
  v.Min(Variant::I2(0));
  v.Max(Variant::I2(100));
  v.Classes(kClasses);
  v.Handling(true, true);
  return v.Done();
}

VarObj VarAttrs_output_response_conversion_method(KernelArg Kernel, ModelArg ComponentModel,
                                                  VarObj& Obj) {
  // This choice does not alter the threshold's own attributes, whose unit stays "%" either way.
  return options::EnumeratedSetting(
      {Kernel, ComponentModel, Obj},
      "Manner in which threshold value associated with the Intermittent Detection mode is "
      "reported.",
      "Intermit Conv Meth", 1, kConversionMethods, kClasses, true);
}

}  // namespace items
