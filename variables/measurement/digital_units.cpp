// Digital units: the engineering unit of each device variable, which is also the unit of its
// range values, sensor limits and minimum span. The sensor records offer the units that the
// sensor's current type allows; the other records a fixed set. The entry texts are those of
// `units_code`, looked up anew for every entry; the not-used record carries its own.
#include <cstdint>
#include <span>

#include "frame/condition.h"
#include "frame/sensor_units.h"
#include "variables/measurement/measurement.h"

namespace items {

using namespace frame;
using namespace measurement;

namespace {

constexpr std::string_view kUnitsTable = "units_code";
constexpr std::string_view kSensor1Type = "sensor_1_type";
constexpr std::string_view kSensor2Type = "sensor_2_type";
constexpr std::int16_t kSensorNotUsed = 250;

// The edit actions of a units variable: the warning that the derived records' units must stay
// compatible with the sensors' (where it applies), then the notice that a change must be sent.
void FillUnitActions(Var& v, const ComPtr<IHartReferenceList>& list, bool compatibilityWarning) {
  if (compatibilityWarning)
    v.FillEditActions(list, {"METHOD_change_sensor_units", "give_unit_notice"});
  else
    v.FillEditActions(list, {"give_unit_notice"});
}

// Help, label and the one-byte enumerated type with the largest unit code ever offered.
void UnitsType(Var& v, std::string_view help, std::string_view label, std::int32_t largest) {
  v.Help(help);
  v.Label(label);
  v.EnumeratedType(largest);
}

// The two sensor records: the units follow the sensor's own type; the compatibility warning
// stands in the edit actions while both sensors are in use (both types read, sensor 1 first).
struct SensorUnits {
  std::string_view label;
  std::string_view sensorType;
};

constexpr SensorUnits kSensor1Units{"Snsr 1 Units", kSensor1Type};
constexpr SensorUnits kSensor2Units{"Snsr 2 Units", kSensor2Type};

VarObj SensorUnitsVariable(Var v, const SensorUnits& row) {
  UnitsType(v, kUnitsHelp, row.label, 251);
  SensorTypeUnitEntries(v, row.sensorType);
  v.Classes({ClassFlag::ClassFlag2, ClassFlag::ClassFlag11});
  v.Handling(true, true);
  const ComPtr<IHartReferenceList> list = v.NewEditActionList();
  const bool sensor1Used = Test(v.Kernel(), kSensor1Type, Op::NotEqual, kSensorNotUsed);
  const bool sensor2Used = Test(v.Kernel(), kSensor2Type, Op::NotEqual, kSensorNotUsed);
  FillUnitActions(v, list, sensor1Used && sensor2Used);
  v.AttachEditActions(list);
  return v.Done();
}

// The terminal-temperature, differential, average and first-good records: a fixed set of
// units and fixed edit actions. The derived records (differential, average, first good) set
// their handling before their class flags and carry the compatibility warning.
struct FixedUnits {
  std::string_view label;
  std::string_view help;
  std::span<const std::int32_t> codes;
  bool derived;
};

constexpr std::int32_t kTemperatureCodes[] = {32, 33, 34, 35};
constexpr std::int32_t kDerivedCodes[] = {32, 33, 34, 35, 36, 37};

constexpr FixedUnits kTerminalUnits{"Termnl Units", kUnitsHelp, kTemperatureCodes, false};
constexpr FixedUnits kDifferentialUnits{
    "Diff Units",
    "Differential Units- Choose units that are compatible between snsr1 and snsr2.  (mV-mV, "
    "Ohms-Ohms, Deg-Deg)",
    kDerivedCodes, true};
constexpr FixedUnits kAverageUnits{
    "Avg Units",
    "Averaging Units- Choose units that are compatible between snsr1 and snsr2.  (mV-mV, "
    "Ohms-Ohms, Deg-Deg)",
    kDerivedCodes, true};
constexpr FixedUnits kFirstGoodUnits{
    "1st Good Units",
    "First Good Units- Choose units that are compatible between snsr1 and snsr2.  (mV-mV, "
    "Ohms-Ohms, Deg-Deg)",
    kDerivedCodes, true};

VarObj FixedUnitsVariable(Var v, const FixedUnits& row) {
  UnitsType(v, row.help, row.label, row.codes.back());  // the codes ascend
  for (std::int32_t code : row.codes) v.BorrowedEntry(code, kUnitsTable);
  if (row.derived) v.Handling(true, true);
  v.Classes({ClassFlag::ClassFlag2, ClassFlag::ClassFlag11});
  if (!row.derived) v.Handling(true, true);
  const ComPtr<IHartReferenceList> list = v.NewEditActionList();
  FillUnitActions(v, list, row.derived);
  v.AttachEditActions(list);
  return v.Done();
}

constexpr EnumEntry kNotUsedUnits[] = {
    {250, "Not used|fr|Non utilisé|de|Nicht verwendet|kt|siyousinai"},
    {251, "None|fr|Néant|de|Kein|kt|nasi"},
};

}  // namespace

VarObj VarAttrs_sensor1_digital_units(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return SensorUnitsVariable({Kernel, ComponentModel, Obj}, kSensor1Units);
}

VarObj VarAttrs_sensor2_digital_units(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return SensorUnitsVariable({Kernel, ComponentModel, Obj}, kSensor2Units);
}

VarObj VarAttrs_electronics_temperature_digital_units(KernelArg Kernel, ModelArg ComponentModel,
                                                      VarObj& Obj) {
  return FixedUnitsVariable({Kernel, ComponentModel, Obj}, kTerminalUnits);
}

VarObj VarAttrs_differential_digital_units(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return FixedUnitsVariable({Kernel, ComponentModel, Obj}, kDifferentialUnits);
}

VarObj VarAttrs_average_digital_units(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return FixedUnitsVariable({Kernel, ComponentModel, Obj}, kAverageUnits);
}

VarObj VarAttrs_first_good_digital_units(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {
  return FixedUnitsVariable({Kernel, ComponentModel, Obj}, kFirstGoodUnits);
}

// The not-used record: its two codes with texts of its own, read only, no edit actions.
VarObj VarAttrs_not_used_measurement_digital_units(KernelArg Kernel, ModelArg ComponentModel,
                                                   VarObj& Obj) {
  Var v(Kernel, ComponentModel, Obj);
  UnitsType(v, "NA", "numdu", 251);
  v.Entries(kNotUsedUnits);
  v.Classes({ClassFlag::ClassFlag2, ClassFlag::ClassFlag11});
  v.Handling(true, false);
  return v.Done();
}

}  // namespace items
