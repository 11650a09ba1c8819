// The reference host's scripted method context: scripts and their refusals, answers, the call
// bound, the status policy, device replies and requests, texts and placeholders, variable ids,
// the abort list and planned faults.
#include <gtest/gtest.h>

#include <limits>
#include <set>

#include "frame/checked.h"
#include "method_bodies.h"

namespace {

using methods::ActionAbort;
using methods::ActionIgnore;
using methods::ActionRetry;
using methods::Buffer;
using methods::Ids;
using methods::Int;
using methods::Localized;
using methods::Locals;
using methods::NoIds;
using methods::Single;
using nlohmann::json;
using namespace std::string_literals;
using testing_support::Bodies;
using testing_support::StatusBuffers;
using testing_support::StepList;
using testing_support::Steps;
using testing_support::StepsOf;
using testing_support::WithLocals;

using ContextTest = testing_support::BodyTest;

// ---- scripts -------------------------------------------------------------------------------

TEST(MethodScript, AScriptThatIsNotOneIsRefusedWithItsPlace) {
  struct Row {
    json script;
    const char* error;
  };
  const Row rows[] = {
      {json::array(), "script: expected a JSON object"},
      {{{"answers", json::array()}}, "script: unknown key \"answers\""},
      {{{"language", "es"}}, "language: expected \"en\", \"fr\", \"de\" or \"kt\""},
      {{{"user", {"ok", "maybe"}}}, "user[1]: expected \"ok\", \"abort\""},
      {{{"user", {{{"choose", "x"}}}}}, "user[0].choose: a choice is a whole number"},
      {{{"user", {{{"enter", {{"R4", 1e300}}}}}}}, "user[0].enter: not representable as R4"},
      {{{"values", {{"tag", {1, 2}}}}}, "values.tag: expected a number"},
      {{{"values", {{"device_id", 99999999999}}}}, "values.device_id: out of range for I4"},
      {{{"in_abort", 1}}, "in_abort: expected true or false"},
      {{{"abort_list", {"dac_trim", 4}}}, "abort_list[1]: expected a method name"},
      {{{"abort_list", "dac_trim"}}, "abort_list: expected a list of method names"},
      {{{"abort_after", {{{"nth", 1}}}}},
       "abort_after[0]: no \"call\" given; expected {\"call\": \"<context call>\", \"nth\": N}"},
      {{{"abort_after", {{{"call", ""}}}}},
       "abort_after[0].call: expected the name of a context call"},
      {{{"fault", {{"nth", 2}}}},
       "fault: no \"call\" given; expected {\"call\": \"<host call>\", \"nth\": N, \"code\": "
       "\"<result code>\"}"},
      {{{"fault", "Acknowledge"}},
       "fault: expected {\"call\": \"<host call>\", \"nth\": N, \"code\""},
      {{{"fault", {{"call", 3}}}}, "fault.call: expected the name of a host call"},
      {{{"abort_after", {{{"call", "Acknowledge"}, {"nth", 0}}}}},
       "abort_after[0].nth: expected a whole number from 1"},
      {{{"device", {{"forty", json::array({json::object()})}}}}, "device.forty: a command number"},
      {{{"device", {{"40", {{{"response_code", 256}}}}}}},
       "device.40[0].response_code: out of range for a byte"},
      {{{"device", {{"48", {{{"more_status", {0, 0}}}}}}}}, "device.48[0].more_status: expected"},
      {{{"device", {{"40", {{{"code", 0}}}}}}}, "device.40[0]: unknown key \"code\""},
      {{{"fault", {{"call", "Acknowledge"}, {"code", "oops"}}}}, "fault.code: expected a result"},
  };
  for (const Row& row : rows) {
    refhost::MethodScript script;
    std::string error;
    EXPECT_FALSE(refhost::ReadMethodScript(row.script.dump(), &script, &error)) << row.script;
    EXPECT_EQ(error.rfind(row.error, 0), 0u) << row.script << " gave: " << error;
  }
}

// A refused value or answer says why, naming its place; the script read from its text, so that
// numbers keep the form they were written in.
TEST(MethodScript, ARefusedValueSaysWhy) {
  struct Row {
    const char* text;
    const char* error;
  };
  const Row rows[] = {
      {R"({"user": [{"choose": 1e10}]})", "user[0].choose: the choice is out of range"},
      {R"({"user": [{"choose": -1180591620717411303424}]})",
       "user[0].choose: the choice is out of range"},
      {R"({"user": ["ok", {"choose": 1.5}]})", "user[1].choose: a choice is a whole number"},
      {R"({"abort_after": [{"call": "Aborted", "nth": 1e30}]})",
       "abort_after[0].nth: out of range"},
      {R"({"fault": {"call": "Acknowledge", "nth": 4294967296}})", "fault.nth: out of range"},
      {R"({"device": {"45": []}})", "device.45: the list of replies is empty"},
      {R"({"values": {"device_id": 1099511627776}})", "values.device_id: out of range for I4"},
      {R"({"values": {"device_id": 1180591620717411303424}})",
       "values.device_id: out of range for I4"},
      {R"({"values": {"device_id": -1180591620717411303424}})",
       "values.device_id: out of range for I4"},
      {R"({"user": [{"enter": 1180591620717411303424}]})", "user[0].enter: out of range for I4"},
      {R"({"values": {"x": {"I2": 1180591620717411303424}}})", "values.x: out of range for I2"},
      {R"({"values": {"x": {"UI1": 256}}})", "values.x: out of range for UI1"},
      // An exponent past any range (2^64 + 1) is out of range, never wrapped to a small one.
      {R"({"values": {"x": {"I4": 1e18446744073709551617}}})", "values.x: out of range for I4"},
      {R"({"values": {"x": {"I4": -1e18446744073709551617}}})", "values.x: out of range for I4"},
      {R"({"user": [{"choose": 1e18446744073709551617}]})",
       "user[0].choose: the choice is out of range"},
      {R"({"user": [{"enter": -1e18446744073709551617}]})", "user[0].enter: out of range for R8"},
      {R"({"values": {"x": {"I4": 0.5}}})", "values.x: I4 takes a whole number"},
      {R"({"values": {"x": {"R4": 1e-50}}})", "values.x: not representable as R4"},
      {R"({"values": {"x": {"R4": 1180591620717411303424e20}}})",
       "values.x: not representable as R4"},
      {R"({"values": {"x": {"R4": "1.5"}}})", "values.x: R4 takes a number, \"NaN\""},
      {R"({"values": {"x": {"BSTR": 1}}})", "values.x: BSTR takes a string"},
      {R"({"values": {"x": {"EMPTY": 0}}})", "values.x: EMPTY takes null"},
      {R"({"values": {"x": {"R16": 1}}})", "values.x: unknown type \"R16\""},
      {R"({"values": {"a\nb": [1]}})", "values.a\\nb: expected a number"},
      // A key that a place could not tell from its own is named as a JSON string.
      {R"({"values": {"a.b": [1]}})", "values.\"a.b\": expected a number"},
      {R"({"values": {"a[0]": [1]}})", "values.\"a[0]\": expected a number"},
      {R"({"values": {"a\"b\\": [1]}})", "values.\"a\\\"b\\\\\": expected a number"},
      {R"({"device": {"": [{}]}})", "device.\"\": a command number"},
      // A string's escaped quote does not end it: the number after it is read as one.
      {R"({"values": {"tag": "\""}, "user": [{"choose": 1e400}]})",
       "user[0].choose: the choice is out of range"},
      {R"({"device": {"4\u001b0": [{}]}})", "device.4\\x1b0: a command number"},
      {R"({"device": {"40": [{"more_status": [0, 0, 300, 0, 0]}]}})",
       "device.40[0].more_status[2]: out of range for a byte"},
      {R"({"user": [{"enter": 1e400}]})", "user[0].enter: out of range for R8"},
      {R"({"user": [{"choose": 1e400}]})", "user[0].choose: the choice is out of range"},
      {R"({"user": [{"choose": 1e-400}]})", "user[0].choose: a choice is a whole number"},
      {R"({"abort_after": [{"call": "Aborted", "nth": 1.0000000000000000001}]})",
       "abort_after[0].nth: expected a whole number from 1"},
      {R"({"device": {"40": [{"response_code": 1e-400}]}})",
       "device.40[0].response_code: expected a byte"},
      {R"({"device": {"40": [{"set": {"x": 1e-400}}]}})",
       "device.40[0].set.x: out of range for R8"},
  };
  for (const Row& row : rows) {
    refhost::MethodScript script;
    std::string error;
    EXPECT_FALSE(refhost::ReadMethodScript(row.text, &script, &error)) << row.text;
    EXPECT_EQ(error.rfind(row.error, 0), 0u) << row.text << " gave: " << error;
  }
}

