// Range values: the upper and lower operating endpoints of each device variable, from which
// the analog value, the percent of range and the alarms are derived. Readable and writable in
// every record; their unit is the record's digital units (through the unit relations).
#include "variables/measurement/measurement.h"

namespace items {

using namespace frame;
using namespace measurement;

namespace {

struct RangeValue {
  std::string_view help;
  std::string_view label;
  std::string_view editFormat;
};

constexpr std::string_view kUpperHelp =
    "Upper Range Value- Defines the operational endpoint from which the Analog Value, and the "
    "100% point of the Percent Range are derived. In addition, the Upper Range Value defines an "
    "operational endpoint which the alarms associated with the Analog Value, and the alarms "
    "associated with the Digital Value representation are derived.|fr|Valeur haute échelle- "
    "Valeur extrême par rapport à laquelle la valeur analogique, le point 100% de l'échelle et "
    "les alarmes correspondantes sont définis.|de|Meßende- bestimmt den Endpunkt für das analoge "
    "Ausgangssignal und den 100% Punkt des entsprechenden Prozentbereiches. Zusätzlich bestimmt "
    "das Meßende einen Arbeits-Endpunkt von dem die Alarme für den Analogausgang, als auch für "
    "den entsprechenden digitalen Wert erlangt werden.|kt|.b.URV (.e.altupa- rennzi baryu-) - "
    "anarogusyuturyokunitaisuru opere-syonnzyouno enndopoinntonokotode pa-sennto rennzino "
    "100%ni soutousimasu.";

constexpr std::string_view kLowerHelp =
    "Lower Range Value- Defines the operational endpoint from which the Analog Value, and the 0% "
    "point of the Percent Range are derived. In addition, the Lower Range Value defines an "
    "operational endpoint which the alarms associated with the Analog Value, and the alarms "
    "associated with the Digital Value representation are derived.|fr|Valeur basse échelle- "
    "Valeur extrême par rapport à laquelle la valeur analogique, le point 0% de l'échelle et les "
    "alarmes correspondantes sont définis.|de|Meßanfang- bestimmt den Anfangspunkt für das "
    "analoge Ausgangssignal und den 0% Punkt des entsprechenden Prozentbereiches. Zusätzlich "
    "bestimmt der Meßanfang einen Arbeits-Endpunkt von dem die Alarme für den Analogausgang, als "
    "auch für den entsprechenden digitalen Wert erlangt werden.|kt|.b.LRV (.e.roua- rennzi "
    "baryu-) - anarogusyuturyokunitaisuru opere-syonnzyouno enndopoinntonokotode pa-sennto "
    "rennzino 0%ni soutousimasu.";

constexpr PerRecord<RangeValue> kUpperRangeValues = {{
    {kUpperHelp, "Snsr1 Upr Rng", "10.4f"},
    {kUpperHelp, "Snsr2 Upr Rng", "10.4f"},
    {kUpperHelp, "Termnl URV", "9.4f"},
    {kUpperHelp, "Diff URV|fr|VHE temp diff|de|Difftemp.Meßende|kt|.b.Diff URV.e.", "10.4f"},
    {kUpperHelp, "Avg URV", "9.3f"},
    {kUpperHelp, "1st Good URV", "9.3f"},
    {"NA", "numurv", "9.3f"},
}};

constexpr PerRecord<RangeValue> kLowerRangeValues = {{
    {kLowerHelp, "Snsr1 Lor Rng", "10.4f"},
    {kLowerHelp, "Snsr2 Lor Rng", "10.4f"},
    {kLowerHelp, "Termnl LRV", "9.4f"},
    {kLowerHelp, "Diff LRV|fr|VBE temp diff|de|Difftemp.Meßanf.|kt|.b.Diff LRV.e.", "10.4f"},
    {kLowerHelp, "Avg LRV", "9.3f"},
    {kLowerHelp, "1st Good LRV", "9.3f"},
    {"NA", "numlrv", "9.3f"},
}};

VarObj RangeValueVariable(Var v, const RangeValue& row) {
  v.Help(row.help);
  v.Label(row.label);
  v.FloatType();
  v.DisplayFormat("3.2f");
  v.EditFormat(row.editFormat);
  v.Classes({ClassFlag::ClassFlag4, ClassFlag::ClassFlag11});
  v.Handling(true, true);
  return v.Done();
}

}  // namespace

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

VarObj VarAttrs_electronics_temperature_upper_range_value(KernelArg Kernel,
                                                          ModelArg ComponentModel, VarObj& Obj) {
  return RangeValueVariable({Kernel, ComponentModel, Obj}, kUpperRangeValues[kTerminal]);
}

VarObj VarAttrs_electronics_temperature_lower_range_value(KernelArg Kernel,
                                                          ModelArg ComponentModel, VarObj& Obj) {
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

VarObj VarAttrs_first_good_upper_range_value(KernelArg Kernel, ModelArg ComponentModel,
                                             VarObj& Obj) {
  return RangeValueVariable({Kernel, ComponentModel, Obj}, kUpperRangeValues[kFirstGood]);
}

VarObj VarAttrs_first_good_lower_range_value(KernelArg Kernel, ModelArg ComponentModel,
                                             VarObj& Obj) {
  return RangeValueVariable({Kernel, ComponentModel, Obj}, kLowerRangeValues[kFirstGood]);
}

VarObj VarAttrs_not_used_measurement_upper_range_value(KernelArg Kernel, ModelArg ComponentModel,
                                                       VarObj& Obj) {
  return RangeValueVariable({Kernel, ComponentModel, Obj}, kUpperRangeValues[kNotUsed]);
}

VarObj VarAttrs_not_used_measurement_lower_range_value(KernelArg Kernel, ModelArg ComponentModel,
                                                       VarObj& Obj) {
  return RangeValueVariable({Kernel, ComponentModel, Obj}, kLowerRangeValues[kNotUsed]);
}

}  // namespace items
