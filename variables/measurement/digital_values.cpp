// Digital values: the measured value of each device variable, read only, which the device
// changes by itself.
#include "variables/measurement/measurement.h"

namespace items {

using namespace frame;
using namespace measurement;

namespace {

// Holds what differs between the records' values; the type, class flags and handling are the same
// for all seven and are set in DigitalValueVariable.
struct DigitalValue {
  std::string_view help;
  std::string_view label;
  // Read as a printf format, ".2f" and "3.2f" give the same text: two decimals already take at
  // least four characters, so the minimum width of 3 has no effect.
  std::string_view displayFormat;
};

// Rows are found by position and must follow the Record enum. A missing row would still compile
// and leave the last record with empty texts.
constexpr PerRecord<DigitalValue> kDigitalValues = {{
    {kDigitalValueHelp, "Snsr1|fr|Capteur 1|de|Meßwert Sensor 1|kt|sennsa-1", ".2f"},
    {kDigitalValueHelp, "Snsr2|fr|Capteur 2|de|Meßwert Sensor 2|kt|sennsa-2", ".2f"},
    {"Terminal Temperature (or ambient temperature), is used for CJC and general temperature "
     "compensation.",
     "Termnl", "3.2f"},
    {"The difference (snsr1 - snsr2).  It is up to the user to make sure that the units are "
     "compatible between the 2 sensors",
     "Diff|fr|Temp diff|de|Diff.temperatur|kt|.b.Diff.e.", ".2f"},
    {kDigitalValueHelp, "Avg", ".2f"},
    {kDigitalValueHelp, "1st Gd", ".2f"},
    {"NA", "numdv", ".2f"},
}};

VarObj DigitalValueVariable(Var v, const DigitalValue& row) {
  v.Help(row.help);
  v.Label(row.label);
  v.FloatType();
  v.DisplayFormat(row.displayFormat);
  // ClassDynamic marks a value that changes without being written; it stands where the writable
  // range values have ClassFlag11.
  v.Classes({ClassFlag::ClassFlag2, ClassFlag::ClassDynamic});
  // The second argument is the write permission, so the values can be read but not set.
  v.Handling(true, false);
  return v.Done();
}

}  // namespace

VarObj VarAttrs_sensor1_digital_value(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return DigitalValueVariable({Kernel, ComponentModel, Obj}, kDigitalValues[kSensor1]);
}

VarObj VarAttrs_sensor2_digital_value(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return DigitalValueVariable({Kernel, ComponentModel, Obj}, kDigitalValues[kSensor2]);
}

// kTerminal is index 2, the row labelled "Termnl" and the one with its own display format.
VarObj VarAttrs_electronics_temperature_digital_value(KernelArg Kernel, ModelArg ComponentModel,
                                                      VarObj& Obj) {
  return DigitalValueVariable({Kernel, ComponentModel, Obj}, kDigitalValues[kTerminal]);
}

VarObj VarAttrs_differential_digital_value(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return DigitalValueVariable({Kernel, ComponentModel, Obj}, kDigitalValues[kDifferential]);
}

VarObj VarAttrs_average_digital_value(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return DigitalValueVariable({Kernel, ComponentModel, Obj}, kDigitalValues[kAverage]);
}

VarObj VarAttrs_first_good_digital_value(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return DigitalValueVariable({Kernel, ComponentModel, Obj}, kDigitalValues[kFirstGood]);
}

// kNotUsed is index 6, the last row; this record still gets a complete float variable with
// placeholder texts.
VarObj VarAttrs_not_used_measurement_digital_value(KernelArg Kernel, ModelArg ComponentModel,
                                                   VarObj& Obj) {
  return DigitalValueVariable({Kernel, ComponentModel, Obj}, kDigitalValues[kNotUsed]);
}

}  // namespace items
