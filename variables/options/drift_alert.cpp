// The drift alert: the difference of the two sensors, damped once more, compared with a limit
// in units of its own. The alarm and warning options are offered only while both sensors are
// in use and their units are compatible (both temperatures, both millivolts or both ohms).
#include "frame/condition.h"
#include "variables/options/options.h"
#include "variables/sensor/sensor.h"
#include "variables/universal/universal.h"

namespace items {

using namespace frame;

namespace {

constexpr std::string_view kSensor1Units = "sensor1_digital_units";
constexpr std::string_view kSensor2Units = "sensor2_digital_units";

// Degrees Celsius, Fahrenheit, Rankine, Kelvin, then millivolts and ohms.
constexpr std::int16_t kFirstTemperature = 32;
constexpr std::int16_t kLastTemperature = 35;
constexpr std::int16_t kMillivolts = 36;
constexpr std::int16_t kOhms = 37;
constexpr std::int16_t kNotUsed = 250;
constexpr std::int32_t kLimitUnits[] = {32, 33, 34, 35, 36, 37};

// "Disable" alone, or with "Alarm" and "Warning" after it.
constexpr EnumEntry kOptions[] = {{2, "Disable"}, {1, "Alarm"}, {0, "Warning"}};
constexpr std::span<const EnumEntry> kDisableOnly = std::span(kOptions).first(1);

// Both sensors in use with compatible units. All ten reads are made, in this order, whatever
// the earlier ones gave.
bool DriftOptionsOffered(const KernelArg& Kernel) {
  const bool temperature1From = Test(Kernel, kSensor1Units, Op::GreaterOrEqual, kFirstTemperature);
  const bool temperature1To = Test(Kernel, kSensor1Units, Op::LessOrEqual, kLastTemperature);
  const bool temperature2From = Test(Kernel, kSensor2Units, Op::GreaterOrEqual, kFirstTemperature);
  const bool temperature2To = Test(Kernel, kSensor2Units, Op::LessOrEqual, kLastTemperature);
  const bool millivolts1 = Test(Kernel, kSensor1Units, Op::Equal, kMillivolts);
  const bool millivolts2 = Test(Kernel, kSensor2Units, Op::Equal, kMillivolts);
  const bool ohms1 = Test(Kernel, kSensor1Units, Op::Equal, kOhms);
  const bool ohms2 = Test(Kernel, kSensor2Units, Op::Equal, kOhms);
  const bool sensor1Used = Test(Kernel, sensor::kSensor1Type, Op::NotEqual, kNotUsed);
  const bool sensor2Used = Test(Kernel, sensor::kSensor2Type, Op::NotEqual, kNotUsed);
  const bool compatible =
      (temperature1From && temperature1To && temperature2From && temperature2To) ||
      (millivolts1 && millivolts2) || (ohms1 && ohms2);
  return compatible && sensor1Used && sensor2Used;
}

}  // namespace

// The handling comes before the class flags, the edit action last.
VarObj VarAttrs_drift_limit_units(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  Var v(Kernel, ComponentModel, Obj);
  v.Help(
      "Drift Limit Units- Choose units that are compatible between snsr1 and snsr2.  (mV-mV, "
      "Ohms-Ohms, Deg-Deg)");
  v.Label("Drift Limit Units");
  v.EnumeratedType(37);
  for (std::int32_t code : kLimitUnits) v.BorrowedEntry(code, "units_code");
  v.Handling(true, true);
  v.Classes({ClassFlag::ClassFlag2, ClassFlag::ClassFlag11});
  v.EditActions({"give_unit_notice"});
  return v.Done();
}

VarObj VarAttrs_drift_alert_option_code(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  Var v(Kernel, ComponentModel, Obj);
  v.Help(
      "Drift Alert Mode can be enabled only when both sensors are configured and their units are "
      "compatible.");
  v.Label("Drift Alert Option");
  v.EnumeratedType(2);
  v.Entries(DriftOptionsOffered(Kernel) ? std::span(kOptions) : kDisableOnly);
  v.Classes({ClassFlag::ClassFlag2});
  v.Handling(true, true);
  return v.Done();
}

VarObj VarAttrs_drift_alert_historical_byte(KernelArg Kernel, ModelArg ComponentModel,
                                            VarObj& Obj) {
  Var v(Kernel, ComponentModel, Obj);
  v.Help("For backwards compatibility only.");
  v.Label("DAHB");
  universal::UnsignedType(v, 1);
  v.Classes({ClassFlag::ClassFlag2});
  v.Handling(true, false);
  return v.Done();
}

VarObj VarAttrs_drift_damping_value(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  Var v(Kernel, ComponentModel, Obj);
  v.Help(
      "Drift Damping -- Additional Damping applied to the Result of (S1-S2). This is after each "
      "sensor's value has had it's individual damping already applied.");
  v.Label("Drift Dmp");
  v.FloatType();
  v.DisplayFormat("3.1f");
  v.EditFormat("4.1f");
  v.Min(Variant::I2(0));
  v.Max(Variant::I2(32));
  v.ConstantUnit("s");
  v.Classes({ClassFlag::ClassFlag2, ClassFlag::ClassFlag11});
  v.Handling(true, true);
  return v.Done();
}

// Its unit is that of drift_limit_units, through the unit relation.
VarObj VarAttrs_drift_limit(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  Var v(Kernel, ComponentModel, Obj);
  v.Help(
      "Drift Limit -- Digital Value that triggers Drift Alert feature.  When this limit is "
      "exceeded, and Drift Alert is enabled, the device will generate a warning or an Alarm "
      "(depending on Drift Alert mode).");
  v.Label("DrftLm");
  v.FloatType();
  v.DisplayFormat(".2f");
  v.EditFormat("6.2f");
  v.Classes({ClassFlag::ClassFlag2, ClassFlag::ClassFlag11});
  v.Handling(true, true);
  return v.Done();
}

}  // namespace items
