// The seven device service methods run on the reference host: their attributes, their roads
// as the ordered (built-in, arguments) list of the transcript (busy device, clear status, bits
// in each status byte, write protection, each preset, each answer), aborts at each stage, and
// every host call of a normal road failing in turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "method_answers.h"
#include "method_runs.h"

namespace {

using nlohmann::json;
using testing_support::AbortRun;
using testing_support::Choose;
using testing_support::L;
using testing_support::LoopMsgRun;
using testing_support::operator+;
using testing_support::Lines;
using testing_support::MethodRunTest;
using testing_support::Road;
using testing_support::StepList;
using testing_support::StepsOf;

// Shown by the self test and the alarm presets before auto_loop_msg is put on the abort list. The
// master reset has a shorter warning of its own, spelled out in kMasterReset.
const std::string kLoopWarning =
    "   -WARNING-   \r\nPressing 'OK' will \r\nchange device output. \r\nPut loop in manual.";
// Closes a normal run of the self test and of the alarm presets. In the presets it comes after
// auto_loop_msg has left the abort list, so an abort at this prompt starts no abort method.
const std::string kLoopReminder =
    "\r\n   -WARNING-   \r\n\r\nReturn control loop \r\nto automatic control.";

// Fixture for the methods that share the transcript helpers. A test builds the expected road as a
// sum of Lines and compares it with Road(t), so an extra, missing or swapped host call fails as
// surely as a wrong argument.
class Service : public MethodRunTest {
 protected:
  // What an abort method shows when an abort run starts it: its own road run with InAbort true,
  // each line marked with its name. (Taken from the method itself, so that these tests follow
  // the abort methods as they are built.)
  Lines AbortMethod(const std::string& method) {
    // With in_abort set the method ignores the aborted flag and shows its whole road, which is
    // what the abort run of another method should contain. The check below is an EXPECT because
    // gtest's ASSERT macros cannot be used in a function that returns a value.
    const json t = Run(method, {{"in_abort", true}});
    EXPECT_EQ(t["result"], "0x00000000") << method;
    Lines out;
    for (const std::string& line : Road(t)) out.push_back(method + ": " + line);
    return out;
  }
  // The expected tail of a run that is aborted while auto_loop_msg is the sole entry of the abort
  // list.
  static Lines AutoLoopMsg() { return AbortRun({"auto_loop_msg"}, LoopMsgRun()); }

