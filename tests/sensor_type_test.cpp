// The sensor type and connection methods on the reference host: their attributes, each road of
// METHOD_change_sensor_type_conn (sensor choice, type kinds, the not-used guards, both
// coefficient forms, refused and accepted writes, aborts) and of METHOD_show_sensor_type_conn
// as the ordered (built-in, arguments) list of the transcript; the conversions inside a run;
// the positions of every array path's diagnostics; and every host call failing in turn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "call_log.h"
#include "method_answers.h"
#include "method_runs.h"

namespace {

using nlohmann::json;
using testing_support::AbortRun;
using testing_support::Choose;
using testing_support::Enter;
using testing_support::kDeviceSourceAt;
using testing_support::L;
using testing_support::LoopMsgRun;
using testing_support::operator+;
using testing_support::Lines;
using testing_support::MethodRunTest;
using testing_support::Road;
using testing_support::StepList;
using testing_support::StepsOf;

// These names and texts serve two sides of a test: the scripts set variables by them, and the
// expected steps repeat them. A step is compared with its whole text, so the spaces before a \r\n,
// as in "Pressing 'OK' will \r\n", must stay.
const std::string kChange = "METHOD_change_sensor_type_conn";
const std::string kShow = "METHOD_show_sensor_type_conn";
const std::string kIndex = "sensor_number_variable_code";

const std::string kWriteProtected =
    " >>> ABORTING <<<\r\nWrite Protection is enabled, it must be disabled prior to this "
    "operation.";
const std::string kFourWire =
    " >>> ABORTING <<<\r\nSensor 2 is not available when Sensor 1 has been configured with a "
    "4-wire connection.";
const std::string kManual =
    "   -WARNING-   \r\nPressing 'OK' will \r\nchange device output. \r\nPut loop in manual.";
const std::string kReturn =
    "\r\n   -WARNING-   \r\n\r\nReturn control loop \r\nto automatic control.";
const std::string kUserTrim = "User trim information will be lost if you continue.";
// The template is expected unexpanded in a step's arguments. What the user reads, with %{0}
// replaced, is checked apart through the step's "shown" text, where this one ends in "2" for two
// wires.
const std::string kSetTo = "Sensor Connection\r\nwill be set to: %{0}";
const std::string kConstants =
    "R0=   %[14.5E]{R0}\r\nalpha=%[14.5E]{alpha}\r\nbeta= %[14.5E]{beta}\r\ndelta=%[14.5E]{delta}";
// The change method's computed screen pads its numbers to 15 places, where the constants and the
// new values use 14. 1.00500E+02 has 11 characters, so it gets four leading blanks here and three
// there. The show method's computed screen uses 14 and therefore has its own text in its test.
const std::string kComputed15 =
    "Computed values:\r\nR0=%[15.5E]{R0}\r\nA= %[15.5E]{A}\r\nB= %[15.5E]{B}\r\nC= %[15.5E]{C}";
const std::string kNewValues =
    "New values are:\r\nR0=%[14.5E]{R0}\r\nA= %[14.5E]{A}\r\nB= %[14.5E]{B}\r\nC= %[14.5E]{C}";

// Builds the typed form {"R4": value} in which scripts give a single-precision variable its value.
// A plain number such as Enter(1) is accepted as an entry too, so this form matters where the type
// does.
json R4(double value) {
  return {{"R4", value}};
}
// NaN and infinity have no JSON number, so these values travel as text: R4("NaN"), R4("Infinity").
json R4(const char* value) {
  return {{"R4", value}};
}

// The variables of sensor n (1 or 2).
std::string Var(int sensor, const std::string& what) {
  // Sensors are counted from 1 here, as in the variable names: Var(2, "type") is "sensor_2_type".
  // The index variable and the list choices count from 0, so helpers that expect those use sensor
  // - 1.
  return "sensor_" + std::to_string(sensor) + "_" + what;
}
std::string Coeff(int sensor, const std::string& which) {
  return Var(sensor, "special_snsr_coeff_" + which);
}

// An array path through sensor_variables reads the index first.
Lines At(int sensor) {
  // At(2) expects the index read to return 1. One such read stands before each group of calls that
  // goes through the same array path; Check, for example, has one index read for two type reads.
  return {L("GetIntegerValue", {kIndex}, sensor - 1)};
}

// A run of METHOD_change_sensor_type_conn from its script, and the road it must take.
struct RoadRow {
  // A pointer to a literal is enough, because it is used only to name the row in a failure trace.
  const char* what;
  json script;
  Lines road;
};

// The static functions each give a stretch of the expected calls, and a test joins them with + in
// the order the method must make them. They keep no state between them, so a type reached in one
// pass must be handed to the next stretch by the test itself.
class SensorType : public MethodRunTest {
 public:
  // ---- METHOD_change_sensor_type_conn, phase by phase ----

