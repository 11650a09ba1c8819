// Two-wire offset and thermocouple degradation. The degradation mode, threshold and measured
// resistance of a sensor are valid only for a thermocouple-range sensor type on a device with
// the degradation option; the two-wire offset never writes a validity.
#include "frame/condition.h"
#include "variables/sensor/sensor.h"

namespace items {

using namespace frame;

namespace {

// Valid while the sensor's type lies in 128 to 144 (the type read once for each bound) and bit
// 2 of device_options, "T/C Degradation", is set.
void ThermocoupleValidity(Var& v, std::string_view sensorType) {
  ConditionalValidity(v, [&] {
    const bool atLeast = Test(v.Kernel(), sensorType, Op::GreaterOrEqual, 128);
    const bool atMost = Test(v.Kernel(), sensorType, Op::LessOrEqual, 144);
    const bool option = TestBits(v.Kernel(), "device_options", 2, Op::Equal, 2);
    return atLeast && atMost && option;
  });
}

constexpr std::string_view kOhms = "Ohms";

VarObj TwoWireOffset(Var v, std::string_view label) {
  v.Help(
      "Amount of resistance in Ohms, to Subtract from the reading to account for lead "
      "resistance effects.  Only valid for 2 wire sensor connection.");
  v.Label(label);
  v.FloatType();
  v.DisplayFormat("4.3f");
  v.EditFormat("6.3f");
  v.Max(Variant::I2(100));
  v.ConstantUnit(kOhms);
  v.Classes({ClassFlag::ClassFlag0, ClassFlag::ClassFlag11});
  v.Handling(true, true);
  return v.Done();
}

// The mode entries; sensor 2's carry the same values and descriptions with empty helps.
constexpr EnumEntry kModes[] = {
    {0, "Disable|fr|Invalidation|de|Sperren|kt|mukou", "Disable T/C Degradation Mode"},
    {1, "Enable Warning", "Enable T/C Degradation Warning"},
    {2, "Enable Alarm", "Enable T/C Degradation Alarm"},
};

VarObj DegradationMode(Var v, std::string_view sensorType, std::string_view label,
                       bool entryHelps) {
  ThermocoupleValidity(v, sensorType);
  v.Help(
      "T/C Degradation Mode may be Disabled, or configured to generate an alarm or a warning "
      "when the resistance of a T/C exceeds the user selectable threshold.");
  v.Label(label);
  v.EnumeratedType(2);
  for (const EnumEntry& e : kModes) v.Entry(e.value, e.description, entryHelps ? e.help : "");
  v.Classes({ClassFlag::ClassFlag8, ClassFlag::ClassFlag11});
  v.Handling(true, true);
  return v.Done();
}

// The threshold (writable) and the measured resistance (read only): ohms from 0 to 999999.
VarObj DegradationOhms(Var v, std::string_view sensorType, std::string_view help,
                       std::string_view label, bool writable) {
  ThermocoupleValidity(v, sensorType);
  v.Help(help);
  v.Label(label);
  v.FloatType();
  v.DisplayFormat("3.0f");
  v.EditFormat("7.0f");
  v.Min(Variant::I2(0));
  v.Max(Variant::I4(999999));
  v.ConstantUnit(kOhms);
  v.Classes({ClassFlag::ClassFlag8, ClassFlag::ClassFlag11});
  v.Handling(true, writable);
  return v.Done();
}

constexpr std::string_view kThresholdHelp =
    "T/C Degradation Threshold - Amount of resistance in Ohms, to trigger the T/C degradation "
    "option.  Refer to manual.";
constexpr std::string_view kResistanceHelp =
    "T/C Resistance  - Device's last measured junction resistance.";

}  // namespace

VarObj VarAttrs_sensor_1_two_wire_offset(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return TwoWireOffset({Kernel, ComponentModel, Obj}, "2 Wire Offset");
}

VarObj VarAttrs_sensor_1_tc_degra_mode(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return DegradationMode({Kernel, ComponentModel, Obj}, sensor::kSensor1Type, "T/C Degra Mode",
                         true);
}

VarObj VarAttrs_sensor_1_tc_degra_thresh(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return DegradationOhms({Kernel, ComponentModel, Obj}, sensor::kSensor1Type, kThresholdHelp,
                         "T/C Degra Thresh", true);
}

VarObj VarAttrs_sensor_1_tc_resistance(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return DegradationOhms({Kernel, ComponentModel, Obj}, sensor::kSensor1Type, kResistanceHelp,
                         "T/C Resistance", false);
}

VarObj VarAttrs_sensor_2_two_wire_offset(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return TwoWireOffset({Kernel, ComponentModel, Obj}, "2 Wire Offst");
}

VarObj VarAttrs_sensor_2_tc_degra_mode(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return DegradationMode({Kernel, ComponentModel, Obj}, sensor::kSensor2Type, "TC Degra Mode",
                         false);
}

VarObj VarAttrs_sensor_2_tc_degra_thresh(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return DegradationOhms({Kernel, ComponentModel, Obj}, sensor::kSensor2Type, kThresholdHelp,
                         "TC Degra Thresh", true);
}

VarObj VarAttrs_sensor_2_tc_resistance(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return DegradationOhms({Kernel, ComponentModel, Obj}, sensor::kSensor2Type, kResistanceHelp,
                         "TC Resistance", false);
}

}  // namespace items
