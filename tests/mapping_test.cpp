// The mapping and alarm-configuration methods run on the reference host: their attributes, the
// roads of each method as the ordered (built-in, arguments) list of the transcript, the probes
// with their diagnostics, the option lists of every sensor configuration, the retries and
// aborts of the remapping write, and every host call failing in turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "call_log.h"
#include "host/classes.h"
#include "method_answers.h"
#include "method_runs.h"
#include "stage.h"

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

// These names are used three ways: to start a run, as the argument expected in GetMethodContext,
// AddAbortMethod and RemoveAbortMethod lines, and, through In, as the prefix on the lines of a
// nested run. A changed name must therefore match in all three.
const std::string kRemap = "METHOD_variable_remapping";
const std::string kReread = "AM_re_read_mapping";
const std::string kLoopMsg = "auto_loop_msg";
const std::string kHotBackup = "METHOD_configure_hot_backup";
const std::string kNonPv = "METHOD_configure_non_pv_errors";

// Compared character for character with the Acknowledge argument, so the spaces before and after
// each \r\n are part of the expectation. The remapping, hot backup and non-PV roads all expect
// this text just before auto_loop_msg goes on the abort list.
const std::string kLoopWarning =
    "   -WARNING-   \r\nPressing 'OK' will \r\nchange device output. \r\nPut loop in manual.";
// The method's own last prompt. Roads expect it after auto_loop_msg has been taken off the abort
// list, so that an abort at this prompt runs no abort method.
const std::string kLoopNotice =
    "\r\n   -WARNING-   \r\n\r\nReturn control loop \r\nto automatic control.";
// The argument of the call carries the placeholders unfilled; the filled-in text is found in the
// step's "shown" entry. Placeholder n stands for element n of the id list passed beside it, so
// %{0} needs the primary variable's id first.
const std::string kDisplay =
    "Variable mapping:\r\n  PV is %{0}\r\n  SV is %{1}\r\n  TV is %{2}\r\n  QV is %{3}";
const std::string kWriteProtected =
    " >>> ABORTING <<<\r\nWrite Protection is enabled, it must be disabled prior to this "
    "operation.";
// This is a raw string, so the doubled backslashes are two characters each in the expected
// diagnostic too. The tests append the position and the message, for example ":6195,115: " and
// then the text.
const std::string kSource =
    R"(C:\\FDT_DTM\\device_dtms\\divisions\\dudodovu rorizevuzez\\temperature\\hart\\7720\\4.1\\src\\7720_54x.ddl)";
// SelectFromList answers with the zero-based position in such a list, so the order here decides
// the code assigned: Snsr 1 gives 2, Snsr 2 gives 3, Diff 0, Snsr Average 4, First Good 5,
// TermTemp 1 and Not Used 250.
const std::string kBothOptions = "Snsr 1;Snsr 2;Diff;Snsr Average;First Good;TermTemp;Not Used";
// The first five positions mean the same codes as in kBothOptions, though the fourth is worded
// "Average". There is no TermTemp or Not Used for the primary variable, so index 5, valid in the
// other list, trips the method's assertion here.
const std::string kPvOptions = "Snsr 1;Snsr 2;Diff;Average;First Good";
// Besides being part of the expected road, this text is how TheRetryAnswerIsNotKeptInUsrInput
// tells the retry question from the variable choices, which use the same SelectFromList call.
const std::string kTryAgain = "Do you wish to correct the problem and try again?";

// Lines of a run of the method `run` (empty: the outer run).
Lines In(const std::string& run, Lines lines) {
  // The outer run's lines carry no prefix, so an empty name must leave them as they are; prefixing
  // would give them a bare ": ". The list is taken by value, so the caller's copy stays unchanged.
  if (run.empty()) return lines;
  for (std::string& line : lines) line = run + ": " + line;
  return lines;
}

// A command sent with SendCommand, answering `code`.
std::string Send(int command, int code = 0) {
  // The code is the expected result of the call, not an argument. A refused command is thus
  // written as, for instance, Send(161, 7), and still counts as a command sent.
  return L("SendCommand", {command}, code);
}
std::string Ack(const std::string& text) {
  return L("Acknowledge", {text, 0}, 0);
}
// The choice is what the scripted user answered and need not lie within the options: rows pass -1,
// 7 or 9 to see what a method makes of an index outside its list.
std::string Select(const std::string& prompt, const std::string& options, int choice) {
  return L("SelectFromList", {prompt, 0, options}, choice);
}
std::string Get(const std::string& variable, int value) {
  return L("GetIntegerValue", {variable}, value);
}
// The result is a boolean, unlike the integer results of the other helpers, so it is written to
// the expected line as true or false.
std::string Assign(const std::string& variable, int value, bool stored = true) {
  return L("AssignInteger", {variable, value}, stored);
}

// The sensor-use probe with the sensor types the host holds.
Lines SensorProbe(int type1, int type2) {
  // Both sensors are probed whatever the first one answers: selector 0, command 140, type of
  // sensor 1, then the same with selector 1 for sensor 2. The selector is assigned before its
  // command 140, and the probe ends with it at 1.
  return {Assign("sensor_number_variable_code", 0), Send(140), Get("sensor_1_type", type1),
          Assign("sensor_number_variable_code", 1), Send(140), Get("sensor_2_type", type2)};
}

// AM_re_read_mapping run as an abort method.
Lines Reread() {
  // The lines carry the method's name because they belong to a run nested in another method's
  // abort run. RereadingSendsTheThreeReadsWhateverTheyAnswer strips that prefix to reuse the list
  // for a run of its own.
  return In(kReread, {L("GetMethodContext", {kReread}), L("SetAllResponseCodesAction", {0}),
                      L("SetCommStatusAction", {255, 0}), L("SetDeviceStatusAction", {255, 0}),
                      L("SetNoDeviceAction", {0}), Send(50), Send(15), Send(14)});
}

// Fixture for runs of the mapping and alarm methods. Expected lines that hold variable ids are
// built by members, since an id is a position on the running host; lines that are the same on any
// host come from the free functions above.
class Mapping : public MethodRunTest {
 public:
  // A run on a fresh host: no value of an earlier run carries over.
  json Fresh(const std::string& method, const json& script = json::object()) {
    // Rows and loop passes change sensor types, mapping codes and alarm mode, so without a new
    // host a row would start from what the row before it left. It also drops anything arranged on
    // the old host, so tests that replace sensors call StartHost and Run themselves.
    StartHost(true);
    return Run(method, script);
  }
  // The id of a variable: its position among the registered variables.
  int VariableId(const std::string& name) { return testing_support::VariableId(host(), name); }
  // The order PV, SV, TV, QV must stay that of the placeholders in kDisplay and of the
  // GetVariableId calls in ShowMapping, which indexes this list by position.
  std::vector<int> MappingIds() {
    return {VariableId("primary_variable_code"), VariableId("secondary_variable_code"),
            VariableId("tertiary_variable_code"), VariableId("fourth_variable_code")};
  }
  // Command 50, the four ids and the display.
  Lines ShowMapping() {
    // The ids are taken from the host running at the time of the call, so the expected lines are
    // built after Fresh has started the host that made the transcript.
    const std::vector<int> ids = MappingIds();
    return {Send(50),
            L("GetVariableId", {"primary_variable_code"}, ids[0]),
            L("GetVariableId", {"secondary_variable_code"}, ids[1]),
            L("GetVariableId", {"tertiary_variable_code"}, ids[2]),
            L("GetVariableId", {"fourth_variable_code"}, ids[3]),
            L("Acknowledge", {kDisplay, ids}, 0)};
  }
  // sensor_variables: element 0 stands for `first` from now on, element 1 for
  // sensor_2_variables.
  void ReplaceFirstSensor(const platform::ComPtr<host::IHartItemRef>& first) {
    // Call this between StartHost and Run. A failed ASSERT leaves just this function, so the
    // caller wraps it in ASSERT_NO_FATAL_FAILURE to keep the test from going on with half an
    // arrangement.
    ASSERT_EQ(host().Evaluate("sensor_variables"), S_OK);
    platform::ComPtr<host::IHartItemArray> array;
    ASSERT_EQ(host().Find("sensor_variables").As(&array), S_OK);
    platform::ComPtr<host::IHartElementList> list;
    ASSERT_EQ(platform::CreateInstance(host::clsid::HartElementList, &list), S_OK);
    // The new list takes the place of the whole old one, so element 1 has to be given again
    // although it does not change; without it the probe of sensor 2 would find no element either.
    const std::pair<int, platform::ComPtr<host::IHartItemRef>> elements[] = {
        {0, first},
        {1, testing_support::NewRef("sensor_2_variables", host::ReferenceKind::Collection)}};
    for (const auto& [index, ref] : elements) {
      platform::ComPtr<host::IHartElement> element;
      ASSERT_EQ(platform::CreateInstance(host::clsid::HartElement, &element), S_OK);
      ASSERT_EQ(element->put_Index(index), S_OK);
      ASSERT_EQ(element->putref_Reference(ref.get()), S_OK);
      ASSERT_EQ(list->Add(element.get(), 0, 0), S_OK);
    }
    ASSERT_EQ(array->putref_Elements(list.get()), S_OK);
  }
  // The member SENSOR_TYPE of sensor_1_variables stands for `ref` from now on.
  void ReplaceSensorType(const platform::ComPtr<host::IHartItemRef>& ref) {
    // The member list put in at the end holds SENSOR_TYPE alone and replaces the old list as a
    // whole. As with ReplaceFirstSensor, it must run on the started host before Run, and the
    // caller has to check for a fatal failure.
    ASSERT_EQ(host().Evaluate("sensor_1_variables"), S_OK);
    platform::ComPtr<host::IHartCollection> collection;
    ASSERT_EQ(host().Find("sensor_1_variables").As(&collection), S_OK);
    platform::ComPtr<host::IHartMemberList> list;
    ASSERT_EQ(platform::CreateInstance(host::clsid::HartMemberList, &list), S_OK);
    platform::ComPtr<host::IHartMember> member;
    ASSERT_EQ(platform::CreateInstance(host::clsid::HartMember, &member), S_OK);
    ASSERT_EQ(member->put_Name("SENSOR_TYPE"), S_OK);
    ASSERT_EQ(member->putref_Reference(ref.get()), S_OK);
    ASSERT_EQ(list->Add(member.get()), S_OK);
    ASSERT_EQ(collection->putref_Members(list.get()), S_OK);
  }
};

