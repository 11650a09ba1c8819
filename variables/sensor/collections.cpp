// The sensor collections, the item array that numbers them and the index variable over it:
// one sensor's nineteen configuration variables are reached by sensor number through
// sensor_variables[sensor_number_variable_code].MEMBER.
#include "frame/collection.h"
#include "frame/variable.h"
#include "variables/sensor/sensor.h"

namespace items {

using namespace frame;

namespace {

// A member name and the variable it names, the variable's name after "sensor_<n>_".
struct MemberRow {
  std::string_view name;
  // Has no leading underscore, because the prefix it is joined to already ends in one.
  std::string_view variable;
};

// One table serves both sensors: the row SENSOR_TYPE gives sensor_1_type under the prefix
// "sensor_1_" and sensor_2_type under "sensor_2_". Members are added in row order, which puts
// DELTA before BETA. A new row adds the member to both collections, so both sensors need a
// variable with that ending.
constexpr MemberRow kMembers[] = {
    {"SENSOR_TYPE", "type"},
    {"SENSOR_CONN", "connection"},
    {"SENSOR_CALIB", "calibration_mode"},
    {"TRIM_UNITS", "upper_lower_trim_units"},
    {"UPPER_TRIM_LIMIT", "upper_trim_point_limit"},
    {"LOWER_TRIM_LIMIT", "lower_trim_point_limit"},
    {"UPPER_TRIM_VALUE", "upper_trim_point_value"},
    {"LOWER_TRIM_VALUE", "lower_trim_point_value"},
    {"TWO_WIRE_OFFSET", "two_wire_offset"},
    {"TC_DEGRA_MODE", "tc_degra_mode"},
    {"TC_DEGRA_THRESHOLD", "tc_degra_thresh"},
    {"TC_RESISTANCE", "tc_resistance"},
    {"SPECIAL_SENSOR_COEFF_R0", "special_snsr_coeff_r0"},
    {"SPECIAL_SENSOR_COEFF_A", "special_snsr_coeff_a"},
    {"SPECIAL_SENSOR_COEFF_B", "special_snsr_coeff_b"},
    {"SPECIAL_SENSOR_COEFF_C", "special_snsr_coeff_c"},
    {"SPECIAL_SENSOR_COEFF_ALPHA", "special_snsr_coeff_alpha"},
    {"SPECIAL_SENSOR_COEFF_DELTA", "special_snsr_coeff_delta"},
    {"SPECIAL_SENSOR_COEFF_BETA", "special_snsr_coeff_beta"},
};

// Help, label, a new member list, then the nineteen members with empty description and help.
CollectionObj SensorCollection(CollectionObj& Obj, std::string_view prefix, std::string_view help,
                               std::string_view label) {
  Collection c(Obj);
  c.Help(help);
  c.Label(label);
  c.NewMembers();
  // Named returns a temporary string that lives only until this Member call ends.
  for (const MemberRow& m : kMembers) c.Member(m.name, sensor::Named(prefix, m.variable), "", "");
  return c.Done();
}

struct SensorElement {
  // The number used to select the element; it is stored explicitly, not taken from the row's
  // position.
  std::int16_t index;
  std::string_view collection;
  std::string_view description;
  std::string_view help;
};

// Indexes start at 0 while sensor names start at 1, so sensor_variables[1].SENSOR_TYPE leads to
// sensor_2_type.
constexpr SensorElement kSensors[] = {
    {0, "sensor_1_variables", "Snsr 1", "Sensor 1 variables"},
    {1, "sensor_2_variables", "Snsr 2", "Sensor 2 variables"},
};

}  // namespace

CollectionObj CollectionAttrs_sensor_1_variables(KernelArg, ModelArg, CollectionObj& Obj) {
  // The prefix must keep its trailing underscore, as Named joins the parts without a separator.
  return SensorCollection(Obj, "sensor_1_", "Collection of Sensor 1 Variables",
                          "Sensor 1 Collection");
}

CollectionObj CollectionAttrs_sensor_2_variables(KernelArg, ModelArg, CollectionObj& Obj) {
  return SensorCollection(Obj, "sensor_2_", "Collection of Sensor 2 Variables",
                          "Sensor 2 Collection");
}

// Elements refer to the collections by name, so the strings in kSensors must match the names in
// the two CollectionAttrs_ routines above.
ArrayObj ArrayAttrs_sensor_variables(KernelArg, ModelArg, ArrayObj& Obj) {
  ItemArray a(Obj);
  a.Help("Select which sensor variables are being requested");
  a.Label("Sensor Variables");
  a.NewElements();
  for (const SensorElement& e : kSensors)
    a.CollectionElement(e.index, e.collection, e.description, e.help);
  return a.Done();
}

VarObj VarAttrs_sensor_number_variable_code(KernelArg Kernel, ModelArg ComponentModel,
                                            VarObj& Obj) {
  Var v(Kernel, ComponentModel, Obj);
  v.Help("This variable is an index in to the sensor_variables array.");
  v.Label("Sensor Index");
  v.TypeCode(VarKind::Index);
  // One byte is ample for the two indexes, 0 and 1.
  v.Size(1);
  // Ties the index to the array by name; renaming the array means changing this string too.
  v.IndexedArray("sensor_variables");
  v.Classes({ClassFlag::ClassLocal});
  return v.Done();
}

}  // namespace items