  // The namespace must be spelled out: inside the class the plain name finds this one-argument
  // member, which hides the free function.
  int VariableId(const std::string& name) { return testing_support::VariableId(host(), name); }
};

// The indices of the buffer reads (GetByte) after the last host call that contains `marker`.
std::vector<int> BytesReadAfter(const json& transcript, const std::string& marker) {
  // If the marker is absent from the log, the result holds the reads of the whole run. An empty
  // result therefore means that no byte was read after the marker, or in the run at all.
  std::vector<int> out;
  for (const json& entry : transcript["log"]) {
    const std::string call = entry;
    // Each further match drops what was collected so far, so only the reads behind the last match
    // remain. With three polls and the marker GetMoreStatus, the reads made after the first two
    // polls are forgotten.
    if (call.find(marker) != std::string::npos) out.clear();
    // rfind with position 0 is a prefix test, so a call that merely mentions GetByte further on is
    // not counted. stoi stops at the closing bracket: from "3)" it yields 3.
    if (call.rfind("IHartMethodLocal.GetByte(", 0) == 0)
      out.push_back(std::stoi(call.substr(call.find('(') + 1)));
  }
  return out;
}

// The read order of a review after its check: each listed byte eight times.
std::vector<int> ReviewReads(const std::vector<int>& bytes) {
  // The copy that starts the list is the pass that decides whether anything is set; the loop then
  // adds the pass that tests the bits. For {0, 1, 2, 4} this gives 4 + 32 = 36 reads, and for five
  // bytes 5 + 40 = 45.
  std::vector<int> out = bytes;
  for (int byte : bytes) out.insert(out.end(), 8, byte);
  return out;
}

// ---- attributes --------------------------------------------------------------------------

TEST_F(Service, AttributesPutHelpThenLabel) {
  struct Row {
    const char* method;
    std::string help;
    std::string label;
  };
  const Row rows[] = {
      {"self_test",
       "Self Test- Directs the electronics to perform a self test. Reports any errors that "
       "occured.",
       "Self test|fr|Autotest|de|Selbsttest|kt|seruhu tesuto"},
      {"master_reset",
       "Master Reset- Commands the electronics to reset and perform a self test. Reports any "
       "errors that occured.",
       "Master Reset"},
      {"METHOD_preset_alarms",
       "Presets alarm variables to standard Korvanth or NAMUR (Standard NE 43) values.",
       "Preset alarms"},
      {"give_unit_notice",
       "Notify the operator that this information must be sent before further editing.",
       "Edit Notice"},
      {"view_log",
       "View Log- Reports any errors that have occured since the device was last reset, the "
       "device lost power, or the status log was cleared.",
       "View Log"},
      {"clear_log", "Clear Log- Clears any errors that have been logged in the status history log.",
       "Clear Log"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.method);
    const json item = Evaluated(row.method);
    // The whole log is compared, so a third host call or the label put before the help fails the
    // row, even when both texts are right.
    EXPECT_EQ(host().Log(),
              (std::vector<std::string>{"IHartMethod.put_Help(\"" + row.help + "\")",
                                        "IHartMethod.put_Label(\"" + row.label + "\")"}));
  }
  // The unit notice carries the help of the unit variables, whole.
  const json units = Evaluated("METHOD_change_sensor_units");
  EXPECT_EQ(units.at("Label"), "Changing Units");
  // The expected text is taken from the unit variable itself, so the two cannot drift apart. The
  // check of the first 40 characters below keeps the comparison from passing on two empty helps.
  EXPECT_EQ(units.at("Help"), Evaluated("sensor1_digital_units")["Help"]);
  EXPECT_EQ(units.at("Help").get<std::string>().substr(0, 40),
            "Field Device Variable Unit- Engineering ");
}

// ---- self test and master reset ----------------------------------------------------------

// Where the twins differ.
struct Twin {
  // Also the name the method passes to GetMethodContext, which is why Opening can build that line
  // from it.
  const char* method;
  Lines start;          // from the context to the warning
  Lines beforeCommand;  // between the warning and the device command
  // The command that starts the test or the reset. It is sent once, after the abort method is in
  // place, and is followed by the delay and then by the polls with command 48.
  int command;
  int wait;
  std::string waiting;
  // Takes the place of the whole review when the fifth poll still answers busy; the last step
  // follows all the same.
  std::string stuck;
  // Shown only when all five status bytes are zero. With a single bit set, the bit displays stand
  // here instead.
  std::string ok;
  Lines finish;  // the last step
};

// The actions are set twice, before and after the warning, and the order of the first two calls
// differs between the passes. Both orders are part of the expected road. auto_loop_msg joins the
// list only after the warning, so an abort at the warning does not run it.
const Twin kSelfTest{"self_test",
                     {L("SetAllResponseCodesAction", {0}), L("SetCommStatusAction", {255, 0}),
                      L("SetDeviceStatusAction", {255, 0}), L("SetNoDeviceAction", {0}),
                      L("Acknowledge", {kLoopWarning, 0}, 0)},
                     {L("AddAbortMethod", {"auto_loop_msg"}, true),
                      L("SetCommStatusAction", {255, 0}), L("SetAllResponseCodesAction", {0}),
                      L("SetDeviceStatusAction", {255, 0}), L("SetNoDeviceAction", {0})},
                     41,
                     6,
                     "Self test in\r\nprogress please wait...",
                     "Device maybe stuck in selftest.",
                     "Self Test OK",
                     {L("Acknowledge", {kLoopReminder, 0}, 0)}};
// Here the warning comes first, ahead of any action setting, and auto_loop_msg is added last,
// right before command 42. The run ends with command 180 and not with a prompt, which is why its
// hand-overs number one fewer than those of the self test.
const Twin kMasterReset{
    "master_reset",
    {L("Acknowledge", {"WARN-Loop should be removed from automatic control.", 0}, 0)},
    {L("SetCommStatusAction", {255, 0}), L("SetAllResponseCodesAction", {0}),
     L("AddAbortMethod", {"auto_loop_msg"}, true)},
    42,
    5,
    "Master Reset in\r\nprogress please wait...",
    "Device maybe stuck in master reset.",
    "Master Reset OK",
    {L("SendCommand", {180}, 0)}};
// Pointers keep the identity of each twin, so a test can ask twin == &kSelfTest where the last
// steps differ. Copies would break that comparison.
const Twin* const kTwins[] = {&kSelfTest, &kMasterReset};

// Up to the waiting text.
Lines Opening(const Twin& twin) {
  // The fixed part of both roads: context, warning, settings, command, delay. Tests append the
  // polls, the review and the last step to it, or the abort run when the abort falls at the delay.
  return Lines{L("GetMethodContext", {twin.method})} + twin.start + twin.beforeCommand +
         Lines{L("SendCommand", {twin.command}, 0), L("DelayFor", {twin.wait, twin.waiting, 0})};
}

// One GetMoreStatus line per poll, with the response code as its result: {32, 0} stands for a busy
// poll followed by one that ends the loop.
Lines Polls(const std::vector<int>& codes) {
  Lines out;
  for (int code : codes) out.push_back(L("GetMoreStatus", json::array(), code));
  return out;
}

// Command 48's replies: the response codes in turn, the last with these status bytes.
json Replies(const std::vector<int>& codes, const std::vector<int>& bytes) {
  // The codes must not be empty, since the status bytes are attached to the last reply through
  // back(). Earlier replies carry a response code alone, so the bytes a review shows can come only
  // from the final poll.
  json replies = json::array();
  for (int code : codes) replies.push_back({{"response_code", code}});
  replies.back()["more_status"] = bytes;
  return replies;
}

// Turns (byte, mask) pairs into display lines: {2, 128} with the prefix "xmtr_specific_status_"
// becomes a display of xmtr_specific_status_2 with mask 128. The pairs must be given in the order
// in which the method shows them.
Lines Displays(const std::string& prefix, const std::vector<std::pair<int, int>>& bits) {
  Lines out;
  for (const auto& [byte, mask] : bits)
    out.push_back(L("DisplayStatusBit", {prefix + std::to_string(byte), mask}));
  return out;
}

TEST_F(Service, TheTwinsPollWhileBusyAndReviewTheStatusBytes) {
  struct Row {
    const char* what;
    std::vector<int> codes;  // command 48's response codes, poll by poll
    std::vector<int> bytes;  // the five device-specific status bytes of the last poll
    // Pairs of byte index and bit mask, in display order: bytes ascending, and masks ascending
    // within a byte.
    std::vector<std::pair<int, int>> shown;
  };
  // Only response code 32 counts as busy; codes 8 and 16 go straight to the review. Four busy
  // polls followed by a clear one still reach the review, one short of the limit. The value 130 in
  // byte 2 is 2 + 128 and so needs two displays, the lower mask first.
  const Row rows[] = {
      {"clear at once", {0}, {0, 0, 0, 0, 0}, {}},
      {"an error code is not busy", {16}, {0, 0, 0, 0, 0}, {}},
      {"busy four times, then clear", {32, 32, 32, 32, 0}, {0, 0, 0, 0, 0}, {}},
      {"byte 0", {0}, {1, 0, 0, 0, 0}, {{0, 1}}},
      {"byte 1", {0}, {0, 32, 0, 0, 0}, {{1, 32}}},
      {"byte 2", {8}, {0, 0, 130, 0, 0}, {{2, 2}, {2, 128}}},
      {"byte 3", {32, 0}, {0, 0, 0, 1, 0}, {{3, 1}}},
      {"byte 4", {0}, {0, 0, 0, 0, 64}, {{4, 64}}},
      {"bytes 0 and 4",
       {0},
       {255, 0, 0, 0, 128},
       {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {0, 32}, {0, 64}, {0, 128}, {4, 128}}},
  };
  for (const Twin* twin : kTwins) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(twin->method) + ": " + row.what);
      const json t = Run(twin->method, {{"device", {{"48", Replies(row.codes, row.bytes)}}}});
      ASSERT_EQ(t["result"], "0x00000000") << t["stopped"];
      // Either the OK message or the displays, never both. The last step follows in both cases.
      const Lines review = row.shown.empty() ? Lines{L("Acknowledge", {twin->ok, 0}, 0)}
                                             : Displays("xmtr_specific_status_", row.shown);
      EXPECT_STEPS_EQ(Road(t), Opening(*twin) + Polls(row.codes) + review + twin->finish);
      // The busy test and its second reading, then every status byte before the decision and,
      // when one is set, each byte anew for each of its eight bits.
      std::vector<int> reads = {0, 0};
      // All five bytes are read even if byte 0 already decides the matter. After the last poll
      // that makes 2 + 5 = 7 reads for a clear device, and 2 + 5 + 40 = 47 once a bit is set.
      const std::vector<int> bytes = {0, 1, 2, 3, 4};
      const std::vector<int> checked = row.shown.empty() ? bytes : ReviewReads(bytes);
      reads.insert(reads.end(), checked.begin(), checked.end());
      EXPECT_EQ(BytesReadAfter(t, "GetMoreStatus"), reads);
      // Neither twin takes auto_loop_msg off the list, so it is still there when a normal run
      // ends. The alarm presets do remove it.
      EXPECT_EQ(t["abort_list"], json::array({"auto_loop_msg"}));
    }
  }
}