// The locals table handed over before the first prompt of `call`.
json TableBefore(const json& transcript, const std::string& call, std::size_t nth = 0) {
  // Walks the steps in order, keeping the latest table seen, and returns it on reaching the
  // matching call. `nth` counts from zero: with SelectFromList and 1 it gives the table in force
  // at the remapping's second choice, the one for SV.
  json table;
  std::size_t seen = 0;
  for (const json& step : transcript["steps"]) {
    if (step["call"] == "SetLocals") table = step["args"][0];
    if (step["call"] == call && seen++ == nth) return table;
  }
  // A transcript with too few such calls gives a JSON null rather than an empty table, so that a
  // caller can tell "no such prompt" from "no locals"; TheNonPvAlarmBranches relies on this for
  // the branch without a choice.
  return nullptr;
}

// A locals table of numbers as the transcript writes it: [name, value] pairs in order.
json Table(const std::vector<std::pair<std::string, int>>& locals) {
  // Starting from an array makes an empty list compare as [] and not as null. Pairs are used
  // because a plain JSON object of this library sorts its keys, which would lose the order of the
  // locals that the tests check.
  json out = json::array();
  for (const auto& [name, value] : locals) out.push_back(json::array({name, value}));
  return out;
}

// ---- attributes --------------------------------------------------------------------------

TEST_F(Mapping, AttributesPutHelpThenLabel) {
  struct Row {
    std::string method;
    std::string label;
    std::string help;
  };
  const Row rows[] = {
      {"METHOD_variable_mapping", "Variable mapping",
       "Variable mapping - Display information as to how the device variables are mapped into "
       "PV, SV, TV and QV."},
      {kReread, "Re-read Var Map", "Re-reads the variable mapping."},
      {kRemap, "Variable re-map",
       "Variable re-mapping - Re-map the device variables into PV, SV, TV and QV. Generally "
       "sensor(s) should be configured before Variable Mapping. PV must be a properly "
       "configured choice."},
      {kHotBackup, "Config Hot BU",
       "Configuration of Hot Backup Mode- (See Manual for Complete Details) Hot Backup "
       "suppresses an alarm as long as one of the sensors is functioning properly. Hot Backup "
       "information is available in status. Both sensors must be configured prior to enabling "
       "Hot Backup. PV is mapped to Averaging or First Good as part of enabling Hot Backup."},
      {kNonPv, "Non-PV Alarms", "Configure Non-PV Alarms."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.method);
    // The second pass evaluates the same method again on the same host and must again log exactly
    // the two puts, help first, so a repeated evaluation neither skips an attribute nor adds a
    // call.
    for (int repeat = 0; repeat < 2; ++repeat) {
      const json item = Evaluated(row.method);
      EXPECT_EQ(testing_support::Members(host().Log()),
                (std::vector<std::string>{"put_Help", "put_Label"}));
      EXPECT_EQ(item.at("Label"), row.label);
      EXPECT_EQ(item.at("Help"), row.help);
    }
  }
}

// ---- the mapping display -----------------------------------------------------------------

TEST_F(Mapping, TheMappingDisplayReadsTheMappingAndNamesTheFourCodes) {
  // The device's reply to command 50 changes the primary code to 4 while the other three keep the
  // host's start values 3, 1 and 0. A display showing 4 therefore proves that the codes are taken
  // after the command and not before it.
  const json t = Fresh("METHOD_variable_mapping",
                       {{"device", {{"50", {{{"set", {{"primary_variable_code", 4}}}}}}}}});
  EXPECT_EQ(t["result"], "0x00000000");
  EXPECT_STEPS_EQ(Road(t),
                  (Lines{L("GetMethodContext", {"METHOD_variable_mapping"}),
                         L("SetCommStatusAction", {255, 0}), L("SetDeviceStatusAction", {255, 0})} +
                   ShowMapping()));
  // The codes as the device reported them, the not-used code included.
  EXPECT_EQ(StepsOf(t, "Acknowledge")[0]["shown"],
            "Variable mapping:\r\n  PV is 4\r\n  SV is 3\r\n  TV is 1\r\n  QV is 0");
  // One local is expected, v_id, whose value is the array of the four ids. Table cannot build
  // this, since it takes plain integers, so the array is dumped into the JSON text.
  EXPECT_EQ(TableBefore(t, "Acknowledge"),
            json::parse(R"([["v_id", )" + json(MappingIds()).dump() + "]]"));
  // The display changes nothing on the device, and it is expected to register no abort method at
  // all.
  EXPECT_TRUE(StepsOf(t, "AddAbortMethod").empty());
}

// The same abort request is scripted twice, and the outcome differs just by in_abort: a run
// started by the host obeys it, a run that is itself an abort method carries on.
TEST_F(Mapping, TheMappingDisplayOnAbort) {
  const std::string m = "METHOD_variable_mapping";
  // Aborted after command 50: no id is taken and nothing is shown.
  json t = Fresh(m, {{"abort_after", {{{"call", "SendCommand"}}}}});
  EXPECT_EQ(t["result"], "0x00000000");
  EXPECT_TRUE(StepsOf(t, "GetVariableId").empty());
  EXPECT_TRUE(StepsOf(t, "Acknowledge").empty());
  // A completed abort run leaves two AbortMethods steps even if its list is empty. A run that
  // breaks off inside an abort method leaves one, as AFailureInsideTheRereadEndsTheRemapping
  // expects.
  EXPECT_EQ(StepsOf(t, "AbortMethods").size(), 2u);
  // Run as an abort method, the same flag is ignored and every step runs.
  t = Fresh(m, {{"in_abort", true}, {"abort_after", {{{"call", "SendCommand"}}}}});
  EXPECT_EQ(StepsOf(t, "GetVariableId").size(), 4u);
  EXPECT_EQ(StepsOf(t, "Acknowledge").size(), 1u);
  EXPECT_TRUE(StepsOf(t, "AbortMethods").empty());
}

// ---- re-reading the mapping --------------------------------------------------------------

TEST_F(Mapping, RereadingSendsTheThreeReadsWhateverTheyAnswer) {
  const json t = Fresh(kReread, {{"device", {{"50", {{{"response_code", 16}}}}}}});
  EXPECT_EQ(t["result"], "0x00000000");
  Lines expected = Reread();
  // The first ": " in each line is the end of the prefix that In added, since the method name
  // holds none; cutting two characters past it leaves the bare line.
  for (std::string& line : expected) line = line.substr(line.find(": ") + 2);
  // Index 5 is command 50: the context and the four action settings take indexes 0 to 4. The
  // commands 15 and 14 after it stay expected, so the refusal by code 16 must not end the run.
  expected[5] = Send(50, 16);
  EXPECT_STEPS_EQ(Road(t), expected);
  EXPECT_TRUE(StepsOf(t, "SetLocals").empty());
}

TEST_F(Mapping, RereadingOnItsOwnStopsAtAnAbort) {
  // Started by the host and aborted after command 50: its own (empty) list runs, it ends.
  json t = Fresh(kReread, {{"abort_after", {{{"call", "SendCommand"}}}}});
  EXPECT_EQ(StepsOf(t, "SendCommand").size(), 1u);
  EXPECT_EQ(StepsOf(t, "AbortMethods").size(), 2u);
  // As an abort method the flag is ignored: all three commands go out.
  t = Fresh(kReread, {{"in_abort", true}, {"abort_after", {{{"call", "SendCommand"}}}}});
  EXPECT_EQ(StepsOf(t, "SendCommand").size(), 3u);
}