  static Lines Start(int writeProtect = 0) {
    // The reactions to device status, a missing device, response codes and communication status
    // are set before command 15, the first command sent. write_protect is read after it. The value
    // 1 alone is tested as protection: with 2 the run goes on to the sensor choice.
    return {L("GetMethodContext", {kChange}),
            L("SetDeviceStatusAction", {255, 0}),
            L("SetNoDeviceAction", {0}),
            L("SetAllResponseCodesAction", {0}),
            L("SetCommStatusAction", {255, 0}),
            L("SendCommand", {15}, 0),
            L("GetIntegerValue", {"write_protect"}, writeProtect)};
  }
  static Lines Choice(int choice) {
    // The last argument is the recorded result of the list, counted from 0, so Choice(1) means
    // "Sensor 2".
    return {L("SelectFromList",
              {"Change Type & Connection for Which Sensor?", 0, "Sensor 1;Sensor 2"}, choice)};
  }
  static Lines Sensor1() { return Choice(0) + Lines{L("AssignInteger", {kIndex, 0}, true)}; }
  // The index is first set to 0, and becomes 1 after command 140 and the look at sensor 1's
  // connection. With 4 wires the index still follows the refusal here, which fits only a run where
  // ProcessAbort does not end the method, as in the in_abort row. An ordinary refused run stops at
  // ProcessAbort and is spelled out in its own row.
  static Lines Sensor2(int connection1 = 3) {
    Lines out = Choice(1) + Lines{L("AssignInteger", {kIndex, 0}, true), L("SendCommand", {140}, 0),
                                  L("GetIntegerValue", {"sensor_1_connection"}, connection1)};
    if (connection1 == 4) out = out + Refusal(kFourWire);
    return out + Lines{L("AssignInteger", {kIndex, 1}, true)};
  }
  static Lines Refusal(const std::string& message) {
    // What follows ProcessAbort depends on the run, so the caller adds it: the abort list in an
    // ordinary run, the method's next step when it runs as an abort method.
    return {L("Acknowledge", {message, 0}, 0), L("ProcessAbort")};
  }
  static Lines Manual() {
    // auto_loop_msg joins the abort list after the warning has been accepted. An abort at the
    // warning itself therefore finds the list empty, and a later one runs auto_loop_msg.
    // AbortList's argument follows this border.
    return {L("Acknowledge", {kManual, 0}, 0), L("AddAbortMethod", {"auto_loop_msg"}, true)};
  }
  // Command 140 and the type entry of `sensor` (from `before` to `after`), then the two reads of
  // the classification; `other` is the other sensor's type.
  static Lines TypeEntry(int sensor, int before, int after, int other = 2) {
    // The classification reads both sensors' types whichever was chosen, so the new type must land
    // in the right slot. TypeEntry(2, 2, 133) expects sensor_1_type 2 and sensor_2_type 133. The
    // default 2 for the other sensor is the type the host starts with.
    const int t1 = sensor == 1 ? after : other;
    const int t2 = sensor == 1 ? other : after;
    return {L("SendCommand", {140}, 0), L("GetIntegerValue", {Var(sensor, "type")}, before),
            L("GetDeviceVariableValue", {"Enter Sensor Type:", 0, Var(sensor, "type")}, 0),
            L("GetIntegerValue", {"sensor_1_type"}, t1),
            L("GetIntegerValue", {"sensor_2_type"}, t2)};
  }
  // The four reads of the range test, command 142 and the user-trim check.
  static Lines Classified(int sensor, int after, int other = 2, int calib = 0,
                          bool warned = false) {
    // Both types are read twice, once for each end of the range 128 to 143, and the four reads are
    // expected for types inside and outside it. The not-used type 250 leaves the road before this
    // stretch.
    const int t1 = sensor == 1 ? after : other;
    const int t2 = sensor == 1 ? other : after;
    Lines out = {L("GetIntegerValue", {"sensor_1_type"}, t1),
                 L("GetIntegerValue", {"sensor_1_type"}, t1),
                 L("GetIntegerValue", {"sensor_2_type"}, t2),
                 L("GetIntegerValue", {"sensor_2_type"}, t2), L("SendCommand", {142}, 0)};
    out = out + At(sensor) +
          Lines{L("GetIntegerValue", {Var(sensor, "calibration_mode")}, calib),
                L("GetIntegerValue", {Var(sensor, "calibration_mode")}, calib)};
    // `warned` is a parameter of its own because a calibration mode of 1 does not decide alone: a
    // sensor whose type was 250 before the entry gets no warning, although both reads return 1.
    if (warned) out.push_back(L("Acknowledge", {kUserTrim, 0}, 0));
    return out;
  }
  static Lines EnterConnection(int sensor) {
    // This question belongs to types outside 128 to 143, apart from 250; TwoWires takes its place
    // inside that range.
    return {L("GetDeviceVariableValue", {"Enter connections:", 0, Var(sensor, "connection")}, 0)};
  }
  static Lines TwoWires(int sensor, int id) {
    // The connection is assigned without asking, then shown. The screen names the variable by its
    // id, which the caller passes: 54 for sensor 1's connection, 73 for sensor 2's.
    return {L("AssignInteger", {Var(sensor, "connection"), 2}, true),
            L("GetVariableId", {Var(sensor, "connection")}, id),
            L("Acknowledge", {kSetTo, {id, 0}}, 0)};
  }
  static Lines Check(int sensor, int type) {
    // Comes after the connection is settled and before the write on every road that gets so far.
    // Type 8 branches off here to the coefficients; the others go straight to command 141.
    return At(sensor) + Lines{L("GetIntegerValue", {Var(sensor, "type")}, type),
                              L("GetIntegerValue", {Var(sensor, "type")}, type)};
  }
  static Lines Write(int code) {
    // Code 0 adds nothing, any other code shows its text, and 8 also sends command 15 again. Codes
    // 0 and 8 lead to Closing, while 11 and 12 start another pass from the type entry. That next
    // pass is not part of this list; the row must add it.
    Lines out = {L("SendCommandWithStatus", {141}, code)};
    if (code != 0) out.push_back(L("DisplayResponseStatus", {141, code}));
    if (code == 8) out.push_back(L("SendCommand", {15}, 0));
    return out;
  }
  static Lines Closing() {
    // The order counts: four commands, then the notice to return the loop to automatic, which
    // takes the last answer of a normal run.
    return {L("SendCommand", {146}, 0), L("SendCommand", {142}, 0), L("SendCommand", {140}, 0),
            L("SendCommand", {14}, 0), L("Acknowledge", {kReturn, 0}, 0)};
  }
  // A resistance-thermometer pass of sensor 1 from type 2 to `type` (not 8), written with `code`.
  static Lines Pass(int type, int code = 0) {
    // The type before the entry is fixed at 2, so this fits a first pass only. A second pass
    // starts from the type just entered, which is why the rows write TypeEntry(1, 3, 4) after
    // Pass(3, 12).
    return TypeEntry(1, 2, type) + Classified(1, type) + EnterConnection(1) + Check(1, type) +
           Write(code);
  }
  static Lines AbortList(bool withLoopNotice) {
    // Pass false for an abort before Manual has been completed and true for one after it. With the
    // wrong choice the road lacks the steps of auto_loop_msg or has them in excess.
    if (!withLoopNotice) return AbortRun(json::array(), {});
    return AbortRun({"auto_loop_msg"}, LoopMsgRun());
  }
  static Lines SendCoefficients() {
    // Command 175 goes out before the notice, so an abort during the delay comes too late to hold
    // the coefficients back.
    return {L("SendCommand", {175}, 0), L("DelayFor", {2, "Sending coefficients", 0})};
  }
  static Lines FormChoice(int form) {
    // Command 174 follows the choice whatever it was. Even the choice 2, which the list does not
    // offer, is followed by it.
    return {L("SelectFromList", {"Select Coeff Type", 0, "Alpha Beta Delta;A B C"}, form),
            L("SendCommand", {174}, 0)};
  }
  static Lines Float(int sensor, const std::string& which, double value) {
    // The value expected is the single-precision number widened to double, with its rounding:
    // 0.004 entered is read back as 0.004000000189989805. A row that gave 0.004 would not match.
    return At(sensor) + Lines{L("GetFloatValue", {Coeff(sensor, which)}, value)};
  }
  static Lines AssignF(int sensor, const std::string& which, double value) {
    // Here the value is the argument the method passes, so it appears in short form, such as
    // 0.00385055, and not as the widened number a later read returns.
    return At(sensor) + Lines{L("AssignFloat", {Coeff(sensor, which), value}, true)};
  }
  static Lines EntryOf(int sensor, const std::string& which, const std::string& prompt) {
    return At(sensor) + Lines{L("GetDeviceVariableValue", {prompt, 0, Coeff(sensor, which)}, 0)};
  }

  // A run on a fresh host: what an earlier run entered does not carry over.
  json Fresh(const std::string& method, const json& script = json::object()) {
    // The host keeps values and the abort list from run to run, so loops over rows must start it
    // anew. Tests with a single run can call Run directly.
    StartHost(true);
    return Run(method, script);
  }

  // Each row's run ends normally on its road.
  void ExpectRoads(const std::vector<RoadRow>& rows) {
    // A refusal or an abort by the user also ends with 0x00000000. The result alone therefore
    // cannot tell such a run from a completed one; the comparison of the road does.
    for (const RoadRow& row : rows) {
      SCOPED_TRACE(kChange + ", " + row.what);
      const json t = Fresh(kChange, row.script);
      EXPECT_EQ(t["result"], "0x00000000") << t["stopped"];
      EXPECT_STEPS_EQ(Road(t), row.road);
    }
  }

  // ---- the scripts ----