// A script's text that is refused, and the whole message it is refused with.
struct Unreadable {
  std::string text;
  std::string error;
};

void ExpectUnreadable(const Unreadable& row) {
  refhost::MethodScript script;
  std::string error;
  EXPECT_FALSE(refhost::ReadMethodScript(row.text, &script, &error)) << row.text.substr(0, 80);
  EXPECT_EQ(error, row.error) << row.text.substr(0, 80);
}

// Reading stops at the first character that cannot begin or continue the document, and the
// message names it by line and column as an editor counts them (a line break ends its line).
TEST(MethodScript, ReadingStopsWhereTheTextStopsBeingJson) {
  const Unreadable rows[] = {
      {"", "no valid JSON at line 1, column 1"},
      {"\0{}"s, "no valid JSON at line 1, column 1"},
      {"{\"user\":\n [", "no valid JSON at line 2, column 3"},
      {"{\"tag\":\n \"a\nb\"}", "no valid JSON at line 2, column 4"},
      {"{\"user\": 1.\n}", "no valid JSON at line 1, column 12"},
      {"{\"user\": 1 2}", "no valid JSON at line 1, column 12"},
      {"{\n}\n{}", "no valid JSON at line 3, column 1"},
      {"{} x", "no valid JSON at line 1, column 4"},
      {"{\"a\": [1, {\"b\": 2}}", "no valid JSON at line 1, column 19"},
      // A number too large for a double is no end of the reading: what follows is read on.
      {"{\"values\": {\"x\": 1e400 2}}", "no valid JSON at line 1, column 24"},
      {"{\"values\": {\"x\": -1" + std::string(400, '0') + "}} x",
       "no valid JSON at line 1, column 423"},
      // A NUL byte is a character like any other, wherever it stands.
      {"{}\0"s, "no valid JSON at line 1, column 3"},
      {"{}\n \0{\"user\": 1}"s, "no valid JSON at line 2, column 2"},
      {"{\"tag\": \"a\0b\"}"s, "no valid JSON at line 1, column 11"},
      {"{\"user\":\0[]}"s, "no valid JSON at line 1, column 9"},
      {"{\"user\": 1\0}"s, "no valid JSON at line 1, column 11"},
      // A column is a character, however many bytes it takes: 2, 3 or 4.
      {"{\"values\": {\"tag\": \"abc\xc3\xa9\xc3\xa9\xc3\xa9\0\"}}"s,
       "no valid JSON at line 1, column 27"},
      {"{\"values\": {\"tag\": \"\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\t\"}}",
       "no valid JSON at line 1, column 24"},
      {"{\"values\": {\"tag\": \"\xf0\x9f\x8c\xa1\xf0\x9f\x8c\xa1\"}, x}",
       "no valid JSON at line 1, column 27"},
      // A carriage return ends a line as a line feed does, and the two together end one.
      {"{\r}\r{}", "no valid JSON at line 3, column 1"},
      {"{\r\n}\r\n{}", "no valid JSON at line 3, column 1"},
      {"{\r\n\"user\":\r [\n1,\r\n 2 x]}", "no valid JSON at line 5, column 4"},
  };
  for (const Unreadable& row : rows) ExpectUnreadable(row);
}

