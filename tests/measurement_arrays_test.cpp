// The measurement-record collections and the device-variable arrays transmitter_variables and
// dynamic_variables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "failing_calls.h"
#include "fixture.h"

namespace {

using nlohmann::json;
using platform::Variant;
using testing_support::HostTest;

using MeasurementArraysTest = HostTest;

// Builds the JSON form in which a reference is expected. The tests here use kind 0 for variables
// and kind 9 for collections, and compare the whole object, so an extra key would also fail.
json Ref(const std::string& name, int kind) {
  return {{"name", name}, {"kind", kind}};
}

// One expected collection. The prefix is kept apart from the name because the two can differ:
// ambient_temperature takes its variables from electronics_temperature.
struct CollectionRow {
  const char* name;
  const char* prefix;
  const char* sensorUnits;
  const char* label;
  int code;  // device-variable code: its index in transmitter_variables
};

// Row order is the order of the elements in transmitter_variables, which is not code order: the
// codes run 2, 3, 1, 0, 4, 5, 250. A row that moves breaks the position checks in that test.
constexpr CollectionRow kCollections[] = {
    {"sensor1_measurement", "sensor1", "Snsr 1 unit",
     "Snsr1|fr|Capteur 1|de|Meßwert Sensor 1|kt|sennsa-1", 2},
    {"sensor2_measurement", "sensor2", "Snsr 2 unit",
     "Snsr2|fr|Capteur 2|de|Meßwert Sensor 2|kt|sennsa-2", 3},
    {"ambient_temperature", "electronics_temperature", "Termnl unit", "Term Temp", 1},
    {"differential_measurement", "differential", "Diff unit",
     "Diff|fr|Diff|de|Differenzmessung|kt|.b.Diff.e.", 0},
    {"sensor_avg_measurement", "average", "Ave unit", "Snsr Avg", 4},
    {"sensor_fg_measurement", "first_good", "Ave unit", "1st Good", 5},
    {"not_used_measurement", "not_used_measurement", "Ave unit", "NUM", 250},
};

// The variable each of the fifteen members names: a record variable by suffix, or shared.
struct MemberTarget {
  const char* member;
  const char* variable;
  // When true, variable is a suffix to append to the row's prefix; when false, it is a complete
  // name that all the collections share.
  bool ofRecord;
};

// Order matters: the tests match members by position and also address 1, 6, 11 and 13 directly.
// Three members, at 0, 2 and 6, name the same units variable.
constexpr MemberTarget kMembers[] = {
    {"DIGITAL_UNITS", "_digital_units", true},
    {"DIGITAL_VALUE", "_digital_value", true},
    {"RANGE_UNITS", "_digital_units", true},
    {"UPPER_RANGE_VALUE", "_upper_range_value", true},
    {"LOWER_RANGE_VALUE", "_lower_range_value", true},
    {"PERCENT_RANGE", "input_percent_range", false},
    {"SENSOR_UNITS", "_digital_units", true},
    {"UPPER_SENSOR_LIMIT", "_upper_sensor_limit", true},
    {"LOWER_SENSOR_LIMIT", "_lower_sensor_limit", true},
    {"MINIMUM_SPAN", "_minimum_span", true},
    {"DAMPING_VALUE", "_damping_value", true},
    {"SENSOR_SERIAL_NUMBER", "_serial_number", true},
    {"ANALOG_VALUE", "ma_analog_output_1_value", false},
    {"ALARM_CODE", "ma_analog_output_1_alarm_select", false},
    {"TRANSFER_FUNCTION", "analog_output_transfer_function", false},
};

TEST_F(MeasurementArraysTest, CollectionsNameTheirRecordsVariablesAsFifteenMembers) {
  for (const CollectionRow& c : kCollections) {
    SCOPED_TRACE(c.name);
    json item = Evaluated(c.name);
    EXPECT_EQ(item["Label"], c.label);
    // Fatal on a mismatch, because the loop and the later checks index the list by position.
    ASSERT_EQ(item["Members"].size(), 15u);
    for (std::size_t i = 0; i < 15; ++i) {
      json& m = item["Members"][i];
      const MemberTarget& t = kMembers[i];
      EXPECT_EQ(m["Name"], t.member);
      // For the first row, DIGITAL_UNITS gives "sensor1" + "_digital_units" =
      // "sensor1_digital_units", while PERCENT_RANGE stays "input_percent_range" for every row.
      const std::string variable = t.ofRecord ? std::string(c.prefix) + t.variable : t.variable;
      EXPECT_EQ(m["Reference"], Ref(variable, 0)) << t.member;
    }
    EXPECT_EQ(item["Members"][6]["Description"], c.sensorUnits);
    EXPECT_EQ(item["Members"][1]["Description"], "") << "DIGITAL_VALUE puts an empty description";
    EXPECT_EQ(item["Members"][13]["Description"],
              "AO Alrm typ|fr|Type al SA|de|An.ausg.Alarmtyp|kt|.b.AO .e.ara-mutaipu");
  }
  EXPECT_EQ(Evaluated("differential_measurement")["Help"],
            "Differential Measurement is derived by computing the difference between snsr 1 and "
            "snsr 2 (s1-s2).  Both sensors should be configured.");
  EXPECT_EQ(Evaluated("sensor1_measurement")["Members"][11]["Help"],
            "Sensor Serial Number- Uniquely identifies the sensor from which the Digital Value "
            "representation or Field Device variable is primarily derived.|fr|Numéro de série de "
            "capteur- Identifie de façon unique le capteur pour lequel la représentation "
            "numérique ou la variable d'instrument sont définies.|de|Sensor Seriennummer- "
            "bestimmt eindeutig den Sensor von dem der digitale Wert oder die Variable des "
            "Feldgerätes hauptsächlich erlangt wird.");
}

TEST_F(MeasurementArraysTest, ACollectionRequestMakesItsFixedNumberOfCalls) {
  host().EnableLog(true);
  // Both passes expect the same counts, not 31 and then 62, so the log read in each pass must
  // cover just the latest request.
  for (int request = 0; request < 2; ++request) {
    json item = Evaluated("not_used_measurement");
    EXPECT_EQ(item["Members"].size(), 15u) << "a new list at every request";
    std::size_t creations = 0;
    // Searching backwards from position 0 can match only at the start of the line, so this is a
    // prefix test; the bool result adds 0 or 1.
    for (const std::string& line : host().Log()) creations += line.rfind("create ", 0) == 0;
    EXPECT_EQ(creations, 31u) << "a member list, fifteen members, fifteen references";
    // With the 31 creations, one request makes 139 logged calls. Any added or dropped call in
    // building a collection changes this number.
    EXPECT_EQ(host().Log().size() - creations, 108u);
  }
}

TEST_F(MeasurementArraysTest, TransmitterVariablesListTheCollectionsByCode) {
  // The second pass would see 14 elements if a request appended to the earlier list instead of
  // starting again.
  for (int request = 0; request < 2; ++request) {
    json elements = Evaluated("transmitter_variables")["Elements"];
    ASSERT_EQ(elements.size(), 7u) << "a new list at every request";
    for (std::size_t i = 0; i < 7; ++i) {
      // Index holds the device code, not the position: the element at position 6 has index 250.
      EXPECT_EQ(elements[i]["Index"], kCollections[i].code);
      EXPECT_EQ(elements[i]["Reference"], Ref(kCollections[i].name, 9));
    }
    // Elements carry their own texts: this one reads "Term temp", while the label of the
    // collection it refers to is "Term Temp".
    EXPECT_EQ(elements[2]["Description"], "Term temp");
    EXPECT_EQ(elements[3]["Description"], "Diff|fr|Temp diff|de|Diff.temperatur|kt|.b.Diff.e.");
    EXPECT_EQ(elements[6]["Help"], "");
  }
  EXPECT_EQ(Evaluated("transmitter_variables")["Label"],
            "Fld dev var|fr|Var instr|de|Variable Feldg.|kt|fwi-rudo debaisu bariaburu");
  EXPECT_TRUE(host().Errors().empty());
}

// The collection each device-variable code selects.
std::string CollectionOf(int code) {
  // No code occurs twice in the table, so the first match is the only one. Every code in the
  // mappings below has a row here.
  for (const CollectionRow& c : kCollections)
    if (c.code == code) return c.name;
  return "";
}

// Position i here belongs to element i + 1 of dynamic_variables and to kNotFound[i], so the three
// orders must stay in step.
constexpr const char* kCodes[] = {"primary_variable_code", "secondary_variable_code",
                                  "tertiary_variable_code", "fourth_variable_code"};

// A macro rather than a constant, so that the compiler can join it to the literal that follows.
// Each group of four backslashes yields two in the resulting string.
#define DIAGNOSTIC_SOURCE                                                                        \
  "C:\\\\FDT_DTM\\\\device_dtms\\\\divisions\\\\dudodovu rorizevuzez\\\\temperature\\\\hart\\\\" \
  "7720\\\\4.1\\\\src\\\\7720_54x.ddl"

const std::string kNotFound[] = {
    DIAGNOSTIC_SOURCE ":3162, 37: reference evaluates to Nothing",
    DIAGNOSTIC_SOURCE ":3165, 35: reference evaluates to Nothing",
    DIAGNOSTIC_SOURCE ":3168, 36: reference evaluates to Nothing",
    DIAGNOSTIC_SOURCE ":3171, 38: reference evaluates to Nothing",
};

// The codes are given in kCodes order and held as Variants, so that a row can vary the subtype as
// well as the number.
struct Mapping {
  const char* why;
  Variant codes[4];
};

TEST_F(MeasurementArraysTest, DynamicVariablesFollowTheCurrentMapping) {
  const Mapping mappings[] = {
      {"sensors, terminal, not used",
       {Variant::I2(2), Variant::I2(1), Variant::I2(0), Variant::I2(250)}},
      {"average first", {Variant::I2(4), Variant::I2(5), Variant::I2(3), Variant::I2(2)}},
      {"one code twice", {Variant::I2(3), Variant::I2(3), Variant::I2(1), Variant::I2(1)}},
      {"other subtypes", {Variant::UI1(2), Variant::I4(3), Variant::R8(0.0), Variant::R4(5.0f)}},
  };
  // The mappings run one after another on the same host, so a later pass also fails if elements
  // from the previous mapping are kept.
  for (const Mapping& m : mappings) {
    SCOPED_TRACE(m.why);
    for (int i = 0; i < 4; ++i) host().SetValue(kCodes[i], m.codes[i]);
    json item = Evaluated("dynamic_variables");
    EXPECT_EQ(item["Label"], "Dynamic var");
    json& elements = item["Elements"];
    ASSERT_EQ(elements.size(), 4u);
    for (int i = 0; i < 4; ++i) {
      std::int32_t code = 0;
      // Reduces every subtype to a plain integer for the table lookup: the last mapping gives 2,
      // 3, 0 and 5, so its third element must refer to differential_measurement.
      ASSERT_EQ(m.codes[i].ToInt32(&code), S_OK);
      EXPECT_EQ(elements[i]["Index"], i + 1);
      EXPECT_EQ(elements[i]["Reference"], Ref(CollectionOf(code), 9)) << "element " << i + 1;
    }
    EXPECT_EQ(elements[3]["Description"], "QV");
    EXPECT_TRUE(host().Errors().empty());
  }
}

TEST_F(MeasurementArraysTest, ACodeThatSelectsNoElementIsReportedAndTheRequestGoesOn) {
  host().SetValue("primary_variable_code", Variant::I2(2));
  // No element of transmitter_variables has index 7. The 0 set next is a real code, that of
  // differential_measurement, and must not be taken for a missing one.
  host().SetValue("secondary_variable_code", Variant::I2(7));
  host().SetValue("tertiary_variable_code", Variant::I2(0));
  host().SetValue("fourth_variable_code", Variant::I2(3));
  json elements = Evaluated("dynamic_variables")["Elements"];
  ASSERT_EQ(elements.size(), 4u);
  EXPECT_EQ(elements[0]["Reference"], Ref("sensor1_measurement", 9));
  EXPECT_FALSE(elements[1].contains("Reference")) << "no reference is attached";
  EXPECT_EQ(elements[1]["Index"], 2);
  EXPECT_EQ(elements[1]["Description"], "SV|fr|SV|de|SV|kt|.b.SV.e.");
  EXPECT_EQ(elements[2]["Reference"], Ref("differential_measurement", 9));
  EXPECT_EQ(elements[3]["Reference"], Ref("sensor2_measurement", 9));
  // Compares the whole list, so exactly one diagnostic is allowed, the one for the secondary code.
  EXPECT_EQ(host().Errors(), std::vector<std::string>{kNotFound[1]});
}

TEST_F(MeasurementArraysTest, EveryCodeThatSelectsNothingReportsItsOwnDiagnostic) {
  // Values no element holds (a fraction, a number beyond 16 bits) and a string.
  host().SetValue("primary_variable_code", Variant::I2(6));
  // Rounding or truncating 2.5 could give 2 or 3, both valid codes; the string "2" would likewise
  // select sensor1_measurement if it were converted to a number.
  host().SetValue("secondary_variable_code", Variant::R8(2.5));
  host().SetValue("tertiary_variable_code", Variant::Str("2"));
  // The value is 65786, whose low 16 bits are 250, so cutting it to 16 bits would wrongly select
  // not_used_measurement.
  host().SetValue("fourth_variable_code", Variant::I4(250 + 65536));
  json elements = Evaluated("dynamic_variables")["Elements"];
  ASSERT_EQ(elements.size(), 4u);
  for (json& e : elements) EXPECT_FALSE(e.contains("Reference")) << e["Index"];
  // Checks order as well as content: one diagnostic per element, in element order.
  EXPECT_EQ(host().Errors(), std::vector<std::string>(std::begin(kNotFound), std::end(kNotFound)));
}

TEST_F(MeasurementArraysTest, ACodeVariableThatResolvesToNothingEndsTheRequest) {
  // The injected result is S_OK, so the E_POINTER expected below cannot be the call's own return
  // code; it comes from the missing variable.
  host().InjectFault({0, "IHartKernel.ResolveVariable(tertiary_variable_code/0)", S_OK});
  EXPECT_EQ(host().Evaluate("dynamic_variables"), E_POINTER);
  json item = host().ItemJson("dynamic_variables");
  // Unlike a code that selects nothing, which still leaves four elements, this stops at the third
  // row and adds no element for it.
  ASSERT_EQ(item["Elements"].size(), 2u) << "the elements of the earlier rows stay";
  // No code is set in this test, so this relies on the fixture's starting secondary code selecting
  // sensor2_measurement.
  EXPECT_EQ(item["Elements"][1]["Reference"], Ref("sensor2_measurement", 9));
  EXPECT_TRUE(host().Errors().empty()) << "no diagnostic";
}

TEST_F(MeasurementArraysTest, EveryFailingCallEndsAnArrayOrCollectionRequestWithItsCode) {
  host().SetValue("fourth_variable_code", Variant::I2(99));  // the diagnostic path too
  // A fatal failure inside the helper returns only from the helper; the wrapping macro also ends
  // this loop, so later names do not run after it.
  for (const char* name : {"dynamic_variables", "transmitter_variables", "ambient_temperature"})
    ASSERT_NO_FATAL_FAILURE(testing_support::ExpectEveryCallEndsTheRequest(host(), name));
}

}  // namespace