  // Sensor 1 set to a resistance type, its connection kept, then the closing answers.
  static json Answers(std::vector<json> middle) {
    // The two leading answers take the default of the sensor list, which is sensor 1, and accept
    // the manual-loop warning. `middle` holds the answers of the passes, and the last one accepts
    // the return notice. For {Enter(3), "ok"} the run enters type 3, keeps the connection and
    // closes.
    json user = {"ok", "ok"};
    for (json& a : middle) user.push_back(a);
    user.push_back("ok");
    return user;
  }
};

// ---- attributes --------------------------------------------------------------------------

TEST_F(SensorType, AttributesPutHelpThenLabel) {
  struct Row {
    const std::string method;
    const char* help;
    const char* label;
  };
  const Row rows[] = {
      {kChange,
       "Sensor Connections - Choose sensor type and number of wires.  User should consider the "
       "effects of changing the snsr type on other options, such as Hot Backup, Diff, Ave and "
       "Drift alert. Snsr 1 can not be set to 4 wire when using both snsrs.",
       "Chng Type/Conn"},
      {kShow, "Show Sensor Type and Connection.", "Show Type/Conn"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.method);
    const json item = Evaluated(row.method);
    // The whole log is compared, so evaluating the attributes may make no host call besides these
    // two, and Help has to come first.
    EXPECT_EQ(testing_support::Members(host().Log()), (Lines{"put_Help", "put_Label"}));
    EXPECT_EQ(item.at("Help"), row.help);
    EXPECT_EQ(item.at("Label"), row.label);
  }
}

// ---- change: entry sequence, passes, write and closing -----------------------------------

TEST_F(SensorType, TheChangeRoads) {
  // Each script must hold one answer per question of its road. In the thermocouple row of sensor 2
  // they are the choice, the manual warning, type 133, the confirmation of two wires and the
  // return notice. A list under "141" is used up one response per write: 12 then 0 gives two
  // passes, and the second reads the first one's type as its old type, as in TypeEntry(2, 128,
  // 143).
  const std::vector<RoadRow> rows = {
      {"sensor 1, a resistance type, accepted at once",
       {{"user", Answers({Enter(3), "ok"})}},
       Start() + Sensor1() + Manual() + Pass(3) + Closing()},
      {"write protected: the message, ProcessAbort, an empty abort list; only command 15",
       {{"values", {{"write_protect", 1}}}},
       Start(1) + Refusal(kWriteProtected) + AbortList(false)},
      {"write protection 2 is no write protection: no message, the sensor choice follows",
       {{"values", {{"write_protect", 2}}}, {"user", Answers({Enter(3), "ok"})}},
       Start(2) + Sensor1() + Manual() + Pass(3) + Closing()},
      {"sensor 2 beside a 4-wire sensor 1 is refused",
       {{"user", {Choose(1), "ok"}}},
       Start() + Choice(1) +
           Lines{L("AssignInteger", {kIndex, 0}, true), L("SendCommand", {140}, 0),
                 L("GetIntegerValue", {"sensor_1_connection"}, 4)} +
           Refusal(kFourWire) + AbortList(false)},
      {"sensor 2 beside a 3-wire sensor 1, a thermocouple: two wires without a question",
       {{"values", {{"sensor_1_connection", 3}}},
        {"user", {Choose(1), "ok", Enter(133), "ok", "ok"}}},
       Start() + Sensor2(3) + Manual() + TypeEntry(2, 2, 133) + Classified(2, 133) +
           TwoWires(2, 73) + Check(2, 133) + Write(0) + Closing()},
      {"millivolts (128) and the last thermocouple code (143) take two wires too",
       {{"user", Answers({Enter(143), "ok"})}},
       Start() + Sensor1() + Manual() + TypeEntry(1, 2, 143) + Classified(1, 143) +
           TwoWires(1, 54) + Check(1, 143) + Write(0) + Closing()},
      {"the first millivolt code (128) of sensor 1",
       {{"user", Answers({Enter(128), "ok"})}},
       Start() + Sensor1() + Manual() + TypeEntry(1, 2, 128) + Classified(1, 128) +
           TwoWires(1, 54) + Check(1, 128) + Write(0) + Closing()},
      {"sensor 2 takes two wires from 128 to 143 as well",
       {{"values", {{"sensor_1_connection", 3}}},
        {"user", {Choose(1), "ok", Enter(128), "ok", Enter(143), "ok", "ok"}},
        {"device", {{"141", {{{"response_code", 12}}, {{"response_code", 0}}}}}}},
       Start() + Sensor2(3) + Manual() + TypeEntry(2, 2, 128) + Classified(2, 128) +
           TwoWires(2, 73) + Check(2, 128) + Write(12) + TypeEntry(2, 128, 143) +
           Classified(2, 143) + TwoWires(2, 73) + Check(2, 143) + Write(0) + Closing()},
      {"127 and 144, just outside the thermocouple codes, ask for the connection (sensor 1)",
       {{"user", Answers({Enter(127), "ok", Enter(144), "ok"})},
        {"device", {{"141", {{{"response_code", 12}}, {{"response_code", 0}}}}}}},
       Start() + Sensor1() + Manual() + Pass(127, 12) + TypeEntry(1, 127, 144) +
           Classified(1, 144) + EnterConnection(1) + Check(1, 144) + Write(0) + Closing()},
      {"127 and 144 ask for the connection of sensor 2 as well",
       {{"values", {{"sensor_1_connection", 3}}},
        {"user", {Choose(1), "ok", Enter(127), "ok", Enter(144), "ok", "ok"}},
        {"device", {{"141", {{{"response_code", 12}}, {{"response_code", 0}}}}}}},
       Start() + Sensor2(3) + Manual() + TypeEntry(2, 2, 127) + Classified(2, 127) +
           EnterConnection(2) + Check(2, 127) + Write(12) + TypeEntry(2, 127, 144) +
           Classified(2, 144) + EnterConnection(2) + Check(2, 144) + Write(0) + Closing()},
      {"a user trim of a sensor in use: the warning before the connection",
       {{"values", {{"sensor_1_calibration_mode", 1}}}, {"user", Answers({Enter(16), "ok", "ok"})}},
       Start() + Sensor1() + Manual() + TypeEntry(1, 2, 16) + Classified(1, 16, 2, 1, true) +
           EnterConnection(1) + Check(1, 16) + Write(0) + Closing()},
      {"a user trim of a sensor not used before: no warning",
       {{"values", {{"sensor_1_calibration_mode", 1}, {"sensor_1_type", 250}}},
        {"user", Answers({Enter(9), "ok"})}},
       Start() + Sensor1() + Manual() + TypeEntry(1, 250, 9) + Classified(1, 9, 2, 1, false) +
           EnterConnection(1) + Check(1, 9) + Write(0) + Closing()},
      {"code 12 shows its text and starts another pass; then 0",
       {{"user", Answers({Enter(3), "ok", Enter(4), "ok"})},
        {"device", {{"141", {{{"response_code", 12}}, {{"response_code", 0}}}}}}},
       Start() + Sensor1() + Manual() + Pass(3, 12) + TypeEntry(1, 3, 4) + Classified(1, 4) +
           EnterConnection(1) + Check(1, 4) + Write(0) + Closing()},
      {"code 8 shows its text, re-reads with command 15 and closes",
       {{"user", Answers({Enter(3), "ok", "ok"})}, {"device", {{"141", {{{"response_code", 8}}}}}}},
       Start() + Sensor1() + Manual() + Pass(3, 8) + Closing()},
      {"an abort at the manual-loop warning runs the list without the loop notice",
       {{"user", {"ok", "abort"}}},
       Start() + Sensor1() + Lines{L("Acknowledge", {kManual, 0}, 0)} + AbortList(false)},
      {"an abort at the type entry runs auto_loop_msg; nothing is classified",
       {{"user", {"ok", "ok", "abort", "ok"}}},
       Start() + Sensor1() + Manual() +
           Lines{L("SendCommand", {140}, 0), L("GetIntegerValue", {"sensor_1_type"}, 2),
                 L("GetDeviceVariableValue", {"Enter Sensor Type:", 0, "sensor_1_type"}, 0)} +
           AbortList(true)},
      {"as an abort method the refusals go on",
       {{"in_abort", true},
        {"values", {{"write_protect", 1}}},
        {"user", {"ok", Choose(1), "ok", "ok", "ok", "ok", "ok"}}},
       Start(1) + Refusal(kWriteProtected) + Sensor2(4) + Manual() + TypeEntry(2, 2, 2) +
           Classified(2, 2) + EnterConnection(2) + Check(2, 2) + Write(0) + Closing()},
  };
  // The last row is the one in which ProcessAbort does not stop the method. Its seven answers are
  // the write-protection message, the choice of sensor 2, the 4-wire message, the manual warning,
  // the type kept at 2, the connection kept and the return notice. Both refusals appear, yet the
  // write and the closing still follow.
  ExpectRoads(rows);
}

// What the user is shown: the confirmation of two wires, and the response code's own text.
TEST_F(SensorType, TheChangeShowsTheConnectionSetAndTheDevicesAnswer) {
  // Two passes: 131 is entered and confirmed, code 11 comes back, then the type is kept and
  // confirmed again and the write is accepted. The final "ok" in Answers takes the return notice.
  const json t =
      Run(kChange, {{"user", Answers({Enter(131), "ok", "ok", "ok"})},
                    {"device", {{"141", {{{"response_code", 11}}, {{"response_code", 0}}}}}}});
  ASSERT_EQ(t["result"], "0x00000000") << t["stopped"];
  // Index 0 is the manual-loop warning, so the first confirmation of two wires is at 1.
  EXPECT_EQ(StepsOf(t, "Acknowledge")[1]["shown"], "Sensor Connection\r\nwill be set to: 2");
  EXPECT_EQ(StepsOf(t, "DisplayResponseStatus")[0]["shown"], "Invalid sensor type code");
  EXPECT_EQ(t["values"].at("sensor_1_connection"), json({{"I2", 2}}));
  // The locals table: fourteen locals in their order, the sensor's numbers as chosen.
  const json table = StepsOf(t, "SetLocals").back()["args"][0];
  // The names are compared as a list, so both a missing local and a changed order fail. The last
  // SetLocals is used because it holds the state at the end of the run.
  Lines keys;
  for (const json& entry : table) keys.push_back(entry[0]);
  EXPECT_EQ(keys,
            (Lines{"status", "v_id", "which_sensor", "which_dev_var", "sensor_choice", "orig_snsr",
                   "calvandu_type", "A", "B", "C", "R0", "alpha", "delta", "beta"}));
  // which_dev_var is 2 for sensor 1 and 3 for sensor 2, as the test of sensor 2 below shows.
  EXPECT_EQ(table.at(3)[1], 2);
  EXPECT_EQ(table.at(5)[1], 131) << "the type the device held before the second pass";
}

// Only a 4-wire sensor 1 refuses sensor 2: beside two wires or an unused sensor 1, sensor 2 is
// the chosen sensor for the whole run.
TEST_F(SensorType, SensorTwoBesideATwoWireOrUnusedSensorOne) {
  // 2 and 250 complete the cases 3 and 4 of the table of roads. Together they show that the
  // refusal depends on the value 4 itself and not on a limit such as "above 3".
  for (int connection1 : {2, 250}) {
    SCOPED_TRACE(kChange + ", sensor_1_connection " + std::to_string(connection1));
    const json t = Fresh(kChange, {{"values", {{"sensor_1_connection", connection1}}},
                                   {"user", {Choose(1), "ok", Enter(3), "ok", "ok"}}});
    // A failed run may have recorded no locals or values, so the checks below must not be reached.
    // The ASSERT leaves the whole test, and a failure at 2 means 250 is not tried.
    ASSERT_EQ(t["result"], "0x00000000") << t["stopped"];
    EXPECT_STEPS_EQ(Road(t), Start() + Sensor2(connection1) + Manual() + TypeEntry(2, 2, 3) +
                                 Classified(2, 3) + EnterConnection(2) + Check(2, 3) + Write(0) +
                                 Closing());
    EXPECT_EQ(t["values"].at(kIndex), json({{"I2", 1}}));
    const json table = StepsOf(t, "SetLocals").back()["args"][0];
    // The table is const, and indexing a const json array beyond its end is undefined, so its size
    // is settled first.
    ASSERT_EQ(table.size(), 14u);
    EXPECT_EQ(table[2], json::parse(R"(["which_sensor", 1])"));
    EXPECT_EQ(table[3], json::parse(R"(["which_dev_var", 3])"));
    EXPECT_EQ(table[4], json::parse(R"(["sensor_choice", 1])"));
  }
}

// ---- change: the not-used branch ---------------------------------------------------------

TEST_F(SensorType, TheNotUsedGuards) {
  const std::string hotBackup =
      " >>> ABORTING <<<\r\nHot Backup is Enabled. Must disable Hot Backup prior to setting snsr "
      "type to Not Used.";
  const std::string drift =
      " >>> ABORTING <<<\r\nDrift Alert is Enabled. Must disable Drift Alert prior to setting "
      "snsr type to Not Used.";
  const std::string differential =
      " >>> ABORTING <<<\r\nPV is Differential. Must re-map prior to setting snsr type to Not "
      "Used.";
  const std::string average =
      " >>> ABORTING <<<\r\nPV is Average. Must re-map prior to setting snsr type to Not Used.";
  const std::string own =
      " >>> ABORTING <<<\r\nThis snsr is PV. Must re-map prior to setting snsr type to Not Used.";
  // The rows show what the codes do. PV 0 is differential, 4 average, 5 first good, 2 and 3 the
  // sensors themselves. Suspension counts as hot backup for 1 and 2, together with PV 4 or 5. For
  // the drift alert 2 is the one value that passes: 0, 1 and 3 are all refused.
  struct Row {
    const char* what;
    int sensor;
    int pv, suspend, drift;
    std::string refused;  // empty: no guard applies
  };
  // Several rows meet two guards at once to fix their order. PV 4 with suspension 2 must give hot
  // backup and not average; PV 4 with drift 0 must give drift alert and not average. The
  // own-sensor guard looks at the chosen sensor, so sensor 1 may go while PV is 3.
  const Row rows[] = {
      {"PV average with suspension 2: hot backup, not average", 1, 4, 2, 2, hotBackup},
      {"PV first good with suspension 1, no entry of its own: hot backup", 1, 5, 1, 2, hotBackup},
      {"PV first good without suspension, drift off: the sensor goes", 1, 5, 0, 2, ""},
      {"PV average, drift alert on: drift alert before average", 1, 4, 0, 0, drift},
      {"drift alert 1", 2, 1, 0, 1, drift},
      {"drift alert 3, a code without an entry of its own: drift alert", 1, 1, 0, 3, drift},
      {"PV average with suspension 3, which is no suspension: average", 1, 4, 3, 2, average},
      {"PV differential", 1, 0, 2, 2, differential},
      {"PV average", 2, 4, 0, 2, average},
      {"sensor 1 is PV", 1, 2, 0, 2, own},
      {"sensor 2 is PV", 2, 3, 0, 2, own},
      {"the other sensor is PV", 1, 3, 0, 2, ""},
      {"PV not used", 2, 250, 0, 2, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(kChange + ", not-used branch: " + row.what);
    // Sensor 1 gets three wires because the host starts it with four, and rows that choose sensor
    // 2 would then be refused before they reach this branch.
    json values = {{"primary_variable_code", row.pv},
                   {"suspend_non_pv_alarm_mode", row.suspend},
                   {"drift_alert_option_code", row.drift},
                   {"sensor_1_connection", 3}};
    json user = {Choose(row.sensor - 1), "ok", Enter(250), "ok", "ok"};
    const json t = Fresh(kChange, {{"values", values}, {"user", user}});
    ASSERT_EQ(t["result"], "0x00000000") << t["stopped"];
    // Classified is left out on purpose: type 250 turns off after the first two type reads, so
    // command 142 and the user-trim check do not occur at the start of the pass.
    const Lines entry = Start() + (row.sensor == 1 ? Sensor1() : Sensor2(3)) + Manual() +
                        TypeEntry(row.sensor, 2, 250);
    // These six steps occur in each row, refused or not. PV and suspension are both read twice
    // even when the first value already rules hot backup out.
    Lines branch = {L("SendCommand", {50}, 0),
                    L("SendCommand", {160}, 0),
                    L("GetIntegerValue", {"primary_variable_code"}, row.pv),
                    L("GetIntegerValue", {"primary_variable_code"}, row.pv),
                    L("GetIntegerValue", {"suspend_non_pv_alarm_mode"}, row.suspend),
                    L("GetIntegerValue", {"suspend_non_pv_alarm_mode"}, row.suspend)};
    // The steps each later guard adds before it decides, in the order of `messages`. The drift
    // guard sends command 196 first, and the other three each read PV again.
    const Lines guards[] = {
        {L("SendCommand", {196}, 0), L("GetIntegerValue", {"drift_alert_option_code"}, row.drift)},
        {L("GetIntegerValue", {"primary_variable_code"}, row.pv)},
        {L("GetIntegerValue", {"primary_variable_code"}, row.pv)},
        {L("GetIntegerValue", {"primary_variable_code"}, row.pv)},
    };
    const std::string messages[] = {drift, differential, average, own};
    // Hot backup is decided by the reads already in `branch`, so a row refused for it must add
    // none of the guards below.
    bool refused = row.refused == hotBackup;
    // Adds guards up to and including the one that refuses. "PV average" on sensor 2 takes the
    // drift, differential and average guards, which gives command 196, the drift read and two PV
    // reads, and stops there. An empty `refused` equals no message, so all four are added and the
    // flag stays false.
    for (int g = 0; g < 4 && !refused; ++g) {
      branch = branch + guards[g];
      refused = row.refused == messages[g];
    }
    Lines road = entry + branch;
    if (refused) {
      // The manual-loop warning was accepted earlier in the run, so the refusal must run
      // auto_loop_msg.
      road = road + Refusal(row.refused) + AbortList(true);
    } else {
      // The connection is set to 250 with neither a question nor a confirmation screen, and the
      // type check and the write follow as for other types.
      road = road + Lines{L("AssignInteger", {Var(row.sensor, "connection"), 250}, true)} +
             Check(row.sensor, 250) + Write(0) + Closing();
    }
    EXPECT_STEPS_EQ(Road(t), road);
    if (!refused) {
      EXPECT_EQ(t["values"].at(Var(row.sensor, "connection")), json({{"I2", 250}}));
      // The other sensor must keep its connection. That is 4 for sensor 2, the host's starting
      // value, and 3 for sensor 1, which the script set.
      EXPECT_EQ(t["values"].at(Var(3 - row.sensor, "connection")),
                json({{"I2", row.sensor == 1 ? 4 : 3}}));
    }
  }
}

// ---- change: the special-sensor coefficients ---------------------------------------------

class Coefficients : public SensorType {
 public:
  // Sensor 1 set to type 8 with three wires; command 174 brings the standard coefficients.
  static json Script(int form, std::vector<json> entries, std::vector<json> summaries) {
    // The leading answers are sensor 1, the manual warning, type 8, three wires and the form.
    // `entries` follow in the order of the prompts, and `summaries` hold one answer per screen,
    // two for form 0 and one for form 1. R0 is set under "values" because the device's answer to
    // command 174 brings only A, B and C.
    json user = {"ok", "ok", Enter(8), Enter(3), Choose(form)};
    for (json& e : entries) user.push_back(e);
    for (json& s : summaries) user.push_back(s);
    user.push_back("ok");
    return {{"values", {{Coeff(1, "r0"), R4(100.0)}}},
            {"device",
             {{"174",
               {{{"set",
                  {{Coeff(1, "a"), R4(3.9083e-3)},
                   {Coeff(1, "b"), R4(-5.775e-7)},
                   {Coeff(1, "c"), R4(-4.183e-12)}}}}}}}},
            {"user", user}};
  }
  static Lines UpToTheForm(int form) {
    // Type 8 lies outside 128 to 143, so the connection is asked for. The form comes after the
    // second type check, and command 174 closes the stretch.
    return Start() + Sensor1() + Manual() + TypeEntry(1, 2, 8) + Classified(1, 8) +
           EnterConnection(1) + Check(1, 8) + FormChoice(form);
  }
  // The device's coefficients and the constants offered, as the standard platinum sensor's.
  static Lines Offered() {
    // The constants are derived and assigned before the first prompt, so the prompts offer them.
    // alpha = A + 100 B = 0.0039083 - 0.00005775 = 0.00385055. beta = -1e8 C / alpha = 0.0004183 /
    // 0.00385055, about 0.10863. delta = -1e4 B / alpha = 0.005775 / 0.00385055, about 1.49979.
    return Float(1, "a", 0.003908299840986729) + Float(1, "b", -5.774999749519338e-07) +
           Float(1, "c", -4.182999866625403e-12) + AssignF(1, "alpha", 0.00385055) +
           AssignF(1, "beta", 0.10863383) + AssignF(1, "delta", 1.4997857);
  }
  static Lines ConstantEntries() {
    // The prompts ask for beta before delta, so the entries of a form 0 script must be given as
    // R0, alpha, beta, delta.
    return EntryOf(1, "r0", "Enter R0 value") + EntryOf(1, "alpha", "Enter alpha value") +
           EntryOf(1, "beta", "Enter beta value") + EntryOf(1, "delta", "Enter delta value");
  }
};

TEST_F(Coefficients, EachFormOfEntry) {
  // In the first row the entered constants are converted back. A = alpha (1 + delta / 100) = 0.004
  // x 1.015 = 0.00406. B = -alpha delta / 1e4 = -6e-07. C = -alpha beta / 1e8, which is -4e-12 but
  // for single-precision rounding, hence -4.0000004e-12. Form 1 has no AssignF because the entries
  // already are the coefficients.
  const std::vector<RoadRow> rows = {
      {"alpha, beta, delta edited: converted, assigned, shown, sent",
       Script(0, {"ok", Enter(R4(0.004)), Enter(R4(0.1)), Enter(R4(1.5))}, {"ok", "ok"}),
       UpToTheForm(0) + Offered() + ConstantEntries() + Float(1, "r0", 100.0) +
           Float(1, "alpha", 0.004000000189989805) + Float(1, "beta", 0.10000000149011612) +
           Float(1, "delta", 1.5) + AssignF(1, "a", 0.00406) + AssignF(1, "b", -6e-07) +
           AssignF(1, "c", -4.0000004e-12) +
           Lines{L("Acknowledge", {kConstants, 0}, 0), L("Acknowledge", {kComputed15, 0}, 0)} +
           SendCoefficients() + Write(0) + Closing()},
      {"R0, A, B, C entered and read back; nothing converted",
       Script(1, {Enter(R4(99.5)), "ok", Enter(R4(-5.8e-7)), "ok"}, {"ok"}),
       UpToTheForm(1) + EntryOf(1, "r0", "Enter R0 value") + EntryOf(1, "a", "Enter A value") +
           EntryOf(1, "b", "Enter B value") + EntryOf(1, "c", "Enter C value") +
           Float(1, "r0", 99.5) + Float(1, "a", 0.003908299840986729) +
           Float(1, "b", -5.80000005356851e-07) + Float(1, "c", -4.182999866625403e-12) +
           Lines{L("Acknowledge", {kNewValues, 0}, 0)} + SendCoefficients() + Write(0) + Closing()},
      {"a form outside the list: command 174, then straight to the send", Script(2, {}, {}),
       UpToTheForm(2) + SendCoefficients() + Write(0) + Closing()},
      {"an abort after the alpha entry: auto_loop_msg runs, nothing is sent",
       Script(0, {"ok", "abort"}, {}),
       UpToTheForm(0) + Offered() + EntryOf(1, "r0", "Enter R0 value") +
           EntryOf(1, "alpha", "Enter alpha value") + AbortList(true)},
      {"an abort during the notice: the coefficients are sent, the configuration is not",
       {{"abort_after", {{{"call", "DelayFor"}}}},
        {"user", {"ok", "ok", Enter(8), "ok", Choose(2), "ok"}}},
       Start() + Sensor1() + Manual() + TypeEntry(1, 2, 8) + Classified(1, 8) + EnterConnection(1) +
           Check(1, 8) + FormChoice(2) + SendCoefficients() + AbortList(true)},
  };
  ExpectRoads(rows);
}

// The summaries show the locals of their moment in their own formats; command 175 carries the
// converted coefficients and the R0 entered.
TEST_F(Coefficients, TheSummariesAndTheSend) {
  // R0 is entered as 100.5, unlike the 100 already stored, so the checks can tell the entered
  // value from the old one on both screens and in the request.
  const json t =
      Run(kChange, Script(0, {Enter(R4(100.5)), Enter(R4(0.004)), Enter(R4(0.1)), Enter(R4(1.5))},
                          {"ok", "ok"}));
  ASSERT_EQ(t["result"], "0x00000000") << t["stopped"];
  const StepList shown = StepsOf(t, "Acknowledge");
  // The manual-loop warning is at index 0, the constants at 1 and the computed coefficients at 2.
  EXPECT_EQ(shown[1]["shown"],
            "R0=      1.00500E+02\r\nalpha=   4.00000E-03\r\nbeta=    1.00000E-01\r\ndelta=   "
            "1.50000E+00");
  EXPECT_EQ(shown[2]["shown"],
            "Computed values:\r\nR0=    1.00500E+02\r\nA=     4.06000E-03\r\nB=    "
            "-6.00000E-07\r\nC=    -4.00000E-12");
  // The request of a step lists the variables the command carried, with their values. Other
  // SendCommand steps are passed over by their command number.
  std::vector<json> sends;
  for (const json& step : StepsOf(t, "SendCommand"))
    if (step["args"][0] == 175) sends.push_back(step["request"]);
  ASSERT_EQ(sends.size(), 1u);
  // The command carries the sensor index, R0 and the three coefficients. alpha, beta and delta are
  // not among them, so a device learns an edited constant through A, B and C alone.
  EXPECT_EQ(sends[0], json::parse(R"([["sensor_number_variable_code", {"I2": 0}],
      ["sensor_1_special_snsr_coeff_r0", {"R4": 100.5}],
      ["sensor_1_special_snsr_coeff_a", {"R4": 0.00406}],
      ["sensor_1_special_snsr_coeff_b", {"R4": -6e-07}],
      ["sensor_1_special_snsr_coeff_c", {"R4": -4.0000004e-12}]])"));
}

// A conversion that cannot be stored ends the run with the floating-point error at once:
// nothing further is assigned or sent and no abort method runs. A constant that is not a
// number (entered, or computed from the device's coefficients) counts as 0 towards alpha, delta
// and beta, but never reaches the device as a coefficient.
TEST_F(Coefficients, FloatingPointFaultsEndTheRun) {
  // `assigned` tells where the run stopped. An empty list means the fault came while the constants
  // were derived; `offered` means it came later, on the way back from the constants to A, B and C.
  struct Row {
    const char* what;
    json script;
    const char* result;
    std::vector<std::string> assigned;  // the AssignFloat calls made
  };
  const std::vector<std::string> offered = {Coeff(1, "alpha"), Coeff(1, "beta"), Coeff(1, "delta")};
  // Scripts the answer to command 174 with the given A, B and C. With all three 0, alpha is 0 and
  // the offered constants are 0 too, so a row's entries alone cause its fault.
  auto device = [](double a, double b, double c) {
    return json{
        {"174",
         {{{"set", {{Coeff(1, "a"), R4(a)}, {Coeff(1, "b"), R4(b)}, {Coeff(1, "c"), R4(c)}}}}}}};
  };
  // The limit of a single is about 3.4e38. B 1e37 makes alpha 100 x 1e37 = 1e39. A 1e-35 with C 1
  // makes beta -1e8 / 1e-35 = -1e43. alpha 1e38 with delta 1000 makes A 1e38 x 11 = 1.1e39. alpha
  // 1e38 with beta 1e10 makes C -1e40, while delta 0 keeps A and B in range.
  const std::vector<Row> rows = {
      {"alpha beyond the range (B 1e37)",
       {{"device", device(0, 1e37, 0)}, {"user", {"ok", "ok", Enter(8), "ok", "ok"}}},
       "0x8002000A",
       {}},
      {"beta beyond the range (A 1e-35, B 0, C 1)",
       {{"device", device(1e-35, 0, 1)}, {"user", {"ok", "ok", Enter(8), "ok", "ok"}}},
       "0x8002000A",
       {}},
      {"A beyond the range (alpha 1e38, delta 1000)",
       {{"device", device(0, 0, 0)},
        {"user", {"ok", "ok", Enter(8), "ok", "ok", "ok", Enter(R4(1e38)), "ok", Enter(R4(1000))}}},
       "0x8002000A",
       offered},
      {"C beyond the range (alpha 1e38, delta 0, beta 1e10)",
       {{"device", device(0, 0, 0)},
        {"user",
         {"ok", "ok", Enter(8), "ok", "ok", "ok", Enter(R4(1e38)), Enter(R4(1e10)),
          Enter(R4(0.0))}}},
       "0x8002000A",
       offered},
      {"C read beyond the single range (R8 1e39) fails at the first test, with alpha 0",
       {{"device",
         {{"174",
           {{{"set",
              {{Coeff(1, "a"), R4(0.0)},
               {Coeff(1, "b"), R4(0.0)},
               {Coeff(1, "c"), {{"R8", 1e39}}}}}}}}}},
        {"user", {"ok", "ok", Enter(8), "ok", "ok"}}},
       "0x8002000A",
       {}},
      {"a delta read back beyond the single range fails at the first test",
       {{"device", device(0, 0, 0)},
        {"user", {"ok", "ok", Enter(8), "ok", "ok", "ok", Enter(1), "ok", Enter({{"R8", 1e39}})}}},
       "0x8002000A",
       offered},
      {"alpha not a number entered: A would be one; nothing reaches the device",
       {{"device", device(0, 0, 0)},
        {"user", {"ok", "ok", Enter(8), "ok", "ok", "ok", Enter(R4("NaN")), "ok", "ok"}}},
       "0x80020009",
       offered},
      {"an infinite alpha entered: infinite coefficients without a fault, refused",
       {{"device", device(0, 0, 0)},
        {"user",
         {"ok", "ok", Enter(8), "ok", "ok", "ok", Enter(R4("Infinity")), Enter(R4(1)),
          Enter(R4(1))}}},
       "0x8002000A",
       offered},
  };
  // Beyond the result, the checks cover what must not have happened: no coefficient assigned, no
  // command 175 or 141 sent, no abort method run.
  for (const Row& row : rows) {
    SCOPED_TRACE(kChange + ", coefficients: " + row.what);
    const json t = Fresh(kChange, row.script);
    EXPECT_EQ(t["result"], row.result) << t["stopped"];
    std::vector<std::string> assigned;
    for (const json& step : StepsOf(t, "AssignFloat")) assigned.push_back(step["args"][0]);
    EXPECT_EQ(assigned, row.assigned);
    for (const json& step : StepsOf(t, "SendCommand")) EXPECT_NE(step["args"][0], 175);
    EXPECT_TRUE(StepsOf(t, "SendCommandWithStatus").empty());
    EXPECT_TRUE(StepsOf(t, "AbortMethods").empty()) << "no abort method runs";
    // Start makes this call once on entry, so a second one would mean that another method had been
    // started after the fault.
    EXPECT_EQ(StepsOf(t, "GetMethodContext").size(), 1u);
    ASSERT_FALSE(t["steps"].empty());
    // The fault arises in the arithmetic after a read, and the run must make no further host call,
    // not even ProcessAbort.
    EXPECT_EQ(t["steps"].back()["call"], "GetFloatValue") << "the last call is a value read";
  }
}

// A NaN alpha entered in the constants' own rule: delta and beta 0, the alpha variable
// assigned the NaN, no error before the conversion back.
TEST_F(Coefficients, ANotANumberAlphaCountsAsZero) {
  // A is NaN in the host's values, so A + 100 B is NaN as well. The six answers after type 8 keep
  // the connection, the first form, R0, alpha, beta and delta. The NaN alpha is thus read back
  // unchanged, and the conversion to A ends the run.
  const json t =
      Run(kChange, {{"values", {{Coeff(1, "a"), R4("NaN")}}},
                    {"user", {"ok", "ok", Enter(8), "ok", "ok", "ok", "ok", "ok", "ok"}}});
  EXPECT_EQ(t["result"], "0x80020009");
  const StepList assigned = StepsOf(t, "AssignFloat");
  ASSERT_EQ(assigned.size(), 3u);
  // The NaN is compared in its text form, since a NaN held as a number would not equal itself.
  EXPECT_EQ(assigned[0]["args"], json({Coeff(1, "alpha"), R4("NaN")}));
  EXPECT_EQ(assigned[1]["args"], json({Coeff(1, "beta"), 0.0}));
  EXPECT_EQ(assigned[2]["args"], json({Coeff(1, "delta"), 0.0}));
}

// ---- show ---------------------------------------------------------------------------------

class Show : public SensorType {
 public:
  // The ids are passed in because both screens name their variables by id: the index as %{0}, the
  // type or connection as %{1}. `type` is the value of the final read, which decides whether the
  // coefficients follow.
  static Lines Up(int sensor, int typeId, int connId, int indexId, int type) {
    const std::string prompt = "Show Type & Connection for Which Sensor?";
    // Unlike the change method, this one assigns the index and looks up two ids before it sets its
    // reactions, and it sets those in another order. Start cannot be reused for it.
    return {L("GetMethodContext", {kShow}),
            L("SelectFromList", {prompt, 0, "Sensor 1;Sensor 2"}, sensor - 1),
            L("AssignInteger", {kIndex, sensor - 1}, true),
            L("GetVariableId", {Var(sensor, "type")}, typeId),
            L("GetVariableId", {Var(sensor, "connection")}, connId),
            L("SetAllResponseCodesAction", {0}),
            L("SetCommStatusAction", {255, 0}),
            L("SetDeviceStatusAction", {255, 0}),
            L("SetNoDeviceAction", {0}),
            L("SendCommand", {140}, 0),
            L("GetVariableId", {kIndex}, indexId),
            L("Acknowledge", {"%{0} Type is:\r\n%{1}", {indexId, typeId}}, 0),
            L("Acknowledge", {"%{0} Connection is:\r\n%{1}", {indexId, connId}}, 0),
            L("GetIntegerValue", {kIndex}, sensor - 1),
            L("GetIntegerValue", {Var(sensor, "type")}, type)};
  }
  // The coefficients are taken as json so that a row can pass a NaN in its text form. R0 is part
  // of the device's answer here, so these scripts need not set it under "values".
  static json Coefficients(int sensor, const json& a, const json& b, const json& c) {
    return {{"174",
             {{{"set",
                {{Coeff(sensor, "r0"), R4(100.0)},
                 {Coeff(sensor, "a"), a},
                 {Coeff(sensor, "b"), b},
                 {Coeff(sensor, "c"), c}}}}}}};
  }
};

TEST_F(Show, TheRoadsOfEachSensor) {
  // Without a script the first choice is taken and the screens are accepted. Type 2 ends the run
  // after the type read, with no command 174.
  const json t1 = Run(kShow);
  EXPECT_EQ(t1["result"], "0x00000000");
  EXPECT_STEPS_EQ(Road(t1), Up(1, 53, 54, 91, 2));
  EXPECT_EQ(StepsOf(t1, "Acknowledge")[0]["shown"], "0 Type is:\r\n2");
  EXPECT_EQ(StepsOf(t1, "Acknowledge")[1]["shown"], "0 Connection is:\r\n4");

  // Any choice but the first is sensor 2; type 8 goes on to the coefficients.
  const json t2 =
      Fresh(kShow, {{"values", {{"sensor_2_type", 8}}},
                    {"device", Coefficients(2, R4(3.9083e-3), R4(-5.775e-7), R4(-4.183e-12))},
                    {"user", {Choose(5), "ok", "ok", "ok", "ok"}}});
  EXPECT_EQ(t2["result"], "0x00000000") << t2["stopped"];
  Lines road = Up(2, 72, 73, 91, 8);
  // Up records sensor - 1 as the choice, here 1. The script chose 5, so this step is replaced,
  // while the index assignment of 1 in the next step stays as it is.
  road[1] =
      L("SelectFromList", {"Show Type & Connection for Which Sensor?", 0, "Sensor 1;Sensor 2"}, 5);
  // The coefficients are read starting with R0, and the constants live in the method's locals: no
  // AssignFloat appears, so showing a sensor does not change its variables.
  road = road + Lines{L("SendCommand", {174}, 0)} + Float(2, "r0", 100.0) +
         Float(2, "a", 0.003908299840986729) + Float(2, "b", -5.774999749519338e-07) +
         Float(2, "c", -4.182999866625403e-12) +
         Lines{L("Acknowledge", {kConstants, 0}, 0),
               L("Acknowledge",
                 {"Computed values:\r\nR0=%[14.5E]{R0}\r\nA= %[14.5E]{A}\r\nB= %[14.5E]{B}\r\nC= "
                  "%[14.5E]{C}",
                  0},
                 0)};
  EXPECT_STEPS_EQ(Road(t2), road);
  const StepList shown = StepsOf(t2, "Acknowledge");
  // Indexes 0 and 1 are the type and connection screens; the constants and the coefficients come
  // after them.
  EXPECT_EQ(shown[2]["shown"],
            "R0=      1.00000E+02\r\nalpha=   3.85055E-03\r\nbeta=    1.08634E-01\r\ndelta=   "
            "1.49979E+00");
  EXPECT_EQ(shown[3]["shown"],
            "Computed values:\r\nR0=   1.00000E+02\r\nA=    3.90830E-03\r\nB=   "
            "-5.77500E-07\r\nC=   -4.18300E-12");
  const json table = StepsOf(t2, "SetLocals").back()["args"][0];
  // sensor_choice keeps the raw 5, while which_sensor holds 1, the index made from it. v_id still
  // has the pair of the second screen, the index id 91 and the connection id 73.
  EXPECT_EQ(table, json::parse(R"([["status", {"size": 3, "bytes": [0, 0, 0]}], ["v_id", [91, 73]],
      ["snsr_type_id", 72], ["snsr_conn_id", 73], ["which_sensor", 1], ["which_dev_var", 3],
      ["sensor_choice", 5], ["calvandu_type", 0], ["A", 0.0039083], ["B", -5.775e-07],
      ["C", -4.183e-12], ["R0", 100.0], ["alpha", 0.00385055], ["delta", 1.4997857],
      ["beta", 0.10863383]])"));
}

TEST_F(Show, TheConstantsOfUnusualCoefficients) {
  struct Row {
    const char* what;
    json a, b;
    const char* result;
    // Four means type, connection, constants and computed values; two means the run ended before
    // the constants could be shown.
    std::size_t acknowledgements;
  };
  // In the first row alpha = 50 + 100 x (-0.5) = 0, so delta and beta must be set to 0 and not
  // divided by it. C is 1 in every row, which would make beta's numerator -1e8. In the last row
  // alpha = 100 x 1e37 = 1e39 does not fit a single.
  const Row rows[] = {
      {"A = -100 B: alpha, delta and beta 0, both screens shown", R4(50.0), R4(-0.5), "0x00000000",
       4},
      {"A not a number: delta and beta 0, no division", R4("NaN"), R4(1.0), "0x00000000", 4},
      {"B 1e37: alpha beyond the range before the first screen", R4(0.0), R4(1e37), "0x8002000A",
       2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const json t = Fresh(kShow, {{"values", {{"sensor_1_type", 8}}},
                                 {"device", Coefficients(1, row.a, row.b, R4(1.0))}});
    EXPECT_EQ(t["result"], row.result);
    EXPECT_EQ(StepsOf(t, "Acknowledge").size(), row.acknowledgements);
    EXPECT_TRUE(StepsOf(t, "AbortMethods").empty());
    // The third screen exists only in these rows, so index 2 is not touched for the others.
    if (row.acknowledgements == 4) {
      const std::string shown = StepsOf(t, "Acknowledge")[2]["shown"];
      // alpha is left out of the searched text because it differs between the rows: 0 in the
      // first, not a number in the second.
      EXPECT_NE(shown.find("beta=    0.00000E+00\r\ndelta=   0.00000E+00"), std::string::npos)
          << shown;
    }
  }
}

// An abort at the sensor choice ends the run before the index is assigned; one at a screen
// leaves it at the chosen sensor. The method adds nothing to the abort list.
TEST_F(Show, AbortsEndTheRunWithTheListAsItWas) {
  // The script puts auto_loop_msg on the list beforehand. The method itself never adds it, and the
  // abort must still run what was there.
  const json atChoice =
      Fresh(kShow, {{"abort_list", {"auto_loop_msg"}}, {"user", {"abort", "ok"}}});
  EXPECT_EQ(atChoice["result"], "0x00000000");
  const Lines chosen = {
      L("GetMethodContext", {kShow}),
      L("SelectFromList", {"Show Type & Connection for Which Sensor?", 0, "Sensor 1;Sensor 2"}, 0)};
  EXPECT_STEPS_EQ(Road(atChoice), chosen + AbortRun({"auto_loop_msg"}, LoopMsgRun()));
  EXPECT_TRUE(StepsOf(atChoice, "AssignInteger").empty());

  const json atType = Fresh(kShow, {{"user", {Choose(1), "abort"}}});
  // Up ends with the connection screen, the index read and the type read. Dropping these three
  // leaves the type screen, where the abort came, as the last step.
  Lines road = Up(2, 72, 73, 91, 2);
  road.resize(road.size() - 3);
  EXPECT_STEPS_EQ(Road(atType), road + AbortRun(json::array(), Lines{}));
  // The index was assigned before the screens and is not put back by the abort.
  EXPECT_EQ(atType["values"].at(kIndex), json({{"I2", 1}}));
  EXPECT_EQ(atType["abort_list"], json::array());
}

// ---- array paths -------------------------------------------------------------------------

// Every array path of a road, in road order, with its two positions: the element's (reported
// when the element is no collection) and the member's (reported when the member is nothing).
TEST_F(SensorType, EachArrayPathReportsAtItsOwnPositions) {
  // This local Road hides the imported function of that name inside the test. The positions are
  // row and column as text, with the column filled to three places: "5865, 50" but "5908,115".
  struct Road {
    const char* what;
    std::string method;
    json script;
    std::vector<std::pair<const char*, const char*>> positions;
  };
  // The pairs must match the array paths one for one and in order. The first road has 19: the
  // calibration mode, the type check, three coefficient reads, three constant assignments, four
  // prompts, four reads and three coefficient assignments. The thermocouple road differs in its
  // first pair, since its calibration mode is read at another place than that of the types that
  // ask for a connection.
  const std::vector<Road> roads = {
      {"change, alpha, beta, delta",
       kChange,
       Coefficients::Script(0, {"ok", "ok", "ok", "ok"}, {"ok", "ok"}),
       {{"5865, 50", "5865, 93"},
        {"5881, 51", "5881, 93"},
        {"5889, 53", "5889, 95"},
        {"5890, 53", "5890, 95"},
        {"5891, 53", "5891, 95"},
        {"5904, 41", "5904, 83"},
        {"5905, 41", "5905, 83"},
        {"5906, 41", "5906, 83"},
        {"5908, 73", "5908,115"},
        {"5909, 76", "5909,118"},
        {"5910, 75", "5910,117"},
        {"5911, 76", "5911,118"},
        {"5913, 49", "5913, 91"},
        {"5914, 52", "5914, 94"},
        {"5915, 51", "5915, 93"},
        {"5916, 52", "5916, 94"},
        {"5922, 41", "5922, 83"},
        {"5923, 41", "5923, 83"},
        {"5924, 41", "5924, 83"}}},
      {"change, R0, A, B, C",
       kChange,
       Coefficients::Script(1, {"ok", "ok", "ok", "ok"}, {"ok"}),
       {{"5865, 50", "5865, 93"},
        {"5881, 51", "5881, 93"},
        {"5933, 78", "5933,120"},
        {"5934, 77", "5934,119"},
        {"5935, 77", "5935,119"},
        {"5936, 77", "5936,119"},
        {"5938, 54", "5938, 96"},
        {"5939, 53", "5939, 95"},
        {"5940, 53", "5940, 95"},
        {"5941, 53", "5941, 95"}}},
      {"change, a thermocouple",
       kChange,
       {{"user", Answers({Enter(130), "ok"})}},
       {{"5842, 50", "5842, 93"}, {"5881, 51", "5881, 93"}}},
      {"show",
       kShow,
       {{"values", {{"sensor_1_type", 8}}}},
       {{"6029, 47", "6029, 89"},
        {"6034, 46", "6034, 88"},
        {"6035, 45", "6035, 87"},
        {"6036, 45", "6036, 87"},
        {"6037, 45", "6037, 87"}}},
  };
  for (const Road& road : roads) {
    // The list of paths starts empty and is filled from the pairs below, each with the common
    // prefix of the device source put in front of both positions.
    testing_support::PathRoad paths{road.what, road.method, road.script, {}};
    for (const auto& [element, member] : road.positions)
      paths.paths.push_back({kDeviceSourceAt + element, kDeviceSourceAt + member, ""});
    // A fatal failure inside the helper would only leave the helper. The macro carries it out to
    // the test, which then stops instead of going on to the next road.
    ASSERT_NO_FATAL_FAILURE(ExpectEachPathReportsAtItsPositions(paths));
  }
}

// ---- failures ------------------------------------------------------------------------------

TEST_F(Coefficients, EveryHostCallFailingEndsTheRunWithItsCode) {
  // Each script leads its method down a long road, so that many calls get their turn to fail: form
  // 0 with edited constants passes through both conversions and both screens, and type 8 takes the
  // show method through the coefficient reads.
  const testing_support::NormalRoad rows[] = {
      {"METHOD_change_sensor_type_conn",
       Script(0, {"ok", Enter(R4(0.004)), Enter(R4(0.1)), Enter(R4(1.5))}, {"ok", "ok"})},
      {"METHOD_show_sensor_type_conn", {{"values", {{"sensor_1_type", 8}}}}},
  };
  for (const auto& row : rows) ASSERT_NO_FATAL_FAILURE(ExpectEveryCallEndsTheRun(row));
}

}  // namespace