// A script is read up to its limit and no further: one byte more is refused for its size,
// whether or not the part read was a whole document.
TEST(MethodScript, AScriptIsReadUpToItsLimit) {
  const std::string tooLarge = "script: larger than 1 MiB, the most a script may hold";
  const std::string text = "{}" + std::string(refhost::kScriptLimit - 2, '\n');
  refhost::MethodScript script;
  std::string error;
  ASSERT_TRUE(refhost::ReadMethodScript(text, &script, &error)) << error;
  ExpectUnreadable({text + ' ', tooLarge});
  ExpectUnreadable({"{\"user\": [" + std::string(refhost::kScriptLimit, ' ') + "]}", tooLarge});
}

// A key is given once in its object, at any depth: the second is refused at its place.
TEST(MethodScript, AKeyGivenTwiceIsRefusedAtItsPlace) {
  const Unreadable rows[] = {
      {R"({"language": "en", "language": "fr"})", "language: the key \"language\" is given twice"},
      {R"({"values": {"a": 1, "b": 2, "a": 3}})", "values.a: the key \"a\" is given twice"},
      {R"({"user": ["ok", {"enter": {"R4": 1, "R4": 1}}]})",
       "user[1].enter.R4: the key \"R4\" is given twice"},
      {R"({"abort_after": [{"call": "Aborted", "nth": 1, "nth": 2}]})",
       "abort_after[0].nth: the key \"nth\" is given twice"},
      {R"({"values": {"a\nb": 1, "a\nb": 2}})", "values.a\\nb: the key \"a\\nb\" is given twice"},
      {R"([{"a": [[], {"x": 1, "x": 2}]}])", "script[0].a[1].x: the key \"x\" is given twice"},
      {R"({"values": {"a.b": 1, "a.b": 2}})", "values.\"a.b\": the key \"a.b\" is given twice"},
      {R"({"": {"": 1, "": 2}})", "\"\".\"\": the key \"\" is given twice"},
  };
  for (const Unreadable& row : rows) ExpectUnreadable(row);
  // The same key in two objects is no repetition; command 0 is written "0".
  refhost::MethodScript script;
  std::string error;
  ASSERT_TRUE(refhost::ReadMethodScript(
      R"({"user": [{"choose": 1}, {"choose": 2}], "device": {"0": [{}], "40": [{}]}})", &script,
      &error))
      << error;
  EXPECT_EQ(script.user->size(), 2u);
  EXPECT_EQ(script.device.size(), 2u);
  EXPECT_TRUE(script.device.contains(0));
}

// Numbers are taken by their value where the form allows: a whole choice written as a float, a
// whole number too long for 64 bits as an R8.
TEST(MethodScript, NumbersAreTakenByTheirValue) {
  refhost::MethodScript s;
  std::string error;
  ASSERT_TRUE(refhost::ReadMethodScript(
      R"({"user": [{"choose": 2.0}, {"choose": 1e2}, {"enter": 1e10}],
          "values": {"a": {"R8": 1180591620717411303424}, "b": {"R4": 3.4028235e38},
                     "c": {"I2": -32768.0}},
          "abort_after": [{"call": "Aborted", "nth": 3.0}]})",
      &s, &error))
      << error;
  ASSERT_EQ(s.user->size(), 3u);
  EXPECT_EQ((*s.user)[0].choice, 2);
  EXPECT_EQ((*s.user)[1].choice, 100);
  EXPECT_EQ((*s.user)[2].value, refhost::Variant::R8(1e10));
  ASSERT_EQ(s.values.size(), 3u);
  EXPECT_EQ(s.values[0].second, refhost::Variant::R8(1180591620717411303424.0));
  EXPECT_EQ(s.values[1].second, refhost::Variant::R4(std::numeric_limits<float>::max()));
  EXPECT_EQ(s.values[2].second, refhost::Variant::I2(-32768));
  ASSERT_EQ(s.abortAfter.size(), 1u);
  EXPECT_EQ(s.abortAfter[0].nth, 3);
}

