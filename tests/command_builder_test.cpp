// The command builder driven through real commands: array paths with a constant and with a
// variable index and their reference diagnostics, the exact host-call order, failing host
// calls at every point of a request, repeated evaluation, and every index value the kernel can
// be handed.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "command_forms.h"
#include "failing_calls.h"
#include "fixture.h"
#include "frame/command.h"
#include "host/classes.h"
#include "stage.h"

namespace {

using host::IHartElement;
using host::IHartElementList;
using host::IHartItemArray;
using host::IHartItemRef;
using nlohmann::json;
using platform::ComPtr;
using platform::Variant;
using testing_support::HostTest;
using testing_support::NewRecord;
using testing_support::NewRef;
using testing_support::Stage;

// What the kernel finds for a path, staged on both arrays alike: element 1 of
// `dynamic_variables` and element 2 of `transmitter_variables` are `sensor1_measurement`,
// selected by the constant 1 and by `transmitter_variable_code` = 2 (or 6 for no element).
enum class Outcome { Found, NoElement, NoMember, WrongKind };

// Stages one outcome for both index forms at once, so a test can pick either command afterwards.
// The ASSERT macros return only from this function, so callers wrap the call in
// ASSERT_NO_FATAL_FAILURE to stop as well. With NoElement the members are staged as in Found,
// which leaves the index as the one reason for the miss.
void StageOutcome(refhost::Host& h, Outcome outcome) {
  Stage stage(h);
  const bool element = outcome != Outcome::NoElement;
  // The constant in the command is fixed at 1, so a miss is made by moving the element: at index 1
  // the path finds it, at index 3 it does not.
  ASSERT_NO_FATAL_FAILURE(stage.Elements(
      "dynamic_variables", {{element ? std::int16_t{1} : std::int16_t{3}, "sensor1_measurement"}}));
  ASSERT_NO_FATAL_FAILURE(stage.Elements("transmitter_variables", {{2, "sensor1_measurement"}}));
  // Here the element stays at index 2 and the variable moves instead: 2 selects it, 6 selects
  // nothing.
  h.SetValue("transmitter_variable_code", Variant::I2(element ? 2 : 6));
  switch (outcome) {
    case Outcome::NoMember:
      // The collection is given a member under another name, so the lookup of DIGITAL_UNITS misses
      // in a collection that is not empty.
      ASSERT_NO_FATAL_FAILURE(
          stage.Members("sensor1_measurement", {{"DIGITAL_VALUE", "sensor1_digital_value", 0}}));
      break;
    case Outcome::WrongKind:
      // DIGITAL_UNITS exists this time, but its reference has kind 9, where the members that count
      // as variables are staged with kind 0.
      ASSERT_NO_FATAL_FAILURE(
          stage.Members("sensor1_measurement", {{"DIGITAL_UNITS", "sensor2_measurement", 9}}));
      break;
    default:
      ASSERT_NO_FATAL_FAILURE(
          stage.Members("sensor1_measurement", {{"DIGITAL_UNITS", "sensor1_digital_units", 0}}));
      break;
  }
}

// The messages of the two path sites of a command, request first.
constexpr const char* kUnitsReq = R"(00\\03\\0701\\COMMON7.DDL: 440, 48: )";
// Raw strings keep both backslashes of each pair, so the expected text really holds two in a row.
// The line number fills four places, which is why 440 has a space before it and 1425 does not. The
// same positions appear as numbers in the site table further down, so a change to one belongs in
// both.
constexpr const char* kUnitsRep = R"(00\\03\\0701\\COMMON7.DDL: 445, 78: )";
constexpr const char* kTvUnitsReq = R"(00\\03\\0701\\COMMON7.DDL:1425, 74: )";
constexpr const char* kTvUnitsRep = R"(00\\03\\0701\\COMMON7.DDL:1431, 74: )";
constexpr const char* kNothing = "reference evaluates to Nothing";
constexpr const char* kNotVariable = "reference must evaluate to variable";

// One row of the outcome table. The messages are listed in the order they are reported, and an
// empty list means that the path was found.
struct PathCase {
  const char* what;
  Outcome outcome;
  const char* command;  // write_pv_units: constant index; 53: variable index
  std::vector<std::string> messages;
  const char* reference;  // of both path items, or nullptr for none
};

// One operand has to become a std::string first, because two character pointers cannot be joined
// with +.
std::string S(const char* site, const char* text) {
  return std::string(site) + text;
}

// Pairs each of the four outcomes with both index forms. A missing element is reported twice per
// site, giving four messages for request and reply together; a missing member or a wrong kind is
// reported once per site, giving two.
std::vector<PathCase> PathCases() {
  return {
      {"found, constant index", Outcome::Found, "write_pv_units", {}, "sensor1_digital_units"},
      {"no element, constant index",
       Outcome::NoElement,
       "write_pv_units",
       {S(kUnitsReq, kNothing), S(kUnitsReq, kNothing), S(kUnitsRep, kNothing),
        S(kUnitsRep, kNothing)},
       nullptr},
      {"no member, constant index",
       Outcome::NoMember,
       "write_pv_units",
       {S(kUnitsReq, kNothing), S(kUnitsRep, kNothing)},
       nullptr},
      {"wrong kind, constant index",
       Outcome::WrongKind,
       "write_pv_units",
       {S(kUnitsReq, kNotVariable), S(kUnitsRep, kNotVariable)},
       nullptr},
      {"found, variable index",
       Outcome::Found,
       "write_transmitter_variable_units",
       {},
       "sensor1_digital_units"},
      {"no element, variable index",
       Outcome::NoElement,
       "write_transmitter_variable_units",
       {S(kTvUnitsReq, kNothing), S(kTvUnitsReq, kNothing), S(kTvUnitsRep, kNothing),
        S(kTvUnitsRep, kNothing)},
       nullptr},
      {"no member, variable index",
       Outcome::NoMember,
       "write_transmitter_variable_units",
       {S(kTvUnitsReq, kNothing), S(kTvUnitsRep, kNothing)},
       nullptr},
      {"wrong kind, variable index",
       Outcome::WrongKind,
       "write_transmitter_variable_units",
       {S(kTvUnitsReq, kNotVariable), S(kTvUnitsRep, kNotVariable)},
       nullptr},
  };
}

// Adds a way to see the messages of a single evaluation, although the host collects them over its
// whole life.
class CommandBuilderTest : public HostTest {
 protected:
  // Evaluates a command and returns the messages it reported.
  std::vector<std::string> Reported(const std::string& command, json* item = nullptr) {
    // The count is taken before the evaluation so that older messages can be cut off: with 4
    // already there and 2 new ones, entries 4 and 5 are returned.
    const std::size_t before = host().Errors().size();
    json written = Evaluated(command);
    if (item) *item = std::move(written);
    std::vector<std::string> all = host().Errors();
    return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
  }
};

// The last item of a list: the array-path item of both commands' request and reply. Throws
// when the command has no transaction or the list no item.
const json& LastPathItem(const json& command, const char* list) {
  // The result refers into the caller's JSON, so that object must outlive it; passing a temporary
  // would leave a dangling reference. The emptiness checks come before back(), which is undefined
  // on an empty array, and the exception fails the test with a readable reason.
  const json& transactions = command.at("Transactions");
  if (transactions.empty()) throw std::runtime_error("the command has no transaction");
  const json& items = transactions.back().at(list);
  if (items.empty()) throw std::runtime_error(std::string("the last transaction has no ") + list);
  return items.back();
}

// Walks the outcome table and checks messages, list sizes and the path item itself. A new host for
// each row keeps the transactions and staged arrays of one row out of the next.
TEST_F(CommandBuilderTest, PathOutcomesReportTheirMessagesAndKeepEveryItem) {
  for (const PathCase& c : PathCases()) {
    SCOPED_TRACE(c.what);
    StartHost(true);
    ASSERT_NO_FATAL_FAILURE(StageOutcome(host(), c.outcome));
    json cmd;
    EXPECT_EQ(Reported(c.command, &cmd), c.messages);
    ASSERT_FALSE(cmd.at("Transactions").empty());
    const json& t = cmd.at("Transactions").back();
    // The variable-index command also carries the index variable as an item of both lists, ahead
    // of the path item. That makes its request 2 items instead of 1 and its reply 4 instead of 3,
    // and the path item is last in both forms.
    const bool indexed = std::string(c.command) != "write_pv_units";
    ASSERT_EQ(t.at("Request").size(), indexed ? 2u : 1u) << "the item keeps its place";
    ASSERT_EQ(t.at("Reply").size(), indexed ? 4u : 3u);
    for (const char* list : {"Request", "Reply"}) {
      const json& item = LastPathItem(cmd, list);
      EXPECT_EQ(item.at("Kind"), 1);
      EXPECT_EQ(item.at("Mask"), 0);
      EXPECT_FALSE(item.contains("IsInfo")) << item;
      if (c.reference) {
        EXPECT_EQ(item.at("Reference"), (json{{"name", c.reference}, {"kind", 0}}));
      } else {
        // The lookup with at() throws on an absent key, so this holds only if the reference was
        // written as null, not if it was left out.
        EXPECT_TRUE(item.at("Reference").is_null()) << "written as Nothing: " << item;
      }
    }
    // The codes are built after the transaction, so finding the full count shows that a path
    // without a result does not stop the build.
    EXPECT_EQ(cmd.at("ResponseCodes").size(), indexed ? 7u : 6u) << "the codes follow";
  }
}

// Every host call of command 53 with both paths found, in order.
TEST_F(CommandBuilderTest, VariableIndexCommandMakesExactlyTheseCalls) {
  // Runs on the host that the fixture has already started, since only one evaluation is needed.
  ASSERT_NO_FATAL_FAILURE(StageOutcome(host(), Outcome::Found));
  Evaluated("write_transmitter_variable_units");
  command_forms::CommandLog expected(53, 1);
  auto units = [&] {
    // The request and the reply resolve the same path separately, so the whole lookup is expected
    // twice; a result kept from the request and reused would fail here. I2:2 is how the log writes
    // the staged 16-bit index value 2.
    expected.Path("transmitter_variables", "transmitter_variable_code", "I2:2",
                  "sensor1_measurement", "DIGITAL_UNITS", "sensor1_digital_units");
  };
  // Within a list the items are expected from last to first. In the reply the path item is made
  // first and response_code last, yet in the finished list response_code stands first and the path
  // item fourth.
  expected.Transaction(0);
  expected.List("Request");
  units();
  expected.Named("transmitter_variable_code", true, true);
  expected.List("Reply");
  units();
  expected.Named("transmitter_variable_code", true, true);
  expected.Named("device_status");
  expected.Named("response_code");
  expected.EndTransaction();
  // Each pair is a response code and its type, in table order. The seven pairs are the seven codes
  // counted in the outcome test above.
  expected.Codes({{0, 0}, {5, 6}, {6, 6}, {7, 4}, {11, 3}, {12, 3}, {16, 4}});
  ASSERT_NO_FATAL_FAILURE(expected.Expect(host().Log()));
}

TEST_F(CommandBuilderTest, AConstantItemCarriesItsValueOnly) {
  Evaluated("read_unique_identifier");
  const std::vector<std::string>& log = host().Log();
  // The calls for one constant item in their exact order, with the value as a 16-bit integer. No
  // reference and no mask is written for it.
  const std::vector<std::string> constant = {
      "create HartDataItem", "IHartDataItem.put_Kind(0)", "IHartDataItem.put_ConstantValue(I2:254)",
      "IHartTransaction.get_Reply()", "IHartDataItemList.Add(HartDataItem, 1, 0)"};
  // std::search matches only an unbroken run, so an additional call between two of these lines
  // makes the test fail, as a changed order does.
  auto at = std::search(log.begin(), log.end(), constant.begin(), constant.end());
  ASSERT_NE(at, log.end()) << "the constant item is built in four calls and added";
  EXPECT_EQ(std::count(log.begin(), log.end(), "IHartDataItem.put_Kind(0)"), 1);
  // The two masked items that share one reply byte.
  EXPECT_EQ(std::count(log.begin(), log.end(), "IHartDataItem.put_Mask(248)"), 1);
  // In binary 248 is 11111000 and 7 is 00000111, so the two masks divide the eight bits into five
  // and three without overlap.
  EXPECT_EQ(std::count(log.begin(), log.end(), "IHartDataItem.put_Mask(7)"), 1);
}

// A failing call at each point of a request ends it with that call's code: nothing after it
// is called, what was written stays, a transaction reaches the command only once complete, and
// no reference is left behind (checked as the host goes).
TEST_F(CommandBuilderTest, AFailingCallAnywhereEndsTheRequestAndLeavesWhatWasWritten) {
  // Records the calls of an undisturbed run, then repeats the request once per recorded call with
  // that call failing. What should be left in the command is worked out from the recorded calls
  // before the failing one, so the expectations follow the sequence by themselves. The NoElement
  // pass covers the calls made when a path reports a message.
  const char* command = "write_transmitter_variable_units";
  for (Outcome outcome : {Outcome::Found, Outcome::NoElement}) {
    StartHost(true);
    ASSERT_NO_FATAL_FAILURE(StageOutcome(host(), outcome));
    // The lambda returns a copy of the log. It has to be a copy, because the loop below starts new
    // hosts while still reading it.
    const std::vector<std::string> clean = [&] {
      Evaluated(command);
      return host().Log();
    }();
    // Calls are numbered from 1 but stored from 0, so failing call k is clean[k - 1].
    for (std::size_t k = 1; k <= clean.size(); ++k) {
      SCOPED_TRACE("failing call " + std::to_string(k) + ": " + clean[k - 1]);
      StartHost(true);
      ASSERT_NO_FATAL_FAILURE(StageOutcome(host(), outcome));
      // Each position gets its own failure code, for example 0x80040203 for the third call. A code
      // from another call, or a general one put in its place, would therefore be noticed.
      const HRESULT code = platform::Code(0x80040200u + static_cast<unsigned>(k));
      // Staging must not count towards the log size checked below, which includes the failing call
      // itself: when call 5 fails, five lines are expected.
      host().ClearLog();
      host().InjectFault({static_cast<int>(k), "", code});
      ASSERT_EQ(host().Evaluate(command), code);
      ASSERT_EQ(host().Log().size(), k) << "nothing is called after the failing call";
      const json cmd = host().ItemJson(command);
      // Tells whether a call succeeded before the fault. For k = 3 it looks at entries 0 and 1 and
      // leaves out entry 2, the failing one. It compares the start of the line because logged
      // calls carry their arguments.
      auto before = [&](const std::string& call) {
        for (std::size_t i = 0; i + 1 < k; ++i)
          if (clean[i].starts_with(call)) return true;
        return false;
      };
      // Covers the same range as the check above but counts, which is needed for calls that are
      // made once per response code.
      auto countBefore = [&](const std::string& call) {
        return std::count_if(clean.begin(), clean.begin() + static_cast<std::ptrdiff_t>(k - 1),
                             [&](const std::string& l) { return l.starts_with(call); });
      };
      // The number is written by the first call and the operation by the second, so each is
      // present only when the fault comes later than that.
      EXPECT_EQ(cmd.contains("Number"), k > 1);
      EXPECT_EQ(cmd.contains("Operation"), k > 2);
      // An early fault leaves the command without this key, and the empty array as default lets
      // the size check and the loop below work in that case too.
      const json transactions = cmd.value("Transactions", json::array());
      EXPECT_EQ(transactions.size(), before("IHartTransactionList.Add") ? 1u : 0u)
          << "the transaction is added once complete";
      for (const json& t : transactions) {
        EXPECT_EQ(t.at("Request").size(), 2u) << "never a partly built transaction";
        EXPECT_EQ(t.at("Reply").size(), 4u) << "never a partly built transaction";
      }
      // The code list is attached first and filled afterwards, the reverse of a transaction. A
      // fault halfway therefore leaves a visible list that is partly filled: after three
      // successful additions it holds three codes.
      if (before("IHartCommand.putref_ResponseCodes")) {
        EXPECT_EQ(static_cast<std::ptrdiff_t>(cmd.at("ResponseCodes").size()),
                  countBefore("IHartResponseCodeList.Add"))
            << "the attached list keeps the codes added so far";
      } else {
        EXPECT_FALSE(cmd.contains("ResponseCodes"));
      }
    }
  }
}

// The forms the sweep above does not reach: a constant item and masked items (command 0) and
// constant-index paths with the info qualifier (command 35), found and with no element.
TEST_F(CommandBuilderTest, AFailingCallOfAConstantOrConstantIndexItemEndsTheRequest) {
  ASSERT_NO_FATAL_FAILURE(
      testing_support::ExpectEveryCallEndsTheRequest(host(), "read_unique_identifier"));
  ASSERT_NO_FATAL_FAILURE(
      testing_support::ExpectEveryCallEndsTheRequest(host(), "write_pv_range_values"));
  // Emptying the array turns the same command from the found case into the case without an
  // element, so this has to come after the sweep with the found paths.
  ASSERT_NO_FATAL_FAILURE(Stage(host()).Elements("dynamic_variables", {}));
  ASSERT_NO_FATAL_FAILURE(
      testing_support::ExpectEveryCallEndsTheRequest(host(), "write_pv_range_values"));
}

// Both evaluations run on one host on purpose, since the test is about what the second one finds
// already there. Only the index variable changes in between: 2 leads to sensor1, 3 to sensor2.
TEST_F(CommandBuilderTest, ASecondEvaluationAppendsItsTransactionAndReplacesTheCodes) {
  Stage stage(host());
  ASSERT_NO_FATAL_FAILURE(stage.Elements("transmitter_variables",
                                         {{2, "sensor1_measurement"}, {3, "sensor2_measurement"}}));
  ASSERT_NO_FATAL_FAILURE(
      stage.Members("sensor1_measurement", {{"DIGITAL_UNITS", "sensor1_digital_units", 0}}));
  ASSERT_NO_FATAL_FAILURE(
      stage.Members("sensor2_measurement", {{"DIGITAL_UNITS", "sensor2_digital_units", 0}}));
  host().SetValue("transmitter_variable_code", Variant::I2(2));
  Evaluated("write_transmitter_variable_units");
  host().SetValue("transmitter_variable_code", Variant::I2(3));
  const json cmd = Evaluated("write_transmitter_variable_units");
  const json& transactions = cmd.at("Transactions");
  ASSERT_EQ(transactions.size(), 2u) << "the host's transaction list is appended to";
  // The first transaction must still name the sensor1 variable after the second run, which shows
  // that the later evaluation added to the list without touching earlier entries.
  const char* expected[] = {"sensor1_digital_units", "sensor2_digital_units"};
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(transactions[i].at("Number"), 0) << "each evaluation numbers from 0";
    EXPECT_EQ(transactions[i].at("Request").at(1).at("Reference").at("name"), expected[i]);
    // Position 3 is the path item of the reply, after response_code, device_status and the index
    // variable; in the request only the index variable comes before it.
    EXPECT_EQ(transactions[i].at("Reply").at(3).at("Reference").at("name"), expected[i]);
  }
  EXPECT_EQ(cmd.at("ResponseCodes").size(), 7u) << "a new list replaces the earlier one";
  EXPECT_EQ(cmd.at("Number"), 53);
}

