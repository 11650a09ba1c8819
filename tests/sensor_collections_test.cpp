// The sensor collections, the array that numbers them and the sensor index variable: a
// sensor's nineteen configuration variables reached by sensor number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "call_log.h"
#include "failing_calls.h"
#include "fixture.h"
#include "frame/array_path.h"

namespace {

using nlohmann::json;
using platform::Variant;
using testing_support::HostTest;

using SensorCollectionsTest = HostTest;

// Checks how a sensor number leads to a configuration variable, by evaluating items by name on the
// fixture's host and comparing the item's JSON, the error code or the call log. Collection members
// refer to variables, the array's elements refer to the collections, and the index variable takes
// its valid values from the array's elements. Because of that last link, two tests evaluate
// sensor_variables before sensor_number_variable_code. In the expected references kind 0 goes with
// a variable, 8 with the array and 9 with a collection.
json Ref(const std::string& name, int kind) {
  return {{"name", name}, {"kind", kind}};
}

// Member names and the variable each names, after "sensor_<n>_".
constexpr const char* kMembers[][2] = {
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

TEST_F(SensorCollectionsTest, EachCollectionNamesItsSensorsNineteenVariables) {
  struct Row {
    const char* collection;
    const char* prefix;
    const char* help;
    const char* label;
  };
  const Row rows[] = {
      {"sensor_1_variables", "sensor_1_", "Collection of Sensor 1 Variables",
       "Sensor 1 Collection"},
      {"sensor_2_variables", "sensor_2_", "Collection of Sensor 2 Variables",
       "Sensor 2 Collection"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.collection);
    // The second request must give the same item as the first: a member list that grew instead of
    // being replaced would hold 38 members, twice nineteen, and fail the size check.
    for (int request = 0; request < 2; ++request) {
      json item = Evaluated(row.collection);
      EXPECT_EQ(item["Help"], row.help);
      EXPECT_EQ(item["Label"], row.label);
      // A fatal check, because the loop after it indexes Members by the length of kMembers.
      ASSERT_EQ(item["Members"].size(), std::size(kMembers)) << "a new list at every request";
      for (std::size_t i = 0; i < std::size(kMembers); ++i) {
        const json& m = item["Members"][i];
        // Order counts as well: member i has to be row i of the table. For sensor 2 and i = 0 the
        // reference is "sensor_2_" + "type", so sensor_2_type with kind 0.
        EXPECT_EQ(m.at("Name"), kMembers[i][0]);
        EXPECT_EQ(m.at("Reference"), Ref(std::string(row.prefix) + kMembers[i][1], 0));
        // at() throws when the key is absent, so an empty text and a text that was not written
        // give different results.
        EXPECT_EQ(m.at("Description"), "") << "written, not left out";
        EXPECT_EQ(m.at("Help"), "");
      }
    }
  }
}

TEST_F(SensorCollectionsTest, SensorVariablesNumberTheTwoCollections) {
  for (int request = 0; request < 2; ++request) {
    json item = Evaluated("sensor_variables");
    EXPECT_EQ(item["Help"], "Select which sensor variables are being requested");
    EXPECT_EQ(item["Label"], "Sensor Variables");
    // The array counts from 0 and the collections from 1, so index 0 is sensor 1. The whole list
    // is compared, and an extra element or key fails too.
    EXPECT_EQ(item["Elements"], json::array({{{"Index", 0},
                                              {"Reference", Ref("sensor_1_variables", 9)},
                                              {"Description", "Snsr 1"},
                                              {"Help", "Sensor 1 variables"}},
                                             {{"Index", 1},
                                              {"Reference", Ref("sensor_2_variables", 9)},
                                              {"Description", "Snsr 2"},
                                              {"Help", "Sensor 2 variables"}}}));
  }
}

TEST_F(SensorCollectionsTest, TheSensorIndexOffersTheArraysIndices) {
  for (int request = 0; request < 2; ++request) {
    json item = Evaluated("sensor_number_variable_code");
    EXPECT_EQ(item["Help"], "This variable is an index in to the sensor_variables array.");
    EXPECT_EQ(item["Label"], "Sensor Index");
    EXPECT_EQ(item["Type"], json({{"TypeCode", 6},
                                  {"Size", 1},
                                  {"IndexedArray", Ref("sensor_variables", 8)},
                                  {"ValidValues", json::array({{{"I2", 0}}, {{"I2", 1}}})}}))
        << "no largest value, no entries; a new value set at every request";
    EXPECT_EQ(item["Classes"], json::array({12}));
    EXPECT_FALSE(item.contains("Handling")) << "the host's default handling stays";
    EXPECT_FALSE(item.contains("Validity"));
  }
  EXPECT_TRUE(host().Errors().empty());
}

TEST_F(SensorCollectionsTest, TheSensorIndexMakesItsCallsInTheFixedOrder) {
  Evaluated("sensor_variables");  // the array as the kernel will find it
  testing_support::Log expected = {
      "IHartVariable.put_Help(\"This variable is an index in to the sensor_variables array.\")",
      "IHartVariable.put_Label(\"Sensor Index\")",
  };
  // The type with its two index values must come after the label and before the class flags; a
  // swap of these groups fails although the finished item would look the same.
  testing_support::Append(expected, testing_support::IndexType("sensor_variables", {0, 1}));
  testing_support::Append(expected, testing_support::ClassFlags({12}));
  Evaluated("sensor_number_variable_code");
  ASSERT_NO_FATAL_FAILURE(testing_support::ExpectLog(host().Log(), expected));
}

TEST_F(SensorCollectionsTest, AnArrayWithoutElementsLeavesTheValueSetEmpty) {
  // The array's own request fails after its new, empty element list is attached.
  host().InjectFault(refhost::Fault::Matching("IHartElement.put_Index", E_FAIL));
  // The array's request has to fail here, or the empty value set expected of the index variable
  // would prove nothing.
  ASSERT_EQ(host().Evaluate("sensor_variables"), E_FAIL);
  json item = Evaluated("sensor_number_variable_code");
  EXPECT_EQ(item["Type"]["ValidValues"], json::array());
  EXPECT_EQ(item["Classes"], json::array({12}));
}

TEST_F(SensorCollectionsTest, AnArrayThatResolvesToNothingEndsTheIndexRequest) {
  // The injected code is S_OK, so the call reports success and yet gives no array. The request
  // ends with E_POINTER because of the empty result, not because of a failed call.
  host().InjectFault(refhost::Fault::Matching("ResolveItemArray(sensor_variables/8)", S_OK));
  EXPECT_EQ(host().Evaluate("sensor_number_variable_code"), E_POINTER);
  // Shows what the ended request had written by then: type code and size are there, while the
  // indexed array, the values and the classes, which come later, are not.
  json item = host().ItemJson("sensor_number_variable_code");
  EXPECT_EQ(item["Type"], json({{"TypeCode", 6}, {"Size", 1}})) << "what was written stays";
  EXPECT_FALSE(item.contains("Classes"));
  EXPECT_TRUE(host().Errors().empty()) << "no diagnostic";
}

TEST_F(SensorCollectionsTest, ASensorNumberSelectsThatSensorsVariable) {
  const frame::ReferenceSite site{"nothing", "not a variable"};
  struct Case {
    Variant number;
    const char* member;
    const char* variable;  // empty: the path selects nothing
  };
  // Besides the two plain numbers, the cases show that a UI1 works like an I2 and that an empty
  // Variant counts as 0, so it selects sensor 1. Number 2 lies past the last index and SENSOR_TYP
  // is no member name; both give a null reference.
  const Case cases[] = {
      {Variant::I2(0), "TC_DEGRA_THRESHOLD", "sensor_1_tc_degra_thresh"},
      {Variant::I2(1), "TC_DEGRA_THRESHOLD", "sensor_2_tc_degra_thresh"},
      {Variant::UI1(1), "SPECIAL_SENSOR_COEFF_BETA", "sensor_2_special_snsr_coeff_beta"},
      {Variant(), "SENSOR_CONN", "sensor_1_connection"},
      {Variant::I2(2), "SENSOR_TYPE", ""},
      {Variant::I2(0), "SENSOR_TYP", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number.ToString() + " " + c.member);
    // The path takes its index from this variable, so the value must be set before the path is
    // resolved.
    host().SetValue("sensor_number_variable_code", c.number);
    platform::ComPtr<host::IHartItemRef> ref = frame::ResolveVariablePath(
        host().Kernel(), host().ComponentModel(),
        frame::At("sensor_variables", "sensor_number_variable_code", c.member), site);
    if (*c.variable == '\0') {
      EXPECT_FALSE(ref);
      continue;
    }
    ASSERT_TRUE(ref);
    std::string name;
    // Starts at -1 because 0 is the expected kind: a get_Kind that wrote nothing could not pass.
    std::int32_t kind = -1;
    ASSERT_EQ(ref->get_Name(&name), S_OK);
    ASSERT_EQ(ref->get_Kind(&kind), S_OK);
    EXPECT_EQ(name, c.variable);
    EXPECT_EQ(kind, 0);
  }
}

TEST_F(SensorCollectionsTest, EveryFailingCallEndsTheRequestWithItsCode) {
  // Covers one item of each sort: a collection, the array and the index variable.
  for (const char* name : {"sensor_1_variables", "sensor_variables", "sensor_number_variable_code"})
    ASSERT_NO_FATAL_FAILURE(testing_support::ExpectEveryCallEndsTheRequest(host(), name));
}

}  // namespace