// A script nests 16 levels deep at most, its own object the first. A script at the bound is
// read and checked by its shape; the level past it is refused where it opens, however deep the
// rest goes.
TEST(MethodScript, DeeplyNestedAnswersAreRefusedAtTheirPlace) {
  auto repeated = [](std::size_t times, const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += text;
    return out;
  };
  auto nested = [&](std::size_t depth, const std::string& open, const std::string& close) {
    return repeated(depth, open) + "1" + repeated(depth, close);
  };
  const std::string tooDeep = ": nested deeper than 16 levels, the deepest a script may go";
  struct Row {
    std::string text;
    std::string error;
  };
  const Row rows[] = {
      {R"({"user": )" + nested(15, "[", "]") + "}", "user[0]: expected \"ok\""},
      {R"({"user": [)" + nested(14, R"({"choose": )", "}") + "]}",
       "user[0].choose: a choice is a whole number"},
      {R"({"values": {"x": )" + nested(14, R"({"R4": )", "}") + "}}",
       "values.x: R4 takes a number"},
      {R"({"user": )" + nested(16, "[", "]") + "}", "user" + repeated(15, "[0]") + tooDeep},
      {R"({"user": )" + nested(100000, "[", "]") + "}", "user" + repeated(15, "[0]") + tooDeep},
      {R"({"user": [)" + nested(100000, R"({"choose": )", "}") + "]}",
       "user[0]" + repeated(14, ".choose") + tooDeep},
      {R"({"values": {"x": )" + nested(100000, R"({"R4": )", "}") + "}}",
       "values.x" + repeated(14, ".R4") + tooDeep},
      {nested(100000, "[", "]"), "script" + repeated(16, "[0]") + tooDeep},
      // An empty key is a place of its own, never the top of the script.
      {R"({"": {"": )" + nested(100000, "[", "]") + "}}",
       "\"\".\"\"" + repeated(14, "[0]") + tooDeep},
  };
  for (const Row& row : rows) {
    refhost::MethodScript script;
    std::string error;
    EXPECT_FALSE(refhost::ReadMethodScript(row.text, &script, &error));
    EXPECT_EQ(error.rfind(row.error, 0), 0u) << error;
  }
}

TEST(MethodScript, ValuesKeepTheirTypes) {
  const refhost::MethodScript s = testing_support::Script(
      {{"values",
        {{"a", 5},
         {"b", 70000},
         {"c", 4.5},
         {"d", "x"},
         {"e", true},
         {"f", {{"R4", "NaN"}}},
         {"g", {{"R8", "-Infinity"}}},
         {"h", {{"UI1", 7}}},
         {"i", {{"EMPTY", nullptr}}}}},
       {"fault", {{"call", "create HartMethodLocal"}, {"code", "0x80004001"}}}});
  std::vector<std::string> types;
  for (const auto& [name, value] : s.values) types.push_back(value.ToString().substr(0, 4));
  EXPECT_EQ(types, (std::vector<std::string>{"I2:5", "I4:7", "R8:4", "BSTR", "BOOL", "R4:n", "R8:-",
                                             "UI1:", "EMPT"}));
  EXPECT_EQ(s.faultCode, E_NOTIMPL);
  EXPECT_EQ(s.fault->nth, 1);
}

TEST_F(ContextTest, NamesThatAreNotRegisteredRefuseTheRun) {
  struct Row {
    std::string method;
    json script;
    const char* error;
  };
  const Row rows[] = {
      {"no_such_method", json::object(), "no method named \"no_such_method\""},
      {"sensor_1_type", json::object(), "no method named \"sensor_1_type\""},
      {"dac_trim", {{"abort_list", {"dac_trim", "tag"}}}, "abort_list[1]: no method named \"tag\""},
      {"dac_trim", {{"values", {{"read_pv", 1}}}}, "values.read_pv: no variable named \"read_pv\""},
      {"dac_trim", {{"values", {{"tag.x", 1}}}}, "values.\"tag.x\": no variable named \"tag.x\""},
      {"dac_trim",
       {{"device", {{"40", {json::object(), {{"set", {{"tag", "A"}, {"nothing", 1}}}}}}}}},
       "device.40[1].set.nothing: no variable named \"nothing\""},
      {"dac_trim",
       {{"abort_after", {{{"call", "Acknowledge"}}, {{"call", "Acknowledged"}}}}},
       "abort_after[1].call: no context call named \"Acknowledged\""},
      {"dac_trim",
       {{"fault", {{"call", "NoSuchMember"}}}},
       "fault.call: no host call named \"NoSuchMember\""},
      // The call log's names, not the transcript's.
      {"dac_trim",
       {{"fault", {{"call", "Aborted"}}}},
       "fault.call: no host call named \"Aborted\""},
      {"dac_trim",
       {{"fault", {{"call", "create HartThing\n"}}}},
       "fault.call: no host call named \"create HartThing\\n\""},
      // A success code is "no object": only a call that hands one back can answer so.
      {"dac_trim",
       {{"fault", {{"call", "Acknowledge"}, {"code", "S_OK"}}}},
       "fault.code: 0x00000000 S_OK is no fault on Acknowledge, which hands back no object"},
      {"dac_trim",
       {{"fault", {{"call", "SetByte"}, {"code", "S_FALSE"}, {"nth", 2}}}},
       "fault.code: 0x00000001 S_FALSE is no fault on SetByte, which hands back no object"},
  };
  host().ClearLog();
  for (const Row& row : rows) {
    json transcript;
    std::string error;
    EXPECT_FALSE(
        host().RunMethod(row.method, testing_support::Script(row.script), &transcript, &error));
    EXPECT_EQ(error, row.error);
    EXPECT_TRUE(host().Log().empty()) << "nothing run";
  }
}