struct IndexCase {
  const char* what;
  Variant value;
  const char* reference;  // nullptr: no element
};

// Whatever value the index variable holds goes to the kernel unchanged, and the answer is an
// element or none; the request succeeds either way.
TEST_F(CommandBuilderTest, EveryIndexValueGivesAnElementOrNone) {
  // Elements exist at 2 and 0, so the rows without a result show which conversions are not made:
  // 2.5 is not rounded to 2, and the text 2 is not read as a number, although either would then
  // have found an element.
  const IndexCase cases[] = {
      {"16-bit integer", Variant::I2(2), "sensor1_digital_units"},
      {"32-bit integer", Variant::I4(2), "sensor1_digital_units"},
      {"byte", Variant::UI1(2), "sensor1_digital_units"},
      {"double", Variant::R8(2.0), "sensor1_digital_units"},
      {"empty counts as 0", Variant(), "sensor2_digital_units"},
      {"fraction", Variant::R8(2.5), nullptr},
      {"string", Variant::Str("2"), nullptr},
      {"empty string", Variant::Str(""), nullptr},
      {"beyond 16 bits", Variant::I4(70000), nullptr},
      {"negative", Variant::I2(-1), nullptr},
      {"Boolean", Variant::Bool(true), nullptr},
      {"no element of that index", Variant::I2(6), nullptr},
  };
  for (const IndexCase& c : cases) {
    SCOPED_TRACE(c.what);
    StartHost(true);
    Stage stage(host());
    // Element 0 leads to a different variable than element 2, so an empty index that counts as 0
    // can be told apart from one that finds nothing or happens to select element 2.
    ASSERT_NO_FATAL_FAILURE(stage.Elements(
        "transmitter_variables", {{2, "sensor1_measurement"}, {0, "sensor2_measurement"}}));
    ASSERT_NO_FATAL_FAILURE(
        stage.Members("sensor1_measurement", {{"DIGITAL_UNITS", "sensor1_digital_units", 0}}));
    ASSERT_NO_FATAL_FAILURE(
        stage.Members("sensor2_measurement", {{"DIGITAL_UNITS", "sensor2_digital_units", 0}}));
    host().SetValue("transmitter_variable_code", c.value);
    const std::vector<std::string> messages = Reported("write_transmitter_variable_units");
    const json cmd = host().ItemJson("write_transmitter_variable_units");
    const std::string handed =
        "IHartKernel.GetArrayElement(transmitter_variables/8, " + c.value.ToString() + ")";
    // Two lookups are expected, one for the request path and one for the reply path, both with the
    // value in its own type. A conversion before the call would change the logged text.
    EXPECT_EQ(std::count(host().Log().begin(), host().Log().end(), handed), 2)
        << "the value goes to the kernel as the host holds it";
    const json& item = LastPathItem(cmd, "Reply");
    if (c.reference) {
      EXPECT_TRUE(messages.empty());
      EXPECT_EQ(item.at("Reference").value("name", ""), c.reference);
    } else {
      // Two sites with two messages each, as for the missing element in the outcome table.
      EXPECT_EQ(messages.size(), 4u);
      EXPECT_TRUE(item.at("Reference").is_null());
    }
  }
}

