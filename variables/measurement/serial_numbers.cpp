// Sensor serial numbers: the three-byte number of the sensor from which each record's value is
// derived. They fill the type record the host's variable already carries. Readable and
// writable up to 16777215, except the terminal temperature's, which is read only with no
// upper limit and no edit format of its own.
#include "variables/measurement/measurement.h"

namespace items {

using namespace frame;
using namespace measurement;

namespace {

// `fixed`: the terminal temperature's number, without ClassFlag11 and what makes it editable.
struct SerialNumber {
  std::string_view label;
  bool fixed;
};

constexpr PerRecord<SerialNumber> kSerialNumbers = {{
    {"Snsr1 S/N", false},
    {"Snsr2 S/N", false},
    {"TermT S/N  NA", true},
    {"Diff S/N  NA", false},
    {"Ave S/N NA", false},
    {"1st Good S/N NA", false},
    {"nusn", false},
}};

constexpr std::int32_t kLargestThreeByteValue = 0xFFFFFF;

VarObj SerialNumberVariable(Var v, const SerialNumber& row) {
  v.Help(kSerialNumberHelp);
  v.Label(row.label);
  v.TypeCode(VarKind::Unsigned);
  v.Size(3);
  v.NumericDefaults();
  v.DisplayFormat("1u");
  if (!row.fixed) {
    v.EditFormat("8u");
    v.Max(Variant::I4(kLargestThreeByteValue));
  }
  RecordClasses(v, ClassFlag::ClassFlag8, !row.fixed);
  v.Handling(true, !row.fixed);
  return v.Done();
}

}  // namespace

VarObj VarAttrs_sensor1_serial_number(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return SerialNumberVariable({Kernel, ComponentModel, Obj}, kSerialNumbers[kSensor1]);
}

VarObj VarAttrs_sensor2_serial_number(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return SerialNumberVariable({Kernel, ComponentModel, Obj}, kSerialNumbers[kSensor2]);
}

VarObj VarAttrs_electronics_temperature_serial_number(KernelArg Kernel, ModelArg ComponentModel,
                                                      VarObj& Obj) {
  return SerialNumberVariable({Kernel, ComponentModel, Obj}, kSerialNumbers[kTerminal]);
}

VarObj VarAttrs_differential_serial_number(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return SerialNumberVariable({Kernel, ComponentModel, Obj}, kSerialNumbers[kDifferential]);
}

VarObj VarAttrs_average_serial_number(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return SerialNumberVariable({Kernel, ComponentModel, Obj}, kSerialNumbers[kAverage]);
}

VarObj VarAttrs_first_good_serial_number(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return SerialNumberVariable({Kernel, ComponentModel, Obj}, kSerialNumbers[kFirstGood]);
}

VarObj VarAttrs_not_used_measurement_serial_number(KernelArg Kernel, ModelArg ComponentModel,
                                                   VarObj& Obj) {
  return SerialNumberVariable({Kernel, ComponentModel, Obj}, kSerialNumbers[kNotUsed]);
}

}  // namespace items