TEST_F(Service, EveryBitOfTheFiveBytesIsShownInOrderWithItsText) {
  const json t = Run("self_test", {{"device", {{"48", Replies({0}, {255, 255, 255, 255, 255})}}}});
  const StepList shown = StepsOf(t, "DisplayStatusBit");
  // Five bytes of eight bits each. This must be an ASSERT, because the loop and the text checks
  // below index up to 39 without a check of their own.
  ASSERT_EQ(shown.size(), 40u);
  for (int k = 0; k < 40; ++k) {
    // k / 8 is the byte and k % 8 the bit: k = 13 gives xmtr_specific_status_1 with mask 32, and k
    // = 39 gives xmtr_specific_status_4 with mask 128.
    EXPECT_EQ(shown[k]["args"],
              json::array({"xmtr_specific_status_" + std::to_string(k / 8), 1 << (k % 8)}));
  }
  EXPECT_EQ(shown[0]["shown"], "Invalid Configuration");
  EXPECT_EQ(shown[13]["shown"], "Undefined 1");
  EXPECT_EQ(shown[39]["shown"], "Ambient Temp Out of Range");
}

TEST_F(Service, ADeviceBusyOnFivePollsIsReportedStuckAndNotReviewed) {
  for (const Twin* twin : kTwins) {
    SCOPED_TRACE(twin->method);
    // Busy for good (the last reply repeats), with status bytes that would be shown.
    const json t = Run(twin->method, {{"device", {{"48", Replies({32}, {255, 0, 0, 0, 0})}}}});
    ASSERT_EQ(t["result"], "0x00000000") << t["stopped"];
    EXPECT_STEPS_EQ(Road(t), Opening(*twin) + Polls({32, 32, 32, 32, 32}) +
                                 Lines{L("Acknowledge", {twin->stuck, 0}, 0)} + twin->finish);
    // The only reads after the fifth poll are the busy test and its second reading. None of the
    // review reads follow, although byte 0 is 255.
    EXPECT_EQ(BytesReadAfter(t, "GetMoreStatus"), (std::vector<int>{0, 0}));
  }
}

// Each prompt sees the number of polls made so far.
TEST_F(Service, TheHandOversCarryTheNumberOfPolls) {
  for (const Twin* twin : kTwins) {
    SCOPED_TRACE(twin->method);
    const json t = Run(twin->method, {{"device", {{"48", Replies({32, 32, 0}, {0, 0, 0, 0, 0})}}}});
    std::vector<int> tries;
    // A SetLocals step is the hand-over made ahead of a prompt or a delay text. Its first argument
    // is a list of [name, value] pairs whose order is checked as well, since the prompt texts may
    // refer to locals by position.
    for (const json& step : StepsOf(t, "SetLocals")) {
      const json& table = step["args"][0];
      ASSERT_EQ(table.size(), 3u);
      EXPECT_EQ(table[0][0], "status");
      EXPECT_EQ(table[0][1]["size"], 3);
      EXPECT_EQ(table[1][0], "xmtr_status");
      EXPECT_EQ(table[1][1]["size"], 25);
      EXPECT_EQ(table[2][0], "number_of_tries");
      tries.push_back(table[2][1]);
    }
    // Warning, waiting text, OK message (and the self test's closing reminder).
    std::vector<int> expected = {0, 0, 3};
    if (twin == &kSelfTest) expected.push_back(3);
    EXPECT_EQ(tries, expected);
  }
}

