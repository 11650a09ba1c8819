// The sensor configuration variables of both sensors: their attributes, the conditions that
// read the sensor types and device_options at every request, the host calls of one request,
// and what a failing or empty host answer does to a request.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "call_log.h"
#include "dump_forms.h"
#include "failing_calls.h"
#include "fixture.h"

namespace {

using nlohmann::json;
using platform::Variant;
using testing_support::EntryValues;
using testing_support::EnumType;
using testing_support::FloatType;
using testing_support::HostTest;
using testing_support::I2;
using testing_support::Log;
using testing_support::Reads;

using SensorVariablesTest = HostTest;

// Help text that sensor 1's A coefficient carries. Sensor 2's text differs by a single space ("A
// value- xmtr" instead of "A value - xmtr"). It is a named constant because the first test
// recognises the row by comparing this pointer, not the characters, so the table must store
// exactly this pointer.
constexpr const char* kStorageA = "A value - xmtr storage format. Set in snsr conn Method.";

// One variable of each sensor, named "sensor_<n>_" + suffix. Entries: the number a fresh host
// with its default values sees (sensor types 2, device_options 1). The reference host keeps
// the entries of a variable's type record from one request to the next, so the tables of
// conditional entries below start a fresh host for every case.
struct Row {
  const char* suffix;
  const char* label1;
  const char* label2;
  const char* help;
  // The expected type record without its EnumValues list, which the test removes before it
  // compares the two.
  json type;
  // Only the number of entries is held here. Rows with a float type use 0, which also covers a
  // type record that has no EnumValues key at all.
  std::size_t entries;
  // Order matters, because the JSON arrays are compared element by element.
  std::vector<int> classes;
  // Expected value of the Write flag alone; Read is expected to be true in each row.
  bool write;
  const char* unit;  // nullptr: none
  // States whether the Validity key is present after a request, not what it holds. With the
  // default sensor type 2 these rows end up invalid and still carry the key.
  bool conditional;  // writes its validity
};

// Counts that depend on a condition follow from the default sensor type 2. The connection has 3
// entries because the other sensor's type is not 250, and the trim units have 5 because type 2
// gets the resistance list 32, 33, 34, 35, 37. Changing a default in the host therefore means
// revisiting these numbers.
const Row kRows[] = {
    {"type",
     "Snsr 1 Type",
     "Snsr 2 Type",
     "Sensor Type- Kind of sensor connected at this time. If Spec Snsr mode is enabled, this does "
     "not apply, use Spec Snsr Type.",
     EnumType(250),
     32,
     {8, 11},
     true,
     nullptr,
     false},
    {"connection",
     "Snsr 1 Conn",
     "Snsr 2 Conn",
     "Sensor Connection- Technique used to connect the sensor to the Field Device.  (Number of "
     "wires or Connections).",
     EnumType(250),
     3,
     {0, 11},
     true,
     nullptr,
     false},
    {"calibration_mode",
     "Snsr 1 Cal Mode",
     "Snsr 2 Cal Mode",
     "Calibration or Trim Type- Factory default, or User defined calibration constants to be "
     "used in sensor computation.",
     EnumType(1),
     2,
     {2, 11},
     true,
     nullptr,
     false},
    {"upper_lower_trim_units",
     "Snsr 1 trim units",
     "Snsr 2 trim units",
     "Units associated with the Upper and Lower sensor trim points.",
     EnumType(251),
     5,
     {2, 11},
     true,
     nullptr,
     false},
    {"upper_trim_point_limit",
     "Snsr 1 Upr trim limit",
     "Snsr 2 Upr trim limit",
     "Upper Limit assocaited with the Upper Trim Point Value.",
     FloatType("3.2f", "%G"),
     0,
     {0, 11},
     false,
     nullptr,
     false},
    {"lower_trim_point_limit",
     "Snsr 1 Lor trim limit",
     "Snsr 2 Lor trim limit",
     "Lower Limit assocaited with the Lower Trim Point Value.",
     FloatType("3.2f", "%G"),
     0,
     {0, 11},
     false,
     nullptr,
     false},
    {"upper_trim_point_value",
     "Snsr 1 Upr trim pt",
     "Snsr 2 Upr trim pt",
     "Upper Trim Point Value- Value used to carry out the Upper Trim.  This variable only applies "
     "to User Trim calibration mode.",
     FloatType("3.2f", "10.4f"),
     0,
     {0, 11},
     true,
     nullptr,
     false},
    {"lower_trim_point_value",
     "Snsr 1 Lor trim pt",
     "Snsr 2 Lor trim pt",
     "Lower Trim Point Value- Value used to carry out the Lower Trim.  This variable only applies "
     "to User Trim calibration mode.",
     FloatType("3.2f", "10.4f"),
     0,
     {0, 11},
     true,
     nullptr,
     false},
    {"two_wire_offset",
     "2 Wire Offset",
     "2 Wire Offst",
     "Amount of resistance in Ohms, to Subtract from the reading to account for lead resistance "
     "effects.  Only valid for 2 wire sensor connection.",
     FloatType("4.3f", "6.3f", nullptr, I2(100)),
     0,
     {0, 11},
     true,
     "Ohms",
     false},
    {"tc_degra_mode",
     "T/C Degra Mode",
     "TC Degra Mode",
     "T/C Degradation Mode may be Disabled, or configured to generate an alarm or a warning when "
     "the resistance of a T/C exceeds the user selectable threshold.",
     EnumType(2),
     3,
     {8, 11},
     true,
     nullptr,
     true},
    {"tc_degra_thresh",
     "T/C Degra Thresh",
     "TC Degra Thresh",
     "T/C Degradation Threshold - Amount of resistance in Ohms, to trigger the T/C degradation "
     "option.  Refer to manual.",
     FloatType("3.0f", "7.0f", I2(0), {{"I4", 999999}}),
     0,
     {8, 11},
     true,
     "Ohms",
     true},
    {"tc_resistance",
     "T/C Resistance",
     "TC Resistance",
     "T/C Resistance  - Device's last measured junction resistance.",
     FloatType("3.0f", "7.0f", I2(0), {{"I4", 999999}}),
     0,
     {8, 11},
     false,
     "Ohms",
     true},
    {"special_snsr_coeff_r0",
     "R0 value",
     "R0 value",
     "R0 Resistance in Ohms at zero degrees C.",
     FloatType("6.3f", "8.4f"),
     0,
     {0, 11},
     true,
     nullptr,
     true},
    {"special_snsr_coeff_a",
     "A value",
     "A value",
     kStorageA,
     FloatType(".8E", "16.9E"),
     0,
     {0, 11},
     true,
     nullptr,
     true},
    {"special_snsr_coeff_b",
     "B value",
     "B value",
     "B value - xmtr storage format. Set in snsr conn Method.",
     FloatType(".8E", "16.9E"),
     0,
     {0, 11},
     true,
     nullptr,
     true},
    {"special_snsr_coeff_c",
     "C value",
     "C value",
     "C value - xmtr storage format. Set in snsr conn Method.",
     FloatType(".8E", "16.9E"),
     0,
     {0, 11},
     true,
     nullptr,
     true},
    {"special_snsr_coeff_alpha",
     "alpha value",
     "alpha value",
     "",
     FloatType(".8E", "16.9E"),
     0,
     {12},
     true,
     nullptr,
     true},
    {"special_snsr_coeff_beta",
     "beta value",
     "beta value",
     "",
     FloatType(".8E", "16.9E"),
     0,
     {12},
     true,
     nullptr,
     true},
    {"special_snsr_coeff_delta",
     "delta value",
     "delta value",
     "",
     FloatType(".8E", "16.9E"),
     0,
     {12},
     true,
     nullptr,
     true},
};

// Runs each row once per sensor. Both sensors share one row because they differ only in the label
// and, for the A coefficient, in the help text.
TEST_F(SensorVariablesTest, EveryVariableHasItsTextsTypeFlagsAndHandling) {
  for (int sensor : {1, 2}) {
    for (const Row& row : kRows) {
      const std::string name = "sensor_" + std::to_string(sensor) + "_" + row.suffix;
      SCOPED_TRACE(name);
      StartHost(true);  // no entries yet, also not of an evaluation on demand
      json item = Evaluated(name);
      EXPECT_EQ(item["Label"], sensor == 1 ? row.label1 : row.label2);
      // Compares addresses. A row with the same words in a literal of its own is not guaranteed to
      // match, so the A row has to keep using the constant.
      const bool sensor2A = sensor == 2 && row.help == kStorageA;
      EXPECT_EQ(item["Help"],
                sensor2A ? "A value- xmtr storage format. Set in snsr conn Method." : row.help);
      json type = item["Type"];
      // The non-const operator[] inserts a null when the key is missing, and the size of a null is
      // 0, so float types pass with 0 entries. The erase that follows removes the key again,
      // whether it was real or just inserted, and leaves the remaining settings for an exact
      // comparison.
      EXPECT_EQ(type["EnumValues"].size(), row.entries);
      type.erase("EnumValues");
      EXPECT_EQ(type, row.type);
      EXPECT_EQ(item["Classes"], json(row.classes));
      EXPECT_EQ(item["Handling"], json({{"Read", true}, {"Write", row.write}}));
      if (row.unit)
        EXPECT_EQ(item["ConstantUnit"], row.unit);
      else
        EXPECT_FALSE(item.contains("ConstantUnit"));
      // Checks that the key is absent for unconditional variables, which must not write a validity
      // at all, not even true.
      EXPECT_EQ(item.contains("Validity"), row.conditional);
      EXPECT_FALSE(item.contains("EditActions"));
    }
  }
  EXPECT_TRUE(host().Errors().empty());
}

// The expected order is not numeric: 14 comes first, 143 stands before 142, and 250 closes the
// list. The order is part of the contract, so the values are compared as a sequence.
TEST_F(SensorVariablesTest, TheSensorTypesListTheirEntriesInDescriptionOrder) {
  json type1 = Evaluated("sensor_1_type");
  json type2 = Evaluated("sensor_2_type");
  const json& entries = type1["Type"]["EnumValues"];
  // Stops here on a wrong count, because the indexes 7, 27 and 31 below need all 32 entries.
  ASSERT_EQ(entries.size(), 32u);
  std::vector<int> values;
  for (const json& e : entries) {
    values.push_back(e.at("Value"));
    EXPECT_EQ(e.at("Help"), "");
  }
  EXPECT_EQ(values, (std::vector<int>{14,  1,   15,  2,   3,   16,  4,   5,   6,   10,  11,
                                      12,  13,  7,   8,   0,   9,   128, 129, 130, 131, 132,
                                      133, 134, 135, 136, 137, 140, 141, 143, 142, 250}));
  // Index 7 is the entry with value 5; the indexes 27 and 31 below are the values 140 and 250.
  EXPECT_EQ(entries[7].at("Description"), "Ni120|de|Ni120|kt|.b.Ni120.e.");
  EXPECT_EQ(entries[27].at("Description"),
            "T/C typ DIN U|fr|T/C type U|de|T/C Typ U|kt|.b.T/C .e.taipu .b.DIN U.e.");
  EXPECT_EQ(entries[31].at("Description"),
            "Not used|fr|Non utilisé|de|Nicht verwendet|kt|siyousinai");
  // With the labels gone, one comparison covers help, type, entries, classes and handling of both
  // variables.
  type1.erase("Label");
  type2.erase("Label");
  EXPECT_EQ(type1, type2) << "the sensors differ only in their labels";
}

// The wires offered for sensor 1 depend on the type of the other sensor. Value 4 appears only
// while sensor_2_type equals 250. The 250 inside both lists is the connection's own "Not used"
// entry and has nothing to do with that test.
TEST_F(SensorVariablesTest, SensorOneOffersFourWiresOnlyWhileSensorTwoIsNotUsed) {
  const std::vector<int> four = {2, 3, 4, 250};
  const std::vector<int> three = {2, 3, 250};
  // The comparison is by numeric value, so 250 matches as I2, UI1 or R8. The I4 value 65786 has
  // 250 in its low 16 bits and would match if it were cut down to an I2, so it must yield three
  // wires. An empty value does not match either.
  const std::pair<Variant, std::vector<int>> cases[] = {
      {Variant::I2(250), four},  {Variant::UI1(250), four},         {Variant::R8(250.0), four},
      {Variant::I2(0), three},   {Variant::I2(8), three},           {Variant::I2(128), three},
      {Variant::I2(142), three}, {Variant::I4(250 + 65536), three}, {Variant(), three},
  };
  for (const auto& [sensor2, wires] : cases) {
    SCOPED_TRACE(sensor2.ToString());
    StartHost(true);
    host().SetValue("sensor_2_type", sensor2);
    host().SetValue("sensor_1_type", Variant::I2(250));  // plays no part
    json item = Evaluated("sensor_1_connection");
    EXPECT_EQ(EntryValues(item), wires);
    EXPECT_EQ(item["Type"]["MaxEnumValue"], 250);
    // Has to be counted before sensor 2 is evaluated, because the log then covers the newer
    // request.
    EXPECT_EQ(Reads(host().Log(), "sensor_2_type"), 1u);
    json other = Evaluated("sensor_2_connection");
    EXPECT_EQ(EntryValues(other), three) << "sensor 2 never offers four wires";
    // Calling back() on an empty array is undefined, so the test stops first.
    ASSERT_FALSE(item["Type"]["EnumValues"].empty());
    EXPECT_EQ(item["Type"]["EnumValues"].back()["Description"],
              "Not used|fr|Non utilisé|de|Nicht verwendet|kt|siyousinai");
    // The log now belongs to the sensor 2 request. Reading a variable goes through
    // IHartKernel.ResolveVariable, so a log without any kernel line proves that this list is fixed
    // and not the result of a condition.
    for (const std::string& line : host().Log())
      EXPECT_EQ(line.find("IHartKernel"), std::string::npos) << "sensor 2 reads nothing";
  }
}

// Covers the choice of units by sensor type. Type 0 gets ohms, 128 millivolts and 250 all units;
// the remaining types are split between 16 and 17, with the lower ones getting the resistance list
// and the higher ones the thermocouple list.
TEST_F(SensorVariablesTest, TheTrimUnitsFollowTheSensorsCurrentType) {
  // The texts are those units_code holds for the same codes.
  std::map<int, std::string> unitTexts;
  // The texts are copied into strings, so they stay usable after StartHost replaces the host for
  // each case.
  const json table = Evaluated("units_code");
  for (const json& e : table["Type"]["EnumValues"])
    unitTexts[e.at("Value").get<int>()] = e.at("Description").get<std::string>();
  // Guards the comparisons below: if the table were read wrongly, both sides could agree on wrong
  // texts.
  ASSERT_EQ(unitTexts.at(37), "ohm|de|Ohm|kt|.b.ohm.e.");

  const std::vector<int> ohms = {37}, millivolts = {36}, all = {32, 33, 34, 35, 36, 37, 250, 251};
  // The two lists share the four temperature units and differ in the last one: 37 for resistance
  // types, 36 for thermocouples.
  const std::vector<int> resistance = {32, 33, 34, 35, 37}, thermocouple = {32, 33, 34, 35, 36};
  struct Case {
    Variant type;
    // A reference to one of the vectors above, which must therefore outlive the table of cases.
    const std::vector<int>& units;
    std::size_t typeReads;  // one per test made: the first that holds decides
  };
  // The read counts show the order of the tests. Type 0 is decided by the first, 128 by the second
  // and 250 by the third, while 16 and 17 both need the fourth. Each test reads the type again, so
  // 250 costs 3 reads. Negative numbers and numbers that are no listed type, such as -3, 138 or
  // 251, still land on one side of the last test.
  const Case cases[] = {
      {Variant::I2(0), ohms, 1},           {Variant(), ohms, 1},  // EMPTY counts as 0
      {Variant::I2(128), millivolts, 2},   {Variant::R4(128.0f), millivolts, 2},
      {Variant::I2(250), all, 3},          {Variant::I2(16), resistance, 4},
      {Variant::I2(8), resistance, 4},     {Variant::I2(9), resistance, 4},
      {Variant::I2(-3), resistance, 4},    {Variant::I2(17), thermocouple, 4},
      {Variant::I2(129), thermocouple, 4}, {Variant::I2(142), thermocouple, 4},
      {Variant::I2(143), thermocouple, 4}, {Variant::I2(138), thermocouple, 4},  // no sensor type
      {Variant::I2(251), thermocouple, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type.ToString());
    StartHost(true);
    host().SetValue("sensor_1_type", c.type);
    host().SetValue("sensor_2_type", Variant::I2(0));  // plays no part
    json item = Evaluated("sensor_1_upper_lower_trim_units");
    EXPECT_EQ(EntryValues(item), c.units);
    EXPECT_EQ(item["Type"]["MaxEnumValue"], 251) << "whichever units are offered";
    for (const json& e : item["Type"]["EnumValues"]) {
      // Uses at() on both sides, so a unit that units_code does not hold throws instead of
      // comparing with an empty text.
      EXPECT_EQ(e.at("Description"), unitTexts.at(e.at("Value").get<int>()));
      EXPECT_EQ(e.at("Help"), "");
    }
    EXPECT_EQ(Reads(host().Log(), "sensor_1_type"), c.typeReads);
    EXPECT_EQ(Reads(host().Log(), "units_code"), c.units.size()) << "a lookup per entry";
    EXPECT_EQ(Reads(host().Log(), "sensor_2_type"), 0u);
  }
  // Both sensors now hold different types at once, so a variable that looked at the wrong sensor
  // would show the other list. One host is enough here because each variable is evaluated on it
  // only once.
  StartHost(true);
  host().SetValue("sensor_1_type", Variant::I2(0));
  host().SetValue("sensor_2_type", Variant::I2(128));
  EXPECT_EQ(EntryValues(Evaluated("sensor_2_upper_lower_trim_units")), millivolts);
  EXPECT_EQ(EntryValues(Evaluated("sensor_1_upper_lower_trim_units")), ohms);
}

// Strings are not converted for the comparison, not even "250", "2" or "8", whose digits would
// satisfy the condition. The request fails with a type mismatch instead of treating the condition
// as false, and an empty string is no substitute for an empty value.
TEST_F(SensorVariablesTest, ATypeThatIsNoNumberEndsTheRequestsThatTestIt) {
  struct Case {
    const char* variable;
    Variant value;
    const char* item;
  };
  const Case cases[] = {
      {"sensor_1_type", Variant::Str("PT100"), "sensor_1_upper_lower_trim_units"},
      {"sensor_2_type", Variant::Str("250"), "sensor_1_connection"},
      {"sensor_1_type", Variant::Str(""), "sensor_1_tc_degra_mode"},
      {"device_options", Variant::Str("2"), "sensor_2_tc_resistance"},
      {"sensor_2_type", Variant::Str("8"), "sensor_2_special_snsr_coeff_r0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    StartHost(true);
    host().SetValue(c.variable, c.value);
    host().SetValue("sensor_1_type", c.variable == std::string("device_options")
                                         ? Variant::I2(133)
                                         : host().Value("sensor_1_type"));
    EXPECT_EQ(host().Evaluate(c.item), DISP_E_TYPEMISMATCH);
    json item = host().ItemJson(c.item);
    EXPECT_FALSE(item.contains("Classes")) << "the request ends at the test";
    // Holds in two ways. The unit and connection variables already have a type record but no
    // entries, while the variables with a validity condition stop before any type is written, so
    // the lookup gives a null that contains nothing.
    EXPECT_FALSE(item["Type"].contains("EnumValues"));
  }
}

// The type must lie from 128 to 144, both included, and device_options must have the bit of value
// 2 set. The test crosses all types with all options, so neither half can pass on its own.
TEST_F(SensorVariablesTest, ThermocoupleVariablesAreValidForAThermocoupleTypeWithTheOption) {
  // 127 and 145 lie just outside the range. 144 counts as valid although the type variable lists
  // no such entry, because the condition tests bounds and not membership.
  const std::pair<Variant, bool> types[] = {
      {Variant::I2(127), false}, {Variant::I2(128), true},  {Variant::I2(143), true},
      {Variant::I2(144), true},  {Variant::I2(145), false}, {Variant::I2(250), false},
      {Variant::I2(0), false},   {Variant::I2(16), false},  {Variant(), false},
  };
  // Tests a bit and not a number: 3 and 255 contain the bit of value 2, while 1 does not.
  const std::pair<Variant, bool> options[] = {
      {Variant::I2(0), false}, {Variant::I2(1), false},   {Variant::I2(2), true},
      {Variant::I2(3), true},  {Variant::UI1(255), true},
  };
  // The host is not restarted between cases. That is fine here because the validity is written
  // anew by each request and the entries, which the host would keep, are not examined.
  for (const auto& [type, thermocouple] : types) {
    for (const auto& [option, degradation] : options) {
      SCOPED_TRACE(type.ToString() + " options " + option.ToString());
      host().SetValue("sensor_1_type", type);
      host().SetValue("sensor_2_type", Variant::I2(133));  // plays no part for sensor 1
      host().SetValue("device_options", option);
      for (const char* name :
           {"sensor_1_tc_degra_mode", "sensor_1_tc_degra_thresh", "sensor_1_tc_resistance"}) {
        json item = Evaluated(name);
        EXPECT_EQ(item["Validity"], thermocouple && degradation) << name;
        EXPECT_EQ(Reads(host().Log(), "sensor_1_type"), 2u) << "once for each bound";
        // Holds for types outside the range as well: the condition does not stop early. With type
        // 127 there are still two type reads and one read of the options, so a failing read of the
        // options matters even when the type already rules the variable out.
        EXPECT_EQ(Reads(host().Log(), "device_options"), 1u);
        EXPECT_EQ(Reads(host().Log(), "sensor_2_type"), 0u);
      }
      // Counterexample: the two wire offset is no thermocouple variable and never receives a
      // validity in these cases.
      EXPECT_FALSE(Evaluated("sensor_1_two_wire_offset").contains("Validity"));
    }
  }
  // Each sensor's variables follow its own type.
  host().SetValue("device_options", Variant::I2(2));
  // The sensors get opposite types under the same option, so one must come out valid and the other
  // not.
  host().SetValue("sensor_1_type", Variant::I2(133));
  host().SetValue("sensor_2_type", Variant::I2(3));
  EXPECT_EQ(Evaluated("sensor_1_tc_degra_thresh")["Validity"], true);
  EXPECT_EQ(Evaluated("sensor_2_tc_degra_thresh")["Validity"], false);
  // The log covers the sensor 2 request only, which is why the reads made for sensor 1 just before
  // do not appear.
  EXPECT_EQ(Reads(host().Log(), "sensor_2_type"), 2u);
  EXPECT_EQ(Reads(host().Log(), "sensor_1_type"), 0u);
}

// The early true is what a variable keeps if a read in its condition fails, so the write has to
// come before the reads and not after them.
TEST_F(SensorVariablesTest, ValidityIsWrittenTrueFirstThenTheOutcome) {
  // Collects the validity writes in the order made. rfind with position 0 matches only at the
  // start of a line.
  auto validityWrites = [&] {
    std::vector<std::string> writes;
    for (const std::string& line : host().Log())
      if (line.rfind("IHartVariable.put_Validity", 0) == 0) writes.push_back(line);
    return writes;
  };
  // With the default type 2 the condition fails, so the second write turns the first one around.
  Evaluated("sensor_2_tc_degra_mode");
  EXPECT_EQ(validityWrites(), (std::vector<std::string>{"IHartVariable.put_Validity(true)",
                                                        "IHartVariable.put_Validity(false)"}));
  ASSERT_FALSE(host().Log().empty());
  EXPECT_EQ(host().Log().front(), "IHartVariable.put_Validity(true)") << "the first host call";
  // Type 8 satisfies the coefficient condition. The outcome is written even though it repeats the
  // value already there, so two equal writes are expected.
  host().SetValue("sensor_2_type", Variant::I2(8));
  Evaluated("sensor_2_special_snsr_coeff_delta");
  EXPECT_EQ(validityWrites(), (std::vector<std::string>{"IHartVariable.put_Validity(true)",
                                                        "IHartVariable.put_Validity(true)"}));
}

// The modes have the same values and descriptions for both sensors, but only sensor 1 has help
// texts. The default type makes both variables invalid, which shows that entries are added
// regardless of the validity.
TEST_F(SensorVariablesTest, TheModeEntriesOfSensorTwoHaveEmptyHelps) {
  const json mode1 = Evaluated("sensor_1_tc_degra_mode")["Type"]["EnumValues"];
  const json mode2 = Evaluated("sensor_2_tc_degra_mode")["Type"]["EnumValues"];
  EXPECT_EQ(mode1, json::array({{{"Value", 0},
                                 {"Description", "Disable|fr|Invalidation|de|Sperren|kt|mukou"},
                                 {"Help", "Disable T/C Degradation Mode"}},
                                {{"Value", 1},
                                 {"Description", "Enable Warning"},
                                 {"Help", "Enable T/C Degradation Warning"}},
                                {{"Value", 2},
                                 {"Description", "Enable Alarm"},
                                 {"Help", "Enable T/C Degradation Alarm"}}}));
  // Indexing a const array past its end is undefined, so the count must be settled before the
  // loop.
  ASSERT_EQ(mode2.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(mode2[i].at("Value"), mode1.at(i).at("Value"));
    EXPECT_EQ(mode2[i].at("Description"), mode1.at(i).at("Description"));
    EXPECT_EQ(mode2[i].at("Help"), "") << "written empty, not left out";
  }
  EXPECT_EQ(Evaluated("sensor_1_calibration_mode")["Type"]["EnumValues"],
            json::array({{{"Value", 0},
                          {"Description", "Factory Trim"},
                          {"Help", "Use Factory default calibration constants only."}},
                         {{"Value", 1},
                          {"Description", "User Trim"},
                          {"Help", "Use calibration constants obtained in trim method."}}}));
}

// Valid for type 8 only, in whichever numeric form it is held. 8.5 must not be rounded or cut to
// 8, and an empty value does not qualify.
TEST_F(SensorVariablesTest, CoefficientsAreValidOnlyForTheCallendarVanDusenType) {
  const std::pair<Variant, bool> types[] = {
      {Variant::I2(8), true},  {Variant::I4(8), true},    {Variant::R8(8.0), true},
      {Variant::I2(9), false}, {Variant::I2(142), false}, {Variant::I2(250), false},
      {Variant::I2(0), false}, {Variant::R8(8.5), false}, {Variant(), false},
  };
  const char* coefficients[] = {"r0", "a", "b", "c", "alpha", "beta", "delta"};
  for (const auto& [type, valid] : types) {
    SCOPED_TRACE(type.ToString());
    for (int sensor : {1, 2}) {
      // The other sensor holds the opposite answer, which must not leak across.
      host().SetValue("sensor_" + std::to_string(sensor) + "_type", type);
      // 3 - sensor names the other sensor: 3 - 1 gives 2 and 3 - 2 gives 1. It gets type 2 when
      // this one should be valid and 8 when it should not.
      host().SetValue("sensor_" + std::to_string(3 - sensor) + "_type",
                      valid ? Variant::I2(2) : Variant::I2(8));
      for (const char* c : coefficients) {
        const std::string name = "sensor_" + std::to_string(sensor) + "_special_snsr_coeff_" + c;
        EXPECT_EQ(Evaluated(name)["Validity"], valid) << name;
        EXPECT_EQ(Reads(host().Log(), "sensor_" + std::to_string(sensor) + "_type"), 1u) << name;
      }
    }
  }
}

// The position of the first log line that begins with `prefix`.
std::size_t First(const Log& log, const std::string& prefix) {
  for (std::size_t i = 0; i < log.size(); ++i)
    if (log[i].rfind(prefix, 0) == 0) return i;
  // A missing line counts as one past the end. In the checks below, a missing first line therefore
  // fails, but a missing second line passes as long as the first is there, so they prove order and
  // not that the second call was made.
  return log.size();
}

// Alpha, beta and delta build their properties in another order than R0: flags and handling come
// before the texts, and the type comes last. The final check shows R0 creating its type before it
// touches the flags.
TEST_F(SensorVariablesTest, LocalCoefficientsSetFlagsAndHandlingBeforeTheirTexts) {
  for (const char* name : {"sensor_1_special_snsr_coeff_alpha", "sensor_2_special_snsr_coeff_beta",
                           "sensor_1_special_snsr_coeff_delta"}) {
    SCOPED_TRACE(name);
    Evaluated(name);
    const Log& log = host().Log();
    // Looks for the false and not the initial true, so the whole condition must be finished before
    // the flags are read. It relies on the default type 2 making these variables invalid.
    EXPECT_LT(First(log, "IHartVariable.put_Validity(false)"),
              First(log, "IHartVariable.get_Classes"));
    EXPECT_LT(First(log, "IHartVariable.SetHandling(0, true)"),
              First(log, "IHartVariable.put_Help"));
    EXPECT_LT(First(log, "IHartVariable.put_Label"), First(log, "create HartVarType"));
  }
  Evaluated("sensor_1_special_snsr_coeff_r0");
  EXPECT_LT(First(host().Log(), "create HartVarType"),
            First(host().Log(), "IHartVariable.get_Classes"));
}

TEST_F(SensorVariablesTest, AConditionalVariableMakesItsCallsInTheFixedOrder) {
  // The log lines of one variable read. The reference is created and resolved again for each read,
  // so the reads below repeat all four lines.
  auto read = [](const std::string& variable) -> Log {
    return {"create HartItemRef", "IHartItemRef.Init(\"" + variable + "\", 0)",
            "IHartKernel.ResolveVariable(" + variable + "/0)", "IHartVariable.get_Value()"};
  };
  // Each setting fetches the type from the variable again before it writes to it, so one setting
  // makes two lines.
  auto type = [](const std::string& setting) -> Log {
    return {"IHartVariable.get_Type()", "IHartVarType." + setting};
  };
  // The expected sequence is initial validity, the reads of the condition, the outcome, texts,
  // type, unit, flags and handling.
  Log expected = {"IHartVariable.put_Validity(true)"};
  // Read twice, once for the lower and once for the upper bound of the type range.
  testing_support::Append(expected, read("sensor_1_type"));
  testing_support::Append(expected, read("sensor_1_type"));
  testing_support::Append(expected, read("device_options"));
  testing_support::Append(
      expected,
      {"IHartVariable.put_Validity(true)",
       "IHartVariable.put_Help(\"T/C Degradation Threshold - Amount of resistance in Ohms, to "
       "trigger the T/C degradation option.  Refer to manual.\")",
       "IHartVariable.put_Label(\"T/C Degra Thresh\")", "create HartVarType",
       "IHartVariable.putref_Type(HartVarType)"});
  // The general settings come first, with "%G" for both formats, and the variable's own formats
  // then replace them. The order matters: reversed, "%G" would win.
  for (const char* setting :
       {"put_TypeCode(0)", "put_ScalingFactor(I2:1)", "put_DisplayFormat(\"%G\")",
        "put_EditFormat(\"%G\")", "put_ArithmeticOption(0)", "put_DisplayFormat(\"3.0f\")",
        "put_EditFormat(\"7.0f\")", "SetMinValue(0, I2:0)", "SetMaxValue(0, I4:999999)"})
    testing_support::Append(expected, type(setting));
  expected.push_back("IHartVariable.put_ConstantUnit(\"Ohms\")");
  testing_support::Append(expected, testing_support::ClassFlags({8, 11}));
  testing_support::Append(expected, testing_support::HandlingFlags(true));

  // 131 lies within 128 to 144 and 3 contains the bit of value 2, so the outcome expected above is
  // true.
  host().SetValue("sensor_1_type", Variant::I2(131));
  host().SetValue("device_options", Variant::I2(3));
  // The second request must make the same calls as the first, including the reads and the creation
  // of the type, so nothing may be remembered between requests.
  for (int request = 0; request < 2; ++request) {
    SCOPED_TRACE("request " + std::to_string(request + 1));
    Evaluated("sensor_1_tc_degra_thresh");
    ASSERT_NO_FATAL_FAILURE(testing_support::ExpectLog(host().Log(), expected));
  }
}

TEST_F(SensorVariablesTest, TheTrimUnitsBorrowEachTextAnew) {
  // Type 0 is decided by the first test and offers ohms alone, which keeps the log down to one
  // read and one borrowed entry.
  host().SetValue("sensor_2_type", Variant::I2(0));
  Log expected = {
      "IHartVariable.put_Help(\"Units associated with the Upper and Lower sensor trim points.\")",
      "IHartVariable.put_Label(\"Snsr 2 trim units\")",
  };
  testing_support::Append(expected, testing_support::EnumTypeLog(251));
  testing_support::Append(expected, testing_support::ValueReadLog("sensor_2_type"));
  // The text of unit 37 comes from units_code during the request and is not held by the trim units
  // variable itself.
  testing_support::Append(
      expected, testing_support::BorrowedEntryLog("units_code", 37, "ohm|de|Ohm|kt|.b.ohm.e."));
  testing_support::Append(expected, testing_support::ClassFlags({2, 11}));
  testing_support::Append(expected, testing_support::HandlingFlags(true));
  Evaluated("sensor_2_upper_lower_trim_units");
  ASSERT_NO_FATAL_FAILURE(testing_support::ExpectLog(host().Log(), expected));
}

// Asks the model for the validity directly, without a request on the host. The answer must follow
// the same condition as in a request but come back only through the output argument.
TEST_F(SensorVariablesTest, ValidityComputedAloneFollowsTheConditionAndTouchesNothing) {
  platform::ComPtr<host::IHartVariable> var;
  ASSERT_EQ(host().Find("sensor_2_tc_degra_mode")->get_AsVariable(var.put()), S_OK);
  // Taken before the first call, to prove afterwards that the host's item did not change.
  const json before = host().ItemJson("sensor_2_tc_degra_mode");
  // The lower bound and the first value past the upper one, both with the option bit set.
  for (const auto& [type, valid] : {std::pair{128, true}, std::pair{145, false}}) {
    host().SetValue("sensor_2_type", Variant::I2(static_cast<std::int16_t>(type)));
    host().SetValue("device_options", Variant::I2(2));
    host::IHartVariable* obj = var.get();
    // The object is passed by the address of its pointer, so obj gets a reference of its own. It
    // is given back after the call and the one held by var stays intact.
    obj->AddRef();
    // Starts as the opposite of the expected answer, so a call that returns success without
    // writing it fails the test.
    bool answer = !valid;
    EXPECT_EQ(
        host().Model()->ComputeVarValidity(host().Kernel().get(), host().ComponentModel().get(),
                                           "sensor_2_tc_degra_mode", &obj, &answer),
        S_OK);
    EXPECT_EQ(answer, valid) << type;
    obj->Release();
  }
  EXPECT_EQ(host().ItemJson("sensor_2_tc_degra_mode"), before) << "the host's object is untouched";
}

TEST_F(SensorVariablesTest, AFailingReadKeepsWhatWasWritten) {
  // A coefficient stays valid and receives nothing else.
  host().InjectFault(refhost::Fault::Matching("ResolveVariable(sensor_1_type/0)", E_FAIL));
  // The read fails after the initial validity write and before anything else, so the item holds
  // just that true besides its kind. Properties written before a failure are not rolled back.
  EXPECT_EQ(host().Evaluate("sensor_1_special_snsr_coeff_b"), E_FAIL);
  EXPECT_EQ(host().ItemJson("sensor_1_special_snsr_coeff_b"),
            json({{"kind", 0}, {"Validity", true}}));
  // The connection has its texts and type, but no entries, flags or handling.
  host().InjectFault(refhost::Fault::Matching("IHartVariable.get_Value()", E_ACCESSDENIED));
  // Here the failure comes later: the connection reads the other sensor's type only once its texts
  // and type are in place.
  EXPECT_EQ(host().Evaluate("sensor_1_connection"), E_ACCESSDENIED);
  json item = host().ItemJson("sensor_1_connection");
  // An exact comparison, so it also proves that no EnumValues key was created.
  EXPECT_EQ(item["Type"], json({{"TypeCode", 4}, {"Size", 1}, {"MaxEnumValue", 250}}));
  EXPECT_TRUE(item.contains("Label"));
  EXPECT_FALSE(item.contains("Classes"));
  EXPECT_FALSE(item.contains("Handling"));
}

// The injected fault answers S_OK without doing the call's work, so the caller has success but no
// object. The request must notice this and end with E_POINTER.
TEST_F(SensorVariablesTest, ALookupThatYieldsNothingEndsTheRequest) {
  struct Case {
    const char* pattern;
    const char* item;
    std::size_t entries;  // added before the lookup
  };
  // The case with 2 entries runs on the default type 2, whose units begin 32, 33, 34. The lookup
  // of 34 is the third, so the first two entries are already added and stay.
  const Case cases[] = {
      {"ResolveVariable(sensor_2_type/0)", "sensor_1_connection", 0},
      {"ResolveVariable(sensor_1_type/0)", "sensor_1_tc_degra_mode", 0},
      {"ResolveVariable(device_options/0)", "sensor_1_tc_degra_thresh", 0},
      {"ResolveVariable(units_code/0)", "sensor_1_upper_lower_trim_units", 0},
      {"GetEnumValue(34)", "sensor_2_upper_lower_trim_units", 2},
      {"IHartItem.get_AsVariable()", "sensor_1_upper_lower_trim_units", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    StartHost(true);
    host().InjectFault(refhost::Fault::Matching(c.pattern, S_OK));
    EXPECT_EQ(host().Evaluate(c.item), E_POINTER);
    json item = host().ItemJson(c.item);
    // For variables that stop before their type is written, both lookups yield null and the size
    // is 0, the same as for a type without entries.
    EXPECT_EQ(item["Type"]["EnumValues"].size(), c.entries);
    EXPECT_FALSE(item.contains("Classes"));
    EXPECT_TRUE(host().Errors().empty()) << "no diagnostic";
  }
}

// The chosen variables cover entries, float types, a unit, a validity condition and the different
// call orders, so the various ways of building a variable are exercised.
TEST_F(SensorVariablesTest, EveryFailingCallEndsTheRequestWithItsCode) {
  host().SetValue("sensor_1_type", Variant::I2(250));  // the longest choice of units
  // Within 128 to 144, and together with the option bit set below it makes the sensor 2
  // thermocouple variables valid. The coefficients are invalid under both types and yet make their
  // remaining calls, which must be able to end the request too.
  host().SetValue("sensor_2_type", Variant::I2(133));
  host().SetValue("device_options", Variant::I2(2));
  for (const char* name :
       {"sensor_1_connection", "sensor_1_upper_lower_trim_units", "sensor_1_calibration_mode",
        "sensor_2_upper_trim_point_limit", "sensor_2_two_wire_offset", "sensor_2_tc_degra_mode",
        "sensor_2_tc_resistance", "sensor_1_special_snsr_coeff_a",
        "sensor_2_special_snsr_coeff_alpha"})
    ASSERT_NO_FATAL_FAILURE(testing_support::ExpectEveryCallEndsTheRequest(host(), name));
}

}  // namespace