// ---- the probes ----------------------------------------------------------------------------

// Write protection in both configuration methods: the text, ProcessAbort and an empty abort
// run; nothing probed or assigned. With InAbort true the run goes on to the sensor probe.
TEST_F(Mapping, AWriteProtectedDeviceEndsTheConfigurationMethods) {
  for (const std::string& m : {kHotBackup, kNonPv}) {
    SCOPED_TRACE(m);
    const json values = {{"write_protect", 1}};
    json t = Fresh(m, {{"values", values}});
    EXPECT_EQ(t["result"], "0x00000000");
    // The message is followed at once by ProcessAbort, before any sensor is probed, and the abort
    // run has nothing to do because no abort method has been added yet.
    EXPECT_STEPS_EQ(Road(t),
                    (Lines{L("GetMethodContext", {m}), L("SetAllResponseCodesAction", {0}),
                           L("SetCommStatusAction", {255, 0}), Send(15), Get("write_protect", 1),
                           Ack(kWriteProtected), L("ProcessAbort")} +
                     AbortRun(json::array(), {})));
    // The table before the text holds every local at 0.
    for (const json& entry : TableBefore(t, "Acknowledge")) EXPECT_EQ(entry[1], 0);
    // The non-PV method has one local more, hot_backup_pvs, which the hot backup method does not
    // keep; TheProbesFindSensorUseAndHotBackup lists both tables by name.
    EXPECT_EQ(TableBefore(t, "Acknowledge").size(), m == kNonPv ? 5u : 4u);

    t = Fresh(m, {{"values", values}, {"in_abort", true}});
    const Lines road = Road(t);
    // Guards the two index reads below. Index 6 is ProcessAbort in either method, and index 7 must
    // be the first step of the sensor probe, which shows that ProcessAbort did not end a run with
    // in_abort set.
    ASSERT_GT(road.size(), 8u);
    EXPECT_EQ(road[6], L("ProcessAbort"));
    EXPECT_EQ(road[7], Assign("sensor_number_variable_code", 0));
  }
  // Any value other than 1 is no protection: command 140 follows command 15.
  const json t = Fresh(kNonPv, {{"values", {{"write_protect", 2}}}, {"user", {"ok", "ok", "ok"}}});
  EXPECT_EQ(Road(t)[4], Get("write_protect", 2));
  EXPECT_EQ(Road(t)[5], Assign("sensor_number_variable_code", 0));
}

// The sensor-use probe and the hot-backup state probe, seen in the locals that the first
// prompt after them hands over, and in the commands sent.
TEST_F(Mapping, TheProbesFindSensorUseAndHotBackup) {
  // The second line of fields is the expected locals, the third the commands expected. A type of
  // 250 counts as not in use. Command 50 is sent when both sensors are in use, and command 160
  // when PV is then 4 or 5.
  struct Row {
    int type1, type2, pv, mode;
    int s1, s2, used, pvs;
    bool read50, read160;
  };
  // PV 4 or 5 sets hot_backup_pvs to -1, and a mode of 1 or 2 on top of that sets hot_backup_used
  // to 1. For example 2/2 with PV 4 and mode 0 gives 0 and -1, with mode 2 it gives 1 and -1,
  // while mode 3 leaves hot_backup_used at 0.
  const Row rows[] = {
      {2, 2, 2, 2, 1, 1, 0, 0, true, false},      {2, 2, 0, 2, 1, 1, 0, 0, true, false},
      {2, 2, 250, 2, 1, 1, 0, 0, true, false},    {2, 2, 4, 0, 1, 1, 0, -1, true, true},
      {2, 2, 5, 1, 1, 1, 1, -1, true, true},      {2, 2, 4, 2, 1, 1, 1, -1, true, true},
      {2, 250, 4, 2, 1, 0, 0, 0, false, false},   {250, 2, 5, 2, 0, 1, 0, 0, false, false},
      {250, 250, 4, 2, 0, 0, 0, 0, false, false}, {128, 9, 5, 3, 1, 1, 0, -1, true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message()
                 << r.type1 << "/" << r.type2 << " pv " << r.pv << " mode " << r.mode);
    // The user aborts at the first prompt, so the table handed over before it holds the result of
    // the probes alone, with usrInput still 0.
    const json script = {{"values",
                          {{"sensor_1_type", r.type1},
                           {"sensor_2_type", r.type2},
                           {"primary_variable_code", r.pv},
                           {"suspend_non_pv_alarm_mode", r.mode}}},
                         {"user", {"abort"}}};
    const json t = Fresh(kNonPv, script);
    EXPECT_EQ(TableBefore(t, "Acknowledge"), Table({{"snsr_1_used", r.s1},
                                                    {"snsr_2_used", r.s2},
                                                    {"hot_backup_used", r.used},
                                                    {"hot_backup_pvs", r.pvs},
                                                    {"usrInput", 0}}));
    Lines probe = SensorProbe(r.type1, r.type2);
    if (r.read50) probe = probe + Lines{Send(50), Get("primary_variable_code", r.pv)};
    if (r.read160) probe = probe + Lines{Send(160), Get("suspend_non_pv_alarm_mode", r.mode)};
    const Lines road = Road(t);
    ASSERT_GE(road.size(), 8u);
    // Five steps come before the probe: the context, two action settings, command 15 and the
    // write_protect read. Three come after it: the aborted prompt and the two steps of an abort
    // run with an empty list. What remains must be the probe exactly.
    EXPECT_STEPS_EQ(Lines(road.begin() + 5, road.end() - 3), probe);
    // The probe leaves sensor_number_variable_code at 1.
    EXPECT_EQ(t["values"].at("sensor_number_variable_code"), json({{"I2", 1}}));

    // METHOD_configure_hot_backup probes the same way, without hot_backup_pvs.
    const json h = Fresh(kHotBackup, script);
    EXPECT_EQ(TableBefore(h, "Acknowledge"), Table({{"snsr_1_used", r.s1},
                                                    {"snsr_2_used", r.s2},
                                                    {"hot_backup_used", r.used},
                                                    {"usrInput", 0}}));
    const Lines hroad = Road(h);
    ASSERT_GE(hroad.size(), 8u);
    EXPECT_STEPS_EQ(Lines(hroad.begin() + 5, hroad.end() - 3), probe);
  }
}

// Aborted at the first command 140: sensor 2 is not probed, nothing more is sent.
TEST_F(Mapping, AnAbortAtTheFirstSensorEndsTheProbe) {
  // The script counts calls from 1. Command 15 is the first SendCommand of this method, so the
  // second is the command 140 sent for sensor 1.
  const json t = Fresh(kHotBackup, {{"abort_after", {{{"call", "SendCommand"}, {"nth", 2}}}}});
  EXPECT_EQ(t["result"], "0x00000000");
  EXPECT_EQ(StepsOf(t, "SendCommand").size(), 2u);
  EXPECT_EQ(StepsOf(t, "AssignInteger").size(), 1u);
  // The selector still at 0 shows that the run stopped before the second assignment, which would
  // have made it 1.
  EXPECT_EQ(t["values"].at("sensor_number_variable_code"), json({{"I2", 0}}));
}