TEST_F(Service, TheTwinsEndAtAnAbortAtEachStage) {
  for (const Twin* twin : kTwins) {
    SCOPED_TRACE(twin->method);
    const Lines opening = Opening(*twin);
    const Lines loop = AutoLoopMsg();
    // At the warning: only what the list held at the start runs; nothing was sent.
    json t = Run(twin->method, {{"abort_list", {"return_to_normal"}}, {"user", {"abort", "ok"}}});
    EXPECT_STEPS_EQ(Road(t), Lines{L("GetMethodContext", {twin->method})} + twin->start +
                                 AbortRun({"return_to_normal"}, AbortMethod("return_to_normal")));
    // At the waiting text: the command was sent, auto_loop_msg runs, no poll follows.
    t = Run(twin->method, {{"abort_after", {{{"call", "DelayFor"}}}}});
    EXPECT_STEPS_EQ(Road(t), opening + loop);
    // After the first status-bit display: nothing further is read or shown.
    t = Run(twin->method, {{"device", {{"48", Replies({0}, {6, 0, 0, 0, 1})}}},
                           {"abort_after", {{{"call", "DisplayStatusBit"}}}}});
    EXPECT_STEPS_EQ(Road(t),
                    opening + Polls({0}) + Displays("xmtr_specific_status_", {{0, 2}}) + loop);
    EXPECT_EQ(BytesReadAfter(t, "DisplayStatusBit"), std::vector<int>{});
    // At the last step: it was made, then auto_loop_msg runs.
    t = Run(twin->method, {{"abort_after",
                            {{{"call", twin == &kSelfTest ? "Acknowledge" : "SendCommand"},
                              {"nth", twin == &kSelfTest ? 3 : 2}}}}});
    EXPECT_STEPS_EQ(Road(t), opening + Polls({0}) + Lines{L("Acknowledge", {twin->ok, 0}, 0)} +
                                 twin->finish + loop);
    // An aborted run is not a failed one: the method still returns success.
    EXPECT_EQ(t["result"], "0x00000000");
  }
}

// Run as an abort method, the aborted flag is read at every check and ignored.
TEST_F(Service, TheTwinsRunAsAnAbortMethodGoOnToTheEnd) {
  for (const Twin* twin : kTwins) {
    SCOPED_TRACE(twin->method);
    // The first answer aborts at the warning, yet the road is the full one. Byte 1 is 3 = 1 + 2,
    // so the review has two displays to make after that abort.
    const json t = Run(twin->method, {{"in_abort", true},
                                      {"user", {"abort", "ok", "ok"}},
                                      {"device", {{"48", Replies({0}, {0, 3, 0, 0, 0})}}}});
    EXPECT_STEPS_EQ(Road(t), Opening(*twin) + Polls({0}) +
                                 Displays("xmtr_specific_status_", {{1, 1}, {1, 2}}) +
                                 twin->finish);
    for (const json& step : StepsOf(t, "Aborted")) EXPECT_EQ(step["result"], true);
    // A method that itself runs as an abort method must not start the abort list again.
    EXPECT_TRUE(StepsOf(t, "AbortMethods").empty());
  }
}

// ---- logged status -----------------------------------------------------------------------

const Lines kIgnoreAllButBusy = {L("SetAllResponseCodesAction", {0}),
                                 L("SetCommStatusAction", {255, 0}),
                                 L("SetDeviceStatusAction", {255, 0}), L("SetNoDeviceAction", {0}),
                                 L("SetResponseCodeAction", {32, 2})};

// view_log up to its five reads; command 178 reports `bytes`.
Lines ViewLogReads(const std::vector<int>& bytes) {
  // All five logged values are read, byte 3 included, though the review later skips that one.
  // `bytes` must hold five entries, since the loop indexes it up to 4.
  Lines out = Lines{L("GetMethodContext", {"view_log"})} + kIgnoreAllButBusy +
              Lines{L("SendCommand", {178}, 0)};
  for (int i = 0; i < 5; ++i)
    out.push_back(L("GetIntegerValue", {"logged_status_" + std::to_string(i)}, bytes[i]));
  return out;
}

// A device script with a single reply to command 178, which sets the five variables that view_log
// then reads. As in ViewLogReads, five entries are needed.
json LoggedStatus(const std::vector<int>& bytes) {
  json set = json::object();
  for (int i = 0; i < 5; ++i) set["logged_status_" + std::to_string(i)] = bytes[i];
  return {{"178", {{{"set", set}}}}};
}

const std::string kClearQuestion = "Should the status log be cleared?";
// The options are separated by semicolons and the answer is the position in the list: 0 clears the
// log and 1 keeps it.
const std::string kClearOptions = "Yes - Clear;No - Keep";

TEST_F(Service, ViewLogShowsTheSetBitsOfBytes0124ThenOffersToClear) {
  struct Row {
    const char* what;
    std::vector<int> bytes;
    std::vector<std::pair<int, int>> shown;
  };
  std::vector<std::pair<int, int>> all;
  // Byte 3 is left out, as view_log does not review it. The loops yield 4 x 8 = 32 pairs in
  // display order, bytes outside and masks inside.
  for (int byte : {0, 1, 2, 4})
    for (int mask = 1; mask <= 128; mask <<= 1) all.push_back({byte, mask});
  // The second row is the telling one: byte 3 at 255 with all others zero must still lead to "No
  // Logged Entries". In the row with byte 1, 96 = 32 + 64 gives two displays and the 7 in byte 3
  // gives none.
  const Row rows[] = {
      {"nothing logged", {0, 0, 0, 0, 0}, {}},
      {"only the summary byte", {0, 0, 0, 255, 0}, {}},
      {"byte 0", {2, 0, 0, 0, 0}, {{0, 2}}},
      {"bytes 2 and 4", {0, 0, 128, 0, 1}, {{2, 128}, {4, 1}}},
      {"byte 1 and the summary", {0, 96, 0, 7, 0}, {{1, 32}, {1, 64}}},
      {"every reviewed bit", {255, 255, 255, 255, 255}, all},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const json t = Run("view_log", {{"device", LoggedStatus(row.bytes)}});
    ASSERT_EQ(t["result"], "0x00000000") << t["stopped"];
    Lines expected = ViewLogReads(row.bytes);
    if (row.shown.empty()) {
      expected.push_back(L("Acknowledge", {"No Logged Entries", 0}, 0));
      // The method first stores the values in its buffer with SetByte and then decides from the
      // buffer. The reads behind the last SetByte are thus the review's own: four with nothing
      // set, 36 otherwise.
      EXPECT_EQ(BytesReadAfter(t, "SetByte"), (std::vector<int>{0, 1, 2, 4}));
    } else {
      expected = expected + Displays("logged_status_", row.shown) +
                 Lines{L("SelectFromList", {kClearQuestion, 0, kClearOptions}, 0),
                       L("SendCommand", {179}, 0)};
      EXPECT_EQ(BytesReadAfter(t, "SetByte"), ReviewReads({0, 1, 2, 4}));
    }
    EXPECT_STEPS_EQ(Road(t), expected);
  }
}

