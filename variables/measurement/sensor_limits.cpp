// Sensor limits: the largest usable upper and the smallest usable lower range value of each
// device variable, as the device reports them. Read only; their unit is the record's digital
// units (through the unit relations).
#include "variables/measurement/measurement.h"

namespace items {

using namespace frame;
using namespace measurement;

namespace {

// Has no format field, unlike RangeValue: the display format is the same for every limit, and a
// value that cannot be written needs no edit format.
struct SensorLimit {
  std::string_view help;
  std::string_view label;
};

// One row per record in the order of the Record enum. The first six share one help text, so the
// label is what tells their limits apart; the not-used record has texts of its own.
constexpr PerRecord<SensorLimit> kUpperSensorLimits = {{
    {kUpperSensorLimitHelp,
     "Snsr1 USL|fr|MaxG capteur 1|de|Sens1 ob.Meßb.gr|kt|sennsa-1 .b.USL.e."},
    {kUpperSensorLimitHelp,
     "Snsr2 USL|fr|MaxG capteur 2|de|Sens2 ob.Meßb.gr|kt|sennsa-2 .b.USL.e."},
    {kUpperSensorLimitHelp, "Termnl USL"},
    {kUpperSensorLimitHelp, "Diff USL|fr|MaxG capt tmp diff|de|S.Diftmp.o.Mbgr|kt|.b.Diff USL.e."},
    {kUpperSensorLimitHelp, "Avg USL"},
    {kUpperSensorLimitHelp, "1st Good USL"},
    {"NA", "numusl"},
}};

// Must keep the same record order as the upper table, since one index selects the matching row in
// both; kDifferential, for example, gives "Diff USL" there and "Diff LSL" here.
constexpr PerRecord<SensorLimit> kLowerSensorLimits = {{
    {kLowerSensorLimitHelp,
     "Snsr1 LSL|fr|MinG capteur 1|de|Sens1 unt.Meßb.g|kt|sennsa-1 .b.LSL.e."},
    {kLowerSensorLimitHelp,
     "Snsr2 LSL|fr|MinG capteur 2|de|Sens2 unt.Meßb.g|kt|sennsa-2 .b.LSL.e."},
    {kLowerSensorLimitHelp, "Termnl LSL"},
    {kLowerSensorLimitHelp, "Diff LSL|fr|MinG capt tmp diff|de|S.Diftmp.u.Mbgr|kt|.b.Diff LSL.e."},
    {kLowerSensorLimitHelp, "Avg LSL"},
    {kLowerSensorLimitHelp, "1st Good LSL"},
    {"NA", "numlsl"},
}};

// Builds the upper and lower limits of all seven records, fourteen variables in total. It sets
// nothing that depends on which limit it is; that difference lies entirely in the row passed in.
VarObj SensorLimitVariable(Var v, const SensorLimit& row) {
  v.Help(row.help);
  v.Label(row.label);
  v.FloatType();
  // The same display format as the range values, so a limit and the endpoint it bounds are shown
  // with the same two decimals.
  v.DisplayFormat("3.2f");
  // A single class flag, without the ClassFlag11 that the writable range values carry and without
  // the ClassDynamic of the measured values.
  v.Classes({ClassFlag::ClassFlag0});
  // Read is allowed and write is not. Making a limit writable would also call for an edit format,
  // which this function does not set.
  v.Handling(true, false);
  return v.Done();
}

}  // namespace

// Each function in this group pairs one table with one index. Both tables have the same type, so
// taking an upper limit from the lower table would compile and show the wrong label and help.
VarObj VarAttrs_sensor1_upper_sensor_limit(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return SensorLimitVariable({Kernel, ComponentModel, Obj}, kUpperSensorLimits[kSensor1]);
}

VarObj VarAttrs_sensor1_lower_sensor_limit(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return SensorLimitVariable({Kernel, ComponentModel, Obj}, kLowerSensorLimits[kSensor1]);
}

VarObj VarAttrs_sensor2_upper_sensor_limit(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return SensorLimitVariable({Kernel, ComponentModel, Obj}, kUpperSensorLimits[kSensor2]);
}

VarObj VarAttrs_sensor2_lower_sensor_limit(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return SensorLimitVariable({Kernel, ComponentModel, Obj}, kLowerSensorLimits[kSensor2]);
}

// The variable is named electronics_temperature, while its row is kTerminal and its label "Termnl
// USL".
VarObj VarAttrs_electronics_temperature_upper_sensor_limit(KernelArg Kernel,
                                                           ModelArg ComponentModel, VarObj& Obj) {
  return SensorLimitVariable({Kernel, ComponentModel, Obj}, kUpperSensorLimits[kTerminal]);
}

VarObj VarAttrs_electronics_temperature_lower_sensor_limit(KernelArg Kernel,
                                                           ModelArg ComponentModel, VarObj& Obj) {
  return SensorLimitVariable({Kernel, ComponentModel, Obj}, kLowerSensorLimits[kTerminal]);
}

// The differential record has limits of its own, separate variables from those of the two sensors
// it is computed from.
VarObj VarAttrs_differential_upper_sensor_limit(KernelArg Kernel, ModelArg ComponentModel,
                                                VarObj& Obj) {
  return SensorLimitVariable({Kernel, ComponentModel, Obj}, kUpperSensorLimits[kDifferential]);
}

VarObj VarAttrs_differential_lower_sensor_limit(KernelArg Kernel, ModelArg ComponentModel,
                                                VarObj& Obj) {
  return SensorLimitVariable({Kernel, ComponentModel, Obj}, kLowerSensorLimits[kDifferential]);
}

VarObj VarAttrs_average_upper_sensor_limit(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return SensorLimitVariable({Kernel, ComponentModel, Obj}, kUpperSensorLimits[kAverage]);
}

VarObj VarAttrs_average_lower_sensor_limit(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return SensorLimitVariable({Kernel, ComponentModel, Obj}, kLowerSensorLimits[kAverage]);
}

// Takes row 5, the same index as the first-good range values and digital value.
VarObj VarAttrs_first_good_upper_sensor_limit(KernelArg Kernel, ModelArg ComponentModel,
                                              VarObj& Obj) {
  return SensorLimitVariable({Kernel, ComponentModel, Obj}, kUpperSensorLimits[kFirstGood]);
}

VarObj VarAttrs_first_good_lower_sensor_limit(KernelArg Kernel, ModelArg ComponentModel,
                                              VarObj& Obj) {
  return SensorLimitVariable({Kernel, ComponentModel, Obj}, kLowerSensorLimits[kFirstGood]);
}

// The not-used record has both limits as well, so the members UPPER_SENSOR_LIMIT and
// LOWER_SENSOR_LIMIT of its collection have variables to refer to.
VarObj VarAttrs_not_used_measurement_upper_sensor_limit(KernelArg Kernel, ModelArg ComponentModel,
                                                        VarObj& Obj) {
  return SensorLimitVariable({Kernel, ComponentModel, Obj}, kUpperSensorLimits[kNotUsed]);
}

VarObj VarAttrs_not_used_measurement_lower_sensor_limit(KernelArg Kernel, ModelArg ComponentModel,
                                                        VarObj& Obj) {
  return SensorLimitVariable({Kernel, ComponentModel, Obj}, kLowerSensorLimits[kNotUsed]);
}

}  // namespace items