// The sensor-type paths of each method: the diagnostic of each outcome at the method's own line,
// "!Nothing!" read in place of the type, and the probe going on.
TEST_F(Mapping, UnresolvedSensorTypesReportAtEachMethodsLines) {
  // The two numbers are the source positions reported for the sensor 1 and sensor 2 paths; they
  // differ between the methods because each has its own copy of the probe. The script takes the
  // run past the probe and then ends it.
  struct Method {
    std::string name;
    int line1, line2;
    json script;
  };
  // The remapping needs three answers: its loop warning comes before the probe, the abort falls on
  // the PV choice, and the last "ok" is for the notice that auto_loop_msg shows in the abort run.
  // The other two methods have no prompt before the probe and can abort at their first.
  const Method methods[] = {{kRemap, 6195, 6197, {{"user", {"ok", "abort", "ok"}}}},
                            {kHotBackup, 6397, 6398, {{"user", {"abort"}}}},
                            {kNonPv, 6483, 6484, {{"user", {"abort"}}}}};
  // An outcome is brought about either by changing the host beforehand (arrange) or by a fault in
  // one call; the unused one is null. A null text means that no diagnostic is expected, and the
  // column is then not used.
  struct Outcome {
    const char* what;
    std::function<void(Mapping&)> arrange;
    json fault;
    int column;
    const char* text;
  };
  // Column 115 goes with an array element that is no collection, column 122 with a member that is
  // absent or of the wrong kind. The faults use the code S_OK, so the call reports success and the
  // run goes on. A missing element is the one outcome that leaves the error list empty.
  const std::vector<Outcome> outcomes = {
      {"element not a collection",
       [](Mapping& m) {
         m.ReplaceFirstSensor(
             testing_support::NewRef("sensor_1_type", host::ReferenceKind::Variable));
       },
       nullptr, 115, "reference must evaluate to collections"},
      {"member missing",
       nullptr,
       {{"call", "GetCollectionMember"}, {"code", "S_OK"}},
       122,
       "reference evaluates to Nothing"},
      {"member not a variable",
       [](Mapping& m) {
         m.ReplaceSensorType(testing_support::NewRef("dac_trim", host::ReferenceKind::Method));
       },
       nullptr, 122, "reference must evaluate to variables"},
      {"no element", nullptr, {{"call", "GetArrayElement"}, {"code", "S_OK"}}, 0, nullptr},
  };
  for (const Method& m : methods) {
    for (const Outcome& o : outcomes) {
      SCOPED_TRACE(m.name + ": " + o.what);
      // Started here and not through Fresh, which would start another host after the arrangement
      // and so undo it.
      StartHost(true);
      if (o.arrange) {
        ASSERT_NO_FATAL_FAILURE(o.arrange(*this));
      }
      json script = m.script;
      if (!o.fault.is_null()) script["fault"] = o.fault;
      const json t = Run(m.name, script);
      EXPECT_EQ(t["result"], "0x00000000");
      char at[32];
      std::snprintf(at, sizeof at, ":%4d,%3d: ", m.line1, o.column);
      const json errors = o.text ? json::array({kSource + at + o.text}) : json::array();
      EXPECT_EQ(t["errors"], errors);
      const StepList reads = StepsOf(t, "GetIntegerValue");
      // The hot backup and non-PV methods read write_protect before they probe, and the remapping
      // does not. Skipping that read lets one check find the first sensor read in all three.
      const auto first = std::find_if(reads.begin(), reads.end(), [](const json& s) {
        return s["args"][0] != "write_protect";
      });
      ASSERT_NE(first, reads.end());
      EXPECT_EQ((*first)["args"][0], "!Nothing!");
      ASSERT_NE(std::next(first), reads.end());
      // The next read being sensor 2's proves that the unresolved path of sensor 1 did not end the
      // probe.
      EXPECT_EQ((*std::next(first))["args"][0], "sensor_2_type");
    }
    // Sensor 2's path reports at its own line.
    SCOPED_TRACE(m.name + ": sensor 2");
    StartHost(true);
    json script = m.script;
    // GetCollectionMember is called once for each sensor, so the second call belongs to sensor 2
    // and the diagnostic must carry line2, while sensor 1 resolves without an error.
    script["fault"] = {{"call", "GetCollectionMember"}, {"nth", 2}, {"code", "S_OK"}};
    const json t = Run(m.name, script);
    char at[32];
    std::snprintf(at, sizeof at, ":%4d,122: ", m.line2);
    EXPECT_EQ(t["errors"], json::array({kSource + at + "reference evaluates to Nothing"}));
  }
}

// ---- the remapping dialogue --------------------------------------------------------------

class Remapping : public Mapping {
 public:
  // Codes 5 and 9 are given their own action after the setting for all codes, and those two do
  // abort the run. The warning comes before the abort methods are added, so an abort there runs
  // none. AM_re_read_mapping goes on the list first, and the abort run keeps that order.
  Lines Start() {
    return {L("GetMethodContext", {kRemap}),
            L("SetCommStatusAction", {255, 0}),
            L("SetAllResponseCodesAction", {0}),
            L("SetResponseCodeAction", {5, 1}),
            L("SetResponseCodeAction", {9, 1}),
            L("SetDeviceStatusAction", {255, 0}),
            Ack(kLoopWarning),
            L("AddAbortMethod", {kReread}, true),
            L("AddAbortMethod", {kLoopMsg}, true)};
  }
  // Start, probe and mapping read with both sensors of type 2.
  Lines Opening(int type1 = 2, int type2 = 2) {
    // Command 50 is expected for any sensor types, even 250 and 250, because the remapping reads
    // the mapping before it looks at which sensors are in use.
    return Start() + SensorProbe(type1, type2) + Lines{Send(50)};
  }
  // The mapping is written with SendCommandWithStatus, a call of another name than SendCommand.
  // Scripts that abort or fail at the nth SendCommand therefore do not count these writes.
  static std::string Write(int code = 0) { return L("SendCommandWithStatus", {51}, code); }
  // Expected once the PV pass is done with its write: after a successful write, or, in a run with
  // in_abort set, after a refused one whose ProcessAbort did not end the run. The SV, TV and QV
  // writes are followed by none of these.
  static Lines AfterPv() { return {L("DelayFor", {2, "", 0}), Send(15), Send(14)}; }
  // The answer is the index in the list: 0 repeats the choice and the write, 1 leads to
  // ProcessAbort. The caller adds the lines that follow from either.
  static Lines Failed(int code, int answer) {
    return {L("DisplayResponseStatus", {51, code}),
            Select(kTryAgain, "Yes;No- Abort method", answer)};
  }
  // AM_re_read_mapping comes off the list before the final read, and auto_loop_msg after the
  // display. An abort in between thus still tells the user about the loop, and one at the notice
  // itself does not show the notice a second time.
  Lines Ending() {
    return Lines{L("RemoveAbortMethod", {kReread}, true)} + ShowMapping() +
           Lines{L("RemoveAbortMethod", {kLoopMsg}, true), Ack(kLoopNotice)};
  }
  // The PV choice with PV on a code that is not 4 or 5 (read twice), from the five options.
  static Lines PvChoice(int pv, int choice, int code) {
    // The caller gives both the index and the code, since the code does not follow from the index
    // by arithmetic: PvChoice(2, 3, 4) picks "Average" at index 3 and assigns 4. With a PV of 4 or
    // 5, command 160 and the mode reads would come in between.
    return {Get("primary_variable_code", pv), Get("primary_variable_code", pv),
            Select("Select PV", kPvOptions, choice), Assign("primary_variable_code", code)};
  }
  static Lines Other(const std::string& prompt, const std::string& variable, int choice, int code,
                     const std::string& options = kBothOptions) {
    // Unlike the PV choice, these choices read no variable first. The options must be given when
    // fewer than two sensors are in use, as the default is the list for both.
    return {Select(prompt, options, choice), Assign(variable, code)};
  }
};

// The answers run in prompt order: the warning, then PV 3 (code 4), SV 5 (code 1), TV 6 (code
// 250), QV 2 (code 0), the display and the loop notice. Only the PV write is followed by the delay
// and commands 15 and 14.
TEST_F(Remapping, TheNormalRoadWritesEachChoiceAndShowsTheDevicesMapping) {
  const json t =
      Fresh(kRemap, {{"user", {"ok", Choose(3), Choose(5), Choose(6), Choose(2), "ok", "ok"}}});
  EXPECT_EQ(t["result"], "0x00000000");
  EXPECT_STEPS_EQ(Road(t),
                  Opening() + PvChoice(2, 3, 4) + Lines{Write()} + AfterPv() +
                      Other("Select SV", "secondary_variable_code", 5, 1) + Lines{Write()} +
                      Other("Select TV", "tertiary_variable_code", 6, 250) + Lines{Write()} +
                      Other("Select QV", "fourth_variable_code", 2, 0) + Lines{Write()} + Ending());
  EXPECT_EQ(t["abort_list"], json::array());
  // Every write carries all four codes as they stand: the PV written before, the others as
  // read at the start.
  const StepList writes = StepsOf(t, "SendCommandWithStatus");
  // The transcript writes a value with its variant type, I2 being a 16-bit signed integer, so the
  // bare numbers are wrapped before they are compared.
  const auto request = [](int pv, int sv, int tv, int qv) {
    const auto pair = [](const char* name, int value) {
      return json::array({name, json{{"I2", value}}});
    };
    return json::array({pair("primary_variable_code", pv), pair("secondary_variable_code", sv),
                        pair("tertiary_variable_code", tv), pair("fourth_variable_code", qv)});
  };
  // The device starts with SV 3, TV 1 and QV 0. The first write changes PV to 4 alone, the second
  // adds SV 1, and the last has TV 250 as well; QV was 0 already and is chosen as 0.
  EXPECT_EQ(writes[0]["request"], request(4, 3, 1, 0));
  EXPECT_EQ(writes[1]["request"], request(4, 1, 1, 0));
  EXPECT_EQ(writes[3]["request"], request(4, 1, 250, 0));
  // The locals table: seven locals in order, i at its pass.
  const json table = TableBefore(t, "SelectFromList", 1);
  std::vector<std::string> names;
  for (const json& entry : table) names.push_back(entry[0]);
  EXPECT_EQ(names, (std::vector<std::string>{"v_id", "usrInput", "snsr_1_used", "snsr_2_used",
                                             "hot_backup_used", "i", "status"}));
  // Index 1 among the SelectFromList calls is the SV choice, and i counts the passes from 0 for
  // PV. The status bytes are all zero because the PV write before it succeeded.
  EXPECT_EQ(table.at(5)[1], 1);
  EXPECT_EQ(table.at(6)[1], json({{"size", 3}, {"bytes", {0, 0, 0}}}));
}