TEST_F(Service, ViewLogKeepsTheBytesAndHandsOverChoiceThenBuffer) {
  // Five different values show a swapped or dropped byte at once. The 4 in byte 3 must reach the
  // buffer too, although that byte is not reviewed. The displays made on the way hand over no
  // locals, so one table is expected.
  const json t = Run("view_log", {{"device", LoggedStatus({1, 2, 3, 4, 5})}, {"user", {"ok"}}});
  const StepList tables = StepsOf(t, "SetLocals");
  ASSERT_EQ(tables.size(), 1u);  // only before the clear choice
  const json& table = tables[0]["args"][0];
  EXPECT_EQ(table.at(0), json::parse(R"(["clear_log_choice", 0])"));
  EXPECT_EQ(table.at(1)[0], "log_status");
  EXPECT_EQ(table.at(1)[1].at("size"), 25);
  const json& bytes = table.at(1)[1].at("bytes");
  ASSERT_GE(bytes.size(), 5u);
  const std::vector<int> head(bytes.begin(), bytes.begin() + 5);
  EXPECT_EQ(head, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(Service, OnlyTheFirstClearOptionClearsTheLog) {
  // Only two options are offered, so 7 lies past the list. It must keep the log just as 1 does:
  // the method tests for 0 and not for the keep option.
  for (int choice : {0, 1, 7}) {
    SCOPED_TRACE(choice);
    const json t =
        Run("view_log", {{"device", LoggedStatus({0, 0, 0, 0, 8})}, {"user", {Choose(choice)}}});
    ASSERT_EQ(t["result"], "0x00000000") << t["stopped"];
    Lines expected = ViewLogReads({0, 0, 0, 0, 8}) + Displays("logged_status_", {{4, 8}}) +
                     Lines{L("SelectFromList", {kClearQuestion, 0, kClearOptions}, choice)};
    if (choice == 0) expected.push_back(L("SendCommand", {179}, 0));
    EXPECT_STEPS_EQ(Road(t), expected);
  }
}

// A logged value that does not fit a byte ends the run at its read, with a failure code.
TEST_F(Service, AValueOutsideAByteEndsViewLog) {
  // A byte holds 0 to 255, so 256 and -1 are the nearest values that fail; 32767 is the largest
  // value the reference host hands on unchanged.
  for (int value : {256, -1, 32767}) {
    SCOPED_TRACE(value);
    const json t = Run("view_log", {{"values", {{"logged_status_1", value}}}});
    // The first ten characters of the description are the code itself, "0x" and eight hex digits,
    // which is the form the transcript uses for its result.
    EXPECT_EQ(t["result"], platform::DescribeResult(DISP_E_OVERFLOW).substr(0, 10));
    ASSERT_FALSE(t["log"].empty());
    // The failing read is the last host call of the run: the values after logged_status_1 are not
    // fetched, and nothing is shown or cleared.
    EXPECT_EQ(t["log"].back(), "IHartMethodContext.GetIntegerValue(\"logged_status_1\")");
    EXPECT_EQ(Road(t).back(), L("GetIntegerValue", {"logged_status_1"}, value));
  }
  // The reference host reads a value outside -32768 to 32767 as 0, which fits.
  const json t = Run(
      "view_log",
      {{"values", {{"logged_status_1", 0}, {"logged_status_2", 70000}, {"logged_status_4", 255}}}});
  EXPECT_EQ(t["result"], "0x00000000") << t["stopped"];
  const Lines road = Road(t);
  EXPECT_EQ(std::count(road.begin(), road.end(), L("GetIntegerValue", {"logged_status_2"}, 0)), 1);
}

TEST_F(Service, ViewLogEndsAtAnAbortAtEachStage) {
  const Lines prior = AbortRun({"return_to_normal"}, AbortMethod("return_to_normal"));
  const json bytes = LoggedStatus({5, 0, 0, 0, 0});
  // At command 178: nothing is read.
  json t = Run("view_log", {{"abort_list", {"return_to_normal"}},
                            {"device", bytes},
                            {"abort_after", {{{"call", "SendCommand"}}}}});
  EXPECT_STEPS_EQ(Road(t), Lines{L("GetMethodContext", {"view_log"})} + kIgnoreAllButBusy +
                               Lines{L("SendCommand", {178}, 0)} + prior);
  // After the first display: no further display, no clear choice.
  t = Run("view_log", {{"abort_list", {"return_to_normal"}},
                       {"device", bytes},
                       {"abort_after", {{{"call", "DisplayStatusBit"}}}}});
  EXPECT_STEPS_EQ(Road(t),
                  ViewLogReads({5, 0, 0, 0, 0}) + Displays("logged_status_", {{0, 1}}) + prior);
  // At the clear choice: the log is not cleared.
  t = Run("view_log",
          {{"abort_list", {"return_to_normal"}}, {"device", bytes}, {"user", {"abort", "ok"}}});
  EXPECT_STEPS_EQ(Road(t),
                  ViewLogReads({5, 0, 0, 0, 0}) + Displays("logged_status_", {{0, 1}, {0, 4}}) +
                      Lines{L("SelectFromList", {kClearQuestion, 0, kClearOptions}, 0)} + prior);
  // Run as an abort method, the same abort is ignored and the log is cleared.
  t = Run("view_log", {{"in_abort", true}, {"device", bytes}, {"user", {"abort"}}});
  EXPECT_EQ(Road(t).back(), L("SendCommand", {179}, 0));
}

// Command 178 and 179 answered busy are sent again by the host, up to its bound; the run
// goes on with whatever the device then reported.
TEST_F(Service, ABusyDeviceIsRetriedUpToTheHostsBound) {
  struct Row {
    const char* method;
    const char* command;
    std::vector<int> codes;
    // How often the host sent the command for one SendCommand step. Two busy replies and a good
    // one make 3; a device that stays busy is tried 11 times, the first attempt and ten more. Code
    // 7 is not busy and is sent once.
    int sent;
  };
  const Row rows[] = {
      {"view_log", "178", {32, 32, 0}, 3}, {"view_log", "178", {32}, 11},
      {"clear_log", "179", {32, 0}, 2},    {"clear_log", "179", {32}, 11},
      {"clear_log", "179", {7}, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.method) + " " + std::to_string(row.codes.size()));
    json replies = json::array();
    for (int code : row.codes) replies.push_back({{"response_code", code}});
    const json t = Run(row.method, {{"device", {{row.command, replies}}}});
    ASSERT_EQ(t["result"], "0x00000000") << t["stopped"];
    EXPECT_EQ(StepsOf(t, "SendCommand")[0]["sent"], row.sent);
    // The retries stay inside the one host call. A single acknowledgement, the last step of either
    // road here, shows that the run went on to its end, even with a device that never stopped
    // being busy.
    EXPECT_EQ(StepsOf(t, "Acknowledge").size(), 1u);
  }
}

TEST_F(Service, ClearLogClearsOnlyOnContinue) {
  const Lines opening = Lines{L("GetMethodContext", {"clear_log"})} + kIgnoreAllButBusy;
  for (int choice : {0, 1, 5}) {
    SCOPED_TRACE(choice);
    const json t = Run("clear_log", {{"user", {Choose(choice), "ok"}}});
    ASSERT_EQ(t["result"], "0x00000000") << t["stopped"];
    // Option 1 is labelled "Abort", but choosing it is an ordinary end of the method: no abort
    // step follows and the abort list is not run.
    Lines expected =
        opening + Lines{L("SelectFromList",
                          {"Status history log will be cleared", 0, "Continue;Abort"}, choice)};
    if (choice == 0)
      expected = expected +
                 Lines{L("SendCommand", {179}, 0), L("Acknowledge", {"Status Log Cleared", 0}, 0)};
    EXPECT_STEPS_EQ(Road(t), expected);
    // Both hand-overs carry the choice.
    const StepList tables = StepsOf(t, "SetLocals");
    EXPECT_EQ(tables[0]["args"][0], json::parse(R"([["clear_log_choice", 0]])"));
    // The second prompt exists only when the log is cleared. For the other choices there is one
    // table, and reading tables[1] would run past the end of the list.
    if (choice == 0) {
      EXPECT_EQ(tables[1]["args"][0], json::parse(R"([["clear_log_choice", 0]])"));
    }
  }
}

TEST_F(Service, ClearLogEndsAtAnAbortAtEachStage) {
  const Lines prior = AbortRun({"return_to_normal"}, AbortMethod("return_to_normal"));
  const Lines choice =
      Lines{L("GetMethodContext", {"clear_log"})} + kIgnoreAllButBusy +
      Lines{L("SelectFromList", {"Status history log will be cleared", 0, "Continue;Abort"}, 0)};
  // As in view_log, the aborted prompt is logged with result 0, which would otherwise mean
  // "Continue". No command 179 may follow it.
  json t = Run("clear_log", {{"abort_list", {"return_to_normal"}}, {"user", {"abort", "ok"}}});
  EXPECT_STEPS_EQ(Road(t), choice + prior);
  // The command has gone out by the time the abort is seen, so the log is cleared on the device
  // but the closing message is not shown.
  t = Run("clear_log",
          {{"abort_list", {"return_to_normal"}}, {"abort_after", {{{"call", "SendCommand"}}}}});
  EXPECT_STEPS_EQ(Road(t), choice + Lines{L("SendCommand", {179}, 0)} + prior);
  t = Run("clear_log", {{"in_abort", true}, {"user", {"abort", "ok"}}});
  const Lines cleared = {L("SendCommand", {179}, 0),
                         L("Acknowledge", {"Status Log Cleared", 0}, 0)};
  EXPECT_STEPS_EQ(Road(t), choice + cleared);
}

// ---- alarm presets -----------------------------------------------------------------------

const std::string kAbortingProtected =
    " >>> ABORTING <<<\r\nWrite Protection is enabled, it must be disabled prior to this "
    "operation.";
// This order is the one in which the method asks for the ids, and so the meaning of %{0} to %{3}
// in the confirmation. Neither the NAMUR assignments nor command 155 follow it.
const char* const kLevels[] = {"low_alarm_value", "high_alarm_value", "low_sat_value",
                               "high_sat_value"};

// Adds the expected roads of the preset method. Opening here takes the write_protect value and
// hides the free function of that name within the class.
class Presets : public Service {
 protected:
  // The ids of the four levels, in placeholder order.
  const json& Ids() {
    // Filled on first use and then kept. Without the test for empty, every further call would
    // append the same four ids again and the placeholder positions would no longer fit.
    if (ids_.empty())
      for (const char* level : kLevels) ids_.push_back(VariableId(level));
    return ids_;
  }
  // Write protection is read and judged before the warning, so a protected device never brings up
  // the loop prompt. auto_loop_msg follows the warning, as in the self test.
  Lines Opening(int writeProtect) {
    return {L("GetMethodContext", {"METHOD_preset_alarms"}),
            L("SetAllResponseCodesAction", {0}),
            L("SetCommStatusAction", {255, 0}),
            L("SendCommand", {15}, 0),
            L("GetIntegerValue", {"write_protect"}, writeProtect),
            L("Acknowledge", {kLoopWarning, 0}, 0),
            L("AddAbortMethod", {"auto_loop_msg"}, true)};
  }
  // The ids and the choice.
  Lines Choice(int choice) {
    // The four ids are fetched before the choice is offered, one line each. The abort test relies
    // on this and takes the first two lines as the road up to the second id.
    Lines out;
    for (std::size_t k = 0; k < 4; ++k) out.push_back(L("GetVariableId", {kLevels[k]}, Ids()[k]));
    out.push_back(L("SelectFromList", {"Alarm type?", 0, "Korvanth;NAMUR (NE 43)"}, choice));
    return out;
  }

 private:
  json ids_ = json::array();
};

TEST_F(Presets, EachPresetIsAssignedShownAndSent) {
  struct Row {
    int choice;
    std::string heading;
    // In the order of the AssignFloat calls, which differs between the presets: the first one
    // starts with the low alarm, NAMUR with the high alarm.
    std::vector<std::pair<const char*, double>> assigned;
    std::string shown;
  };
  const Row korvanth{0,
                     "Preset Korvanth alarms:",
                     {{"low_alarm_value", 3.75},
                      {"high_alarm_value", 21.75},
                      {"low_sat_value", 3.9},
                      {"high_sat_value", 20.5}},
                     "Lo Alm 3.75\r\nHi Alm 21.75\r\nLo Sat 3.9\r\nHi Sat 20.5"};
  Row namur{1,
            "Preset NAMUR (NE 43) alarms:",
            {{"high_alarm_value", 21.5},
             {"low_alarm_value", 3.6},
             {"high_sat_value", 20.5},
             {"low_sat_value", 3.8}},
            "Lo Alm 3.6\r\nHi Alm 21.5\r\nLo Sat 3.8\r\nHi Sat 20.5"};
  // Any choice but the first takes the NAMUR levels.
  Row other = namur;
  other.choice = 2;
  const Row rows[] = {korvanth, namur, other};
  // Both values let the preset go on, so write_protect is not taken as a plain zero or nonzero
  // flag. The value 1, which ends the run, has its own test below.
  for (int writeProtect : {0, 250}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::to_string(writeProtect) + "/" + std::to_string(row.choice));
      const json t = Run("METHOD_preset_alarms",
                         {{"device", {{"15", {{{"set", {{"write_protect", writeProtect}}}}}}}},
                          {"user", {"ok", Choose(row.choice), "ok", "ok", "ok"}}});
      ASSERT_EQ(t["result"], "0x00000000") << t["stopped"];
      Lines expected = Opening(writeProtect) + Choice(row.choice);
      for (const auto& [name, value] : row.assigned)
        expected.push_back(L("AssignFloat", {name, value}, true));
      // The prompt goes to the host with its placeholders unfilled. The host puts in the current
      // values of the ids, so `shown` is in placeholder order whatever the order of assignment.
      const std::string prompt = row.heading +
                                 "\r\nLo Alm %{0}\r\nHi Alm %{1}\r\nLo Sat "
                                 "%{2}\r\nHi Sat %{3}";
      expected = expected + Lines{L("Acknowledge", {prompt, Ids()}, 0), L("SendCommand", {155}, 0),
                                  L("Acknowledge", {"Alarms have been preset.", 0}, 0),
                                  L("RemoveAbortMethod", {"auto_loop_msg"}, true),
                                  L("Acknowledge", {kLoopReminder, 0}, 0)};
      EXPECT_STEPS_EQ(Road(t), expected);
      EXPECT_EQ(StepsOf(t, "Acknowledge")[1]["shown"], row.heading + "\r\n" + row.shown);
      // Command 155 carries the assigned levels in single precision, in wire order.
      json request = json::array();
      for (const char* name :
           {"high_alarm_value", "low_alarm_value", "high_sat_value", "low_sat_value"})
        request.push_back({name, t["values"].at(name)});
      // The first SendCommand is command 15, which fetches the write protection; the second is
      // 155. Its request must pair each name with the value as stored after the assignment.
      EXPECT_EQ(StepsOf(t, "SendCommand")[1]["request"], request);
      for (const auto& [name, value] : row.assigned) {
        ASSERT_TRUE(t["values"].at(name).contains("R4")) << name;
        // The stored value is a 4-byte real, yet it is compared with the double exactly. That
        // holds for 3.9 or 20.5 alike only because the transcript writes the short decimal form,
        // not the float widened to a double.
        EXPECT_EQ(t["values"].at(name)["R4"].get<double>(), value) << name;
      }
      EXPECT_EQ(t["abort_list"], json::array());
      // The hand-overs carry the choice and the ids as they stand at each prompt.
      const StepList tables = StepsOf(t, "SetLocals");
      ASSERT_EQ(tables.size(), 5u);
      // At the warning no id has been fetched, so all four are still 0. The third table belongs to
      // the confirmation, where the choice and the ids are in place.
      EXPECT_EQ(tables[0]["args"][0],
                json::parse(R"([["usrInput", 0], ["varids", [0, 0, 0, 0]]])"));
      EXPECT_EQ(tables[2]["args"][0], json::array({json::array({"usrInput", row.choice}),
                                                   json::array({"varids", Ids()})}));
    }
  }
}

