// The six analog-output methods run on the reference host: their attributes, their roads and
// error roads as the ordered (built-in, arguments) list of the transcript, the execution model
// on them (abort runs, InAbort, hand-overs, array paths), the positions of every array path's
// diagnostics, and every host call failing in turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "call_log.h"
#include "host/classes.h"
#include "method_answers.h"
#include "method_runs.h"
#include "stage.h"
#include "text_rules.h"

namespace {

using nlohmann::json;
using testing_support::AbortRun;
using testing_support::AllSteps;
using testing_support::Choose;
using testing_support::Enter;
using testing_support::L;
using testing_support::operator+;
using testing_support::Lines;
using testing_support::MethodRunTest;
using testing_support::NewRecord;
using testing_support::NewRef;
using testing_support::PathPositions;
using testing_support::PathRoad;
using testing_support::Road;
using testing_support::StepList;
using testing_support::StepsOf;

using AnalogOutputTest = MethodRunTest;

// The default texts of the prompts (the run's language is the default unless a test says).
const std::string kWarning = "WARN-Loop should be removed from automatic control";
const std::string kConnect = "Connect reference meter";
const std::string kSet4 = "Setting fld dev output to 4mA";
const std::string kSet20 = "Setting fld dev output to 20mA";
const std::string kEnter = "Enter meter value";
// The %0 is filled from the first variable id passed with the prompt. The recorded arguments keep
// the raw text, and the filled text stands under "shown".
const std::string kQuestion = "Fld dev output %0 mA equal to reference meter?";
const std::string kAborting = "Aborting method due to last error";
const std::string kNotice = "NOTE-Loop may be returned to automatic control";
const std::string kReturning = "Returning fld dev to original output";
const std::string kFixedAt = "Fld dev output is fixed at %0 mA";
// The variable dynamic_variables[1].ANALOG_VALUE names on the reference host's device.
const std::string kAv = "ma_analog_output_1_value";

// leave_fixed_current_mode run as an abort method, command 40 answering `codes` in turn.
Lines Leave(std::vector<int> codes = {0}) {
  // The run name becomes a prefix of each line, which is how a transcript marks the steps of a
  // nested run. A test that runs this method on its own has to cut the prefix off before it
  // compares.
  const std::string run = "leave_fixed_current_mode";
  Lines out = {L("GetMethodContext", {run}, nullptr, run),
               L("AssignDouble", {kAv, 0.0}, true, run),
               L("SetAllResponseCodesAction", {0}, nullptr, run),
               L("SetNoDeviceAction", {0}, nullptr, run),
               L("SetCommStatusAction", {255, 0}, nullptr, run),
               L("SetDeviceStatusAction", {255, 0}, nullptr, run)};
  // The assignment of 0.0 stands before this loop, so it happens once however often the command is
  // repeated. With codes {5, 6, 0} the loop adds three delays, three commands and two response
  // texts, eight lines in all. The last code should be 0, since only an accepted command ends the
  // repetition.
  for (int code : codes) {
    out.push_back(L("DelayFor", {3, kReturning, 0}, nullptr, run));
    out.push_back(L("SendCommandWithStatus", {40}, code, run));
    if (code != 0) out.push_back(L("DisplayResponseStatus", {40, code}, nullptr, run));
  }
  out.push_back(L("Acknowledge", {kNotice, 0}, 0, run));
  return out;
}

// This abort method shows the notice and nothing else. It sends no command, so it suits the part
// of a run in which the output has not been fixed yet.
Lines ReturnToNormal() {
  const std::string run = "return_to_normal";
  return {L("GetMethodContext", {run}, nullptr, run), L("Acknowledge", {kNotice, 0}, 0, run)};
}

// The fixtures below derive from this class. The id is asked of the host in use and not written as
// a number, so the expected roads that contain it must be built while the test's host is running.
class AnalogOutput : public AnalogOutputTest {
 public:
  int VariableId(const std::string& name) { return testing_support::VariableId(host(), name); }
};

// ---- attributes --------------------------------------------------------------------------

TEST_F(AnalogOutput, AttributesArePutInTheDescribedOrder) {
  struct Row {
    const char* method;
    std::vector<std::string> puts;
    const char* label;  // the default text of the label
  };
  // The lists are compared as wholes, so an additional put, a missing one or a changed order fails
  // the row. The last two methods put a label but no help.
  const Row rows[] = {
      {"dac_trim", {"put_Label", "put_Help"}, "D/A trim"},
      {"loop_test", {"put_Label", "put_Help"}, "Loop test"},
      {"leave_fixed_current_mode", {"put_Label", "put_Help"}, "Leaving fixed crnt mode"},
      {"scaled_dac_trim", {"put_Label", "put_Help"}, "Scaled D/A trim"},
      {"return_to_normal", {"put_Label"}, "Aborting return to normal"},
      {"warning_message", {"put_Label"}, "Set loop to manual"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.method);
    // The evaluation has to come first, because the host's log read on the next line is the record
    // of it.
    const json item = Evaluated(row.method);
    EXPECT_EQ(testing_support::Members(host().Log()), row.puts);
    EXPECT_EQ(text_rules::DefaultText(item.value("Label", "")), row.label);
    EXPECT_EQ(text_rules::Variants(item.value("Label", "")),
              (std::vector<std::string>{"fr", "de", "kt"}));
    // The check for presence skips the help of the two methods that have none; indexing a missing
    // key of a constant json would be an error.
    for (const char* key : {"Label", "Help"}) {
      if (item.contains(key)) {
        EXPECT_TRUE(text_rules::Faults(item[key].get<std::string>()).empty());
      }
    }
  }
  // The help of leave_fixed_current_mode has no "|kt|" variant.
  EXPECT_EQ(text_rules::Variants(Evaluated("leave_fixed_current_mode")["Help"].get<std::string>()),
            (std::vector<std::string>{"fr", "de"}));
}

// Every text the six methods hand to LocalizeText is a whole multilingual text.
TEST_F(AnalogOutput, EveryLookedUpTextIsWholeAndWellFormed) {
  for (const char* method : {"dac_trim", "scaled_dac_trim", "leave_fixed_current_mode",
                             "return_to_normal", "warning_message"}) {
    const json t = Run(method);
    for (const json& step : StepsOf(t, "LocalizeText")) {
      const std::string text = step["args"][0];
      EXPECT_TRUE(text_rules::Faults(text).empty()) << text;
      // Three variants beside the default text: French, German and "kt", so each text covers four
      // languages.
      EXPECT_EQ(text_rules::Variants(text).size(), 3u) << text;
    }
  }
}

// ---- the loop notices --------------------------------------------------------------------

TEST_F(AnalogOutput, TheNoticesAreOneAcknowledgementInTheRunsLanguage) {
  struct Row {
    const char* language;
    const char* shown;
  };
  const Row rows[] = {
      {"en", "NOTE-Loop may be returned to automatic control"},
      {"fr", "NOTA- La boucle peut être remise en mode automatique"},
      {"de", "HINWEIS- Autom. Steuerg ev. wieder einschalten"},
      {"kt", ".b.NOTE - .e.ru-puwo o-tokonntoro-runi modositekudasai"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.language);
    const json t = Run("return_to_normal", {{"language", row.language}});
    EXPECT_EQ(t["result"], "0x00000000");
    // Lines without a run name belong to the outermost run. The road leaves out the lookups, the
    // tables of locals and the abort checks, which is why two lines are enough here and the lookup
    // is examined separately below.
    EXPECT_STEPS_EQ(Road(t), (Lines{L("GetMethodContext", {"return_to_normal"}),
                                    L("Acknowledge", {row.shown, 0}, 0)}));
    EXPECT_EQ(StepsOf(t, "LocalizeText")[0]["result"], row.shown);
    // A table of locals is a list of name and value pairs in a fixed order. The shown text is
    // pasted into the JSON source as it is, so a row whose text held a quotation mark or a
    // backslash would need escaping first.
    EXPECT_EQ(StepsOf(t, "SetLocals")[0]["args"][0],
              json::parse(R"([["disp_string1", {"size": 60, "text": ")" + std::string(row.shown) +
                          R"("}], ["slen1", 60]])"));
  }
  // warning_message: a buffer of 126 with slen1 125; the "|kt|" text of 150 characters goes
  // through it whole.
  const json t = Run("warning_message", {{"language", "kt"}});
  // The first index picks the local and the second its name (0) or its value (1), so at(0).at(1)
  // is the value of the text buffer.
  const json table = StepsOf(t, "SetLocals")[0]["args"][0];
  EXPECT_EQ(table.at(0).at(1).at("size"), 126);
  EXPECT_EQ(table.at(1), json::parse(R"(["slen1", 125])"));
  const std::string shown = StepsOf(t, "Acknowledge")[0]["args"][0];
  EXPECT_EQ(shown.size(), 150u);
  // The first 13 characters are the marked heading of the text, so this also shows that the right
  // language variant was taken.
  EXPECT_EQ(shown.substr(0, 13), ".b.WARN - .e.");
}