// ---- answers and bounds ----------------------------------------------------------------------

// An answer of the wrong kind, or none left, stops the run; the answers the run never took are
// counted (a wrong answer was taken; without any answers given there are none to leave).
TEST_F(ContextTest, AnswersOfTheWrongKindOrNoneLeftStopTheRun) {
  Bodies()["self_test"] = Steps([](methods::Run& run) {
    run.Acknowledge("first");
    run.SelectFromList("second", NoIds, "a;b");
  });
  struct Row {
    json user;  // null: the script gives no answers
    const char* result;
    const char* stopped;
    std::size_t unused;
  };
  const Row rows[] = {
      {{"ok", {{"choose", 1}}}, "0x00000000", nullptr, 0},
      {{{{"choose", 1}}},
       "0x80070057",
       "wrong answer for Acknowledge: {\"choose\":1} (answer 1) at the prompt \"first\"",
       0},
      {{"ok", {{"enter", 2}}},
       "0x80070057",
       "wrong answer for SelectFromList: {\"enter\":2} (answer 2) at the prompt \"second\"",
       0},
      {{"ok"}, "0x80004005", "script exhausted: no answer left for SelectFromList (answer 2)", 0},
      {{"ok", {{"choose", 1}}, "ok", "abort"}, "0x00000000", nullptr, 2},
      {{{{"choose", 1}}, "ok", "ok"},
       "0x80070057",
       "wrong answer for Acknowledge: {\"choose\":1} (answer 1) at the prompt \"first\"",
       2},
      {nullptr, "0x00000000", nullptr, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.user.dump());
    const json t =
        RunBody("self_test", row.user.is_null() ? json::object() : json{{"user", row.user}});
    EXPECT_EQ(t["result"], row.result);
    EXPECT_EQ(t["stopped"], row.stopped ? json(row.stopped) : json(nullptr));
    EXPECT_EQ(t["unused_answers"], row.unused);
  }
}

// A run that loops past the call bound fails the next call and stops; never a hang.
TEST_F(ContextTest, TheCallBoundEndsARunawayLoop) {
  Bodies()["self_test"] = Steps([](methods::Run& run) {
    for (;;) run.SetNoDeviceAction(ActionIgnore);
  });
  const json t = RunBody("self_test");
  EXPECT_EQ(t["result"], "0x80004005");
  EXPECT_EQ(t["stopped"], "call bound: more than 10000 context calls");
  EXPECT_EQ(StepsOf(t, "SetNoDeviceAction").size(), 10001u);
  ASSERT_FALSE(t["steps"].empty());
  EXPECT_EQ(t["steps"].back().at("failed"), "0x80004005 E_FAIL");
}

// ---- the device --------------------------------------------------------------------------------