TEST_F(Presets, AWriteProtectedDeviceEndsTheRunBeforeAnyChange) {
  const json script = {{"abort_list", {"return_to_normal"}},
                       {"device", {{"15", {{{"set", {{"write_protect", 1}}}}}}}}};
  // The protection message is followed by ProcessAbort, so the method itself starts the abort.
  // Neither the loop warning nor an id lookup may appear, and the list holds only what the script
  // put there.
  const json t = Run("METHOD_preset_alarms", script);
  ASSERT_EQ(t["result"], "0x00000000") << t["stopped"];
  EXPECT_STEPS_EQ(Road(t),
                  (Lines{L("GetMethodContext", {"METHOD_preset_alarms"}),
                         L("SetAllResponseCodesAction", {0}), L("SetCommStatusAction", {255, 0}),
                         L("SendCommand", {15}, 0), L("GetIntegerValue", {"write_protect"}, 1),
                         L("Acknowledge", {kAbortingProtected, 0}, 0), L("ProcessAbort")} +
                   AbortRun({"return_to_normal"}, AbortMethod("return_to_normal"))));
  EXPECT_TRUE(StepsOf(t, "AssignFloat").empty());
  // Run as an abort method, it goes on through the whole preset.
  const json inAbort =
      Run("METHOD_preset_alarms",
          {{"in_abort", true}, {"device", {{"15", {{{"set", {{"write_protect", 1}}}}}}}}});
  // ProcessAbort does not end a method that already runs as an abort method. All four levels are
  // assigned even though write_protect is 1, and the closing reminder is reached.
  EXPECT_EQ(StepsOf(inAbort, "AssignFloat").size(), 4u);
  EXPECT_EQ(Road(inAbort).back(), L("Acknowledge", {kLoopReminder, 0}, 0));
}