// The display shows the mapping as command 50 reads it back, not as chosen.
TEST_F(Remapping, TheDisplayShowsTheCodesReadBack) {
  // The first reply belongs to the command 50 of the opening and changes nothing; the second
  // belongs to the final one and sets QV to 5. The other three show 2, the code of Snsr 1, since
  // the unscripted choices are answered with index 0.
  const json t = Fresh(
      kRemap, {{"device", {{"50", {json::object(), {{"set", {{"fourth_variable_code", 5}}}}}}}}});
  EXPECT_EQ(StepsOf(t, "Acknowledge")[1]["shown"],
            "Variable mapping:\r\n  PV is 2\r\n  SV is 2\r\n  TV is 2\r\n  QV is 5");
}

// The PV list of every sensor configuration, and the code each answer assigns.
TEST_F(Remapping, ThePvChoiceOfEachSensorConfiguration) {
  // choiceRoad is the whole PV pass up to its assignment, with the reads that decide which list is
  // offered; the opening and the write are added in the loop.
  struct Row {
    const char* what;
    int type1, type2, pv, mode;
    int choice;
    Lines choiceRoad;
  };
  const std::string pv = "primary_variable_code";
  const std::string mode = "suspend_non_pv_alarm_mode";
  const std::string hot = "Hot Backup is enabled.\r\nSelect PV";
  // One sensor in use leaves a single option, whose code is assigned for any index: 7 gives 3 for
  // sensor 2. With hot backup on, index 0 gives 4 and any other gives 5, so 9 means First Good. PV
  // 5 with mode 0 is not hot backup and gets the five options.
  const std::vector<Row> rows = {
      {"sensor 2 only, any index",
       250,
       2,
       2,
       0,
       7,
       {Select("Select PV", "Snsr 2", 7), Assign(pv, 3)}},
      {"sensor 1 only, any index",
       2,
       250,
       2,
       0,
       -1,
       {Select("Select PV", "Snsr 1", -1), Assign(pv, 2)}},
      {"both, PV 2: no command 160", 2, 2, 2, 2, 1, Remapping::PvChoice(2, 1, 3)},
      {"both, Diff", 2, 2, 3, 2, 2, Remapping::PvChoice(3, 2, 0)},
      {"both, First Good", 2, 2, 0, 2, 4, Remapping::PvChoice(0, 4, 5)},
      {"hot backup on (4, 2): First Good",
       2,
       2,
       4,
       2,
       1,
       {Get(pv, 4), Get(pv, 4), Send(160), Get(mode, 2), Get(mode, 2),
        Select(hot, "Average;First Good", 1), Assign(pv, 5)}},
      {"hot backup on (5, 1): Average",
       2,
       2,
       5,
       1,
       0,
       {Get(pv, 5), Get(pv, 5), Send(160), Get(mode, 1), Get(mode, 1),
        Select(hot, "Average;First Good", 0), Assign(pv, 4)}},
      {"hot backup list, any other index",
       2,
       2,
       4,
       2,
       9,
       {Get(pv, 4), Get(pv, 4), Send(160), Get(mode, 2), Get(mode, 2),
        Select(hot, "Average;First Good", 9), Assign(pv, 5)}},
      {"PV 5, alarms enabled: five options",
       2,
       2,
       5,
       0,
       0,
       {Get(pv, 5), Get(pv, 5), Send(160), Get(mode, 0), Get(mode, 0),
        Select("Select PV", kPvOptions, 0), Assign(pv, 2)}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const json t = Fresh(
        kRemap,
        {{"values",
          {{"sensor_1_type", r.type1}, {"sensor_2_type", r.type2}, {pv, r.pv}, {mode, r.mode}}},
         {"user", {"ok", Choose(r.choice), "abort", "ok"}}});
    // Up to the SV choice, where the run is aborted.
    const Lines expected = Opening(r.type1, r.type2) + r.choiceRoad + Lines{Write()} + AfterPv();
    const Lines road = Road(t);
    // At least the SV prompt and the abort run must follow the expected part. The check also keeps
    // the iterators below from running past the end of a road cut short.
    ASSERT_GT(road.size(), expected.size());
    EXPECT_STEPS_EQ(Lines(road.begin(), road.begin() + static_cast<long>(expected.size())),
                    expected);
    // Both abort methods are on the list at the SV choice. The fourth scripted answer, "ok", is
    // for the prompt that auto_loop_msg shows during this abort run.
    const Lines tail = AbortRun({kReread, kLoopMsg}, Reread() + LoopMsgRun());
    EXPECT_STEPS_EQ(Lines(road.end() - static_cast<long>(tail.size()), road.end()), tail);
  }
}

// The assertions: no sensor in use, or an index outside the five options. The run is aborted
// with nothing assigned; as an abort method it goes on to the write with PV unchanged.
TEST_F(Remapping, TheAssertionsOfThePvChoice) {
  const std::string none = " Assertion - Both sensors not used.";
  const std::string unexpected = " Assertion in variable mapping method.";
  json t = Fresh(kRemap, {{"values", {{"sensor_1_type", 250}, {"sensor_2_type", 250}}}});
  // The opening runs in full with both types at 250. The assertion then takes the place of the PV
  // choice, so no SelectFromList and no write may appear before the abort.
  EXPECT_STEPS_EQ(Road(t), (Opening(250, 250) + Lines{Ack(none), L("Abort", {false})} +
                            AbortRun({kReread, kLoopMsg}, Reread() + LoopMsgRun())));
  // One index past the five options and one below zero; neither may fall back to a neighbouring
  // code, in contrast to the single-sensor and hot backup lists, which accept any index.
  for (int choice : {5, -1}) {
    SCOPED_TRACE(choice);
    t = Fresh(kRemap, {{"user", {"ok", Choose(choice), "ok", "ok"}}});
    EXPECT_STEPS_EQ(
        Road(t),
        (Opening() +
         Lines{Get("primary_variable_code", 2), Get("primary_variable_code", 2),
               Select("Select PV", kPvOptions, choice), Ack(unexpected), L("Abort", {false})} +
         AbortRun({kReread, kLoopMsg}, Reread() + LoopMsgRun())));
    EXPECT_EQ(StepsOf(t, "AssignInteger").size(), 2u);  // the probe's two only
  }
  // As an abort method: the SV, TV and QV lists then offer the neither-sensor list.
  t = Fresh(kRemap, {{"in_abort", true},
                     {"values", {{"sensor_1_type", 250}, {"sensor_2_type", 250}}},
                     {"user", {"ok", "ok", Choose(1), Choose(0), Choose(-1), "ok", "ok"}}});
  EXPECT_EQ(t["result"], "0x00000000");
  // With neither sensor in use the list is "TermTemp;Not Used": index 0 gives 1, while 1 and -1
  // both give 250. The write for PV goes out although no PV was assigned, because Abort does not
  // end a run with in_abort set.
  EXPECT_STEPS_EQ(
      Road(t),
      (Opening(250, 250) + Lines{Ack(none), L("Abort", {false}), Write()} + AfterPv() +
       Other("Select SV", "secondary_variable_code", 1, 250, "TermTemp;Not Used") + Lines{Write()} +
       Other("Select TV", "tertiary_variable_code", 0, 1, "TermTemp;Not Used") + Lines{Write()} +
       Other("Select QV", "fourth_variable_code", -1, 250, "TermTemp;Not Used") + Lines{Write()} +
       Ending()));
}

// The SV, TV and QV lists of each sensor configuration and the code of each index.
TEST_F(Remapping, TheSvTvQvChoicesOfEachSensorConfiguration) {
  struct Row {
    int type1, type2;
    std::string options;
    std::vector<std::pair<int, int>> codes;  // index, code
  };
  // The last pair of each row is an index outside the list, such as 7 for seven options or -1, and
  // it gives 250 just as Not Used does. The same option has another index when a sensor is
  // missing: TermTemp is 5 with both sensors and 1 with one.
  const std::vector<Row> rows = {
      {2, 2, kBothOptions, {{0, 2}, {1, 3}, {2, 0}, {3, 4}, {4, 5}, {5, 1}, {6, 250}, {7, 250}}},
      {2, 250, "Snsr 1;TermTemp;Not Used", {{0, 2}, {1, 1}, {2, 250}, {-1, 250}}},
      {250, 2, "Snsr 2;TermTemp;Not Used", {{0, 3}, {1, 1}, {2, 250}, {3, 250}}},
  };
  for (const Row& r : rows) {
    for (const auto& [index, code] : r.codes) {
      SCOPED_TRACE(testing::Message() << r.type1 << "/" << r.type2 << " index " << index);
      const json t =
          Fresh(kRemap,
                {{"values", {{"sensor_1_type", r.type1}, {"sensor_2_type", r.type2}}},
                 {"user", {"ok", "ok", Choose(index), Choose(index), Choose(index), "ok", "ok"}}});
      EXPECT_EQ(t["result"], "0x00000000");
      const StepList selects = StepsOf(t, "SelectFromList");
      // One choice for PV and one for each of the other three. The assignments come to six: two
      // selectors from the probe, the PV code, then three codes, hence the offsets 1 and 3 in the
      // loop below.
      ASSERT_EQ(selects.size(), 4u);
      const StepList assigns = StepsOf(t, "AssignInteger");
      ASSERT_EQ(assigns.size(), 6u);
      const char* prompts[] = {"Select SV", "Select TV", "Select QV"};
      const char* variables[] = {"secondary_variable_code", "tertiary_variable_code",
                                 "fourth_variable_code"};
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(selects[k + 1]["args"], json({prompts[k], 0, r.options}));
        EXPECT_EQ(assigns[k + 3]["args"], json::array({variables[k], code}));
      }
    }
  }
}