// One command with the source positions of its path items. A site is listed once here, although it
// reports twice.
struct SiteCase {
  const char* command;
  bool universal;                          // the universal source, else the common-practice one
  std::vector<std::pair<int, int>> sites;  // line and column, in the order items are built
};

std::string Message(bool universal, std::pair<int, int> site, const char* text) {
  return command_forms::SiteMessage(
      universal ? R"(00\\02\\0501\\UNIV5.DDL)" : R"(00\\03\\0701\\COMMON7.DDL)", site, text);
}

// With no element anywhere, every path item reports its own message twice, in the order the
// items are built: the request before the reply, each list from its last item to its first.
TEST_F(CommandBuilderTest, EveryPathSiteReportsItsOwnPositionInBuildingOrder) {
  const std::vector<SiteCase> cases = {
      {"read_pv", true, {{668, 132}, {668, 94}}},
      {"read_pv_current_and_percent_range", true, {{694, 131}, {694, 94}}},
      {"read_dynamic_variables_and_pv_current",
       true,
       {{725, 104},
        {725, 65},
        {724, 102},
        {724, 64},
        {723, 102},
        {723, 64},
        {722, 102},
        {722, 64},
        {721, 64}}},
      {"read_pv_sensor_info", true, {{931, 64}, {930, 107}, {930, 64}, {929, 109}, {929, 64}}},
      {"read_pv_output_info",
       true,
       {{1000, 64}, {999, 142}, {999, 100}, {999, 64}, {998, 99}, {998, 64}}},
      {"read_transmitter_variables",
       false,
       {{105, 76}, {104, 76}, {102, 76}, {101, 76}, {99, 76}, {98, 76}, {96, 76}, {95, 76}}},
      {"write_pv_damping_value", false, {{130, 48}, {135, 78}}},
      {"write_pv_range_values",
       false,
       {{162, 132}, {162, 90}, {162, 48}, {168, 132}, {168, 90}, {168, 48}}},
      {"enter_exit_fixed_pv_current_mode", false, {{331, 48}, {335, 78}}},
      {"write_pv_units", false, {{440, 48}, {445, 78}}},
      {"trim_pv_current_dac_zero", false, {{470, 48}, {475, 78}}},
      {"trim_pv_current_dac_gain", false, {{503, 48}, {508, 78}}},
      {"write_pv_sensor_serial_number", false, {{1215, 48}, {1220, 78}}},
      {"write_transmitter_variable_units", false, {{1425, 74}, {1431, 74}}},
      {"read_transmitter_variable_information",
       false,
       {{1468, 74}, {1467, 74}, {1466, 74}, {1465, 74}, {1464, 74}, {1463, 74}}},
      {"write_transmitter_variable_damping_value", false, {{1493, 74}, {1499, 74}}},
      {"write_transmitter_variable_sensor_serial_number", false, {{1528, 74}, {1534, 74}}},
      {"read_all_dynamic_variables",
       false,
       {{2388, 88},
        {2388, 49},
        {2387, 86},
        {2387, 48},
        {2386, 86},
        {2386, 48},
        {2385, 86},
        {2385, 48}}},
  };
  // One host serves all rows, so the arrays are emptied only once. The messages of different
  // commands do not mix, because Reported returns just those of its own evaluation.
  Stage stage(host());
  ASSERT_NO_FATAL_FAILURE(stage.Elements("dynamic_variables", {}));
  ASSERT_NO_FATAL_FAILURE(stage.Elements("transmitter_variables", {}));
  for (const SiteCase& c : cases) {
    SCOPED_TRACE(c.command);
    std::vector<std::string> expected;
    // Each site contributes two equal messages next to each other, so the two sites of read_pv
    // give four: column 132 twice, then column 94 twice.
    for (auto site : c.sites)
      expected.insert(expected.end(), 2, Message(c.universal, site, kNothing));
    json cmd;
    EXPECT_EQ(Reported(c.command, &cmd), expected);
    std::size_t empty = 0;
    ASSERT_FALSE(cmd.at("Transactions").empty());
    // Named items have a reference, so only path items count as empty. The lookup throws for an
    // item that has no Reference key, as a constant item has none; a command with constants would
    // need a check for that before it could join the table.
    for (const char* list : {"Request", "Reply"})
      for (const json& item : cmd.at("Transactions").back().at(list))
        empty += item.at("Reference").is_null() ? 1 : 0;
    EXPECT_EQ(empty, c.sites.size()) << "each path item is added with no reference";
  }
}