TEST_F(Presets, AnAbortRunsTheLoopReminderOnlyWhileTheLoopMayBeDisturbed) {
  const Lines loop = AutoLoopMsg();
  // At the warning: auto_loop_msg is not on the list yet.
  json t = Run("METHOD_preset_alarms", {{"user", {"abort"}}});
  Lines road = Road(t);
  ASSERT_GE(road.size(), 3u);
  // An abort run with an empty list takes two lines, so the last three are the prompt and that
  // run. A line from auto_loop_msg in between would shift the prompt out of the window.
  EXPECT_STEPS_EQ(Lines(road.end() - 3, road.end()),
                  (Lines{L("Acknowledge", {kLoopWarning, 0}, 0)} + AbortRun(json::array(), {})));
  // At an id: nothing assigned, the reminder from auto_loop_msg.
  t = Run("METHOD_preset_alarms", {{"abort_after", {{{"call", "GetVariableId"}, {"nth", 2}}}}});
  const Lines choice = Choice(0);
  EXPECT_STEPS_EQ(Road(t), Opening(0) + Lines(choice.begin(), choice.begin() + 2) + loop);
  // At the confirmation: the levels stay assigned, command 155 is not sent.
  t = Run("METHOD_preset_alarms", {{"user", {"ok", Choose(0), "abort", "ok"}}});
  road = Road(t);
  ASSERT_GE(road.size(), loop.size());
  EXPECT_STEPS_EQ(Lines(road.end() - loop.size(), road.end()), loop);
  EXPECT_EQ(StepsOf(t, "AssignFloat").size(), 4u);
  EXPECT_EQ(StepsOf(t, "SendCommand").size(), 1u);
  EXPECT_EQ(t["values"].at("high_alarm_value"), json({{"R4", 21.75}}));
  // At the closing reminder: auto_loop_msg is off the list again.
  t = Run("METHOD_preset_alarms", {{"user", {"ok", Choose(1), "ok", "ok", "abort"}}});
  road = Road(t);
  ASSERT_GE(road.size(), 3u);
  EXPECT_STEPS_EQ(Lines(road.end() - 3, road.end()),
                  (Lines{L("Acknowledge", {kLoopReminder, 0}, 0)} + AbortRun(json::array(), {})));
}