// Run from an abort run, a notice shows once and ends, whatever Aborted reads.
TEST_F(AnalogOutput, ANoticeRunAsAnAbortMethodIgnoresTheAbortedFlag) {
  // Here "in_abort" starts the run as an abort method and the user answers the notice with an
  // abort. The last step recorded is therefore the abort check that finds the flag set, and the
  // abort list is not read after it.
  const json t = Run("return_to_normal", {{"in_abort", true}, {"user", {"abort"}}});
  EXPECT_EQ(t["result"], "0x00000000");
  EXPECT_EQ(AllSteps(t).back(), "Aborted -> true");
  EXPECT_TRUE(StepsOf(t, "AbortMethods").empty());
}

// An abort check that finds the run aborted with an empty abort list still ends the body.
TEST_F(AnalogOutput, AnAbortWithAnEmptyListEndsTheRun) {
  // The abort is raised once DelayFor has been called, so the delay itself is still part of the
  // road.
  const json t = Run("leave_fixed_current_mode", {{"abort_after", {{{"call", "DelayFor"}}}}});
  EXPECT_EQ(t["result"], "0x00000000");
  const Lines road = Road(t);
  // The tail is cut with iterator arithmetic, which is valid only if the road has at least three
  // lines, hence an assertion that stops the test.
  ASSERT_GE(road.size(), 3u);
  // The list is read twice even when it is empty, once for the pass that runs the methods and once
  // for the pass that resolves them. That gives the two identical lines after the delay.
  const Lines tail(road.end() - 3, road.end());
  EXPECT_STEPS_EQ(
      tail, (Lines{L("DelayFor", {3, kReturning, 0}), L("AbortMethods", nullptr, json::array()),
                   L("AbortMethods", nullptr, json::array())}));
  EXPECT_TRUE(StepsOf(t, "SendCommandWithStatus").empty());
}

// ---- leaving fixed-current mode ----------------------------------------------------------

TEST_F(AnalogOutput, LeavingRepeatsCommand40UntilTheDeviceAcceptsIt) {
  struct Row {
    std::vector<int> codes;
  };
  for (const Row& row : {Row{{0}}, Row{{5, 6, 0}}}) {
    // The replies are used up in order, one for each time command 40 is sent. For {5, 6, 0} the
    // method has to come round three times, and only the third reply lets it leave the loop.
    json replies = json::array();
    for (int code : row.codes) replies.push_back({{"response_code", code}});
    const json t = Run("leave_fixed_current_mode", {{"device", {{"40", replies}}}});
    EXPECT_EQ(t["result"], "0x00000000");
    Lines expected = Leave(row.codes);
    // Here the method is the outer run, so its lines carry no prefix. The cut takes what follows
    // the first ": ", which is the end of the run name because Leave puts the name on each line; a
    // colon later in the line does no harm.
    for (std::string& line : expected) line = line.substr(line.find(": ") + 2);
    EXPECT_STEPS_EQ(Road(t), expected);
    // Each pass reads the response code twice: for the display and for the repetition.
    std::size_t reads = 0;
    // The comparison yields 0 or 1, so the sum counts the matching log lines. For the codes {5, 6,
    // 0} three passes give six reads.
    for (const json& line : t["log"]) reads += line == "IHartMethodLocal.GetByte(0)";
    EXPECT_EQ(reads, 2 * row.codes.size());
  }
}

// On its own and aborted during the first delay: its abort list runs, nothing is sent.
TEST_F(AnalogOutput, LeavingAbortedOnItsOwnRunsItsList) {
  // The abort list is filled before the run begins, since this method adds no abort method of its
  // own. What runs after the abort is therefore return_to_normal.
  const json t = Run("leave_fixed_current_mode", {{"abort_list", {"return_to_normal"}},
                                                  {"abort_after", {{{"call", "DelayFor"}}}}});
  const Lines road = Road(t);
  ASSERT_GE(road.size(), 5u);
  // Five lines: the delay, the list read, the two lines of return_to_normal, and the second
  // reading of the list.
  const Lines tail(road.end() - 5, road.end());
  EXPECT_STEPS_EQ(tail, Lines{L("DelayFor", {3, kReturning, 0})} +
                            AbortRun({"return_to_normal"}, ReturnToNormal()));
  EXPECT_TRUE(StepsOf(t, "SendCommandWithStatus").empty());
}

// As an abort method with the aborted flag set, every step runs.
TEST_F(AnalogOutput, LeavingAsAnAbortMethodRunsEveryStep) {
  // The flag is set during the delay, before command 40 is sent. The expected road is still the
  // complete one, which shows that an abort method does not stop at its abort checks.
  const json t = Run("leave_fixed_current_mode",
                     {{"in_abort", true}, {"abort_after", {{{"call", "DelayFor"}}}}});
  Lines expected = Leave();
  for (std::string& line : expected) line = line.substr(line.find(": ") + 2);
  EXPECT_STEPS_EQ(Road(t), expected);
}

// ---- array paths -------------------------------------------------------------------------

class ArrayPaths : public AnalogOutput {
 public:
  // Element 1 of dynamic_variables stands for `ref` from now on.
  void ReplaceElement(const platform::ComPtr<host::IHartItemRef>& ref) {
    // The array is evaluated before its list is replaced, so the run starts from an evaluated item
    // whose elements are the ones built here. The assertions end only this helper; a caller that
    // must not go on has to wrap the call, as the test below does.
    ASSERT_EQ(host().Evaluate("dynamic_variables"), S_OK);
    platform::ComPtr<host::IHartItemArray> array;
    ASSERT_EQ(host().Find("dynamic_variables").As(&array), S_OK);
    // The new list holds the single element with index 1, the one the paths of these methods ask
    // for. The other elements of the array are gone afterwards.
    auto list = NewRecord<host::IHartElementList>(host::clsid::HartElementList);
    auto element = NewRecord<host::IHartElement>(host::clsid::HartElement);
    ASSERT_EQ(element->put_Index(1), S_OK);
    ASSERT_EQ(element->putref_Reference(ref.get()), S_OK);
    ASSERT_EQ(list->Add(element.get(), 0, 0), S_OK);
    ASSERT_EQ(array->putref_Elements(list.get()), S_OK);
  }
  // The member ANALOG_VALUE of sensor1_measurement (the primary variable's record) stands for
  // `ref` from now on.
  void ReplaceMember(const platform::ComPtr<host::IHartItemRef>& ref) {
    // The array element stays as it is here and only the collection behind it changes, so the path
    // gets past its first part and meets the unusual object at the member.
    ASSERT_EQ(host().Evaluate("sensor1_measurement"), S_OK);
    platform::ComPtr<host::IHartCollection> collection;
    ASSERT_EQ(host().Find("sensor1_measurement").As(&collection), S_OK);
    // The new list has one member, ANALOG_VALUE, so the record loses its other members until a new
    // host is started.
    auto list = NewRecord<host::IHartMemberList>(host::clsid::HartMemberList);
    auto member = NewRecord<host::IHartMember>(host::clsid::HartMember);
    ASSERT_EQ(member->put_Name("ANALOG_VALUE"), S_OK);
    ASSERT_EQ(member->putref_Reference(ref.get()), S_OK);
    ASSERT_EQ(list->Add(member.get()), S_OK);
    ASSERT_EQ(collection->putref_Members(list.get()), S_OK);
  }
};