// A refused write: "Yes" repeats that dynamic variable's choice and write; the delay and
// commands 15 and 14 follow only a PV write that succeeds.
TEST_F(Remapping, ARefusedWriteAnsweredYesRepeatsThatChoice) {
  // Replies are taken in the order of the writes: PV refused with 7, PV accepted, SV refused with
  // 16, SV accepted. The TV and QV writes that come after are accepted too.
  const json replies = {
      {"51", {{{"response_code", 7}}, json::object(), {{"response_code", 16}}, json::object()}}};
  const json t = Fresh(kRemap, {{"device", replies},
                                {"user",
                                 {"ok", Choose(3), Choose(0), Choose(4), Choose(1), Choose(0),
                                  Choose(2), Choose(3), Choose(0), "ok", "ok"}}});
  EXPECT_EQ(t["result"], "0x00000000");
  // The repeated PV pass tests hot backup with the 4 that the refused pass assigned.
  EXPECT_STEPS_EQ(
      Road(t),
      (Opening() + PvChoice(2, 3, 4) + Lines{Write(7)} + Failed(7, 0) +
       Lines{Get("primary_variable_code", 4), Get("primary_variable_code", 4), Send(160),
             Get("suspend_non_pv_alarm_mode", 0), Get("suspend_non_pv_alarm_mode", 0),
             Select("Select PV", kPvOptions, 4), Assign("primary_variable_code", 5), Write()} +
       AfterPv() + Other("Select SV", "secondary_variable_code", 1, 3) + Lines{Write(16)} +
       Failed(16, 0) + Other("Select SV", "secondary_variable_code", 2, 0) + Lines{Write()} +
       Other("Select TV", "tertiary_variable_code", 3, 4) + Lines{Write()} +
       Other("Select QV", "fourth_variable_code", 0, 2) + Lines{Write()} + Ending()));
  EXPECT_EQ(StepsOf(t, "DisplayResponseStatus")[0]["shown"], "In write protect mode");
}

// "No- Abort method" aborts: AM_re_read_mapping, then auto_loop_msg; no display, no notice.
TEST_F(Remapping, ARefusedWriteAnsweredNoAbortsThroughTheAbortList) {
  // The empty first reply lets the PV write through and the second refuses the SV write. In the
  // user's list, 5 is the SV choice TermTemp, 1 is the answer "No", and the last "ok" is for the
  // loop message of the abort run.
  const json t = Fresh(kRemap, {{"device", {{"51", {json::object(), {{"response_code", 6}}}}}},
                                {"user", {"ok", "ok", Choose(5), Choose(1), "ok"}}});
  EXPECT_EQ(t["result"], "0x00000000");
  EXPECT_STEPS_EQ(Road(t), (Opening() + PvChoice(2, 0, 2) + Lines{Write()} + AfterPv() +
                            Other("Select SV", "secondary_variable_code", 5, 1) + Lines{Write(6)} +
                            Failed(6, 1) + Lines{L("ProcessAbort")} +
                            AbortRun({kReread, kLoopMsg}, Reread() + LoopMsgRun())));
  // As an abort method the run goes on with the next pass after ProcessAbort.
  const json a = Fresh(kRemap, {{"in_abort", true},
                                {"device", {{"51", {{{"response_code", 6}}, json::object()}}}},
                                {"user", {"ok", "ok", Choose(1), "ok", "ok", "ok", "ok", "ok"}}});
  EXPECT_EQ(a["result"], "0x00000000");
  // The refused PV write is not repeated after "No": ProcessAbort returns, the delay and commands
  // 15 and 14 follow, and the SV pass begins. The road then ends like a normal one, with display
  // and notice.
  EXPECT_STEPS_EQ(
      Road(a),
      (Opening() + PvChoice(2, 0, 2) + Lines{Write(6)} + Failed(6, 1) + Lines{L("ProcessAbort")} +
       AfterPv() + Other("Select SV", "secondary_variable_code", 0, 2) + Lines{Write()} +
       Other("Select TV", "tertiary_variable_code", 0, 2) + Lines{Write()} +
       Other("Select QV", "fourth_variable_code", 0, 2) + Lines{Write()} + Ending()));
}

