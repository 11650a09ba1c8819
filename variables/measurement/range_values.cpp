// Range values: the upper and lower operating endpoints of each device variable, from which
// the analog value, the percent of range and the alarms are derived. Readable and writable in
// every record; their unit is the record's digital units (through the unit relations).
#include "variables/measurement/measurement.h"

namespace items {

using namespace frame;
using namespace measurement;

namespace {

// One endpoint of one record. Upper and lower endpoints share this type and RangeValueVariable,
// and differ only in the table their row comes from.
struct RangeValue {
  std::string_view help;
  std::string_view label;
  // Format for entering the value, separate from the display format that all endpoints share. As a
  // printf format, "10.4f" turns 123.4567 into ten characters with four decimals, while "9.3f"
  // gives 123.457 in nine.
  std::string_view editFormat;
};

// Indexed by Record, so the rows must stay in the enum's order. The two sensors and the
// differential record use "10.4f", the terminal temperature "9.4f", and the last three records
// "9.3f".
constexpr PerRecord<RangeValue> kUpperRangeValues = {{
    {kUpperRangeValueHelp, "Snsr1 Upr Rng", "10.4f"},
    {kUpperRangeValueHelp, "Snsr2 Upr Rng", "10.4f"},
    {kUpperRangeValueHelp, "Termnl URV", "9.4f"},
    {kUpperRangeValueHelp, "Diff URV|fr|VHE temp diff|de|Difftemp.Meßende|kt|.b.Diff URV.e.",
     "10.4f"},
    {kUpperRangeValueHelp, "Avg URV", "9.3f"},
    {kUpperRangeValueHelp, "1st Good URV", "9.3f"},
    {"NA", "numurv", "9.3f"},
}};

// Has the same order and, row by row, the same edit formats as the upper table. A format changed
// in one table needs the same change in the other, or the two endpoints of a record would be
// entered with different precision.
constexpr PerRecord<RangeValue> kLowerRangeValues = {{
    {kLowerRangeValueHelp, "Snsr1 Lor Rng", "10.4f"},
    {kLowerRangeValueHelp, "Snsr2 Lor Rng", "10.4f"},
    {kLowerRangeValueHelp, "Termnl LRV", "9.4f"},
    {kLowerRangeValueHelp, "Diff LRV|fr|VBE temp diff|de|Difftemp.Meßanf.|kt|.b.Diff LRV.e.",
     "10.4f"},
    {kLowerRangeValueHelp, "Avg LRV", "9.3f"},
    {kLowerRangeValueHelp, "1st Good LRV", "9.3f"},
    {"NA", "numlrv", "9.3f"},
}};

// Builds both endpoints of every record. The row supplies the help, label and edit format;
// whatever is set here as a constant applies to all fourteen variables.
VarObj RangeValueVariable(Var v, const RangeValue& row) {
  v.Help(row.help);
  v.Label(row.label);
  v.FloatType();
  // Display is coarser than entry: 1.2345 is shown as 1.23 but can be edited with three or four
  // decimals, depending on the record.
  v.DisplayFormat("3.2f");
  v.EditFormat(row.editFormat);
  // ClassFlag11 is given without a condition, so the terminal temperature's endpoints have it too,
  // unlike its serial number, which goes through RecordClasses.
  v.Classes({ClassFlag::ClassFlag4, ClassFlag::ClassFlag11});
  // Readable and writable, in contrast to the sensor limits, which pass false as the second
  // argument.
  v.Handling(true, true);
  return v.Done();
}

}  // namespace

// Table and index have to agree with the function's name: upper takes kUpperRangeValues, lower
// takes kLowerRangeValues. The compiler cannot notice a mix-up, as both tables have the same type.
VarObj VarAttrs_sensor1_upper_range_value(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return RangeValueVariable({Kernel, ComponentModel, Obj}, kUpperRangeValues[kSensor1]);
}

VarObj VarAttrs_sensor1_lower_range_value(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return RangeValueVariable({Kernel, ComponentModel, Obj}, kLowerRangeValues[kSensor1]);
}

VarObj VarAttrs_sensor2_upper_range_value(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return RangeValueVariable({Kernel, ComponentModel, Obj}, kUpperRangeValues[kSensor2]);
}

VarObj VarAttrs_sensor2_lower_range_value(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return RangeValueVariable({Kernel, ComponentModel, Obj}, kLowerRangeValues[kSensor2]);
}

// Uses the index kTerminal for the variables named electronics_temperature.
VarObj VarAttrs_electronics_temperature_upper_range_value(KernelArg Kernel, ModelArg ComponentModel,
                                                          VarObj& Obj) {
  return RangeValueVariable({Kernel, ComponentModel, Obj}, kUpperRangeValues[kTerminal]);
}

VarObj VarAttrs_electronics_temperature_lower_range_value(KernelArg Kernel, ModelArg ComponentModel,
                                                          VarObj& Obj) {
  return RangeValueVariable({Kernel, ComponentModel, Obj}, kLowerRangeValues[kTerminal]);
}

VarObj VarAttrs_differential_upper_range_value(KernelArg Kernel, ModelArg ComponentModel,
                                               VarObj& Obj) {
  return RangeValueVariable({Kernel, ComponentModel, Obj}, kUpperRangeValues[kDifferential]);
}

VarObj VarAttrs_differential_lower_range_value(KernelArg Kernel, ModelArg ComponentModel,
                                               VarObj& Obj) {
  return RangeValueVariable({Kernel, ComponentModel, Obj}, kLowerRangeValues[kDifferential]);
}

VarObj VarAttrs_average_upper_range_value(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return RangeValueVariable({Kernel, ComponentModel, Obj}, kUpperRangeValues[kAverage]);
}

VarObj VarAttrs_average_lower_range_value(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return RangeValueVariable({Kernel, ComponentModel, Obj}, kLowerRangeValues[kAverage]);
}

// Takes row 5, labelled "1st Good URV".
VarObj VarAttrs_first_good_upper_range_value(KernelArg Kernel, ModelArg ComponentModel,
                                             VarObj& Obj) {
  return RangeValueVariable({Kernel, ComponentModel, Obj}, kUpperRangeValues[kFirstGood]);
}

VarObj VarAttrs_first_good_lower_range_value(KernelArg Kernel, ModelArg ComponentModel,
                                             VarObj& Obj) {
  return RangeValueVariable({Kernel, ComponentModel, Obj}, kLowerRangeValues[kFirstGood]);
}

// The not-used record's endpoints are writable like the others; only their texts and labels are
// placeholders.
VarObj VarAttrs_not_used_measurement_upper_range_value(KernelArg Kernel, ModelArg ComponentModel,
                                                       VarObj& Obj) {
  return RangeValueVariable({Kernel, ComponentModel, Obj}, kUpperRangeValues[kNotUsed]);
}

VarObj VarAttrs_not_used_measurement_lower_range_value(KernelArg Kernel, ModelArg ComponentModel,
                                                       VarObj& Obj) {
  return RangeValueVariable({Kernel, ComponentModel, Obj}, kLowerRangeValues[kNotUsed]);
}

}  // namespace items
