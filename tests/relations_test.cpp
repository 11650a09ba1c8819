// The unit, refresh and write-as-one relations: their contents, the primary variable's range
// relation through dynamic_variables with every outcome of a path, the host calls of one
// request, and failing host calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "call_log.h"
#include "failing_calls.h"
#include "fixture.h"
#include "stage.h"

namespace {

using nlohmann::json;
using platform::Variant;
using testing_support::HostTest;

using RelationsTest = HostTest;

// Builds the expected JSON of each relation from short name pieces and compares it with what the
// host answers when the relation is evaluated. Refs, Prefixed and Joined turn those pieces into
// the reference lists that the tables of the first tests use. The range relation goes through
// dynamic_variables, so tests that set primary_variable_code evaluate that array first and the
// relation after it. Later tests compare the host's call log with a fixed sequence, then make
// calls fail and look at the code returned and at what the item still holds.
json Refs(const std::vector<std::string>& names) {
  json out = json::array();
  for (const std::string& n : names) out.push_back({{"name", n}, {"kind", 0}});
  return out;
}

// Adds no separator of its own, so either the prefix or the rest has to carry the underscore:
// "sensor1" with "_minimum_span", but "sensor_1_" with "upper_trim_point_limit". The order of
// `rests` is kept, as the comparisons depend on it.
std::vector<std::string> Prefixed(const std::string& prefix,
                                  const std::vector<std::string>& rests) {
  std::vector<std::string> out;
  for (const std::string& r : rests) out.push_back(prefix + r);
  return out;
}

// Appends the parts in the order given and keeps duplicates, so positions in the result can be
// worked out from the sizes of the parts.
std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The order is the one expected in the relations' Items. Each name starts with an underscore, so
// it goes with a prefix that has none at its end.
const std::vector<std::string> kMeasured = {"_digital_value",      "_upper_range_value",
                                            "_lower_range_value",  "_upper_sensor_limit",
                                            "_lower_sensor_limit", "_minimum_span"};
// These have no leading underscore, unlike kMeasured, so their prefix must end in one, as
// "sensor_1_" does.
const std::vector<std::string> kTrimPoints = {"upper_trim_point_limit", "lower_trim_point_limit",
                                              "upper_trim_point_value", "lower_trim_point_value"};

TEST_F(RelationsTest, UnitRelationsNameTheirUnitVariableAndTheVariablesInItsUnit) {
  struct Row {
    const char* relation;
    std::string unit;
    std::vector<std::string> items;
  };
  // The unit variable's name cannot be derived from the relation's name: ambient_temp_relation
  // goes with electronics_temperature_digital_units. Each row therefore spells it out.
  const Row rows[] = {
      {"sensor1_measurement_relation", "sensor1_digital_units", Prefixed("sensor1", kMeasured)},
      {"sensor2_measurement_relation", "sensor2_digital_units", Prefixed("sensor2", kMeasured)},
      {"differential_measurement_relation", "differential_digital_units",
       Prefixed("differential", kMeasured)},
      {"average_measurement_relation", "average_digital_units", Prefixed("average", kMeasured)},
      {"ambient_temp_relation", "electronics_temperature_digital_units",
       Prefixed("electronics_temperature", kMeasured)},
      {"first_good_relation", "first_good_digital_units", Prefixed("first_good", kMeasured)},
      {"sensor_1_trim_relation", "sensor_1_upper_lower_trim_units",
       Prefixed("sensor_1_", kTrimPoints)},
      {"sensor_2_trim_relation", "sensor_2_upper_lower_trim_units",
       Prefixed("sensor_2_", kTrimPoints)},
      {"drift_limit_relation", "drift_limit_units", {"drift_limit"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.relation);
    // Asked twice, because a list that was added to instead of built anew would pass the first
    // time and hold twelve items instead of six the second time.
    for (int request = 0; request < 2; ++request) {
      json item = Evaluated(row.relation);
      // The whole object is compared, so an extra key, a missing item or a changed order fails as
      // well as a wrong name.
      EXPECT_EQ(item, json({{"kind", 6},
                            {"UnitVariable", {{"name", row.unit}, {"kind", 0}}},
                            {"Items", Refs(row.items)}}))
          << "a new list at every request";
    }
  }
  // A count written out by hand, which does not depend on the helpers that build the expected
  // lists.
  EXPECT_EQ(Evaluated("sensor1_measurement_relation")["Items"].size(), 6u);
}

// Takes the sensor's two spellings, such as "sensor1" for `record` and "sensor_1_" for `sensor`.
// The result has 4 * 6 + 1 + 4 + 1 = 30 names: 0 to 5 belong to the sensor's record, 6 to 23 to
// the three records both sensors share, 24 to 28 to its trim, and 29 is drift_limit_units. The
// test below relies on these positions.
std::vector<std::string> ConnectionRefresh(const std::string& record, const std::string& sensor) {
  // Differs from kMeasured in its first name only: the units are read again, the measured value is
  // not.
  const std::vector<std::string> unitsRangeAndLimits = {
      "_digital_units",      "_upper_range_value",  "_lower_range_value",
      "_upper_sensor_limit", "_lower_sensor_limit", "_minimum_span"};
  return Joined({Prefixed(record, unitsRangeAndLimits),
                 Prefixed("differential", unitsRangeAndLimits),
                 Prefixed("average", unitsRangeAndLimits),
                 Prefixed("first_good", unitsRangeAndLimits),
                 {sensor + "upper_lower_trim_units"},
                 Prefixed(sensor, kTrimPoints),
                 {"drift_limit_units"}});
}

TEST_F(RelationsTest, RefreshRelationsNameWhatAWriteCallsToReadAgain) {
  struct Row {
    const char* relation;
    std::vector<std::string> refresh;
    std::vector<std::string> triggers;
  };
  // The triggers are the variables whose write sets off the refresh. In the two connection rows
  // neither trigger is in its own refresh list.
  const Row rows[] = {
      {"sensor_1_connection_relation",
       ConnectionRefresh("sensor1", "sensor_1_"),
       {"sensor_1_connection", "sensor_1_type"}},
      {"sensor_2_connection_relation",
       ConnectionRefresh("sensor2", "sensor_2_"),
       {"sensor_2_connection", "sensor_2_type"}},
      {"units_relation", {"drift_limit_units"}, {"sensor1_digital_units"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.relation);
    for (int request = 0; request < 2; ++request) {
      json item = Evaluated(row.relation);
      EXPECT_EQ(item, json({{"kind", 5},
                            {"RefreshItems", Refs(row.refresh)},
                            {"TriggerItems", Refs(row.triggers)}}));
    }
  }
  const json one = Evaluated("sensor_1_connection_relation")["RefreshItems"];
  const json two = Evaluated("sensor_2_connection_relation")["RefreshItems"];
  // Has to stop the test when it fails, since the loop below indexes `one` without a bounds check;
  // `two` is read with at(), which throws instead.
  ASSERT_EQ(one.size(), 30u);
  // Items 6 to 23 are the differential, average and first_good blocks, which do not depend on the
  // sensor. The message counts from one, so index 6 is reported as item 7.
  for (std::size_t i = 6; i < 24; ++i) EXPECT_EQ(one[i], two.at(i)) << "item " << i + 1;
  // The last name, drift_limit_units, is shared too; items 24 to 28 between them carry the
  // sensor's own prefix and differ.
  EXPECT_EQ(one[29], two.at(29));
  for (const json& r : one)
    EXPECT_EQ(r["name"].get<std::string>().find("_digital_value"), std::string::npos);
}

TEST_F(RelationsTest, WriteAsOneRelationsWriteTypeAndConnectionTogether) {
  for (int sensor : {1, 2}) {
    const std::string s = "sensor_" + std::to_string(sensor) + "_";
    for (int request = 0; request < 2; ++request) {
      // Each member is wrapped in an object with a "Reference" key, unlike the bare references in
      // the lists of unit and refresh relations. The type comes before the connection, and the
      // array comparison holds that order.
      EXPECT_EQ(
          Evaluated(s + "connect"),
          json({{"kind", 7},
                {"Items",
                 json::array({{{"Reference", {{"name", s + "type"}, {"kind", 0}}}},
                              {{"Reference", {{"name", s + "connection"}, {"kind", 0}}}}})}}));
    }
  }
}

TEST_F(RelationsTest, TheRangeRelationFollowsThePrimaryVariablesMapping) {
  struct Case {
    Variant pv;
    const char* record;
  };
  // The code selects the record: 0 differential, 1 electronics_temperature, 2 sensor1, 3 sensor2.
  // The zero is passed as UI1 and the others as I2, so the mapping has to work for both integer
  // types.
  const Case cases[] = {
      {Variant::I2(2), "sensor1"},
      {Variant::I2(3), "sensor2"},
      {Variant::UI1(0), "differential"},
      {Variant::I2(1), "electronics_temperature"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    host().SetValue("primary_variable_code", c.pv);
    ASSERT_EQ(host().Evaluate("dynamic_variables"), S_OK);  // the mapping as it stands now
    const std::string r = c.record;
    // The range values are the triggers and the digital value is what gets refreshed, with all
    // three names taken from the same record. For code 3 that is sensor2_digital_value, triggered
    // by sensor2_upper_range_value and sensor2_lower_range_value.
    EXPECT_EQ(Evaluated("process_variable_range_values_relation"),
              json({{"kind", 5},
                    {"RefreshItems", Refs({r + "_digital_value"})},
                    {"TriggerItems", Refs({r + "_upper_range_value", r + "_lower_range_value"})}}));
  }
  // A path that leads to a variable must leave no message, for any of the four records.
  EXPECT_TRUE(host().Errors().empty());
}

// A macro and not a constant, so that the compiler can join it to the literal that follows it. The
// four backslashes in the source make two in the text, so the expected messages contain doubled
// separators.
#define DEVICE_SOURCE                                                                            \
  "C:\\\\FDT_DTM\\\\device_dtms\\\\divisions\\\\dudodovu rorizevuzez\\\\temperature\\\\hart\\\\" \
  "7720\\\\4.1\\\\src\\\\7720_54x.ddl"

// The first number tells the three paths apart: 5059 for the digital value, 5057 for the upper
// range value and 5058 for the lower one.
const std::string kValueNothing = DEVICE_SOURCE ":5059, 27: reference evaluates to Nothing";
const std::string kUpperNothing = DEVICE_SOURCE ":5057, 27: reference evaluates to Nothing";
// The other way a path can fail: it does lead to something, but that is not a variable.
const std::string kUpperKind = DEVICE_SOURCE ":5057, 27: reference must evaluate to variables";
const std::string kLowerNothing = DEVICE_SOURCE ":5058, 27: reference evaluates to Nothing";

// The messages reported after the first `from`.
std::vector<std::string> ErrorsSince(const refhost::Host& h, std::size_t from) {
  // Copied once, so that both iterators below come from the same vector. `from` must not exceed
  // the number of messages, or the range would start past its end.
  const std::vector<std::string> all = h.Errors();
  return {all.begin() + static_cast<std::ptrdiff_t>(from), all.end()};
}

TEST_F(RelationsTest, AMissingElementIsReportedTwicePerPathAndLeavesTheListsEmpty) {
  host().SetValue("primary_variable_code", Variant::I2(7));  // no device variable
  ASSERT_EQ(host().Evaluate("dynamic_variables"), S_OK);
  // Taken after dynamic_variables was evaluated, so anything reported by that step is not counted.
  const std::size_t before = host().Errors().size();
  for (int request = 0; request < 2; ++request) {
    SCOPED_TRACE("request " + std::to_string(request + 1));
    const std::size_t from = host().Errors().size();
    EXPECT_EQ(Evaluated("process_variable_range_values_relation"),
              json({{"kind", 5}, {"RefreshItems", json::array()}, {"TriggerItems", json::array()}}))
        << "both lists attached and empty; the request succeeds";
    // Three paths with two messages each, in the order the relation follows them: value, upper,
    // lower.
    EXPECT_EQ(ErrorsSince(host(), from),
              (std::vector<std::string>{kValueNothing, kValueNothing, kUpperNothing, kUpperNothing,
                                        kLowerNothing, kLowerNothing}));
  }
  // Two requests of six messages each; the second request reports everything again.
  EXPECT_EQ(host().Errors().size(), before + 12);
}

TEST_F(RelationsTest, APathThatNamesNoVariableIsReportedAndLeftOut) {
  // Element 1 is a record whose DIGITAL_VALUE is a variable, whose UPPER_RANGE_VALUE is a
  // collection and which has no LOWER_RANGE_VALUE.
  testing_support::Stage stage(host());
  ASSERT_NO_FATAL_FAILURE(stage.Elements("dynamic_variables", {{1, "not_used_measurement"}}));
  // Gives each path a different outcome: DIGITAL_VALUE leads to a variable (kind 0),
  // UPPER_RANGE_VALUE to something of kind 9, and LOWER_RANGE_VALUE is absent.
  ASSERT_NO_FATAL_FAILURE(
      stage.Members("not_used_measurement", {{"DIGITAL_VALUE", "sensor2_digital_value", 0},
                                             {"UPPER_RANGE_VALUE", "sensor_2_variables", 9}}));
  const std::size_t from = host().Errors().size();
  EXPECT_EQ(Evaluated("process_variable_range_values_relation"),
            json({{"kind", 5},
                  {"RefreshItems", Refs({"sensor2_digital_value"})},
                  {"TriggerItems", json::array()}}));
  // A member missing from a record is reported once, whereas a missing element, as in the test
  // above, gives each message twice.
  EXPECT_EQ(ErrorsSince(host(), from), (std::vector<std::string>{kUpperKind, kLowerNothing}));
}

TEST_F(RelationsTest, TheRangeRelationMakesItsCallsInTheFixedOrder) {
  // The calls for one path, from the array reference to the finished list entry. The array is
  // resolved anew for each path, nothing being kept from the one before, and the kind is read
  // before the variable is added.
  auto path = [](const std::string& member, const std::string& list,
                 const std::string& variable) -> testing_support::Log {
    return {"create HartItemRef",
            "IHartItemRef.Init(\"dynamic_variables\", 8)",
            "IHartKernel.ResolveItemArray(dynamic_variables/8)",
            "IHartItemArray.get_AsItem()",
            "IHartItem.get_AsItemArray()",
            "IHartKernel.GetArrayElement(dynamic_variables/8, I2:1)",
            "IHartItem.get_AsCollection()",
            "IHartKernel.GetCollectionMember(sensor1_measurement/9, BSTR:\"" + member + "\")",
            "IHartItem.get_Reference()",
            "IHartItemRef.get_Kind()",
            "IHartRefreshRelation.get_" + list + "()",
            "IHartItemRefList.Add(" + variable + "/0)"};
  };
  // A list is attached while still empty and then filled through the relation's getter, which is
  // why a request that ends early can leave a partly filled item.
  testing_support::Log expected = {"create HartItemRefList",
                                   "IHartRefreshRelation.putref_RefreshItems(HartItemRefList)"};
  testing_support::Append(expected, path("DIGITAL_VALUE", "RefreshItems", "sensor1_digital_value"));
  // The trigger list is created once, after the refresh path is done, and both range paths add to
  // it.
  testing_support::Append(expected, {"create HartItemRefList",
                                     "IHartRefreshRelation.putref_TriggerItems(HartItemRefList)"});
  testing_support::Append(expected,
                          path("UPPER_RANGE_VALUE", "TriggerItems", "sensor1_upper_range_value"));
  testing_support::Append(expected,
                          path("LOWER_RANGE_VALUE", "TriggerItems", "sensor1_lower_range_value"));
  Evaluated("process_variable_range_values_relation");
  ASSERT_NO_FATAL_FAILURE(testing_support::ExpectLog(host().Log(), expected));
}

TEST_F(RelationsTest, ARelationWithNamedItemsMakesItsCallsInTheFixedOrder) {
  Evaluated("sensor_2_connect");
  // The reference is initialised and wrapped in a member before the list is fetched, and the list
  // is fetched again for each member.
  ASSERT_NO_FATAL_FAILURE(testing_support::ExpectLog(
      host().Log(),
      {"create HartRelationMemberList",
       "IHartWriteAsOneRelation.putref_Items(HartRelationMemberList)", "create HartItemRef",
       "IHartItemRef.Init(\"sensor_2_type\", 0)", "create HartRelationMember",
       "IHartRelationMember.putref_Reference(sensor_2_type/0)",
       "IHartWriteAsOneRelation.get_Items()",
       "IHartRelationMemberList.Add(HartRelationMember, 0, 0)", "create HartItemRef",
       "IHartItemRef.Init(\"sensor_2_connection\", 0)", "create HartRelationMember",
       "IHartRelationMember.putref_Reference(sensor_2_connection/0)",
       "IHartWriteAsOneRelation.get_Items()",
       "IHartRelationMemberList.Add(HartRelationMember, 0, 0)"}));
  // The unit variable is attached before the list is created. The log is expected to hold this
  // request's calls only, none from the relation above.
  Evaluated("drift_limit_relation");
  ASSERT_NO_FATAL_FAILURE(testing_support::ExpectLog(
      host().Log(), {"create HartItemRef", "IHartItemRef.Init(\"drift_limit_units\", 0)",
                     "IHartUnitRelation.putref_UnitVariable(drift_limit_units/0)",
                     "create HartItemRefList", "IHartUnitRelation.putref_Items(HartItemRefList)",
                     "create HartItemRef", "IHartItemRef.Init(\"drift_limit\", 0)",
                     "IHartUnitRelation.get_Items()", "IHartItemRefList.Add(drift_limit/0)"}));
}

TEST_F(RelationsTest, AnArrayThatResolvesToNothingEndsTheRangeRequest) {
  // The call reports success but yields no array, a case that a check of the result code alone
  // would miss.
  host().InjectFault(refhost::Fault::Matching("ResolveItemArray(dynamic_variables/8)", S_OK));
  EXPECT_EQ(host().Evaluate("process_variable_range_values_relation"), E_POINTER);
  // The first path fails, after RefreshItems was attached and before TriggerItems was created, so
  // the second key is missing altogether.
  EXPECT_EQ(host().ItemJson("process_variable_range_values_relation"),
            json({{"kind", 5}, {"RefreshItems", json::array()}}))
      << "the list attached before stays";
  EXPECT_TRUE(host().Errors().empty()) << "no diagnostic";
}

TEST_F(RelationsTest, EveryFailingCallEndsTheRequestWithItsCode) {
  // One relation of each form: through paths, refresh with named items, unit, and write-as-one.
  for (const char* name : {"process_variable_range_values_relation", "sensor_1_connection_relation",
                           "ambient_temp_relation", "sensor_1_connect"})
    ASSERT_NO_FATAL_FAILURE(testing_support::ExpectEveryCallEndsTheRequest(host(), name));
  // With every path unresolved, the reports fail in turn too.
  StartHost(true);
  // Code 7 has no device variable, so all three paths go through the reporting calls, which the
  // resolved paths above do not make.
  host().SetValue("primary_variable_code", Variant::I2(7));
  ASSERT_NO_FATAL_FAILURE(testing_support::ExpectEveryCallEndsTheRequest(
      host(), "process_variable_range_values_relation"));
}

TEST_F(RelationsTest, AFailureKeepsWhatWasAttached) {
  // sensor_1_type is the second trigger and is not among the refresh names, so the fault strikes
  // only once the refresh list is complete and the first trigger has been added.
  host().InjectFault(
      refhost::Fault::Matching("IHartItemRef.Init(\"sensor_1_type\"", E_OUTOFMEMORY));
  EXPECT_EQ(host().Evaluate("sensor_1_connection_relation"), E_OUTOFMEMORY);
  json item = host().ItemJson("sensor_1_connection_relation");
  EXPECT_EQ(item["RefreshItems"].size(), 30u);
  EXPECT_EQ(item["TriggerItems"], Refs({"sensor_1_connection"}));
}

}  // namespace