// The answer to the retry question is not kept in usrInput: the table handed over next still
// holds the index of the last choice, and i its pass.
TEST_F(Remapping, TheRetryAnswerIsNotKeptInUsrInput) {
  struct Row {
    const char* what;
    json script;
    int usrInput, i;
  };
  // In either row the retry answer differs from the choice before it, 0 against 5 and 1 against 0,
  // so a method that stored the answer in usrInput would show the wrong number. The two rows also
  // cover both answers, the second needing in_abort to get past "No".
  const Row rows[] = {
      {"Yes after the SV choice TermTemp (index 5)",
       {{"device", {{"51", {json::object(), {{"response_code", 6}}, json::object()}}}},
        {"user", {"ok", Choose(0), Choose(5), Choose(0), Choose(2), "ok", "ok", "ok", "ok"}}},
       5,
       1},
      {"No after the PV choice Snsr 1 (index 0), run as an abort method",
       {{"in_abort", true},
        {"device", {{"51", {{{"response_code", 6}}, json::object()}}}},
        {"user", {"ok", Choose(0), Choose(1), "ok", "ok", "ok", "ok", "ok"}}},
       0,
       0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(kRemap + ", retry question: " + r.what);
    const json t = Fresh(kRemap, r.script);
    ASSERT_EQ(t["result"], "0x00000000") << t["stopped"];
    json next;
    bool asked = false;
    // Looks for the first table handed over after the retry question; tables before it would hold
    // the choice in any case and prove nothing.
    for (const json& step : t["steps"]) {
      if (step["call"] == "SelectFromList" && step["args"][0] == kTryAgain) asked = true;
      if (asked && step["call"] == "SetLocals") {
        next = step["args"][0];
        break;
      }
    }
    ASSERT_TRUE(next.is_array()) << "a locals table after the retry question";
    // The positions used below come from the fixed order of the remapping's seven locals: usrInput
    // is second and i sixth.
    ASSERT_EQ(next.size(), 7u);
    EXPECT_EQ(next[1], json::array({"usrInput", r.usrInput}));
    EXPECT_EQ(next[5], json::array({"i", r.i}));
  }
}

// Response codes 5 and 9 abort through the status policy before the body tests them.
TEST_F(Remapping, ResponseCodesFiveAndNineAbortTheRun) {
  // The expected road goes from the write straight to the abort run, without DisplayResponseStatus
  // or the retry question that codes such as 6, 7 and 16 bring.
  for (int code : {5, 9}) {
    SCOPED_TRACE(code);
    const json t = Fresh(kRemap, {{"device", {{"51", {{{"response_code", code}}}}}}});
    EXPECT_STEPS_EQ(Road(t), (Opening() + PvChoice(2, 0, 2) + Lines{Write(code)} +
                              AbortRun({kReread, kLoopMsg}, Reread() + LoopMsgRun())));
  }
}

// What an abort runs at each stage of the abort list.
TEST_F(Remapping, AnAbortRunsTheMethodsOnTheListAtThatStage) {
  struct Row {
    const char* what;
    json script;
    json list;
    Lines runs;  // the abort methods' own runs
  };
  const Lines both = Reread() + LoopMsgRun();
  // The remapping sends 140 twice, 50, 15 and 14 before its final 50, which makes that the sixth
  // SendCommand. By then AM_re_read_mapping is off the list, so auto_loop_msg runs alone. At the
  // first warning and at the last notice the list is empty.
  const Row rows[] = {
      {"opening warning", {{"user", {"abort"}}}, json::array(), {}},
      {"first command 140",
       {{"abort_after", {{{"call", "SendCommand"}}}}},
       {kReread, kLoopMsg},
       both},
      {"SV choice", {{"user", {"ok", "ok", "abort", "ok"}}}, {kReread, kLoopMsg}, both},
      {"delay", {{"abort_after", {{{"call", "DelayFor"}}}}}, {kReread, kLoopMsg}, both},
      {"final command 50",
       {{"abort_after", {{{"call", "SendCommand"}, {"nth", 6}}}}},
       {kLoopMsg},
       LoopMsgRun()},
      {"an identifier",
       {{"abort_after", {{{"call", "GetVariableId"}, {"nth", 2}}}}},
       {kLoopMsg},
       LoopMsgRun()},
      {"mapping display",
       {{"user", {"ok", "ok", "ok", "ok", "ok", "abort", "ok"}}},
       {kLoopMsg},
       LoopMsgRun()},
      {"loop notice", {{"user", {"ok", "ok", "ok", "ok", "ok", "ok", "abort"}}}, json::array(), {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const json t = Fresh(kRemap, r.script);
    EXPECT_EQ(t["result"], "0x00000000");
    const Lines road = Road(t);
    // Rows stop at different points, so just the end of the road is compared; the list and the
    // nested runs in it tell which abort methods were registered at that moment.
    const Lines tail = AbortRun(r.list, r.runs);
    ASSERT_GE(road.size(), tail.size());
    EXPECT_STEPS_EQ(Lines(road.end() - static_cast<long>(tail.size()), road.end()), tail);
  }
}

// ---- hot backup --------------------------------------------------------------------------

class HotBackup : public Mapping {
 public:
  // Start, guard and probes with both sensors in use and PV on `pv`.
  static Lines Probed(int pv, int mode) {
    // The write-protection guard is expected to pass, with write_protect read as 0. Command 160
    // and the mode read appear only for a PV of 4 or 5, so the mode argument has no effect on the
    // expected lines for other PV codes.
    Lines out = {L("GetMethodContext", {kHotBackup}), L("SetAllResponseCodesAction", {0}),
                 L("SetCommStatusAction", {255, 0}), Send(15), Get("write_protect", 0)};
    out = out + SensorProbe(2, 2) + Lines{Send(50), Get("primary_variable_code", pv)};
    if (pv == 4 || pv == 5) out = out + Lines{Send(160), Get("suspend_non_pv_alarm_mode", mode)};
    return out;
  }
  // The sensor types are not set here and stay at the host's start values, which Probed expects to
  // be 2 and 2.
  static json Values(int pv, int mode) {
    return {{"primary_variable_code", pv}, {"suspend_non_pv_alarm_mode", mode}};
  }
};

TEST_F(HotBackup, TheRoadsOfEachStateAndAnswer) {
  const std::string isOn =
      "Hot Backup is enabled.  Disabling Hot Backup will cause Non-PV alarms to be enabled.";
  const std::string isOff =
      "Hot Backup is disabled.  Enabling Hot Backup will cause Non-PV alarms to be suspended.";
  // The warning is acknowledged before the abort method is added, and `end` removes it before the
  // notice is shown. The window between the two is where an abort must still bring up the loop
  // message.
  const Lines change = {Ack(kLoopWarning), L("AddAbortMethod", {kLoopMsg}, true)};
  const Lines end = {L("RemoveAbortMethod", {kLoopMsg}, true), Ack(kLoopNotice)};
  const std::string pv = "primary_variable_code";
  const std::string mode = "suspend_non_pv_alarm_mode";
  struct Row {
    const char* what;
    int pv, mode;
    json user;
    Lines dialogue;
    int pvAfter, modeAfter;
  };
  // Disabling writes mode 0 with command 161 and leaves PV alone. Enabling assigns PV 4 or 5 and
  // mode 2, then sends 51 before 161. PV 4 with mode 0 counts as off, and any answer but index 0
  // counts as No: the last row gives 3.
  const std::vector<Row> rows = {
      {"on, Yes: alarms enabled, PV kept",
       4,
       2,
       {"ok", "ok", "ok", "ok", "ok"},
       Lines{Ack(isOn), Select("Disable Hot Backup?", "Yes;No", 0)} + change +
           Lines{Assign(mode, 0), Send(161), Ack("Hot Backup has been disabled.")} + end,
       4,
       0},
      {"on, No",
       5,
       1,
       {"ok", Choose(1)},
       {Ack(isOn), Select("Disable Hot Backup?", "Yes;No", 1)},
       5,
       1},
      {"off, Yes, Average",
       2,
       0,
       {"ok", "ok", "ok", Choose(0), "ok", "ok"},
       Lines{Ack(isOff), Select("Enable Hot Backup?", "Yes;No", 0)} + change +
           Lines{Select("Select Hot Backup PV", "Average;First Good", 0), Assign(pv, 4),
                 Assign(mode, 2), Send(51), Send(161), Ack("Hot Backup has been enabled.")} +
           end,
       4,
       2},
      {"off (PV 4, alarms enabled), Yes, First Good",
       4,
       0,
       {"ok", "ok", "ok", Choose(1), "ok", "ok"},
       Lines{Ack(isOff), Select("Enable Hot Backup?", "Yes;No", 0)} + change +
           Lines{Select("Select Hot Backup PV", "Average;First Good", 1), Assign(pv, 5),
                 Assign(mode, 2), Send(51), Send(161), Ack("Hot Backup has been enabled.")} +
           end,
       5,
       2},
      {"off, No",
       2,
       0,
       {"ok", Choose(3)},
       {Ack(isOff), Select("Enable Hot Backup?", "Yes;No", 3)},
       2,
       0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const json t = Fresh(kHotBackup, {{"values", Values(r.pv, r.mode)}, {"user", r.user}});
    EXPECT_EQ(t["result"], "0x00000000");
    EXPECT_STEPS_EQ(Road(t), Probed(r.pv, r.mode) + r.dialogue);
    EXPECT_EQ(t["values"].at(pv), json({{"I2", r.pvAfter}}));
    EXPECT_EQ(t["values"].at(mode), json({{"I2", r.modeAfter}}));
    EXPECT_EQ(t["abort_list"], json::array());
  }
}

TEST_F(HotBackup, BothSensorsAreNeeded) {
  for (const auto& [type1, type2] : {std::pair{250, 2}, std::pair{2, 250}}) {
    const json t =
        Fresh(kHotBackup, {{"values", {{"sensor_1_type", type1}, {"sensor_2_type", type2}}}});
    // The type of sensor 2 is read even when sensor 1 is the one missing. The message is then the
    // last step of the road: the method ends normally, with no abort run.
    const Lines road = Road(t);
    ASSERT_GE(road.size(), 2u);
    EXPECT_STEPS_EQ(
        Lines(road.end() - 2, road.end()),
        (Lines{Get("sensor_2_type", type2),
               Ack("Both sensors must be configured before Hot Backup can be configured.")}));
    EXPECT_EQ(StepsOf(t, "SendCommand").size(), 3u);  // 15 and 140 twice
  }
}

// A refused command 161 still reads as done: the status policy ignores every response code.
TEST_F(HotBackup, ARefusedWriteStillShowsTheConfirmation) {
  // Since PV starts at 2, hot backup is off and the unscripted answers lead through enabling it,
  // so the refused command 161 is the one that should have suspended the alarms.
  const json t = Fresh(
      kHotBackup, {{"values", Values(2, 0)}, {"device", {{"161", {{{"response_code", 10}}}}}}});
  EXPECT_EQ(t["result"], "0x00000000");
  const StepList acks = StepsOf(t, "Acknowledge");
  // The last Acknowledge is the loop notice, so the confirmation is the one before it.
  EXPECT_EQ(acks[acks.size() - 2]["args"][0], "Hot Backup has been enabled.");
}

TEST_F(HotBackup, AbortsInsideAndOutsideTheChangeWindow) {
  struct Row {
    const char* what;
    json user;
    json list;
    Lines runs;    // the abort methods' own runs
    int commands;  // 51 and 161 sent
  };
  // An abort at the PV choice comes before any write, one at the confirmation after both. In these
  // two rows the extra "ok" answers the prompt of auto_loop_msg; in the outer two the list is
  // empty and nothing more is asked.
  const Row rows[] = {
      {"loop warning", {"ok", "ok", "abort"}, json::array(), {}, 0},
      {"PV choice", {"ok", "ok", "ok", "abort", "ok"}, {kLoopMsg}, LoopMsgRun(), 0},
      {"confirmation", {"ok", "ok", "ok", "ok", "abort", "ok"}, {kLoopMsg}, LoopMsgRun(), 2},
      {"loop notice", {"ok", "ok", "ok", "ok", "ok", "abort"}, json::array(), {}, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const json t = Fresh(kHotBackup, {{"values", Values(2, 0)}, {"user", r.user}});
    EXPECT_EQ(t["result"], "0x00000000");
    const Lines road = Road(t);
    const Lines tail = AbortRun(r.list, r.runs);
    ASSERT_GE(road.size(), tail.size());
    EXPECT_STEPS_EQ(Lines(road.end() - static_cast<long>(tail.size()), road.end()), tail);
    // Four commands go out before the dialogue: 15, 140 twice and 50. There is no 160 because PV
    // is 2.
    EXPECT_EQ(StepsOf(t, "SendCommand").size(), 4u + static_cast<std::size_t>(r.commands));
  }
  // As an abort method the flags are ignored and the dialogue runs to its end.
  const json t = Fresh(kHotBackup, {{"in_abort", true},
                                    {"values", Values(2, 0)},
                                    {"user", {"ok", "ok", "abort", "ok", "ok", "ok"}}});
  EXPECT_EQ(StepsOf(t, "Acknowledge").back()["args"][0], kLoopNotice);
}

// ---- non-PV alarms -----------------------------------------------------------------------

TEST_F(Mapping, TheNonPvAlarmBranches) {
  const Lines change = {Ack(kLoopWarning), L("AddAbortMethod", {kLoopMsg}, true)};
  const Lines end = {L("RemoveAbortMethod", {kLoopMsg}, true), Ack(kLoopNotice)};
  const std::string mode = "suspend_non_pv_alarm_mode";
  struct Row {
    const char* what;
    json values;
    json user;
    Lines dialogue;
    int modeAfter;
    int usrInput;
  };
  // Branch A is PV 4 or 5 with mode 1 or 2, branch B the same PV codes with mode 0, and C anything
  // else, including a sensor not in use. A writes mode 0 and B mode 2, both with command 161
  // alone, so PV keeps its code. C lets the user edit the mode variable directly.
  const std::vector<Row> rows = {
      {"A, Yes",
       {{"primary_variable_code", 4}, {mode, 1}},
       {"ok", "ok", "ok", "ok", "ok", "ok"},
       Lines{Ack("Non-PV alarms are currently suspended."),
             Ack("Hot Backup is enabled.  Enabling Non-PV alarms will disable Hot Backup."),
             Select("Enable Non-PV alarms?", "Yes;No", 0)} +
           change + Lines{Assign(mode, 0), Send(161), Ack("Non-PV alarms have been enabled.")} +
           end,
       0,
       0},
      {"A, No",
       {{"primary_variable_code", 5}, {mode, 2}},
       {"ok", "ok", Choose(1)},
       Lines{Ack("Non-PV alarms are currently suspended."),
             Ack("Hot Backup is enabled.  Enabling Non-PV alarms will disable Hot Backup."),
             Select("Enable Non-PV alarms?", "Yes;No", 1)},
       2,
       1},
      {"B, Yes",
       {{"primary_variable_code", 5}, {mode, 0}},
       {"ok", "ok", "ok", "ok", "ok", "ok"},
       Lines{Ack("Non-PV alarms are currently enabled."),
             Ack("Suspending Non-PV alarms will effectively enable Hot Backup."),
             Select("Suspend Non-PV alarms?", "Yes;No", 0)} +
           change + Lines{Assign(mode, 2), Send(161), Ack("Non-PV alarms has been suspended.")} +
           end,
       2,
       0},
      {"B, No",
       {{"primary_variable_code", 4}, {mode, 0}},
       {"ok", "ok", Choose(1)},
       Lines{Ack("Non-PV alarms are currently enabled."),
             Ack("Suspending Non-PV alarms will effectively enable Hot Backup."),
             Select("Suspend Non-PV alarms?", "Yes;No", 1)},
       0,
       1},
      {"C (PV 2), a value entered",
       {{"primary_variable_code", 2}, {mode, 0}},
       {"ok", {{"enter", 2}}, "ok"},
       change +
           Lines{L("GetDeviceVariableValue", {"Suspend Non-PV Errors?", 0, mode}, 0), Send(161)} +
           end,
       2,
       0},
      {"C (sensor 2 not used), the value kept",
       {{"sensor_2_type", 250}, {mode, 2}},
       {"ok", "ok", "ok"},
       change +
           Lines{L("GetDeviceVariableValue", {"Suspend Non-PV Errors?", 0, mode}, 0), Send(161)} +
           end,
       2,
       0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const json t = Fresh(kNonPv, {{"values", r.values}, {"user", r.user}});
    EXPECT_EQ(t["result"], "0x00000000");
    const Lines road = Road(t);
    ASSERT_GE(road.size(), r.dialogue.size());
    // The guard and the probes come first and differ from row to row, so the dialogue is compared
    // as the end of the road. This also proves that nothing follows it, not even an abort run.
    EXPECT_STEPS_EQ(Lines(road.end() - static_cast<long>(r.dialogue.size()), road.end()),
                    r.dialogue);
    EXPECT_EQ(t["values"].at(mode), json({{"I2", r.modeAfter}}));
    // Branch C has no SelectFromList, so TableBefore gives null and the check is passed over. In A
    // and B the table is handed over before the question is answered, which is why usrInput is
    // still 0 there.
    if (const json table = TableBefore(t, "SelectFromList"); !table.is_null()) {
      ASSERT_FALSE(table.empty());
      EXPECT_EQ(table.back(), json::array({"usrInput", 0}));
    }
  }
}

// An abort during command 161 in each branch: auto_loop_msg is on the list, the method's own
// confirmation and notice are not shown.
TEST_F(Mapping, AnAbortDuringTheNonPvWriteLeavesTheNoticeToTheAbortList) {
  // One case for each branch: A by mode 2, B by mode 0, and C by PV 2 without a mode. The number
  // of values given also serves below to tell C from the other two.
  const json branches[] = {{{"primary_variable_code", 4}, {"suspend_non_pv_alarm_mode", 2}},
                           {{"primary_variable_code", 4}, {"suspend_non_pv_alarm_mode", 0}},
                           {{"primary_variable_code", 2}}};
  for (const json& values : branches) {
    SCOPED_TRACE(values.dump());
    // Command 161 is the sixth SendCommand after 15, 140 twice, 50 and 160. With PV 2 there is no
    // 160, so it is the fifth.
    const json t =
        Fresh(kNonPv,
              {{"values", values},
               {"device", {{"161", {{{"response_code", 7}}}}}},
               {"abort_after", {{{"call", "SendCommand"}, {"nth", values.size() == 2 ? 6 : 5}}}}});
    EXPECT_EQ(t["result"], "0x00000000");
    const Lines road = Road(t);
    // The refusal code 7 does not stop the run by itself; the scripted abort does. The tail must
    // begin with the write, so no confirmation can stand between it and the abort run.
    const Lines tail = Lines{Send(161, 7)} + AbortRun({kLoopMsg}, LoopMsgRun());
    ASSERT_GE(road.size(), tail.size());
    EXPECT_STEPS_EQ(Lines(road.end() - static_cast<long>(tail.size()), road.end()), tail);
  }
}

// ---- failures ----------------------------------------------------------------------------

// Each host call of one normal road of each method fails in turn: the run ends with that
// call's code at that call, and no abort run starts.
TEST_F(Mapping, EveryHostCallFailingEndsTheRunWithItsCode) {
  // Each road sets the values it changes, so that every run takes the same road.
  const json kMapping = {{"primary_variable_code", 2},
                         {"secondary_variable_code", 3},
                         {"tertiary_variable_code", 1},
                         {"fourth_variable_code", 0}};
  const testing_support::NormalRoad rows[] = {
      {"METHOD_variable_mapping", json::object()},
      {"AM_re_read_mapping", json::object()},
      {"METHOD_variable_remapping", {{"values", kMapping}}},
      {"METHOD_configure_hot_backup",
       {{"values", {{"primary_variable_code", 2}, {"suspend_non_pv_alarm_mode", 0}}}}},
      {"METHOD_configure_non_pv_errors",
       {{"values", {{"primary_variable_code", 4}, {"suspend_non_pv_alarm_mode", 0}}}}},
  };
  // The first road with a fatal failure ends the test, and the roads after it are not tried.
  for (const auto& row : rows) ASSERT_NO_FATAL_FAILURE(ExpectEveryCallEndsTheRun(row));
}

// A failure inside an abort method ends the aborted run with that code as well.
TEST_F(Mapping, AFailureInsideTheRereadEndsTheRemapping) {
  // The remapping itself sends 140, 140 and 50 before the abort at the PV choice. The re-read's
  // command 50 is then the fourth SendCommand and its command 15 the fifth, which is the one that
  // fails.
  const json t =
      Fresh(kRemap, {{"user", {"ok", "abort"}},
                     {"fault", {{"call", "SendCommand"}, {"nth", 5}, {"code", "0x80004005"}}}});
  EXPECT_EQ(t["result"], "0x80004005");
  const Lines road = Road(t);
  // The failed call is written without a result and is the last line of the road, so neither
  // command 14 nor auto_loop_msg, next on the abort list, is run after it.
  EXPECT_EQ(road.back(), kReread + ": " + L("SendCommand", {15}));
  EXPECT_EQ(StepsOf(t, "AbortMethods").size(), 1u);
}

}  // namespace