// ActionAbort on a reply's code sets Aborted after the send; ActionRetry sends again, taking the
// next reply, until another code comes back, at most ten times more; the last reply repeats.
TEST_F(ContextTest, TheStatusPolicyActsOnEachReply) {
  struct Row {
    const char* what;
    std::function<void(methods::Run&)> policy;
    json replies;
    int sent;
    bool aborted;
  };
  const Row rows[] = {
      {"ignored", [](methods::Run&) {}, {{{"response_code", 5}}}, 1, false},
      {"abort on code 5",
       [](methods::Run& r) { r.SetResponseCodeAction(5, ActionAbort); },
       {{{"response_code", 5}}},
       1,
       true},
      {"abort on all codes, code 0 too",
       [](methods::Run& r) { r.SetAllResponseCodesAction(ActionAbort); },
       {{{"response_code", 0}}},
       1,
       true},
      {"the last setting of a code holds",
       [](methods::Run& r) {
         r.SetAllResponseCodesAction(ActionAbort);
         r.SetResponseCodeAction(0, ActionIgnore);
       },
       {{{"response_code", 0}}},
       1,
       false},
      {"retry on 32 until another code",
       [](methods::Run& r) { r.SetResponseCodeAction(32, ActionRetry); },
       {{{"response_code", 32}}, {{"response_code", 32}}, {{"response_code", 0}}},
       3,
       false},
      {"retry at most ten times more",
       [](methods::Run& r) { r.SetResponseCodeAction(32, ActionRetry); },
       {{{"response_code", 32}}},
       11,
       false},
      {"a device-status bit set to abort",
       [](methods::Run& r) { r.SetDeviceStatusAction(0x80, ActionAbort); },
       {{{"device_status", 0x81}}},
       1,
       true},
      {"a communication-status bit ignored",
       [](methods::Run& r) { r.SetCommStatusAction(0x01, ActionIgnore); },
       {{{"comm_status", 0x01}}},
       1,
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    struct Declared {
      explicit Declared(Locals& l) : status(l, "status", 3) {}
      Buffer status;
    };
    Bodies()["self_test"] = WithLocals<Declared>([&row](methods::Run& run, Declared& l) {
      [[maybe_unused]] auto& [status] = l;
      row.policy(run);
      run.SendCommandWithStatus(40, status);
    });
    const json t = RunBody("self_test", {{"device", {{"40", row.replies}}}, {"in_abort", true}});
    ASSERT_EQ(t["result"], "0x00000000");
    const json send = StepsOf(t, "SendCommandWithStatus")[0];
    EXPECT_EQ(send["sent"], row.sent);
    EXPECT_EQ(StepsOf(t, "Aborted")[0]["result"], row.aborted);
  }
}

// A reply stores its values; the status buffer gets the three status bytes, the more-status
// buffer command 48's five bytes; a request is the transaction's items with their values now.
TEST_F(ContextTest, RepliesFillBuffersAndValuesAndRequestsCarryValues) {
  Bodies()["self_test"] = WithLocals<StatusBuffers>([](methods::Run& run, StatusBuffers& l) {
    auto& [status, more] = l;
    run.SendCommandWithStatus(12, status);
    EXPECT_EQ(status.GetByte(0), 2);
    EXPECT_EQ(status.GetByte(1), 0x82);
    EXPECT_EQ(status.GetByte(2), 0x10);
    run.GetMoreStatus(status, more);
    EXPECT_EQ(more.GetByte(4), 9);
    EXPECT_EQ(more.GetByte(24), 0);
    run.AssignInteger("polling_address", 3);
    run.SendCommandTransaction(6, 0);
    run.SendCommandTransaction(6, 1);
  });
  const json t = RunBody("self_test",
                         {{"device",
                           {{"12",
                             {{{"response_code", 2},
                               {"comm_status", 0x82},
                               {"device_status", 0x10},
                               {"set", {{"message", "NEW MESSAGE"}}}}}},
                            {"48", {{{"response_code", 0}, {"more_status", {1, 0, 0, 0, 9}}}}}}}});
  ASSERT_EQ(t["result"], "0x00000000") << t["stopped"];
  EXPECT_EQ(t["values"].at("message"), json({{"BSTR", "NEW MESSAGE"}}));
  const json more = StepsOf(t, "GetMoreStatus")[0];
  EXPECT_EQ(more["status"], json({0, 0, 0}));
  EXPECT_EQ(more["more_status"][0], 1);
  EXPECT_EQ(more["more_status"].size(), 25u);
  const StepList sends = StepsOf(t, "SendCommandTransaction");
  EXPECT_EQ(sends[0]["request"], json::parse(R"([["polling_address", {"I2": 3}]])"));
  EXPECT_EQ(sends[1]["request"], json::array()) << "no transaction 1";
  EXPECT_EQ(StepsOf(t, "SendCommandWithStatus")[0]["request"], json::array());
}

// A request field that names a member of the sensor that sensor_number_variable_code selects
// follows the selection at each send, and what the command's evaluation reports is not the run's.
TEST_F(ContextTest, ARequestNamesTheSensorSelectedAtThatSend) {
  Bodies()["self_test"] = Steps([](methods::Run& run) {
    run.SendCommand(145);
    run.AssignInteger("sensor_number_variable_code", 1);
    run.SendCommand(145);
    run.AssignInteger("sensor_number_variable_code", 0);
    run.SendCommand(145);
  });
  const json t = RunBody("self_test", {{"values",
                                        {{"sensor_1_calibration_mode", 1},
                                         {"sensor_2_calibration_mode", 2},
                                         {"sensor_number_variable_code", 0}}}});
  ASSERT_EQ(t["result"], "0x00000000") << t["stopped"];
  const StepList sends = StepsOf(t, "SendCommand");
  ASSERT_EQ(sends.size(), 3u);
  const char* expected[] = {"sensor_1_calibration_mode", "sensor_2_calibration_mode",
                            "sensor_1_calibration_mode"};
  for (std::size_t k = 0; k < sends.size(); ++k) {
    const json request = sends[k]["request"];
    ASSERT_EQ(request.size(), 2u) << request;
    EXPECT_EQ(request[0][0], "sensor_number_variable_code");
    EXPECT_EQ(request[1][0], expected[k]) << "send " << k;
    EXPECT_EQ(request[1][1], json({{"I2", k == 1 ? 2 : 1}}));
  }
  EXPECT_EQ(t["errors"], json::array());
  for (const json& line : t["log"])
    EXPECT_EQ(line.get<std::string>().find("IHartCommand"), std::string::npos) << line;
}

// ---- texts -----------------------------------------------------------------------------------

TEST_F(ContextTest, PromptsAreShownWithTheirPlaceholdersFilled) {
  struct Declared {
    explicit Declared(Locals& l)
        : count(l, "count"), R0(l, "R0"), ids(l, "ids", 2), text(l, "text", 20) {}
    Int count;
    Single R0;
    Ids ids;
    Buffer text;
  };
  Bodies()["self_test"] = WithLocals<Declared>([](methods::Run& run, Declared& l) {
    [[maybe_unused]] auto& [count, R0, ids, text] = l;
    count = 12;
    R0 = 100.5f;
    ids.Set(0, run.GetVariableId("tag"));
    ids.Set(1, run.GetVariableId("polling_address"));
    run.Acknowledge(Localized("%{count}|de|Text", text));
    run.Acknowledge(
        "%0 at %{1}, %{count} (%[05d]{count}) R0=%[14.5E]{R0}\r\n%{text} %{none} %9 %[s]{count} "
        "100%",
        ids);
  });
  const json t = RunBody("self_test", {{"values", {{"polling_address", 7}}}});
  ASSERT_EQ(t["result"], "0x00000000");
  EXPECT_EQ(StepsOf(t, "Acknowledge")[1]["shown"],
            "TT-101 at 7, 12 (00012) R0=   1.00500E+02\r\n%{count} %{none} %9 12 100%");
}

TEST_F(ContextTest, TextsAreLookedUpByLanguageAndStatusTextsShown) {
  struct Row {
    const char* language;
    const char* text;
    const char* response;
  };
  const Row rows[] = {
      {"en", "A", "Value was too high"},
      {"fr", "B", "Val trop haute"},
      {"de", "A", "Wert war zu hoch"},
      {"kt", "C.b.D.e.", "suutiga takasugimasu"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.language);
    struct Declared {
      explicit Declared(Locals& l) : text(l, "text", 60) {}
      Buffer text;
    };
    Bodies()["self_test"] = WithLocals<Declared>([](methods::Run& run, Declared& l) {
      [[maybe_unused]] auto& [text] = l;
      run.Acknowledge(Localized("A|fr|B|kt|C.b.D.e.", text));
      run.DisplayResponseStatus(40, 3);
      run.DisplayResponseStatus(40, 99);
      run.DisplayResponseStatus(999, 0);
    });
    const json t = RunBody("self_test", {{"language", row.language}});
    EXPECT_EQ(StepsOf(t, "LocalizeText")[0]["result"], row.text);
    EXPECT_EQ(StepsOf(t, "Acknowledge")[0]["shown"],
              std::string(row.text).substr(0, 1) + (row.language == std::string("kt") ? "D" : ""));
    const StepList shown = StepsOf(t, "DisplayResponseStatus");
    EXPECT_EQ(shown[0]["shown"], row.response);
    EXPECT_EQ(shown[1]["shown"], "") << "no such code";
    EXPECT_EQ(shown[2]["shown"], "") << "no such command";
  }
}

// ---- variables and the abort list -------------------------------------------------------------

// A name that is no variable assigns nothing, reads 0, has the id -1, and a value entered for
// it is consumed and stored nowhere.
TEST_F(ContextTest, ANameThatIsNoVariableTakesNothing) {
  Bodies()["self_test"] = Steps([](methods::Run& run) {
    EXPECT_FALSE(run.AssignDouble("!Nothing!", 1));
    EXPECT_FALSE(run.AssignInteger("!Nothing!", 1));
    EXPECT_EQ(run.GetIntegerValue("!Nothing!"), 0);
    EXPECT_EQ(run.GetFloatValue("!Nothing!"), 0);
    EXPECT_EQ(run.GetVariableId("!Nothing!"), -1);
    EXPECT_EQ(run.GetVariableId("unique_device_type_code"), 0);
    run.GetDeviceVariableValue("v", NoIds, "!Nothing!");
    run.GetDeviceVariableValue("v", NoIds, "tag");
  });
  const json t =
      RunBody("self_test", {{"user", {{{"enter", 9}}, {{"enter", {{"BSTR", "TT-202"}}}}}}});
  ASSERT_EQ(t["result"], "0x00000000") << t["stopped"];
  EXPECT_FALSE(t["values"].contains("!Nothing!"));
  EXPECT_EQ(t["values"].at("tag"), json({{"BSTR", "TT-202"}}));
}

// GetIntegerValue reads a whole number of -32768 to 32767 as it is, a fraction rounded half to
// even, and 0 for anything else: a number outside that range (65535 included), NaN or a text.
TEST_F(ContextTest, GetIntegerValueReadsTheSigned16BitRangeAndZeroBeyond) {
  struct Row {
    json value;
    std::int16_t read;
  };
  const Row rows[] = {
      {32767, 32767},
      {-32768, -32768},
      {{{"R8", 2.5}}, 2},
      {{{"R4", -32768.4}}, -32768},
      {32768, 0},
      {65535, 0},
      {-32769, 0},
      {70000, 0},
      {{{"R8", 32767.5}}, 0},
      {{{"R4", "NaN"}}, 0},
      {"12", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value.dump());
    std::int16_t read = -1;
    Bodies()["self_test"] =
        Steps([&read](methods::Run& run) { read = run.GetIntegerValue("tag"); });
    const json t = RunBody("self_test", {{"values", {{"tag", row.value}}}});
    ASSERT_EQ(t["result"], "0x00000000") << t["stopped"];
    EXPECT_EQ(read, row.read);
  }
}

TEST_F(ContextTest, TheAbortListTakesMethodsOnlyAndHandsOutSnapshots) {
  Bodies()["self_test"] = Steps([](methods::Run& run) {
    EXPECT_TRUE(run.AddAbortMethod("return_to_normal"));
    EXPECT_FALSE(run.AddAbortMethod("tag"));
    EXPECT_TRUE(run.AddAbortMethod("dac_trim"));
    EXPECT_TRUE(run.RemoveAbortMethod("dac_trim"));
    EXPECT_FALSE(run.RemoveAbortMethod("dac_trim"));
  });
  const json t = RunBody("self_test", {{"abort_list", {"warning_message"}}});
  EXPECT_EQ(t["abort_list"], json({"warning_message", "return_to_normal"}));

  // Outside a scripted run the host's context starts with an empty script.
  platform::ComPtr<host::IHartMethodContext> context;
  ASSERT_EQ(host().ComponentModel()->GetMethodContext(host().Find("dac_trim").get(), "dac_trim",
                                                      context.put()),
            S_OK);
  bool added = false;
  ASSERT_EQ(context->AddAbortMethod("return_to_normal", &added), S_OK);
  platform::ComPtr<host::IHartAbortMethodList> before;
  ASSERT_EQ(context->get_AbortMethods(before.put()), S_OK);
  ASSERT_EQ(context->AddAbortMethod("warning_message", &added), S_OK);
  std::int32_t count = 0;
  ASSERT_EQ(before->get_Count(&count), S_OK);
  EXPECT_EQ(count, 1) << "a snapshot";
}

// ---- planned faults -------------------------------------------------------------------------

TEST_F(ContextTest, AScriptsFaultFailsTheNthCallOfItsMember) {
  Bodies()["self_test"] =
      WithLocals<StatusBuffers>([](methods::Run& run, StatusBuffers&) { run.Acknowledge("a"); });
  struct Row {
    json fault;
    const char* result;
    std::size_t logged;
    const char* stopped;
  };
  const Row rows[] = {
      {{{"call", "put_Size"}, {"nth", 2}, {"code", "E_ACCESSDENIED"}},
       "0x80070005",
       4,
       "planned fault: call 2 of put_Size failed with 0x80070005 E_ACCESSDENIED"},
      {{{"call", "create HartMethodLocal"}},
       "0x80004005",
       1,
       "planned fault: call 1 of create HartMethodLocal failed with 0x80004005 E_FAIL"},
      {{{"call", "GetMethodContext"}, {"code", "S_OK"}},
       "0x80004003",
       5,
       "planned fault: call 1 of GetMethodContext answered 0x00000000 S_OK with no object"},
      {{{"call", "get_Aborted"}, {"code", "0x80004001"}},
       "0x80004001",
       8,
       "planned fault: call 1 of get_Aborted failed with 0x80004001 E_NOTIMPL"},
      {{{"call", "get_Aborted"}, {"code", "0x8007000E"}},
       "0x8007000E",
       8,
       "planned fault: call 1 of get_Aborted failed with 0x8007000E E_OUTOFMEMORY"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fault.dump());
    const json t = RunBody("self_test", {{"fault", row.fault}});
    EXPECT_EQ(t["result"], row.result);
    EXPECT_EQ(t["log"].size(), row.logged);
    EXPECT_EQ(t["stopped"], row.stopped);
  }
}

// Every host call the component makes, while it builds and evaluates the catalogue and runs a
// method with its abort methods, is one a script's fault may name; only calls that hand back
// an object may be faulted with a success code.
TEST_F(ContextTest, EveryHostCallTheComponentMakesIsOneAFaultMayName) {
  EXPECT_EQ(host().EvaluateAll(), S_OK);
  std::vector<std::string> lines = host().Log();
  json t;
  std::string error;
  ASSERT_TRUE(host().RunMethod(
      "dac_trim",
      testing_support::Script({{"abort_list", {"leave_fixed_current_mode"}},
                               {"abort_after", {{{"call", "Acknowledge"}, {"nth", 1}}}}}),
      &t, &error))
      << error;
  for (const json& line : t["log"]) lines.push_back(line.get<std::string>());
  std::set<std::string> calls;
  for (const std::string& line : lines) {
    if (line.starts_with("create ")) {
      calls.insert(line.substr(0, line.find(" -> ")));
      continue;
    }
    const std::size_t dot = line.find('.'), open = line.find('(');
    ASSERT_LT(dot, open) << line;
    calls.insert(line.substr(dot + 1, open - dot - 1));
  }
  EXPECT_TRUE(calls.contains("get__NewEnum") && calls.contains("Next")) << "the abort run";
  for (const std::string& call : calls) EXPECT_TRUE(refhost::IsHostMember(call)) << call;

  struct Row {
    const char* call;
    bool object;
  };
  const Row rows[] = {{"GetMethodContext", true},
                      {"GetArrayElement", true},
                      {"get_Type", true},
                      {"Clone", true},
                      {"create HartVariable", true},
                      {"Acknowledge", false},
                      {"SetByte", false},
                      {"put_Label", false},
                      {"putref_Type", false},
                      {"get_Count", false}};
  for (const Row& row : rows) EXPECT_EQ(refhost::HandsBackObject(row.call), row.object) << row.call;
}

// `stopped` names a planned fault only when it ended the run: not when the method went on past
// it, nor when the run ended for another reason after it, nor when it never fired.
TEST_F(ContextTest, APlannedFaultIsNamedOnlyWhenItEndedTheRun) {
  struct Row {
    HRESULT after;  // what the method ends with after going on past a failing first prompt
    int nth;
    const char* result;
    const char* stopped;
  };
  const Row rows[] = {
      {S_OK, 1, "0x00000000", nullptr},
      {E_ACCESSDENIED, 1, "0x80070005", nullptr},
      {S_OK, 2, "0x80004005", "planned fault: call 2 of Acknowledge failed with 0x80004005 E_FAIL"},
      {S_OK, 3, "0x00000000", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.nth);
    Bodies()["self_test"] = Steps([&row](methods::Run& run) {
      try {
        run.Acknowledge("the method goes on if this fails");
      } catch (const frame::HostFailure&) {
      }
      run.Acknowledge("second");
      if (FAILED(row.after)) throw frame::HostFailure{row.after};
    });
    const json t = RunBody("self_test", {{"fault", {{"call", "Acknowledge"}, {"nth", row.nth}}}});
    EXPECT_EQ(t["result"], row.result);
    EXPECT_EQ(t["stopped"], row.stopped ? json(row.stopped) : json(nullptr));
  }
}

}  // namespace