// ---- unit notices ------------------------------------------------------------------------

const std::string kSendNotice =
    "  - NOTICE - \r\n\r\nUser must \"SEND\"  information to the transmitter to update "
    "dependent parameters";
const std::string kUnitsWarning =
    "   -WARNING-   \r\nWhen differential, average & first good enabled, User must verify units "
    "compatibility.";
const std::string kUnitsNotice =
    "  - NOTICE - \r\n\r\nVerify average, first good and differential units for validity.";

TEST_F(Service, TheUnitNoticesAreAcknowledgementsOnly) {
  json t = Run("give_unit_notice");
  EXPECT_STEPS_EQ(
      Road(t),
      (Lines{L("GetMethodContext", {"give_unit_notice"}), L("SetCommStatusAction", {255, 0}),
             L("SetDeviceStatusAction", {255, 0}), L("Acknowledge", {kSendNotice, 0}, 0)}));
  // The method has no locals, but it still makes the hand-over before its prompt, with an empty
  // table.
  EXPECT_EQ(StepsOf(t, "SetLocals")[0]["args"][0], json::array());
  t = Run("METHOD_change_sensor_units");
  EXPECT_STEPS_EQ(Road(t), (Lines{L("GetMethodContext", {"METHOD_change_sensor_units"}),
                                  L("Acknowledge", {kUnitsWarning, 0}, 0),
                                  L("Acknowledge", {kUnitsNotice, 0}, 0)}));
  EXPECT_EQ(StepsOf(t, "SetLocals").size(), 2u);
  // An abort at the warning ends the run; run as an abort method, both are shown.
  t = Run("METHOD_change_sensor_units", {{"user", {"abort"}}});
  EXPECT_STEPS_EQ(Road(t), (Lines{L("GetMethodContext", {"METHOD_change_sensor_units"}),
                                  L("Acknowledge", {kUnitsWarning, 0}, 0)} +
                            AbortRun(json::array(), {})));
  // The first answer is an abort, and the second prompt appears nevertheless. This is the
  // counterpart of the run just above, which stops after the warning.
  t = Run("METHOD_change_sensor_units", {{"in_abort", true}, {"user", {"abort", "ok"}}});
  EXPECT_EQ(StepsOf(t, "Acknowledge").size(), 2u);
}

// ---- failures ------------------------------------------------------------------------------

TEST_F(Service, EveryHostCallFailingEndsTheRunWithItsCode) {
  // Chosen to make the road long: one busy poll brings in the second GetMoreStatus, and bits in
  // bytes 0 and 4 bring in the review's displays at both ends of the buffer.
  const json bits = Replies({32, 0}, {1, 0, 0, 0, 128});
  // Each script leads through the longer branch, so that more host calls get their turn to fail:
  // the logged bits bring view_log to its displays and the clear question, and the presets are
  // confirmed up to the closing reminder.
  const testing_support::NormalRoad rows[] = {
      {"self_test", {{"device", {{"48", bits}}}}},
      {"master_reset", {{"device", {{"48", bits}}}}},
      {"METHOD_preset_alarms", {{"user", {"ok", Choose(1), "ok", "ok", "ok"}}}},
      {"view_log", {{"device", LoggedStatus({0, 0, 1, 0, 2})}}},
      {"clear_log", json::object()},
      {"give_unit_notice", json::object()},
      {"METHOD_change_sensor_units", json::object()},
  };
  // A fatal failure inside the helper only leaves the helper. This wrapper makes it end the test
  // as well, so later rows do not run after a broken one.
  for (const auto& row : rows) ASSERT_NO_FATAL_FAILURE(ExpectEveryCallEndsTheRun(row));
}

}  // namespace