// dynamic_variables[1].ANALOG_VALUE of leave_fixed_current_mode (CMN7_2, line 435, 63/69): the
// name AssignDouble gets, and the one diagnostic where there is one; the passes go on.
TEST_F(ArrayPaths, EachOutcomeNamesTheVariableOrNothingWithAtMostOneReport) {
  // In the raw string the doubled backslashes are literal, as the report writes them. The rows add
  // the column and the message: column 63 is the element, column 69 the member.
  const std::string at = R"(00\\03\\0702\\CMN7_2.DDL: 435,)";
  // A row upsets the path in one of two ways: "arrange" changes the device's items before the run,
  // "fault" gives one host call a planned result. With the code S_OK the call reports success but
  // delivers no object.
  struct Row {
    const char* what;
    std::function<void(ArrayPaths&)> arrange;
    json fault;
    std::string name;
    std::vector<std::string> errors;
  };
  const std::vector<Row> rows = {
      {"resolved", nullptr, nullptr, kAv, {}},
      {"no array", nullptr, {{"call", "ResolveItemArray"}, {"code", "S_OK"}}, "!Nothing!", {}},
      {"no element", nullptr, {{"call", "GetArrayElement"}, {"code", "S_OK"}}, "!Nothing!", {}},
      {"element not a collection",
       [](ArrayPaths& t) {
         t.ReplaceElement(NewRef("sensor_1_type", host::ReferenceKind::Variable));
       },
       nullptr,
       "!Nothing!",
       {at + " 63: reference must evaluate to collections"}},
      {"member missing",
       nullptr,
       {{"call", "GetCollectionMember"}, {"code", "S_OK"}},
       "!Nothing!",
       {at + " 69: reference evaluates to Nothing"}},
      {"member not a variable",
       [](ArrayPaths& t) { t.ReplaceMember(NewRef("dac_trim", host::ReferenceKind::Method)); },
       nullptr,
       "!Nothing!",
       {at + " 69: reference must evaluate to variables"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Each row gets a new host, because the replaced element or member of one row would otherwise
    // still be there in the next.
    StartHost(true);
    if (row.arrange) {
      // An assertion that fails inside the helper returns from the helper alone. The wrapper turns
      // this into the end of the test, so no run starts on a half-changed device.
      ASSERT_NO_FATAL_FAILURE(row.arrange(*this));
    }
    json script = json::object();
    // The key is added only for rows that plan a fault, so the other rows run with an empty
    // script.
    if (!row.fault.is_null()) script["fault"] = row.fault;
    const json t = Run("leave_fixed_current_mode", script);
    EXPECT_EQ(t["result"], "0x00000000");
    // The name "!Nothing!" is still handed to AssignDouble when the path fails. An unresolved path
    // changes the argument of the call but does not suppress it.
    EXPECT_EQ(StepsOf(t, "AssignDouble")[0]["args"], json({row.name, 0.0}));
    EXPECT_EQ(t["errors"], json(row.errors));
    // The report stands where it happened: right after the context was obtained.
    if (!row.errors.empty()) {
      EXPECT_EQ(t["steps"].at(1)["call"], "ReportError");
    }
    // Command 40 goes out once in each row, so a path that names nothing neither stops the method
    // nor makes it repeat.
    EXPECT_EQ(StepsOf(t, "SendCommandWithStatus").size(), 1u);
  }
}

// ---- D/A trim ----------------------------------------------------------------------------

class DacTrim : public AnalogOutput {
 public:
  // The road up to the abort-list swap and the id of the output variable.
  Lines UpTo4mAFixed() {
    // The order matters for aborts: return_to_normal joins the list only after the warning has
    // been acknowledged, so an abort at the warning finds the list empty. Command 40 is
    // deliberately the last line, since tests replace back() to describe another response code.
    return {L("GetMethodContext", {"dac_trim"}),
            L("Acknowledge", {kWarning, 0}, 0),
            L("AddAbortMethod", {"return_to_normal"}, true),
            L("Acknowledge", {kConnect, 0}, 0),
            L("SetCommStatusAction", {255, 0}),
            L("SetAllResponseCodesAction", {0}),
            L("SetDeviceStatusAction", {255, 0}),
            L("SetNoDeviceAction", {0}),
            L("Acknowledge", {kSet4, 0}, 0),
            L("AssignDouble", {kAv, 4.0}, true),
            L("SendCommandWithStatus", {40}, 0)};
  }
  // Once command 40 has been accepted the output is fixed, and from then on an abort must release
  // it. The notice-only method is taken out first and leave_fixed_current_mode put in, so the list
  // again holds one method. The id obtained here serves the questions at both 4 mA and 20 mA.
  Lines Swap() {
    return {L("RemoveAbortMethod", {"return_to_normal"}, true),
            L("AddAbortMethod", {"leave_fixed_current_mode"}, true),
            L("GetVariableId", {kAv}, VariableId(kAv))};
  }
  // One pass of a trim loop: entry, trim command answering `code`, reset to `output`, and the
  // question when the code is 0 (answered `choice`).
  Lines Pass(int command, double output, int code, int choice = 0) {
    // The first three lines are the same for every code: the entry writes into the output
    // variable, the trim command uses it, and the reset restores the fixed value before the code
    // is looked at.
    Lines out = {L("GetDeviceVariableValue", {kEnter, 0, kAv}, 0),
                 L("SendCommandWithStatus", {command}, code),
                 L("AssignDouble", {kAv, output}, true)};
    // Codes 3 and 4 show the response text and end the pass, and the caller adds the next pass.
    // Any other code but 0 gives up: Pass(45, 4.0, 5) ends with the text, a delay of 2 and
    // ProcessAbort. Only code 0 reaches the question, where choice 0 is "Yes" and 1 is "No", which
    // calls for another pass.
    if (code == 3 || code == 4)
      out.push_back(L("DisplayResponseStatus", {command, code}));
    else if (code != 0)
      out = out + Lines{L("DisplayResponseStatus", {command, code}),
                        L("DelayFor", {2, kAborting, 0}), L("ProcessAbort")};
    else
      out.push_back(L("SelectFromList", {kQuestion, {VariableId(kAv), 0}, "Yes;No"}, choice));
    return out;
  }
  // The second half changes only the output and its notice. The abort list was already swapped at
  // 4 mA and the id is known, so neither appears again. As above, command 40 comes last so that a
  // test can replace its code.
  Lines To20mA() {
    return {L("Acknowledge", {kSet20, 0}, 0), L("AssignDouble", {kAv, 20.0}, true),
            L("SendCommandWithStatus", {40}, 0)};
  }
  // The method finishes a successful trim by aborting itself, so the output is released by the
  // same abort method that an early end would use.
  Lines Ending() {
    return Lines{L("ProcessAbort")} + AbortRun({"leave_fixed_current_mode"}, Leave());
  }
};

TEST_F(DacTrim, TheNormalRoadTrimsBothEndsAndLeavesThroughTheAbortList) {
  const json t = Run("dac_trim");
  EXPECT_EQ(t["result"], "0x00000000");
  // Commands 45 and 46 are the trims at 4 mA and 20 mA. The expected road is put together from the
  // parts above in the order of the run.
  EXPECT_STEPS_EQ(Road(t), UpTo4mAFixed() + Swap() + Pass(45, 4.0, 0) + To20mA() +
                               Pass(46, 20.0, 0) + Ending());
  // The abort list still holds the method after it has run; walking the list does not empty it.
  EXPECT_EQ(t["abort_list"], json({"leave_fixed_current_mode"}));
  // The question shows the fixed output, not the reading entered.
  const StepList questions = StepsOf(t, "SelectFromList");
  // The numbers come from the variable after the reset. Without the reset before the question, the
  // entry would appear here in place of 4 and 20.
  EXPECT_EQ(questions[0]["shown"], "Fld dev output 4 mA equal to reference meter?");
  EXPECT_EQ(questions[1]["shown"], "Fld dev output 20 mA equal to reference meter?");
}

TEST_F(DacTrim, TheTrimRoadsOfEachAnswerAndResponseCode) {
  // The expected road is a function of the fixture and not a finished list, because parts of it
  // need the id of the output variable from the host.
  struct Row {
    const char* what;
    json script;
    std::function<Lines(DacTrim&)> road;
  };
  const std::vector<Row> rows = {
      {"No at 4 mA repeats the entry, the trim, the reset and the question",
       {{"user",
         {"ok",
          "ok",
          "ok",
          {{"enter", 4.02}},
          {{"choose", 1}},
          "ok",
          "ok",
          "ok",
          "ok",
          "ok",
          "ok"}}},
       [](DacTrim& d) {
         // The answers in order: the warning, the connection, the 4 mA notice, the reading 4.02,
         // "No", a second reading and "Yes", then the 20 mA notice, reading and question, and the
         // closing notice. The first Pass takes choice 1, the "No" that brings the second.
         return d.UpTo4mAFixed() + d.Swap() + d.Pass(45, 4.0, 0, 1) + d.Pass(45, 4.0, 0) +
                d.To20mA() + d.Pass(46, 20.0, 0) + d.Ending();
       }},
      {"codes 3 and 4 from a trim ask for the reading again without the question",
       {{"device",
         {{"45", {{{"response_code", 4}}, {{"response_code", 0}}}},
          {"46", {{{"response_code", 3}}, {{"response_code", 0}}}}}}},
       [](DacTrim& d) {
         // Each trim is sent twice, first rejected and then accepted. The rejected passes have no
         // question, so the script needs no answer for them.
         return d.UpTo4mAFixed() + d.Swap() + d.Pass(45, 4.0, 4) + d.Pass(45, 4.0, 0) + d.To20mA() +
                d.Pass(46, 20.0, 3) + d.Pass(46, 20.0, 0) + d.Ending();
       }},
      {"another code from command 45 gives up before 20 mA",
       {{"device", {{"45", {{{"response_code", 5}}}}}}},
       [](DacTrim& d) {
         // Pass with code 5 already ends with ProcessAbort, so the abort run is appended directly.
         // Ending() would add a second ProcessAbort that the method never reaches.
         return d.UpTo4mAFixed() + d.Swap() + d.Pass(45, 4.0, 5) +
                AbortRun({"leave_fixed_current_mode"}, Leave());
       }},
      {"command 40 failing at 4 mA runs return_to_normal",
       {{"device", {{"40", {{{"response_code", 5}}}}}}},
       [](DacTrim& d) {
         // The failure comes before the swap, so the list still holds return_to_normal and no
         // attempt is made to release an output that was not fixed.
         Lines road = d.UpTo4mAFixed();
         road.back() = L("SendCommandWithStatus", {40}, 5);
         return road +
                Lines{L("DisplayResponseStatus", {40, 5}), L("DelayFor", {2, kAborting, 0}),
                      L("ProcessAbort")} +
                AbortRun({"return_to_normal"}, ReturnToNormal());
       }},
      {"command 40 failing at 20 mA runs leave_fixed_current_mode",
       {{"device",
         {{"40", {{{"response_code", 0}}, {{"response_code", 6}}, {{"response_code", 0}}}}}}},
       [](DacTrim& d) {
         // Command 40 is sent three times in this run: accepted at 4 mA, refused with 6 at 20 mA,
         // and sent once more by leave_fixed_current_mode. The third reply, 0, keeps that method
         // from repeating the command.
         Lines to20 = d.To20mA();
         to20.back() = L("SendCommandWithStatus", {40}, 6);
         return d.UpTo4mAFixed() + d.Swap() + d.Pass(45, 4.0, 0) + to20 +
                Lines{L("DisplayResponseStatus", {40, 6}), L("DelayFor", {2, kAborting, 0}),
                      L("ProcessAbort")} +
                AbortRun({"leave_fixed_current_mode"}, Leave());
       }},
      {"an abort at the warning runs none of its abort methods",
       {{"user", {"abort"}}},
       [](DacTrim&) {
         // The expected abort run has an empty list and no nested lines, only the two readings of
         // the list.
         return Lines{L("GetMethodContext", {"dac_trim"}), L("Acknowledge", {kWarning, 0}, 0)} +
                AbortRun(json::array(), {});
       }},
      {"an abort in the 20 mA loop runs leave_fixed_current_mode",
       {{"abort_after", {{{"call", "GetDeviceVariableValue"}, {"nth", 2}}}}},
       [](DacTrim& d) {
         // The first entry belongs to the 4 mA loop, hence the second call. The abort check comes
         // right after the entry, so its line is there but command 46 is not.
         return d.UpTo4mAFixed() + d.Swap() + d.Pass(45, 4.0, 0) + d.To20mA() +
                Lines{L("GetDeviceVariableValue", {kEnter, 0, kAv}, 0)} +
                AbortRun({"leave_fixed_current_mode"}, Leave());
       }},
      {"as an abort method a failing command 40 goes on after ProcessAbort",
       {{"in_abort", true}, {"device", {{"40", {{{"response_code", 5}}}}}}},
       [](DacTrim& d) {
         // The one planned reply, 5, answers command 40 both at 4 mA and at 20 mA. In an abort run
         // ProcessAbort returns instead of ending the body, so the swap, both trims and the last
         // ProcessAbort still follow and no abort run is started.
         Lines road = d.UpTo4mAFixed();
         road.back() = L("SendCommandWithStatus", {40}, 5);
         Lines to20 = d.To20mA();
         to20.back() = L("SendCommandWithStatus", {40}, 5);
         const Lines fail = {L("DisplayResponseStatus", {40, 5}), L("DelayFor", {2, kAborting, 0}),
                             L("ProcessAbort")};
         return road + fail + d.Swap() + d.Pass(45, 4.0, 0) + to20 + fail + d.Pass(46, 20.0, 0) +
                Lines{L("ProcessAbort")};
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const json t = Run("dac_trim", row.script);
    // The text under "stopped" is printed on failure, as it tells where and why the run ended.
    EXPECT_EQ(t["result"], "0x00000000") << t["stopped"];
    EXPECT_STEPS_EQ(Road(t), row.road(*this));
  }
}

// Each prompt sees a table built right before it: the "No" chosen at the question is the retry
// handed over before the next entry; one id request serves both questions.
TEST_F(DacTrim, EachPromptSeesTheLocalsOfThatMoment) {
  // The fifth answer is the "No" at the first question. Ten prompts of dac_trim follow from this
  // script: three notices, entry, question, entry, question, then the 20 mA notice, entry and
  // question.
  const json t = Run(
      "dac_trim",
      {{"user", {"ok", "ok", "ok", "ok", {{"choose", 1}}, "ok", "ok", "ok", "ok", "ok", "ok"}}});
  std::vector<json> tables;
  // The run name keeps out the table of the nested notice, which leave_fixed_current_mode builds
  // for its own locals.
  for (const json& step : t["steps"])
    if (step["call"] == "SetLocals" && step["run"] == "dac_trim") tables.push_back(step["args"][0]);
  ASSERT_EQ(tables.size(), 10u);
  for (const json& table : tables) {
    // The order of the locals is part of what is checked, and the indexes below depend on it: 0 is
    // retry, 1 status, 2 var_ids and 4 disp_string2.
    Lines keys;
    for (const json& entry : table) keys.push_back(entry[0]);
    EXPECT_EQ(keys, (Lines{"retry", "status", "var_ids", "disp_string1", "disp_string2", "slen1",
                           "slen2"}));
  }
  EXPECT_EQ(tables[0][0][1], 0);             // retry before the warning
  EXPECT_EQ(tables[0][2][1], json({0, 0}));  // var_ids before the id request
  EXPECT_EQ(tables[4][0][1], 0);             // retry at the first question
  EXPECT_EQ(tables[5][0][1], 1);             // retry after "No", before the entry again
  EXPECT_EQ(tables[5][2][1], json({VariableId(kAv), 0}));
  EXPECT_EQ(tables[0][1][1], json::parse(R"({"size": 3, "bytes": [0, 0, 0]})"));
  EXPECT_EQ(tables[0][4][1]["size"], 60);
  // The second entry and both later questions reuse the ids already obtained.
  EXPECT_EQ(StepsOf(t, "GetVariableId").size(), 1u);
}

// The abort run: each entry looked up, run by name with InAbort true and the outer Obj, then
// each entry resolved once more; a failure inside a nested run ends the outer run with its code.
TEST_F(DacTrim, TheAbortRunWalksTheListTwice) {
  // The list starts with warning_message, and the run adds return_to_normal after its own warning.
  // The abort comes at the second prompt, the connection, so two methods are on the list; the last
  // two answers acknowledge their notices.
  const json t =
      Run("dac_trim", {{"abort_list", {"warning_message"}}, {"user", {"ok", "abort", "ok", "ok"}}});
  ASSERT_EQ(t["result"], "0x00000000");
  Lines calls;
  for (const json& line : t["log"]) {
    // A line is added once for each pattern it contains, so the patterns must not overlap, or a
    // call would appear twice in the result.
    const std::string s = line;
    for (const char* interest : {"get_AbortMethods", "get__NewEnum", "IEnumVARIANT.Next",
                                 "get_Items", "IHartItemList.Item", "get_AsMethod",
                                 "IHartItemRef.get_Name", "GetMethodContext", "ResolveMethod"})
      if (s.find(interest) != std::string::npos) calls.push_back(s);
  }
  // In the first pass an entry is looked up among the items, named and run; in the second it is
  // only resolved. Each pass ends with a Next that finds no further entry. The nested contexts are
  // requested for the object of dac_trim but under the name of the abort method.
  const Lines expected = {
      "IHartComponentModel.GetMethodContext(dac_trim/4, \"dac_trim\")",
      "IHartMethodContext.get_AbortMethods()",
      "IHartAbortMethodList.get__NewEnum()",
      "IEnumVARIANT.Next(1)",
      "IHartComponentModel.get_Items()",
      "IHartItemList.Item(warning_message/4)",
      "IHartItem.get_AsMethod()",
      "IHartItemRef.get_Name()",
      "IHartComponentModel.GetMethodContext(dac_trim/4, \"warning_message\")",
      "IEnumVARIANT.Next(1)",
      "IHartComponentModel.get_Items()",
      "IHartItemList.Item(return_to_normal/4)",
      "IHartItem.get_AsMethod()",
      "IHartItemRef.get_Name()",
      "IHartComponentModel.GetMethodContext(dac_trim/4, \"return_to_normal\")",
      "IEnumVARIANT.Next(1)",
      "IHartMethodContext.get_AbortMethods()",
      "IHartAbortMethodList.get__NewEnum()",
      "IEnumVARIANT.Next(1)",
      "IHartKernel.ResolveMethod(warning_message/4)",
      "IEnumVARIANT.Next(1)",
      "IHartKernel.ResolveMethod(return_to_normal/4)",
      "IEnumVARIANT.Next(1)",
  };
  EXPECT_CALLS_EQ(calls, expected);
  // Failing in the first abort method: the second is not run, the second pass does not happen.
  const json failed = Run("dac_trim", {{"abort_list", {"warning_message"}},
                                       {"user", {"ok", "abort", "ok", "ok"}},
                                       {"fault", {{"call", "Acknowledge"}, {"nth", 3}}}});
  // The third Acknowledge is the notice of warning_message, after the warning and the connection
  // prompt of dac_trim itself. Its error code becomes the result of the whole run.
  EXPECT_EQ(failed["result"], "0x80004005");
  EXPECT_EQ(failed["stopped"],
            "planned fault: call 3 of Acknowledge failed with 0x80004005 E_FAIL");
  // Two contexts, one for dac_trim and one for warning_message, and one reading of the list:
  // return_to_normal was never started and the second pass never began.
  EXPECT_EQ(StepsOf(failed, "GetMethodContext").size(), 2u);
  EXPECT_EQ(StepsOf(failed, "AbortMethods").size(), 1u);
}

// ---- scaled D/A trim ---------------------------------------------------------------------

const std::string kScalePrompt = "Trim will be scaled from %{low} to %{high}";
const std::string kLowEntry = "Set scale- Lo output value";
const std::string kHighEntry = "Set scale- Hi output value";
const std::string kEqualScale = "high - low = 0 is invalid";
// The names in braces are locals of the method and are filled from the table handed over before
// the prompt. No variable ids are needed, which is why these prompts carry 0 where dac_trim passes
// a list.
const std::string kScaledLow = "Scaled output: %{low} equal readout device?";
const std::string kScaledHigh = "Scaled output: %{high} equal readout device?";

// The script of a scaled trim: the answers up to the scale prompt given, the scale answers,
// the readings at 4 mA and 20 mA, each then answered "Yes", and the closing notice.
json Scaled(const json& scale, const json& reading4, const json& reading20) {
  // The single element in braces makes an array, so the answers can be appended to it. This first
  // "ok" is for the warning.
  json user = {"ok"};
  for (const json& a : scale) user.push_back(a);
  // These answers cover, in order, the connection, the 4 mA notice, the first reading, its "Yes",
  // the 20 mA notice, the second reading, its "Yes" and the closing notice. The scale answers must
  // end with the one that accepts the scale, or the later answers would move to the wrong prompts.
  for (const json& a : {json("ok"), json("ok"), Enter(reading4), json("ok"), json("ok"),
                        Enter(reading20), json("ok"), json("ok")})
    user.push_back(a);
  return {{"user", user}};
}

// Scale 4 to 20 kept: the factor is 1, a reading of 12.5 is assigned as 12.5; the order of the
// whole run as described.
TEST_F(AnalogOutput, TheScaledTrimWithItsScaleKept) {
  const json t = Run("scaled_dac_trim", Scaled({"ok"}, 12.5, 19.75));
  ASSERT_EQ(t["result"], "0x00000000") << t["stopped"];
  // Three things differ from dac_trim: the response actions are set before the warning, no
  // variable id is requested, and the reading is entered into a local. The converted value is then
  // assigned before the trim command, and no reset follows it. In numbers, 16 / (20 - 4) * (12.5 -
  // 4) + 4 is 12.5 again.
  const Lines expected = Lines{L("GetMethodContext", {"scaled_dac_trim"}),
                               L("SetCommStatusAction", {255, 0}),
                               L("SetDeviceStatusAction", {255, 0}),
                               L("SetAllResponseCodesAction", {0}),
                               L("SetNoDeviceAction", {0}),
                               L("Acknowledge", {kWarning, 0}, 0),
                               L("AddAbortMethod", {"return_to_normal"}, true),
                               L("SelectFromList", {kScalePrompt, 0, "Proceed;Change"}, 0),
                               L("Acknowledge", {kConnect, 0}, 0),
                               L("Acknowledge", {kSet4, 0}, 0),
                               L("AssignDouble", {kAv, 4.0}, true),
                               L("SendCommandWithStatus", {40}, 0),
                               L("RemoveAbortMethod", {"return_to_normal"}, true),
                               L("AddAbortMethod", {"leave_fixed_current_mode"}, true),
                               L("GetLocalFloatValue", {kEnter, 0}, 0),
                               L("AssignDouble", {kAv, 12.5}, true),
                               L("SendCommandWithStatus", {45}, 0),
                               L("SelectFromList", {kScaledLow, 0, "Yes;No"}, 0),
                               L("Acknowledge", {kSet20, 0}, 0),
                               L("AssignDouble", {kAv, 20.0}, true),
                               L("SendCommandWithStatus", {40}, 0),
                               L("GetLocalFloatValue", {kEnter, 0}, 0),
                               L("AssignDouble", {kAv, 19.75}, true),
                               L("SendCommandWithStatus", {46}, 0),
                               L("SelectFromList", {kScaledHigh, 0, "Yes;No"}, 0),
                               L("ProcessAbort")} +
                         AbortRun({"leave_fixed_current_mode"}, Leave());
  EXPECT_STEPS_EQ(Road(t), expected);
  // Of the three lists the first is the scale prompt and the other two are the questions. They
  // show the limits of the scale, not the readings of 12.5 and 19.75.
  const StepList prompts = StepsOf(t, "SelectFromList");
  EXPECT_EQ(prompts[0]["shown"], "Trim will be scaled from 4 to 20");
  EXPECT_EQ(prompts[1]["shown"], "Scaled output: 4 equal readout device?");
  EXPECT_EQ(prompts[2]["shown"], "Scaled output: 20 equal readout device?");
}

// The conversion 16 / (high - low) * (reading - low) + 4, assigned before each trim command.
TEST_F(AnalogOutput, TheScaledTrimConvertsEachReading) {
  struct Row {
    const char* what;
    json scale;
    json reading4, reading20;
    double assigned4, assigned20;
  };
  // Worked by hand: on 0 to 100 a reading of 25 gives 16 / 100 * 25 + 4 = 8, and 50 gives 12. On
  // 100 to 0 the factor is -0.16, so 100 gives 4 and 0 gives -0.16 * -100 + 4 = 20. On -3e38 to
  // 3e38 the difference is 6e38, above the largest single value of about 3.4e38, yet a reading of
  // 0 still gives 12.
  const Row rows[] = {
      {"scale 0 to 100", {Choose(1), Enter(0), Enter(100), "ok"}, 25, 50, 8.0, 12.0},
      {"high below low", {Choose(1), Enter(100), Enter(0), "ok"}, 100, 0, 4.0, 20.0},
      {"equal values asked again, low first",
       {Choose(1), Enter(5), Enter(5), "ok", Enter(0), Enter(10), "ok"},
       5,
       10,
       12.0,
       20.0},
      // The difference high - low is not rounded to single precision in the conversion:
      // rounded first, it would give 11.6097555.
      {"scale 0.3 to 16.7, the difference kept in double precision",
       {Choose(1), Enter(0.3), Enter(16.7), "ok"},
       8.1,
       16.7,
       11.609756,
       20.0},
      // Nor in the scale test: a scale as wide as the single range is accepted.
      {"a scale as wide as the single range",
       {Choose(1), Enter(-3e38), Enter(3e38), "ok"},
       0,
       3e38,
       12.0,
       20.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const json t = Run("scaled_dac_trim", Scaled(row.scale, row.reading4, row.reading20));
    ASSERT_EQ(t["result"], "0x00000000") << t["stopped"];
    // The assignments alternate: 0 is the fixed 4.0, 1 the converted first reading, 2 the fixed
    // 20.0 and 3 the converted second reading. A later one comes from the abort method.
    const StepList assigned = StepsOf(t, "AssignDouble");
    EXPECT_EQ(assigned[1]["args"][1], row.assigned4);
    EXPECT_EQ(assigned[3]["args"][1], row.assigned20);
  }
  // After equal values: the refusal, then both values again, then the scale shown anew.
  const json t =
      Run("scaled_dac_trim",
          Scaled({Choose(1), Enter(5), Enter(5), "ok", Enter(0), Enter(10), "ok"}, 5, 10));
  const Lines road = Road(t);
  ASSERT_GE(road.size(), 14u);
  const Lines dialogue(road.begin() + 7, road.begin() + 14);
  EXPECT_STEPS_EQ(dialogue, (Lines{L("SelectFromList", {kScalePrompt, 0, "Proceed;Change"}, 1),
                                   L("GetLocalFloatValue", {kLowEntry, 0}, 0),
                                   L("GetLocalFloatValue", {kHighEntry, 0}, 0),
                                   L("Acknowledge", {kEqualScale, 0}, 0),
                                   L("GetLocalFloatValue", {kLowEntry, 0}, 0),
                                   L("GetLocalFloatValue", {kHighEntry, 0}, 0),
                                   L("SelectFromList", {kScalePrompt, 0, "Proceed;Change"}, 0)}));
  // The second scale prompt shows the new limits, and the refused pair of 5 and 5 is never offered
  // as a scale.
  EXPECT_EQ(StepsOf(t, "SelectFromList")[1]["shown"], "Trim will be scaled from 0 to 10");

  // The wide scale comes back in the dialogue and the trim goes on.
  const json wide =
      Run("scaled_dac_trim", Scaled({Choose(1), Enter(-3e38), Enter(3e38), "ok"}, 0, 0));
  ASSERT_EQ(wide["result"], "0x00000000") << wide["stopped"];
  const StepList shown = StepsOf(wide, "SelectFromList");
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown[1]["shown"], "Trim will be scaled from -3e+38 to 3e+38");
}

// "No" sets tmp_av back to the scale value before the reading is asked again; codes 3 and 4
// ask again without the question.
TEST_F(AnalogOutput, TheScaledTrimAsksForTheReadingAgain) {
  // The first reading, 6, is accepted by the device but answered "No" at the question. The plain
  // "ok" at a later entry takes the value offered there, so the entries show what tmp_av held at
  // that moment.
  json script = {{"user",
                  {"ok", "ok", "ok", "ok", Enter(6), Choose(1), "ok", "ok", "ok", "ok", "ok", "ok",
                   "ok", "ok"}},
                 {"device", {{"46", {{{"response_code", 3}}, {{"response_code", 0}}}}}}};
  const json t = Run("scaled_dac_trim", script);
  ASSERT_EQ(t["result"], "0x00000000") << t["stopped"];
  const StepList entries = StepsOf(t, "GetLocalFloatValue");
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0]["entered"], 6.0);
  // If the value were not set back, the entry would offer the 6 again.
  EXPECT_EQ(entries[1]["entered"], 4.0) << "tmp_av set back to low";
  EXPECT_EQ(entries[2]["entered"], 20.0);
  EXPECT_EQ(entries[3]["entered"], 20.0);
  std::vector<json> tmp;
  // Each table is a snapshot of the locals before a prompt, and index 4 is tmp_av. The first one
  // is taken before the method has given it a value, hence 0.0.
  for (const json& step : t["steps"])
    if (step["call"] == "SetLocals" && step["run"] == "scaled_dac_trim")
      tmp.push_back(step["args"][0].at(4));
  EXPECT_EQ(tmp.at(0), json::parse(R"(["tmp_av", 0.0])"));
  const Lines road = Road(t);
  // Command 46 is sent twice, but the rejected attempt brings only the response text. One text and
  // one question together show that the two attempts took different branches.
  EXPECT_EQ(std::count(road.begin(), road.end(), L("DisplayResponseStatus", {46, 3})), 1);
  EXPECT_EQ(
      std::count(road.begin(), road.end(), L("SelectFromList", {kScaledHigh, 0, "Yes;No"}, 0)), 1);
}

// A floating-point fault ends the run at once: no further built-in, no abort method.
TEST_F(AnalogOutput, AFloatingPointFaultEndsTheScaledTrim) {
  struct Row {
    const char* what;
    json scale;
    json reading;
    const char* result;
    const char* last;
  };
  // In the first row infinity minus infinity is not a number, so the run already ends in the scale
  // test and the scale is not shown again. In the second the scale is accepted, and 16 / 1e-30 *
  // 1e10 is 1.6e41, too large for a single value.
  const Row rows[] = {
      {"a scale of two infinities",
       {Choose(1), Enter({{"R4", "Infinity"}}), Enter({{"R4", "Infinity"}})},
       0,
       "0x80020009",
       "GetLocalFloatValue"},
      {"a reading converted beyond the single range",
       {Choose(1), Enter(0), Enter(1e-30), "ok"},
       1e10,
       "0x8002000A",
       "GetLocalFloatValue"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const json t = Run("scaled_dac_trim", Scaled(row.scale, row.reading, 0));
    EXPECT_EQ(t["result"], row.result);
    const Lines steps = AllSteps(t);
    ASSERT_GE(steps.size(), 2u);
    // The abort check after the entry is the last step, and it found nothing. The run therefore
    // ended in the arithmetic that follows the entry, not through an abort.
    EXPECT_EQ(steps.back(), "Aborted -> false");
    // Searching backwards from position 0 succeeds only at the start of the line, so this compares
    // the name of the call and leaves out its arguments.
    EXPECT_EQ(steps[steps.size() - 2].rfind(row.last, 0), 0u) << steps[steps.size() - 2];
    EXPECT_EQ(StepsOf(t, "GetMethodContext").size(), 1u) << "no abort method runs";
  }
}

// An output current that comes out not finite, from an entry that was not (which raises no
// fault of its own), ends the run before it is assigned: not a number as an invalid
// operation, an infinity as an overflow. Nothing but the fixed 4 mA is assigned, no trim
// command is sent, no abort method runs.
TEST_F(AnalogOutput, AnOutputCurrentThatIsNotFiniteIsNeverAssigned) {
  // JSON has no number for these values, so they are written as text under the type key.
  const json nan = {{"R4", "NaN"}};
  struct Row {
    const char* what;
    json scale;
    json reading;
    const char* result;
  };
  // With a limit that is not a number the difference is not a number either. That does not equal
  // 0, so the scale test lets it pass and the scale prompt needs its "ok". The third row keeps the
  // scale 4 to 20, where an infinite reading stays infinite after the conversion.
  const Row rows[] = {
      {"low limit not a number", {Choose(1), Enter(nan), Enter(10), "ok"}, 5, "0x80020009"},
      {"high limit not a number", {Choose(1), Enter(0), Enter(nan), "ok"}, 5, "0x80020009"},
      {"an infinite reading", {"ok"}, json{{"R4", "Infinity"}}, "0x8002000A"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const json t = Run("scaled_dac_trim", Scaled(row.scale, row.reading, 0));
    EXPECT_EQ(t["result"], row.result) << t["stopped"];
    std::vector<std::string> assigned, sent;
    // The raw log of host calls is searched here, so a call would be found whichever run made it.
    // The lists must match exactly: one assignment and one command.
    for (const json& line : t["log"]) {
      const std::string call = line;
      if (call.find("AssignDouble(") != std::string::npos) assigned.push_back(call);
      if (call.find("SendCommandWithStatus(") != std::string::npos) sent.push_back(call);
    }
    EXPECT_EQ(assigned,
              std::vector<std::string>{"IHartMethodContext.AssignDouble(\"" + kAv + "\", 4)"})
        << "only the fixed 4 mA";
    EXPECT_EQ(
        sent,
        std::vector<std::string>{"IHartMethodContext.SendCommandWithStatus(40, HartMethodLocal)"})
        << "only command 40";
    // The variable itself still holds the 4 mA that was assigned before the reading was asked for.
    EXPECT_EQ(t["values"].at(kAv), json({{"R4", 4.0}}));
    const Lines steps = AllSteps(t);
    ASSERT_GE(steps.size(), 2u);
    EXPECT_EQ(steps.back(), "Aborted -> false");
    EXPECT_EQ(steps[steps.size() - 2].rfind("GetLocalFloatValue", 0), 0u)
        << steps[steps.size() - 2];
    EXPECT_TRUE(StepsOf(t, "AbortMethods").empty()) << "no abort method runs";
    EXPECT_EQ(StepsOf(t, "GetMethodContext").size(), 1u);
  }
}

// ---- loop test -------------------------------------------------------------------------------

class LoopTest : public AnalogOutput {
 public:
  // The abort method is added directly after the warning and before the response actions, and
  // there is no prompt to connect a meter. The output is untouched until the first choice.
  Lines Start() {
    return {L("GetMethodContext", {"loop_test"}),
            L("Acknowledge", {kWarning, 0}, 0),
            L("AddAbortMethod", {"return_to_normal"}, true),
            L("SetAllResponseCodesAction", {0}),
            L("SetCommStatusAction", {255, 0}),
            L("SetDeviceStatusAction", {255, 0}),
            L("SetNoDeviceAction", {0})};
  }
  // The number counts the entries of the list from zero: 0 is 4mA, 1 is 20mA, 2 is Simulate Alarm,
  // 3 is Other and 4 is End.
  Lines Choice(int n) {
    return {L("SelectFromList", {"Choose AO level", 0, "4mA;20mA;Simulate Alarm;Other;End"}, n)};
  }
  // The swap belongs to the first accepted command 40 of a run, so a test passes true once and
  // false after that. In contrast to dac_trim, the id is requested again before each notice.
  Lines Fixed(bool swap) {
    Lines out;
    if (swap)
      out = {L("RemoveAbortMethod", {"return_to_normal"}, true),
             L("AddAbortMethod", {"leave_fixed_current_mode"}, true)};
    return out + Lines{L("GetVariableId", {kAv}, VariableId(kAv)),
                       L("Acknowledge", {kFixedAt, {VariableId(kAv)}}, 0)};
  }
  // The caller supplies the abort run because it depends on the history: return_to_normal if no
  // output was ever fixed, otherwise leave_fixed_current_mode.
  Lines End(const Lines& abortRun) { return Choice(4) + Lines{L("ProcessAbort")} + abortRun; }
};

TEST_F(LoopTest, EachChoiceFixesTheOutputOrEnds) {
  struct Row {
    const char* what;
    json script;
    std::function<Lines(LoopTest&)> road;
  };
  // The lambdas capture this by copy. It describes code 5 only, so the rows that use it must
  // script that code.
  const Lines fail = {L("DisplayResponseStatus", {40, 5}), L("DelayFor", {2, kAborting, 0}),
                      L("ProcessAbort")};
  const std::vector<Row> rows = {
      {"4mA, then End",
       {{"user", {"ok", Choose(0), "ok", Choose(4), "ok"}}},
       [](LoopTest& t) {
         return t.Start() + t.Choice(0) +
                Lines{L("AssignDouble", {kAv, 4.0}, true), L("SendCommandWithStatus", {40}, 0)} +
                t.Fixed(true) + t.End(AbortRun({"leave_fixed_current_mode"}, Leave()));
       }},
      {"End at once",
       {{"user", {"ok", Choose(4), "ok"}}},
       [](LoopTest& t) {
         // Nothing has been fixed when End is chosen, so the list is still the one from the start
         // and no command is sent.
         return t.Start() + t.End(AbortRun({"return_to_normal"}, ReturnToNormal()));
       }},
      {"20mA after 4mA: no second swap",
       {{"user", {"ok", Choose(0), "ok", Choose(1), "ok", Choose(4), "ok"}}},
       [](LoopTest& t) {
         // The accepted 4 mA has already swapped the abort methods, and the second notice follows
         // without another swap.
         return t.Start() + t.Choice(0) +
                Lines{L("AssignDouble", {kAv, 4.0}, true), L("SendCommandWithStatus", {40}, 0)} +
                t.Fixed(true) + t.Choice(1) +
                Lines{L("AssignDouble", {kAv, 20.0}, true), L("SendCommandWithStatus", {40}, 0)} +
                t.Fixed(false) + t.End(AbortRun({"leave_fixed_current_mode"}, Leave()));
       }},
      {"Other rejected with code 3: its text, then the list again",
       {{"user", {"ok", Choose(3), Enter(30), Choose(4), "ok"}},
        {"device", {{"40", {{{"response_code", 3}}}}}}},
       [](LoopTest& t) {
         // The entry writes 30 straight into the output variable, so no AssignDouble comes before
         // the command. As the value was rejected, the abort list is not swapped and End runs
         // return_to_normal.
         return t.Start() + t.Choice(3) +
                Lines{L("GetDeviceVariableValue", {"Output", 0, kAv}, 0),
                      L("SendCommandWithStatus", {40}, 3), L("DisplayResponseStatus", {40, 3})} +
                t.End(AbortRun({"return_to_normal"}, ReturnToNormal()));
       }},
      {"command 40 failing at the first attempt",
       {{"user", {"ok", Choose(0), "ok"}}, {"device", {{"40", {{{"response_code", 5}}}}}}},
       [fail](LoopTest& t) {
         return t.Start() + t.Choice(0) +
                Lines{L("AssignDouble", {kAv, 4.0}, true), L("SendCommandWithStatus", {40}, 5)} +
                fail + AbortRun({"return_to_normal"}, ReturnToNormal());
       }},
      {"command 40 failing after an accepted attempt",
       {{"user", {"ok", Choose(0), "ok", Choose(1), "ok"}},
        {"device",
         {{"40", {{{"response_code", 0}}, {{"response_code", 5}}, {{"response_code", 0}}}}}}},
       [fail](LoopTest& t) {
         // The third reply is for the command 40 that the abort method sends. The last "ok"
         // acknowledges its notice, since the failed attempt shows no notice of its own.
         return t.Start() + t.Choice(0) +
                Lines{L("AssignDouble", {kAv, 4.0}, true), L("SendCommandWithStatus", {40}, 0)} +
                t.Fixed(true) + t.Choice(1) +
                Lines{L("AssignDouble", {kAv, 20.0}, true), L("SendCommandWithStatus", {40}, 5)} +
                fail + AbortRun({"leave_fixed_current_mode"}, Leave());
       }},
      {"an abort at the warning runs none of its abort methods",
       {{"user", {"abort"}}},
       [](LoopTest&) {
         return Lines{L("GetMethodContext", {"loop_test"}), L("Acknowledge", {kWarning, 0}, 0)} +
                AbortRun(json::array(), {});
       }},
      {"as an abort method End goes on: command 40, the notice, ProcessAbort",
       {{"in_abort", true}, {"user", {"ok", Choose(4), "ok"}}},
       [](LoopTest& t) {
         // ProcessAbort returns here, so the method falls through to the part shared by the
         // choices. No value is assigned on this path, and the swap takes place because this
         // command 40 is the first one accepted.
         return t.Start() + t.Choice(4) +
                Lines{L("ProcessAbort"), L("SendCommandWithStatus", {40}, 0)} + t.Fixed(true) +
                Lines{L("ProcessAbort")};
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const json t = Run("loop_test", row.script);
    EXPECT_EQ(t["result"], "0x00000000") << t["stopped"];
    EXPECT_STEPS_EQ(Road(t), row.road(*this));
  }
}

// Simulate Alarm: commands 15 and 189 bring the alarm selection and levels; selection 0 fixes
// the output at the high level, any other at the low level.
TEST_F(LoopTest, SimulateAlarmFixesTheConfiguredLevel) {
  const std::string selection = "ma_analog_output_1_alarm_select";
  struct Row {
    int code;
    const char* level;
    double value;
  };
  // Code 1 alone would not show that the low level is the general case; 239 stands for the
  // selections that have no treatment of their own.
  for (const Row& row : {Row{0, "high_alarm_value", 21.75}, Row{1, "low_alarm_value", 3.6},
                         Row{239, "low_alarm_value", 3.6}}) {
    SCOPED_TRACE(row.code);
    // The "set" entries are values the device's reply writes into the variables. The method
    // therefore sees the selection only after command 15 and the levels only after command 189.
    const json script = {
        {"user", {"ok", Choose(2), "ok", Choose(4), "ok"}},
        {"device",
         {{"15", {{{"set", {{selection, row.code}}}}}},
          {"189",
           {{{"set",
              {{"high_alarm_value", {{"R4", 21.75}}}, {"low_alarm_value", {{"R4", 3.6}}}}}}}}}}};
    const json t = Run("loop_test", script);
    ASSERT_EQ(t["result"], "0x00000000") << t["stopped"];
    // The level is read as a single value widened to double. For 21.75 this changes nothing, but
    // 3.6 has no exact single form, so the value read differs slightly from the literal 3.6.
    const double read = static_cast<double>(static_cast<float>(row.value));
    const Lines expected = Start() + Choice(2) +
                           Lines{L("SendCommand", {15}, 0),
                                 L("SendCommand", {189}, 0),
                                 L("GetIntegerValue", {selection}, row.code),
                                 L("GetFloatValue", {row.level}, read),
                                 L("AssignDouble", {kAv, row.value}, true),
                                 L("SendCommandWithStatus", {40}, 0)} +
                           Fixed(true) + End(AbortRun({"leave_fixed_current_mode"}, Leave()));
    EXPECT_STEPS_EQ(Road(t), expected);
    // The first acknowledgement is the warning, the second the notice of the fixed output. It
    // shows the rounded text 3.6, not the widened digits.
    EXPECT_EQ(StepsOf(t, "Acknowledge")[1]["shown"],
              "Fld dev output is fixed at " + std::string(row.code == 0 ? "21.75" : "3.6") + " mA");
  }
}

// The level choice stays in English; the other prompts follow the run's language.
TEST_F(LoopTest, TheLevelChoiceIsPlainTextInEveryLanguage) {
  // The run is in French, so a level prompt that went through the lookup would differ, or would at
  // least appear among the texts examined in the loop below.
  const json t =
      Run("loop_test", {{"language", "fr"}, {"user", {"ok", Choose(0), "ok", Choose(4), "ok"}}});
  EXPECT_EQ(StepsOf(t, "Acknowledge")[0]["args"][0],
            "ATTENTION- Sortir la boucle du mode automatique");
  EXPECT_EQ(StepsOf(t, "SelectFromList")[0]["args"][0], "Choose AO level");
  EXPECT_EQ(StepsOf(t, "Acknowledge")[1]["shown"], "La sortie de l'instrument est fixée à 4 mA");
  for (const json& step : StepsOf(t, "LocalizeText"))
    EXPECT_EQ(step["args"][0].get<std::string>().find("Choose AO level"), std::string::npos);
}

// Codes 3 and 4 reject the value, whether command 40 has been accepted before in the run or
// not: the response text, no failure message, the list again; the abort list stays as it was.
TEST_F(LoopTest, Codes3And4RejectTheValueAndOfferTheListAgain) {
  struct Row {
    const char* what;
    json script;
    std::function<Lines(LoopTest&)> road;
  };
  // A rejected attempt at 20 mA takes three lines and ends with the response text. The list
  // follows directly, as no id is requested and no notice shown.
  const auto to20 = [](int code) {
    return Lines{L("AssignDouble", {kAv, 20.0}, true), L("SendCommandWithStatus", {40}, code),
                 L("DisplayResponseStatus", {40, code})};
  };
  const std::vector<Row> rows = {
      {"step 7a: code 4 at the first attempt keeps return_to_normal",
       {{"user", {"ok", Choose(0), Choose(4), "ok"}},
        {"device", {{"40", {{{"response_code", 4}}}}}}},
       [](LoopTest& t) {
         // The script has no "ok" between the choices, because a rejected value brings no notice
         // to acknowledge.
         return t.Start() + t.Choice(0) +
                Lines{L("AssignDouble", {kAv, 4.0}, true), L("SendCommandWithStatus", {40}, 4),
                      L("DisplayResponseStatus", {40, 4})} +
                t.End(AbortRun({"return_to_normal"}, ReturnToNormal()));
       }},
      {"step 8b: code 4 after an accepted attempt keeps leave_fixed_current_mode",
       {{"user", {"ok", Choose(0), "ok", Choose(1), Choose(4), "ok"}},
        {"device",
         {{"40", {{{"response_code", 0}}, {{"response_code", 4}}, {{"response_code", 0}}}}}}},
       [to20](LoopTest& t) {
         // The accepted first attempt swapped the abort methods and the rejected second one does
         // not swap them back, since the output is still fixed at 4 mA. The third reply serves the
         // release at the end.
         return t.Start() + t.Choice(0) +
                Lines{L("AssignDouble", {kAv, 4.0}, true), L("SendCommandWithStatus", {40}, 0)} +
                t.Fixed(true) + t.Choice(1) + to20(4) +
                t.End(AbortRun({"leave_fixed_current_mode"}, Leave()));
       }},
      {"step 8b: code 3 after an accepted attempt keeps leave_fixed_current_mode",
       {{"user", {"ok", Choose(0), "ok", Choose(1), Choose(4), "ok"}},
        {"device",
         {{"40", {{{"response_code", 0}}, {{"response_code", 3}}, {{"response_code", 0}}}}}}},
       [to20](LoopTest& t) {
         return t.Start() + t.Choice(0) +
                Lines{L("AssignDouble", {kAv, 4.0}, true), L("SendCommandWithStatus", {40}, 0)} +
                t.Fixed(true) + t.Choice(1) + to20(3) +
                t.End(AbortRun({"leave_fixed_current_mode"}, Leave()));
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("loop_test, ") + row.what);
    const json t = Run("loop_test", row.script);
    EXPECT_EQ(t["result"], "0x00000000") << t["stopped"];
    EXPECT_STEPS_EQ(Road(t), row.road(*this));
  }
}

// An abort inside leave_fixed_current_mode while it runs as the abort method of dac_trim's
// ending: the nested run is an abort run (InAbort true), so it reads the flag set and goes on to
// its end; no second abort run starts, and the outer run's second pass closes the run. Started
// with InAbort false, the nested run would run the abort list again and end before command 40.
TEST_F(DacTrim, AnAbortInsideItsAbortMethodStartsNoSecondAbortRun) {
  const std::string nested = "leave_fixed_current_mode";
  // The eight prompts of dac_trim acknowledged, then an abort at the nested run's notice.
  json atNotice = json::array();
  // The eight are the warning, the connection, the 4 mA notice, entry and question, and the 20 mA
  // notice, entry and question. The ninth answer is the first prompt of the nested run.
  for (int k = 0; k < 8; ++k) atNotice.push_back("ok");
  atNotice.push_back("abort");
  struct Row {
    const char* what;
    json script;
    std::string aborted;  // the nested step whose abort check finds the flag set
  };
  // The second row needs no count for the call: on a road without failures dac_trim makes no
  // delay, so the first DelayFor is the one in the nested run.
  const Row rows[] = {
      {"abort answered at the closing notice",
       {{"user", atNotice}},
       L("Acknowledge", {kNotice, 0}, 0, nested)},
      {"abort during the delay before command 40",
       {{"abort_after", {{{"call", "DelayFor"}}}}},
       L("DelayFor", {3, kReturning, 0}, nullptr, nested)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("dac_trim, ") + row.what);
    const json t = Run("dac_trim", row.script);
    const StepList runs = StepsOf(t, "GetMethodContext");
    // The outer run accounts for one context and the nested run for the other. The assertion
    // guards the index on the next line, and a third context would mean that another abort run had
    // started.
    ASSERT_GE(runs.size(), 2u) << "no nested run";
    EXPECT_EQ(runs[1]["run"], nested);
    EXPECT_EQ(runs.size(), 2u) << "exactly one nested run: " << nested
                               << " must run with InAbort true";
    ASSERT_EQ(t["result"], "0x00000000") << t["stopped"];
    // This is the same road as the undisturbed run, so the abort leaves no trace in it. The
    // difference shows only in the abort checks, which the road omits.
    EXPECT_STEPS_EQ(Road(t), UpTo4mAFixed() + Swap() + Pass(45, 4.0, 0) + To20mA() +
                                 Pass(46, 20.0, 0) + Ending())
        << "the nested run goes on to its end and starts no abort run of its own";
    const Lines steps = AllSteps(t);
    const auto at = std::find(steps.begin(), steps.end(), row.aborted);
    // Both iterators are checked before the step after the match is read, as the match could be
    // missing or be the last step.
    ASSERT_NE(at, steps.end());
    ASSERT_NE(at + 1, steps.end());
    EXPECT_EQ(*(at + 1), L("Aborted", nullptr, true, nested)) << "the flag is set there";
    // The list may be read twice by the outer run, but not by the nested one.
    for (const json& step : StepsOf(t, "AbortMethods")) EXPECT_EQ(step["run"], "dac_trim");
  }
}

// ---- the positions of every array path -----------------------------------------------------

// dynamic_variables[1].ANALOG_VALUE at its line and columns ("line, column" as a diagnostic
// writes them) of the common source CMN7_2; in the device's own source, that member or another.
PathPositions InCommon2(const char* element, const char* member) {
  // A path has two positions: one where the element is taken from the array and one where the
  // member is taken from the record. The columns are written three characters wide, so column 95
  // has a blank after the comma and column 101 has none.
  return {testing_support::kCommon2At + element, testing_support::kCommon2At + member,
          "dynamic_variables[1].ANALOG_VALUE"};
}
// The name has a default because most of the device's own paths end in ANALOG_VALUE; the alarm
// selection passes ALARM_CODE instead.
PathPositions InDevice(const char* element, const char* member,
                       const std::string& name = "ANALOG_VALUE") {
  return {testing_support::kDeviceSourceAt + element, testing_support::kDeviceSourceAt + member,
          "dynamic_variables[1]." + name};
}

// Every array path of each method, in road order, with the positions of its diagnostics. Where
// an abort run ends the road, leave_fixed_current_mode resolves its own path last.
TEST_F(AnalogOutput, EachArrayPathReportsAtItsOwnPositions) {
  const PathPositions leaving = InCommon2(" 435, 63", " 435, 69");
  // This path sits in the part of loop_test that the choices share, so the same position returns
  // after each accepted value.
  const PathPositions fixedId = InDevice(" 629, 84", " 629, 90");
  const PathPositions alarmCode = InDevice(" 583, 58", " 583, 64", "ALARM_CODE");
  const std::string selection = "ma_analog_output_1_alarm_select";
  // For dac_trim the paths are the assignment of 4 mA, the id, the entry and the reset, then the
  // assignment of 20 mA, the entry and the reset, and last the abort method's own. The scaled trim
  // has two assignments for each end. In loop_test command 15 is scripted to deliver selection 0
  // and then 1, so both alarm branches are visited. The two notice methods have empty lists.
  const std::vector<PathRoad> roads = {
      {"leave_fixed_current_mode on its own",
       "leave_fixed_current_mode",
       json::object(),
       {leaving}},
      {"dac_trim, both ends trimmed at the first reading",
       "dac_trim",
       json::object(),
       {InCommon2(" 152, 63", " 152, 69"), InCommon2(" 165, 69", " 165, 75"),
        InCommon2(" 169, 95", " 169,101"), InCommon2(" 171, 71", " 171, 77"),
        InCommon2(" 191, 63", " 191, 69"), InCommon2(" 203, 95", " 203,101"),
        InCommon2(" 205, 71", " 205, 77"), leaving}},
      {"scaled_dac_trim, the scale kept",
       "scaled_dac_trim",
       Scaled({"ok"}, 12.5, 19.75),
       {InCommon2(" 287, 63", " 287, 69"), InCommon2(" 303, 71", " 303, 77"),
        InCommon2(" 324, 63", " 324, 69"), InCommon2(" 337, 71", " 337, 77"), leaving}},
      {"loop_test: 4mA, 20mA, the high and the low alarm, Other, End",
       "loop_test",
       {{"user",
         {"ok", Choose(0), "ok", Choose(1), "ok", Choose(2), "ok", Choose(2), "ok", Choose(3),
          Enter(12), "ok", Choose(4), "ok"}},
        {"device", {{"15", {{{"set", {{selection, 0}}}}, {{"set", {{selection, 1}}}}}}}}},
       {InDevice(" 573, 79", " 573, 85"), fixedId, InDevice(" 577, 79", " 577, 85"), fixedId,
        alarmCode, InDevice(" 585, 84", " 585, 90"), fixedId, alarmCode,
        InDevice(" 589, 84", " 589, 90"), fixedId, InDevice(" 595,103", " 595,109"), fixedId,
        leaving}},
      {"return_to_normal: no path", "return_to_normal", json::object(), {}},
      {"warning_message: no path", "warning_message", json::object(), {}},
  };
  for (const PathRoad& road : roads)
    ASSERT_NO_FATAL_FAILURE(ExpectEachPathReportsAtItsPositions(road));
}

// ---- failures ------------------------------------------------------------------------------

// Each host call of a method's normal road fails in turn: the run ends with that call's code
// at that call, and no abort run starts.
TEST_F(AnalogOutput, EveryHostCallFailingEndsTheRunWithItsCode) {
  // An empty script is enough where plain acknowledgements lead through the method. The loop test
  // has to choose End explicitly, since its list otherwise keeps coming back.
  const testing_support::NormalRoad rows[] = {
      {"return_to_normal", json::object()},
      {"warning_message", json::object()},
      {"leave_fixed_current_mode", json::object()},
      {"dac_trim", json::object()},
      {"scaled_dac_trim", json::object()},
      {"loop_test", {{"user", {"ok", Choose(0), "ok", Choose(4), "ok"}}}},
  };
  // The wrapper stops at the first method that fails fatally, so the rows after it are not run.
  for (const auto& row : rows) ASSERT_NO_FATAL_FAILURE(ExpectEveryCallEndsTheRun(row));
}

}  // namespace