// What the description leaves to the kernel is used without a test; when it is missing, the
// request ends with E_POINTER instead of calling through nothing, and nothing is reported.
TEST_F(CommandBuilderTest, AMissingArrayIndexVariableOrCollectionViewEndsTheRequest) {
  struct Case {
    const char* what;
    bool arrays;
    bool variables;
    const char* command;
  };
  // Each row removes the part its command depends on. The second needs the command with a variable
  // index, because a constant index reads no variable.
  const Case cases[] = {
      {"no item array", false, true, "write_pv_units"},
      {"no index variable", true, false, "write_transmitter_variable_units"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The host is started with false because the next line registers the commands itself, with the
    // arrays or the variables left out.
    StartHost(false);
    ASSERT_NO_FATAL_FAILURE(command_forms::RegisterCommandsWith(host(), c.arrays, c.variables));
    EXPECT_EQ(host().Evaluate(c.command), E_POINTER);
    EXPECT_TRUE(host().Errors().empty());
  }
  // An element that is not a collection has no collection view.
  StartHost(true);
  Stage stage(host());
  ASSERT_NO_FATAL_FAILURE(stage.Elements("dynamic_variables", {{1, "sensor1_measurement"}}));
  ComPtr<IHartItemArray> array;
  ASSERT_EQ(host().Find("dynamic_variables")->get_AsItemArray(array.put()), S_OK);
  auto list = NewRecord<IHartElementList>(host::clsid::HartElementList);
  // The element is built by hand so that index 1 is found but refers to a plain variable of kind
  // 0. The path then fails at the step from the element to its members, later than in the two
  // cases above.
  auto element = NewRecord<IHartElement>(host::clsid::HartElement);
  ASSERT_EQ(element->put_Index(1), S_OK);
  ASSERT_EQ(element->putref_Reference(NewRef("sensor1_digital_units", 0).get()), S_OK);
  ASSERT_EQ(list->Add(element.get(), 0, 0), S_OK);
  // Replaces the elements staged a few lines earlier, so the lookup of index 1 meets the handmade
  // one.
  ASSERT_EQ(array->putref_Elements(list.get()), S_OK);
  EXPECT_EQ(host().Evaluate("write_pv_units"), E_POINTER);
  EXPECT_TRUE(host().Errors().empty());
}

}  // namespace

// The builder on a table of the forms that the device's own commands use and no universal
// command has: three transactions, constants in a request (alone and after a variable), an
// array path with the info qualifier alone, and a text without language variants.

namespace {

using frame::At;
using frame::CommandData;
using frame::Constant;
using frame::DataItem;
using frame::Info;
using frame::InfoIndex;
using frame::Named;
using frame::Path;
using frame::Reply;
using frame::ResponseCode;
using frame::Transaction;
using host::ResponseCodeClass;

// One path shared by the request and the reply item; only their source positions differ.
constexpr auto kDamping = At("transmitter_variables", "transmitter_variable_code", "DAMPING_VALUE");
// The two wrappers set different flags: InfoIndex gives an item both IsInfo and IsIndex, while
// Info gives it IsInfo alone, as the expected JSON below spells out.
constexpr DataItem kRequest0[] = {
    InfoIndex(Named("transmitter_variable_code")),
    Info(Path(frame::kSite<frame::kDeviceSource, 3889, 59>, kDamping)),
};
// Reply puts response_code and device_status in front of the items it is given, so these two
// entries make a reply of four. Without arguments it yields just those two.
constexpr auto kReply0 = Reply({Named("transmitter_variable_code"),
                                Path(frame::kSite<frame::kDeviceSource, 3895, 59>, kDamping)});
constexpr DataItem kRequest1[] = {Constant(0)};
constexpr auto kReply1 = Reply({Named("sensor_1_type")});
constexpr DataItem kRequest2[] = {Named("sensor_2_type"), Constant(1)};
constexpr auto kReply2 = Reply();
// The transactions carry no number of their own; their place in this array becomes the number,
// here 0 to 2, so reordering the rows renumbers them.
constexpr Transaction kTransactions[] = {
    {kRequest0, kReply0}, {kRequest1, kReply1}, {kRequest2, kReply2}};
constexpr ResponseCode kCodes[] = {
    {0, ResponseCodeClass::Success, "No specific error"},
    {9, ResponseCodeClass::DataEntryError, "Invalid Sensor Number"},
    {16, ResponseCodeClass::ModeError, "Access restricted"},
};
// The table is handed to BuildCommand as a template argument, so it has to be a constant with
// static storage and cannot be put together inside a test.
constexpr CommandData kThreeTransactions{140, host::CommandOperation::Read, kTransactions, kCodes};

json Ref(const char* name) {
  return {{"name", name}, {"kind", 0}};
}

// Calls the builder directly on a command object that the host already has, instead of having the
// host evaluate a request. This lets a table that belongs to none of the host's commands be
// tested, with the result still read through the host.
TEST_F(CommandBuilderTest, SeveralTransactionsAndConstantRequestsAreBuiltInOrder) {
  ComPtr<host::IHartCommand> obj;
  ASSERT_EQ(host().Find("read_static_data_configuration").As(&obj), S_OK);
  // The order check at the end reads the whole log, so the calls made to find the object have to
  // be gone before building starts.
  host().ClearLog();
  items::CmdObj written =
      frame::BuildCommand<kThreeTransactions>(host().Kernel(), host().ComponentModel(), obj);
  EXPECT_EQ(written.get(), obj.get()) << "the builder hands back the object it was given";
  // Both pointers hold a reference to the command. With them released, the JSON below is read from
  // what the host itself keeps.
  written = nullptr;
  obj = nullptr;

  const json cmd = host().ItemJson("read_static_data_configuration");
  const json status = {{{"Kind", 1}, {"Reference", Ref("response_code")}, {"Mask", 0}},
                       {{"Kind", 1}, {"Reference", Ref("device_status")}, {"Mask", 0}}};
  // Copies the two status items and adds the rest behind them, so status itself stays unchanged
  // for the next reply and can stand alone for the third.
  auto reply = [&](std::initializer_list<json> rest) {
    json list = status;
    for (const json& item : rest) list.push_back(item);
    return list;
  };
  // The JSON library reads a brace list as an object when all its entries are pairs that begin
  // with a string, and otherwise as an array. The additional braces around the single item of the
  // second request matter for that reason: without them it would be an object, not a list of one.
  const json expected = {
      {{"Number", 0},
       {"Request",
        {{{"Kind", 1},
          {"Reference", Ref("transmitter_variable_code")},
          {"Mask", 0},
          {"IsInfo", true},
          {"IsIndex", true}},
         {{"Kind", 1},
          {"Reference", Ref("sensor1_damping_value")},
          {"Mask", 0},
          {"IsInfo", true}}}},
       {"Reply", reply({{{"Kind", 1}, {"Reference", Ref("transmitter_variable_code")}, {"Mask", 0}},
                        {{"Kind", 1}, {"Reference", Ref("sensor1_damping_value")}, {"Mask", 0}}})}},
      {{"Number", 1},
       {"Request", {{{"Kind", 0}, {"ConstantValue", {{"I2", 0}}}}}},
       {"Reply", reply({{{"Kind", 1}, {"Reference", Ref("sensor_1_type")}, {"Mask", 0}}})}},
      {{"Number", 2},
       {"Request",
        {{{"Kind", 1}, {"Reference", Ref("sensor_2_type")}, {"Mask", 0}},
         {{"Kind", 0}, {"ConstantValue", {{"I2", 1}}}}}},
       {"Reply", status}},
  };
  EXPECT_EQ(cmd.at("Transactions"), expected);
  EXPECT_EQ(cmd.at("Number"), 140);
  EXPECT_EQ(cmd.at("Operation"), 0);
  // The size is asserted first because indexing a constant JSON array beyond its end is undefined.
  ASSERT_EQ(cmd.at("ResponseCodes").size(), 3u);
  EXPECT_EQ(
      cmd["ResponseCodes"][1],
      (json{{"Code", 9}, {"Type", 3}, {"Description", "Invalid Sensor Number"}, {"Help", ""}}));

  // Each transaction is finished and added before the next one is begun.
  std::vector<std::string> order;
  // Creation and addition are compared as whole lines, so longer names with the same beginning are
  // not picked up. The number call is matched by its start, since its argument differs from one
  // transaction to the next.
  for (const std::string& line : host().Log())
    if (line == "create HartTransaction" || line.starts_with("IHartTransaction.put_Number") ||
        line == "IHartTransactionList.Add(HartTransaction)")
      order.push_back(line);
  std::vector<std::string> expectedOrder;
  // The expected order repeats create, number, add for 0, 1 and 2. Creating all three first and
  // adding them later would give the same JSON but fail here.
  for (int t = 0; t < 3; ++t) {
    expectedOrder.push_back("create HartTransaction");
    expectedOrder.push_back("IHartTransaction.put_Number(" + std::to_string(t) + ")");
    expectedOrder.push_back("IHartTransactionList.Add(HartTransaction)");
  }
  EXPECT_EQ(order, expectedOrder);
  EXPECT_TRUE(host().Errors().empty());
}

}  // namespace
