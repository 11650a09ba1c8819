// The sensor trim methods run on the reference host: their attributes; the sensor input trim
// phase by phase as the ordered (built-in, arguments) list of the transcript, with its guards,
// the active calibrator, the set-up, the trim points, the verification and the ending; its
// abort methods; the return to factory trim; the positions of every array path's diagnostics;
// and every host call failing in turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "call_log.h"
#include "method_runs.h"

namespace {

using nlohmann::json;
using testing_support::AbortRun;
using testing_support::L;
using testing_support::operator+;
using testing_support::Lines;
using testing_support::MethodRunTest;
using testing_support::PathPositions;
using testing_support::PathRoad;
using testing_support::Road;
using testing_support::StepList;
using testing_support::StepsOf;

// Runs the sensor trim methods from JSON scripts and compares the recorded transcript with an
// expected road. A script sets starting values, user answers, device replies, faults and the place
// of an abort; Run plays it on a fresh host and returns the transcript. The expected road is
// joined with + from builders that stand for the phases of a run, so a change to a phase is made
// in its builder. Lines of a run started from an abort list carry that method's name, which keeps
// them apart from the trim's own lines. Other tests pick out single steps, locals, values or
// errors.
const std::string kTrim = "METHOD_sensor_input_trim";
const std::string kFactory = "METHOD_sensor_trim_factory";
const std::string kCalibratorOff = "METHOD_abort_turn_off_calibrator";
const std::string kLoop = "auto_loop_msg";

// The prompt texts are compared character for character. The blanks before \r\n, the double blanks
// and the different spacing of ">>> ABORTING <<<" and ">>>ABORTING<<<" are part of what is
// expected and must not be tidied.
const std::string kWarning =
    "   -WARNING-   \r\nPressing 'OK' will \r\nchange device output. \r\nPut loop in manual.";
const std::string kLoopNotice =
    "\r\n   -WARNING-   \r\n\r\nReturn control loop \r\nto automatic control.";
const std::string kWriteProtected =
    " >>> ABORTING <<<\r\nWrite Protection is enabled, it must be disabled prior to this "
    "operation.";
const std::string kMalfunction =
    " >>>ABORTING<<<\r\nUnable to perform Operation due to Device Malfunction.";
const std::string kNotUsed =
    " >>> ABORTING <<<\r\nSensor Type is NOT USED. Must have valid Sensor Type prior to this "
    "operation.";
const std::string kReverting = "Trim location reverting to factory...";
const std::string kTryAgain = "Do you wish to correct the problem and try again?";
const std::string kVerifying = "Verifying Trim\r\nComplete...";
// Where the device's own source stands in a diagnostic.
const std::string& kAt = testing_support::kDeviceSourceAt;

// The position in the list counts from 0: at the question "Sensor 1;Sensor 2", Choose(1) picks
// sensor 2. A plain "ok" to such a question takes entry 0, which is why many scripts for sensor 1
// begin with "ok".
json Choose(int n) {
  return {{"choose", n}};
}
// The user's answers, then "ok" to whatever else the run asks.
json User(std::vector<json> answers) {
  json out = answers;
  // Twenty spare answers are more than the prompts that remain in these runs, so a test spells out
  // its answers only as far as they matter to it.
  for (int k = 0; k < 20; ++k) out.push_back("ok");
  return out;
}
json Replies(const std::vector<int>& codes) {
  // Replies({6, 9, 0}) answers the first send with 6, the second with 9 and the third with 0. The
  // last entry goes on answering later sends: Replies({9}) refuses for as long as the method asks.
  json out = json::array();
  for (int code : codes) out.push_back({{"response_code", code}});
  return out;
}
// Command 48's replies after the start's own read: the response code and byte 2 of the
// additional status, in turn.
json MoreStatus(const std::vector<std::pair<int, int>>& replies) {
  // The first reply belongs to the status read in Guards. Without it the first pair of `replies`
  // would be used up there, and every verification pass would see the reply meant for the next
  // one.
  json out = json::array({{{"response_code", 0}}});
  // Byte 2 is the third of the five status bytes, counted from 0. The pair {8, 0x10} becomes
  // response code 8 with the bytes 0, 0, 16, 0, 0.
  for (const auto& [code, byte2] : replies)
    out.push_back({{"response_code", code}, {"more_status", {0, 0, byte2, 0, 0}}});
  return out;
}

// ---- the abort methods as nested runs ------------------------------------------------------

Lines LoopMsg() {
  // The last argument of L names the run that a line belongs to. Here it is the loop notice's own
  // name, because this road is expected where an abort list starts the method.
  return {L("GetMethodContext", {kLoop}, nullptr, kLoop),
          L("Acknowledge", {kLoopNotice, 0}, 0, kLoop)};
}

// The abort methods set these four policies together at their start. The trim sets the first two
// in StartOf and the other two in Guards, once write protection is ruled out, so it cannot use
// this builder.
Lines IgnoreEveryStatus(const std::string& run = "") {
  return {L("SetAllResponseCodesAction", {0}, nullptr, run),
          L("SetCommStatusAction", {255, 0}, nullptr, run),
          L("SetDeviceStatusAction", {255, 0}, nullptr, run),
          L("SetNoDeviceAction", {0}, nullptr, run)};
}

Lines CalibratorOff(int choice = 0, const std::string& run = kCalibratorOff) {
  // With `run` left at its default the lines carry the method's name, as in a nested run.
  Lines out = Lines{L("GetMethodContext", {kCalibratorOff}, nullptr, run)} +
              IgnoreEveryStatus(run) +
              Lines{L("SelectFromList",
                      {"Exiting Sensor Trim:  Should Active Calibrator be Disabled?", 0,
                       "Disable Calibrator;Leave It On"},
                      choice, run)};
  // Choice 0 is "Disable Calibrator": the mode is set to 0 first, then command 181 is sent. With
  // "Leave It On" the method ends after the question.
  if (choice == 0)
    out = out + Lines{L("AssignInteger", {"calibrator_mode", 0}, true, run),
                      L("SendCommand", {181}, 0, run)};
  return out;
}

std::string FactoryAbort(int sensor) {
  return "METHOD_abort_sensor_" + std::to_string(sensor) + "_trim_factory";
}

// The factory-trim abort method of a sensor, command 145 answering `codes` in turn.
Lines BackToFactory(int sensor, const std::vector<int>& codes = {0}, const std::string& as = "-",
                    const std::string& calibration = "") {
  // A "-" stands for the method's own name as the run's label. An empty string has to remain
  // possible as a label of its own, so it cannot serve as the default mark.
  const std::string run = as == "-" ? FactoryAbort(sensor) : as;
  // `calibration` replaces the variable name when a test expects the path to it to fail.
  const std::string mode =
      calibration.empty() ? "sensor_" + std::to_string(sensor) + "_calibration_mode" : calibration;
  // The sensor number is assigned before the calibration mode, and both before command 145 is
  // sent. An assignment to "!Nothing!" is expected to return false, yet the road goes on after it.
  Lines out = Lines{L("GetMethodContext", {FactoryAbort(sensor)}, nullptr, run)} +
              IgnoreEveryStatus(run) +
              Lines{L("AssignInteger", {"sensor_number_variable_code", sensor - 1}, true, run),
                    L("AssignInteger", {mode, 0}, mode != "!Nothing!", run)};
  // Every send is followed by the delay, whatever the code. The codes in the list are the answers
  // the method should ask for: after 32 it sends again, while 0, 9 or 16 ends the repetition.
  for (int code : codes)
    out = out + Lines{L("SendCommandWithStatus", {145}, code, run),
                      L("DelayFor", {2, kReverting, 0}, nullptr, run)};
  // A refusal is displayed once, after the last send: {32, 16} gives two sends with their delays
  // and then one display of 16. `codes` must not be empty, since back() of an empty vector is
  // undefined.
  if (codes.back() != 0)
    out.push_back(L("DisplayResponseStatus", {145, codes.back()}, nullptr, run));
  return out + Lines{L("SendCommand", {146}, 0, run), L("Acknowledge", {kLoopNotice, 0}, 0, run)};
}

// ---- the sensor input trim, phase by phase --------------------------------------------------

// A trim point: its texts, command and variables.
struct Point {
  // Shown when this point is chosen alone; with "Lower & Upper" no notice appears.
  std::string notice;
  std::string connect;
  std::string entry;
  std::string value;  // the trim-point variable, with "%d" for the sensor
  int command;
  std::string options;
  std::string performing;
  // Shown when the passes of a verification run out without the trim settling.
  std::string stuck;
};
// The placeholders count into the id list that VIds gives: %{0} is the units, %{1} the lower limit
// and %{2} the upper limit. The text therefore shows the range first and the units behind it.
const Point kLower{"This might affect upper trim.",
                   "Connect lower ref\r\ninput in the range:\r\n\r\n %{1} to %{2} %{0}",
                   "Enter Lower trim ref input value:",
                   "lower_trim_point_value",
                   144,
                   "Yes;No- Abort method",
                   "Performing lower trim...",
                   " >>> ABORTING <<<\r\nDevice stuck in lower trim."};
// Although the second option reads "Exit" here and "Abort" at the lower point, both lead to the
// same ProcessAbort and the same abort run.
const Point kUpper{"This should be done only if lower trim already has been performed.",
                   "Connect high ref input in the range:\r\n\r\n %{1} to %{2} %{0}",
                   "Enter high trim ref input value:",
                   "upper_trim_point_value",
                   143,
                   "Yes;No- Exit method",
                   "Performing upper trim...",
                   " >>> ABORTING <<<\r\nDevice stuck in upper trim."};

// For example, Snsr(2, "type") is "sensor_2_type".
std::string Snsr(int sensor, const std::string& rest) {
  return "sensor_" + std::to_string(sensor) + "_" + rest;
}

// The phase builders only put together expected lines and leave the host alone. Run is what
// replaces the host, so a second Run in the same test starts from fresh values, while a transcript
// already returned stays usable.
class SensorTrim : public MethodRunTest {
 public:
  // A run on a fresh host: the values a script sets do not outlive its run.
  json Run(const std::string& method, const json& script = json::object()) {
    StartHost(true);
    return MethodRunTest::Run(method, script);
  }

  // The id of a variable: its position among the variables, registered in catalogue order.
  static int Id(const std::string& name) {
    // The include expands each VARIABLE(n) entry of the catalogue to the string "n" followed by a
    // comma, which fills the list in catalogue order. Being static, it is built at the first call
    // and kept. Ids expected in the tests thus follow the catalogue when a variable is added or
    // moved.
    static const std::vector<std::string> names = {
#define VARIABLE(n) #n,
#include "frame/catalogue.def"
    };
    // A name that is not in the catalogue gives -1, which then shows up as a mismatch in the
    // expected line.
    const auto at = std::find(names.begin(), names.end(), name);
    return at == names.end() ? -1 : static_cast<int>(at - names.begin());
  }

  // The sensor question, command 15 and the write-protect guard of `method`.
  Lines StartOf(const std::string& method, const std::string& question, int sensor,
                int writeProtect) {
    // Sensors are numbered from 1 and list answers from 0, hence sensor - 1. The response code and
    // communication policies stand before command 15, the first command that is sent.
    Lines out = {L("GetMethodContext", {method}),
                 L("SelectFromList", {question, 0, "Sensor 1;Sensor 2"}, sensor - 1),
                 L("SetAllResponseCodesAction", {0}),
                 L("SetCommStatusAction", {255, 0}),
                 L("SendCommand", {15}, 0),
                 L("GetIntegerValue", {"write_protect"}, writeProtect)};
    // A protected device ends the road here, after command 15 alone.
    if (writeProtect == 1)
      out = out + Lines{L("Acknowledge", {kWriteProtected, 0}, 0), L("ProcessAbort")};
    return out;
  }
  Lines Start(int sensor, int writeProtect = 0) {
    return StartOf(kTrim, "Select Sensor to Trim", sensor, writeProtect);
  }
  // The start up to the sensor-type guard, which reads `type`.
  Lines Guards(int sensor, int type = 2) {
    // The two remaining status policies come before GetMoreStatus, so a device status that signals
    // a malfunction can reach the method's own guard. The sensor number is assigned before command
    // 140, and the type is read after it.
    return Start(sensor) +
           Lines{L("SetDeviceStatusAction", {255, 0}),
                 L("SetNoDeviceAction", {0}),
                 L("GetMoreStatus", json::array(), 0),
                 L("AssignInteger", {"sensor_number_variable_code", sensor - 1}, true),
                 L("SendCommand", {140}, 0),
                 L("GetIntegerValue", {Snsr(sensor, "type")}, type)};
  }

  // The active calibrator: "on" found on, "yes" switched on, "no" not used. The other sensor's
  // type is read while the calibrator is on.
  Lines Calibrator(int sensor, const std::string& how, int otherType = 2) {
    // Gives 2 for sensor 1 and 1 for sensor 2.
    const int other = 3 - sensor;
    Lines out = {L("Acknowledge", {kWarning, 0}, 0), L("SendCommand", {180}, 0),
                 L("GetIntegerValue", {"calibrator_mode"}, how == "on" ? 1 : 0)};
    // A calibrator found on is not switched on again, so this branch has no command 181. Its abort
    // method goes on the list all the same, before the notice, and an abort at that notice already
    // runs it.
    if (how == "on")
      out = out +
            Lines{L("AddAbortMethod", {kCalibratorOff}, true),
                  L("Acknowledge", {"Sensor Trim:  Active Calibrator is already enabled.", 0}, 0)};
    else
      out.push_back(L("SelectFromList",
                      {"Sensor Trim:  Are you using an Active Calibrator", 0, "Yes;No"},
                      how == "yes" ? 0 : 1));
    if (how == "yes")
      out =
          out + Lines{L("AddAbortMethod", {kCalibratorOff}, true),
                      L("AssignInteger", {"calibrator_mode", 1}, true), L("SendCommand", {181}, 0)};
    // The other sensor matters only while the calibrator is in use. Its type is fetched with a
    // transaction that names the sensor, after 181 or after the notice.
    if (how != "no") {
      out = out + Lines{L("SendCommandTransaction", {140, other}, 0),
                        L("GetIntegerValue", {Snsr(other, "type")}, otherType)};
      const std::string s = std::to_string(sensor), o = std::to_string(other);
      // Type 250 is the value for a sensor that is not used; any other type brings the two
      // notices, one prompt each. Scripts must answer both, or the later answers shift by two.
      if (otherType != 250)
        out = out +
              Lines{L("Acknowledge",
                      {"Sensor " + o +
                           " is also configured.  This will affect use of active calibrator with "
                           "sensor " +
                           s + ".",
                       0},
                      0),
                    L("Acknowledge",
                      {"Configuring sensor " + o +
                           " as unused and not PV is recommended when you are trimming sensor " +
                           s + " using active calibrator.",
                       0},
                      0)};
    }
    // Command 146 closes this phase with or without a calibrator.
    return out + Lines{L("SendCommand", {146}, 0)};
  }

  // The order is fixed by the connect texts: units, lower limit, upper limit.
  json VIds(int sensor) {
    return {Id(Snsr(sensor, "upper_lower_trim_units")), Id(Snsr(sensor, "lower_trim_point_limit")),
            Id(Snsr(sensor, "upper_trim_point_limit"))};
  }

  Lines SetUp(int sensor, const std::vector<int>& codes = {0}) {
    const json ids = VIds(sensor);
    // The units are entered and sent with command 142 before the limits are used in a prompt.
    Lines out = {L("GetDeviceVariableValue",
                   {"Enter Trim Units", 0, Snsr(sensor, "upper_lower_trim_units")}, 0),
                 L("SendCommand", {142}, 0),
                 L("GetVariableId", {Snsr(sensor, "upper_lower_trim_units")}, ids[0]),
                 L("GetVariableId", {Snsr(sensor, "lower_trim_point_limit")}, ids[1]),
                 L("GetVariableId", {Snsr(sensor, "upper_trim_point_limit")}, ids[2])};
    // These single-code actions are set one by one, in this order, ahead of the blanket policy
    // that follows.
    for (int code : {5, 7, 10, 12, 16}) out.push_back(L("SetResponseCodeAction", {code, 1}));
    // User trim is assigned and the factory abort method is listed before command 145 is first
    // sent. From then on an abort takes the sensor back to factory trim; an abort at the units
    // prompt, one step earlier, does not.
    out = out + Lines{L("AssignInteger", {Snsr(sensor, "calibration_mode"), 1}, true),
                      L("AddAbortMethod", {FactoryAbort(sensor)}, true),
                      L("SetAllResponseCodesAction", {0}), L("SetCommStatusAction", {255, 0})};
    // Each code other than 0 is displayed and followed by another send, so the list should end
    // with 0 for a road that goes on. SetUp(1, {6, 9, 0}) has three sends and two displays.
    for (int code : codes) {
      out.push_back(L("SendCommandWithStatus", {145}, code));
      if (code != 0) out.push_back(L("DisplayResponseStatus", {145, code}));
    }
    out.push_back(L("AssignInteger", {"sensor_number_variable_code", sensor - 1}, true));
    return out;
  }

  // `n` may lie outside the list; the prompt's result is passed on as it is.
  Lines Choice(int n) {
    return {
        L("SelectFromList", {"Select Trim points", 0, "Lower Only;Upper Only;Lower & Upper"}, n)};
  }

  // One attempt at a trim point: the trim command answering `code` and, when it is not 0, the
  // retry question answered `answer`.
  Lines Attempt(const Point& p, int sensor, int code = 0, int answer = 0) {
    // The prompt, the entry and the send belong together: a retry repeats all three, so a road
    // with one refusal holds Attempt twice.
    Lines out = {L("Acknowledge", {p.connect, VIds(sensor)}, 0),
                 L("GetDeviceVariableValue", {p.entry, 0, Snsr(sensor, p.value)}, 0),
                 L("SendCommandWithStatus", {p.command}, code)};
    // After a refusal, answer 0 leaves the road open for the next attempt and any other answer
    // ends it with ProcessAbort. With code 0 the `answer` is not looked at.
    if (code != 0) {
      out = out + Lines{L("DisplayResponseStatus", {p.command, code}),
                        L("SelectFromList", {kTryAgain, 0, p.options}, answer)};
      if (answer != 0) out.push_back(L("ProcessAbort"));
    }
    return out;
  }

  // One verification pass: five readings of `reading`, the average shown, command 48 answered
  // `code`.
  Lines Pass(int sensor, int code = 0, double reading = 0.0) {
    // These names have no underscore between "sensor" and the number, so Snsr cannot build them.
    const std::string value = sensor == 1 ? "sensor1_digital_value" : "sensor2_digital_value";
    const std::string units = sensor == 1 ? "sensor1_digital_units" : "sensor2_digital_units";
    Lines out = {L("DelayFor", {2, kVerifying, 0})};
    // The variable code is assigned afresh before each of the five sends. It is the sensor number
    // plus 1: code 2 for sensor 1 and code 3 for sensor 2, the same numbers that index
    // transmitter_variables in Verified.
    for (int k = 0; k < 5; ++k)
      out = out + Lines{L("AssignInteger", {"transmitter_variable_code_1", sensor + 1}, true),
                        L("SendCommand", {33}, 0), L("GetFloatValue", {value}, reading)};
    // The average is shown from the local pv_value, and %{1} is the second id of the list, the
    // units. Command 48 is read after the display, so the user sees a result even when the pass
    // has to be repeated.
    return out + Lines{L("GetVariableId", {value}, Id(value)),
                       L("GetVariableId", {units}, Id(units)),
                       L("DelayFor", {3,
                                      "Snsr " + std::to_string(sensor) + " is %{pv_value} %{1}",
                                      {Id(value), Id(units)}}),
                       L("GetMoreStatus", json::array(), code)};
  }
  // The verification, passes answered by command 48 with `codes`, settled.
  Lines Verify(const Point& p, int sensor, const std::vector<int>& codes = {0}) {
    // The long delay comes once, before the first pass. Repeated passes begin with the short delay
    // in Pass and do not send the trim command again.
    Lines out = {L("DelayFor", {30, p.performing, 0})};
    for (int code : codes) out = out + Pass(sensor, code);
    return out;
  }

  // A point trimmed at the first attempt and verified at once.
  Lines Trimmed(const Point& p, int sensor) {
    // No notice is included, because that depends on the choice of points and not on the point.
    return Attempt(p, sensor) + Verify(p, sensor);
  }

  // The order keeps the trim: the factory abort method leaves the list before ProcessAbort runs
  // what is on it. ProcessAbort is the regular end here, used to run the loop notice and, if
  // listed, the calibrator method. `list` has to name what is left, in the order it was added.
  Lines Ending(int sensor, const json& list, const Lines& runs) {
    return Lines{L("SendCommand", {142}, 0), L("RemoveAbortMethod", {FactoryAbort(sensor)}, true),
                 L("AddAbortMethod", {kLoop}, true), L("ProcessAbort")} +
           AbortRun(list, runs);
  }

  // The whole normal road: both points, the calibrator as `how`.
  Lines Normal(int sensor, const std::string& how) {
    const bool on = how != "no";
    // The braces make a JSON array even around a single name, which is the form AbortRun gets its
    // list in.
    const json list = on ? json{kCalibratorOff, kLoop} : json{kLoop};
    const Lines runs = on ? CalibratorOff() + LoopMsg() : LoopMsg();
    // Choice(2) is "Lower & Upper", so neither point's notice stands in this road.
    return Guards(sensor) + Calibrator(sensor, how) + SetUp(sensor) + Choice(2) +
           Trimmed(kLower, sensor) + Trimmed(kUpper, sensor) + Ending(sensor, list, runs);
  }
};

// ---- attributes ----------------------------------------------------------------------------

TEST_F(SensorTrim, EachMethodPutsItsHelpThenItsLabel) {
  // Both factory abort methods share this text, which names no sensor; only their labels differ.
  const std::string factoryHelp =
      "Abort Trim Location(Factory) - set trim location to factory and disables active "
      "calibrator.";
  struct Row {
    std::string method;
    std::string label;
    std::string help;
  };
  const Row rows[] = {
      {kLoop, "Loop Notice",
       "Notify the operator that the control loop should be return to automatic."},
      {kCalibratorOff, "Abort Cal Off", "Abort method to turn off active calibrator."},
      {FactoryAbort(1), "Abort Snsr 1 trim-fact", factoryHelp},
      {FactoryAbort(2), "Abort Snsr 2 trim-fact", factoryHelp},
      {kTrim, "Snsr Input Trim",
       "Sensor Input Trim - Performs the calibration of the sensor to the input electronics. The "
       "other sensor must be disabled prior to this method. Aborting this method will set Cal "
       "Mode to Factory trim. This is an offset (lower) and slope (upper) trim. It is not "
       "recommended to do the upper without doing lower first."},
      {kFactory, "Sensor Trim Fact",
       "Trim Location(Factory) - set trim location to factory. This sets the transmitter to "
       "operate using the factory trim coefficients. This can be set to User Trim by executing a "
       "complete Sensor input trim."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.method);
    const json item = Evaluated(row.method);
    // The log must hold exactly these two calls in this order, so an attribute added to a method
    // fails here even if help and label stay right.
    EXPECT_EQ(testing_support::Members(host().Log()), (Lines{"put_Help", "put_Label"}));
    EXPECT_EQ(item.at("Label"), row.label);
    EXPECT_EQ(item.at("Help"), row.help);
  }
}

// ---- the normal roads ----------------------------------------------------------------------

TEST_F(SensorTrim, TheNormalTrimOfEachSensor) {
  struct Row {
    int sensor;
    std::string how;
    json user;
  };
  // Read as the prompts come. Sensor 1: sensor, warning, calibrator "No", units, both points,
  // connect and entry twice, loop notice, ten answers. Sensor 2 has "Yes" and therefore two
  // notices about the other sensor, and at the end the question whether to disable the calibrator,
  // thirteen in all.
  const Row rows[] = {
      {1, "no", {Choose(0), "ok", Choose(1), "ok", Choose(2), "ok", "ok", "ok", "ok", "ok"}},
      {2,
       "yes",
       {Choose(1), "ok", Choose(0), "ok", "ok", "ok", Choose(2), "ok", "ok", "ok", "ok", Choose(0),
        "ok"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.sensor);
    const json t = Run(kTrim, {{"user", row.user}});
    ASSERT_EQ(t["result"], "0x00000000") << t["stopped"];
    EXPECT_STEPS_EQ(Road(t), Normal(row.sensor, row.how));
    EXPECT_TRUE(t["errors"].empty());
    // The trim stays: the calibration mode is user trim.
    EXPECT_EQ(t["values"].at(Snsr(row.sensor, "calibration_mode")), json({{"I2", 1}}));
    EXPECT_EQ(t["values"].at("sensor_number_variable_code"), json({{"I2", row.sensor - 1}}));
  }
}

// Every hand-over holds the thirteen locals in their order; each prompt sees their values of
// that moment.
TEST_F(SensorTrim, EveryPromptSeesTheThirteenLocals) {
  // Sensor 2, calibrator switched on, two notices, units, "Lower Only" with its notice, connect
  // and entry, then the two answers for the abort methods at the end.
  json script = {
      {"user",
       {Choose(1), "ok", Choose(0), "ok", "ok", "ok", Choose(0), "ok", "ok", "ok", "ok", "ok"}}};
  script["device"]["33"] = json::array();
  // Each reply to command 33 also sets the digital value, so the five readings of the pass are 1
  // to 5 and their average is 3.
  for (double v : {1.0, 2.0, 3.0, 4.0, 5.0})
    script["device"]["33"].push_back({{"set", {{"sensor2_digital_value", {{"R4", v}}}}}});
  const json t = Run(kTrim, script);
  ASSERT_EQ(t["result"], "0x00000000") << t["stopped"];
  std::vector<json> tables;
  // The abort methods hand over tables of their own with other locals, so only the trim's tables
  // are kept.
  for (const json& step : StepsOf(t, "SetLocals"))
    if (step["run"] == kTrim) tables.push_back(step["args"][0]);
  // Fatal, because tables 0 to 3 are indexed below.
  ASSERT_GE(tables.size(), 4u);
  for (const json& table : tables) {
    Lines keys;
    // An entry is a pair of name and value. The numbers used below as second index are positions
    // in this list, so a local put in between moves them all.
    for (const json& entry : table) keys.push_back(entry[0]);
    EXPECT_EQ(keys, (Lines{"cntr", "cntr1", "trim_choice", "status", "xmtr_status", "status_string",
                           "pv_value", "v_id", "ids", "which_sensor", "sensor_choice",
                           "cal_mode_choice", "cal_mode_on"}));
  }
  // Positions 3, 4 and 5 are status, xmtr_status and status_string: byte buffers of 3, 25 and 40
  // bytes, handed over with their size.
  EXPECT_EQ(tables[0][3][1], json::parse(R"({"size": 3, "bytes": [0, 0, 0]})"));
  EXPECT_EQ(tables[0][4][1]["size"], 25);
  EXPECT_EQ(tables[0][5][1]["size"], 40);
  // The sensor question sees nothing chosen yet; the warning sees sensor 2 chosen.
  EXPECT_EQ(tables[0][9][1], 0);
  // The chosen entry is stored from 0, so sensor 2 appears as 1 in both which_sensor and
  // sensor_choice.
  EXPECT_EQ(tables[1][9][1], 1);
  EXPECT_EQ(tables[1][10][1], 1);
  // The calibrator switched on: cal_mode_on 1 and cal_mode_choice 0 from then on.
  EXPECT_EQ(tables[3][11][1], 0);
  // Switching on stores 1 here, while a calibrator found on is stored as -1; the calibrator test
  // checks the other case.
  EXPECT_EQ(tables[3][12][1], 1);
  // The result display sees the average of the five readings, the counters of its pass and
  // the ids of value and units.
  json last, display;
  // `last` keeps the table handed over most recently, and the loop stops at the first delay of 3
  // seconds, the result display. The table checked is thus the one this display got and not a
  // later one.
  for (const json& step : t["steps"]) {
    if (step["call"] == "SetLocals") last = step["args"][0];
    if (step["call"] == "DelayFor" && step["args"][0] == 3) {
      display = step;
      break;
    }
  }
  ASSERT_FALSE(display.is_null());
  // The twelve characters end with the blank after the 3, so the average must be shown as "3" and
  // not as "3.0". What the units look like is left open.
  EXPECT_EQ(display["shown"].get<std::string>().substr(0, 12), "Snsr 2 is 3 ");
  EXPECT_EQ(last[6][1], 3.0);
  // cntr1 has counted the five readings, and cntr is still 0 because this is the first pass.
  EXPECT_EQ(last[1][1], 5);
  EXPECT_EQ(last[0][1], 0);
  EXPECT_EQ(last[8][1], json({Id("sensor2_digital_value"), Id("sensor2_digital_units")}));
}

// The connect prompts show the two limits and the units that v_id identifies.
TEST_F(SensorTrim, TheConnectPromptsShowTheLimitsAndTheUnits) {
  // Command 142 and the others bring no new values in this script, so the limits set at the start
  // are still there at both prompts.
  const json t = Run(
      kTrim, {{"values",
               {{"sensor_1_lower_trim_point_limit", {{"R4", -200}}},
                {"sensor_1_upper_trim_point_limit", {{"R4", 850}}},
                {"sensor_1_upper_lower_trim_units", 32}}},
              {"user", {"ok", "ok", Choose(1), "ok", Choose(2), "ok", "ok", "ok", "ok", "ok"}}});
  ASSERT_EQ(t["result"], "0x00000000") << t["stopped"];
  Lines shown;
  // The connect prompts are the acknowledgements that pass a list of ids; the others pass 0 in
  // that place, which is what the filter goes by.
  for (const json& step : StepsOf(t, "Acknowledge"))
    if (step["args"][1].is_array()) shown.push_back(step["shown"]);
  EXPECT_EQ(shown, (Lines{"Connect lower ref\r\ninput in the range:\r\n\r\n -200 to 850 32",
                          "Connect high ref input in the range:\r\n\r\n -200 to 850 32"}));
}

// ---- the guards ----------------------------------------------------------------------------

TEST_F(SensorTrim, EachGuardEndsTheRunBeforeAnythingIsWritten) {
  // The road stops at the additional status: neither the sensor number nor command 140 follows
  // when a malfunction is found.
  const Lines malfunctionStart =
      Start(1) + Lines{L("SetDeviceStatusAction", {255, 0}), L("SetNoDeviceAction", {0}),
                       L("GetMoreStatus", json::array(), 0)};
  // The message is shown with a delay of 3 seconds and not as a prompt, so the scripts need no
  // answer for it.
  const Lines told = {L("DelayFor", {3, kMalfunction, 0}), L("ProcessAbort")};
  auto shown = [](std::vector<int> bits) {
    Lines out;
    for (int bit : bits) out.push_back(L("DisplayStatusBit", {"xmtr_specific_status_3", bit}));
    return out;
  };
  auto malfunction = [](int deviceStatus, int byte3) {
    // Sets the device status byte and byte 3 of the additional status, the fourth of the five,
    // which the expected lines know as xmtr_specific_status_3.
    return json{{"48", {{{"device_status", deviceStatus}, {"more_status", {0, 0, 0, byte3, 0}}}}}};
  };
  struct Row {
    const char* what;
    json script;
    Lines road;
  };
  // 0x1F holds the bits 1, 2, 4, 8 and 16, of which 2 is passed over. 0xE6 is 128, 64, 32, 4 and
  // 2, which leaves bit 4 alone to be shown. The guard itself goes by bit 0x80 of the device
  // status, so with byte 3 at 0 the message still comes.
  const std::vector<Row> rows = {
      {"write protection", {{"values", {{"write_protect", 1}}}}, Start(1, 1)},
      {"a malfunction shows bits 1, 16, 4 and 8 of status 3, in that order",
       {{"device", malfunction(0x80, 0x1F)}},
       malfunctionStart + shown({1, 16, 4, 8}) + told},
      {"a malfunction shows only the bits that are set; 2, 32, 64 and 128 never",
       {{"device", malfunction(0x80, 0xE6)}},
       malfunctionStart + shown({4}) + told},
      {"a malfunction with status 3 clear is only told",
       {{"device", malfunction(0xFF, 0)}},
       malfunctionStart + told},
      {"sensor 2 not used",
       {{"values", {{"sensor_2_type", 250}}}, {"user", User({Choose(1)})}},
       Guards(2, 250) + Lines{L("Acknowledge", {kNotUsed, 0}, 0), L("ProcessAbort")}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const json t = Run(kTrim, row.script);
    EXPECT_EQ(t["result"], "0x00000000") << t["stopped"];
    // The abort list is still empty at each of these guards, so the run ends without a nested
    // method.
    EXPECT_STEPS_EQ(Road(t), row.road + AbortRun(json::array(), {}));
  }
  // Without the malfunction bit nothing is shown, whatever status 3 holds.
  const json t = Run(kTrim, {{"device", malfunction(0x7F, 0x1F)}});
  // 0x7F sets every device status bit except 0x80. The default answers then carry the run into the
  // lower trim, whose text is the first delay of all.
  EXPECT_TRUE(StepsOf(t, "DisplayStatusBit").empty());
  EXPECT_EQ(StepsOf(t, "DelayFor")[0]["args"][1], "Performing lower trim...");
}

// The sensor-type guard reads the variable its path names; a path that does not resolve is
// reported at its place and the guard reads "!Nothing!".
TEST_F(SensorTrim, TheSensorTypeGuardFollowsItsPath) {
  struct Row {
    int sensor;
    std::string error;
  };
  // The two sensors read their type at different places of the device's source, so each has its
  // own line in the diagnostic.
  for (const Row& row : {Row{1, kAt + "5278, 58: reference evaluates to Nothing"},
                         Row{2, kAt + "5287, 58: reference evaluates to Nothing"}}) {
    const json t = Run(kTrim, {{"user", {Choose(row.sensor - 1), "abort"}},
                               {"fault", {{"call", "GetCollectionMember"}, {"code", "S_OK"}}}});
    EXPECT_EQ(t["errors"], json({row.error}));
    // The first integer read is the write-protect flag, so the type is the second.
    EXPECT_EQ(StepsOf(t, "GetIntegerValue")[1]["args"], json({"!Nothing!"}));
    // The value read from "!Nothing!" does not count as an unused sensor: the run reaches the loop
    // warning, where the script aborts it before another path is used.
    EXPECT_EQ(StepsOf(t, "Acknowledge")[0]["args"][0], kWarning);
  }
}

// ---- the active calibrator -----------------------------------------------------------------

TEST_F(SensorTrim, TheActiveCalibratorFoundOnOrTurnedOn) {
  struct Row {
    const char* what;
    int sensor;
    std::string how;
    int otherType;
    json script;
  };
  // Each script ends with "abort" at the units prompt, right after the calibrator phase. The
  // number of "ok" before it differs because a configured other sensor brings two more notices and
  // a calibrator found on brings one.
  const std::vector<Row> rows = {
      {"already on, the other sensor not used",
       1,
       "on",
       250,
       {{"values", {{"calibrator_mode", 1}, {"sensor_2_type", 250}}},
        {"user", User({"ok", "ok", "ok", "abort"})}}},
      {"already on, the other sensor configured",
       2,
       "on",
       2,
       {{"values", {{"calibrator_mode", 1}}},
        {"user", User({Choose(1), "ok", "ok", "ok", "ok", "abort"})}}},
      {"turned on", 1, "yes", 2, {{"user", User({"ok", "ok", Choose(0), "ok", "ok", "abort"})}}},
      {"not used", 2, "no", 2, {{"user", User({Choose(1), "ok", Choose(1), "abort"})}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const json t = Run(kTrim, row.script);
    ASSERT_EQ(t["result"], "0x00000000") << t["stopped"];
    const std::string units = Snsr(row.sensor, "upper_lower_trim_units");
    // The aborted prompt is still recorded with result 0. SetUp has not yet listed the factory
    // abort method at this prompt, so the abort run holds the calibrator method or nothing.
    const Lines aborted = {L("GetDeviceVariableValue", {"Enter Trim Units", 0, units}, 0)};
    const bool on = row.how != "no";
    EXPECT_STEPS_EQ(
        Road(t),
        Guards(row.sensor) + Calibrator(row.sensor, row.how, row.otherType) + aborted +
            AbortRun(on ? json{kCalibratorOff} : json::array(), on ? CalibratorOff() : Lines{}));
  }
  // Switched on, command 181 carries calibrator mode 1.
  const json t = Run(kTrim, {{"user", User({"ok", "ok", Choose(0), "ok", "ok", "abort"})}});
  const StepList sends = StepsOf(t, "SendCommand");
  // The trim's plain sends so far are 15, 140, 180 and 181, so 181 has index 3. The additional
  // status and the transaction are calls of other names and do not count here.
  EXPECT_EQ(sends[3]["args"], json({181}));
  EXPECT_EQ(sends[3]["request"], json::parse(R"([["calibrator_mode", {"I2": 1}]])"));
  // Found on, the calibrator is true as -1 and the choice 1 when the notice is shown.
  const json found =
      Run(kTrim, {{"values", {{"calibrator_mode", 1}}}, {"user", User({"ok", "ok", "abort"})}});
  json table;
  // Leaves in `table` the locals handed over last before the notice.
  for (const json& step : found["steps"]) {
    if (step["call"] == "SetLocals") table = step["args"][0];
    if (step["call"] == "Acknowledge" &&
        step["args"][0] == "Sensor Trim:  Active Calibrator is already enabled.")
      break;
  }
  ASSERT_EQ(table.size(), 13u);
  EXPECT_EQ(table[11], json({"cal_mode_choice", 1}));
  // The same local is 1 when the method switches the calibrator on, so a test for 1 alone would
  // miss a calibrator found on.
  EXPECT_EQ(table[12], json({"cal_mode_on", -1}));
}

// ---- the set-up ----------------------------------------------------------------------------

TEST_F(SensorTrim, CommandOneFortyFiveIsRepeatedUntilTheDeviceAcceptsIt) {
  // The trim choice 7 is outside the list, so no point is trimmed and the road goes from the
  // set-up straight to the ending.
  const json t = Run(kTrim, {{"user", User({"ok", "ok", Choose(1), "ok", Choose(7)})},
                             {"device", {{"145", Replies({6, 9, 0})}}}});
  ASSERT_EQ(t["result"], "0x00000000") << t["stopped"];
  EXPECT_STEPS_EQ(Road(t), Guards(1) + Calibrator(1, "no") + SetUp(1, {6, 9, 0}) + Choice(7) +
                               Ending(1, {kLoop}, LoopMsg()));
  // Command 145 carries the chosen sensor and its user trim.
  const json request = StepsOf(t, "SendCommandWithStatus")[0]["request"];
  // The request lists the variables with the values they had at the send, which shows that both
  // were assigned before it.
  EXPECT_EQ(request.at(0), json::parse(R"(["sensor_number_variable_code", {"I2": 0}])"));
  EXPECT_EQ(request.at(1), json::parse(R"(["sensor_1_calibration_mode", {"I2": 1}])"));
}

// The single-code actions come first and all codes are ignored after them, so a code 16 from
// command 145 is only shown.
TEST_F(SensorTrim, TheSetUpPolicyIgnoresEveryCodeOfTheTrimCommands) {
  // 16 and 5 are both among the codes with an action of their own in SetUp. Were that action still
  // in force, the run would not get through to its normal ending.
  const json t = Run(kTrim, {{"user", User({"ok", "ok", Choose(1), "ok", Choose(0)})},
                             {"device", {{"145", Replies({16, 0})}, {"144", Replies({5, 0})}}}});
  ASSERT_EQ(t["result"], "0x00000000") << t["stopped"];
  // One display for 16 at command 145 and one for 5 at command 144; the second send of each is
  // accepted.
  EXPECT_EQ(StepsOf(t, "DisplayResponseStatus").size(), 2u);
  // A list with the loop notice alone means that the run reached its ending. An abort after the
  // set-up would have left the factory abort method on it.
  EXPECT_EQ(StepsOf(t, "AbortMethods")[0]["result"], json({kLoop}));
}

// ---- the trim points -----------------------------------------------------------------------

TEST_F(SensorTrim, TheTrimChoiceDecidesThePoints) {
  const Lines head = Guards(1) + Calibrator(1, "no") + SetUp(1);
  const Lines ending = Ending(1, {kLoop}, LoopMsg());
  struct Row {
    const char* what;
    std::vector<json> user;
    Lines road;
  };
  // A single point is preceded by its notice. Entry 3 lies past the three choices 0 to 2 and trims
  // nothing, yet the ending follows as usual.
  const std::vector<Row> rows = {
      {"Lower Only",
       {"ok", "ok", Choose(1), "ok", Choose(0)},
       Choice(0) + Lines{L("Acknowledge", {kLower.notice, 0}, 0)} + Trimmed(kLower, 1)},
      {"Upper Only",
       {"ok", "ok", Choose(1), "ok", Choose(1)},
       Choice(1) + Lines{L("Acknowledge", {kUpper.notice, 0}, 0)} + Trimmed(kUpper, 1)},
      {"a choice outside the list", {"ok", "ok", Choose(1), "ok", Choose(3)}, Choice(3)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const json t = Run(kTrim, {{"user", User(row.user)}});
    ASSERT_EQ(t["result"], "0x00000000") << t["stopped"];
    EXPECT_STEPS_EQ(Road(t), head + row.road + ending);
  }
}

TEST_F(SensorTrim, ARejectedTrimPointAsksWhetherToTryAgain) {
  const Lines head = Guards(1) + Calibrator(1, "no") + SetUp(1) + Choice(2);
  // The set-up has already listed the factory abort method, so a "No" at either point takes the
  // sensor back to factory trim.
  const Lines abortRun = AbortRun({FactoryAbort(1)}, BackToFactory(1));
  struct Row {
    const char* what;
    json script;
    Lines road;
  };
  // The retry question is answered after connect and entry. In the last row the lower point has
  // been accepted and verified before the upper one is refused, and the abort run still returns
  // the whole sensor to factory trim.
  const std::vector<Row> rows = {
      {"Yes repeats the connect step, the entry and the send; no notice again",
       {{"user", User({"ok", "ok", Choose(1), "ok", Choose(2), "ok", "ok", Choose(0)})},
        {"device", {{"144", Replies({3, 0})}}}},
       head + Attempt(kLower, 1, 3, 0) + Trimmed(kLower, 1) + Trimmed(kUpper, 1) +
           Ending(1, {kLoop}, LoopMsg())},
      {"No at the lower point aborts the method",
       {{"user", User({"ok", "ok", Choose(1), "ok", Choose(2), "ok", "ok", Choose(1)})},
        {"device", {{"144", Replies({4})}}}},
       head + Attempt(kLower, 1, 4, 1) + abortRun},
      {"No at the upper point exits the method",
       {{"user", User({"ok", "ok", Choose(1), "ok", Choose(2), "ok", "ok", "ok", "ok", Choose(1)})},
        {"device", {{"143", Replies({9})}}}},
       head + Trimmed(kLower, 1) + Attempt(kUpper, 1, 9, 1) + abortRun},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const json t = Run(kTrim, row.script);
    ASSERT_EQ(t["result"], "0x00000000") << t["stopped"];
    EXPECT_STEPS_EQ(Road(t), row.road);
  }
}

// ---- the verification ----------------------------------------------------------------------

TEST_F(SensorTrim, TheVerificationPassesAndTheirStatusRoads) {
  const Lines head = Guards(1) + Calibrator(1, "no") + SetUp(1) + Choice(0) +
                     Lines{L("Acknowledge", {kLower.notice, 0}, 0)} + Attempt(kLower, 1);
  const Lines ending = Ending(1, {kLoop}, LoopMsg());
  const Lines abortRun = AbortRun({FactoryAbort(1)}, BackToFactory(1));
  // The failure bits are shown first and then the same retry question follows as after a refused
  // command. Answer 0 goes on, any other answer ends with ProcessAbort.
  auto bits = [](std::vector<int> shown, int answer) {
    Lines out;
    for (int bit : shown) out.push_back(L("DisplayStatusBit", {"xmtr_specific_status_2", bit}));
    out.push_back(L("SelectFromList", {kTryAgain, 0, kLower.options}, answer));
    if (answer != 0) out.push_back(L("ProcessAbort"));
    return out;
  };
  // Answers up to the entry of the lower value: sensor, warning, calibrator "No", units, "Lower
  // Only", notice, connect, entry. What a row adds comes after the first trim command.
  const std::vector<json> base = {"ok", "ok", Choose(1), "ok", Choose(0), "ok", "ok", "ok"};
  auto user = [&](std::vector<json> more) {
    std::vector<json> u = base;
    for (json& a : more) u.push_back(a);
    return User(u);
  };
  struct Row {
    const char* what;
    json user;
    json replies48;
    Lines road;
  };
  // Code 8 asks for another pass, and four passes are the limit: settling in the fourth is in
  // time, a fourth 8 is stuck. With the code at 0, bits 8 and 16 of byte 2 decide. 0x18 is both of
  // them and shows two lines, while 0xE7 is every other bit and counts as success.
  const std::vector<Row> rows = {
      {"an update in progress three times, then settled: four passes", user({"ok"}),
       MoreStatus({{8, 0}, {8, 0}, {8, 0}, {0, 0}}),
       head + Verify(kLower, 1, {8, 8, 8, 0}) + ending},
      {"a verification that never settles: four passes, then stuck", user({"ok", "ok"}),
       MoreStatus({{8, 0}}),
       head + Verify(kLower, 1, {8, 8, 8, 8}) +
           Lines{L("Acknowledge", {kLower.stuck, 0}, 0), L("ProcessAbort")} + abortRun},
      {"trim update failure, then Yes: the whole point again", user({Choose(0), "ok", "ok", "ok"}),
       MoreStatus({{0, 0x10}, {0, 0}}),
       head + Verify(kLower, 1) + bits({16}, 0) + Attempt(kLower, 1) + Verify(kLower, 1) + ending},
      {"excessive correction and update failure, then No", user({Choose(1), "ok"}),
       MoreStatus({{0, 0x18}}), head + Verify(kLower, 1) + bits({8, 16}, 1) + abortRun},
      {"other bits of status 2 are no failure", user({"ok"}), MoreStatus({{0, 0xE7}}),
       head + Verify(kLower, 1) + ending},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const json t = Run(kTrim, {{"user", row.user}, {"device", {{"48", row.replies48}}}});
    ASSERT_EQ(t["result"], "0x00000000") << t["stopped"];
    EXPECT_STEPS_EQ(Road(t), row.road);
  }
}

// As an abort method the run goes on after the stuck trim's ProcessAbort: the final test
// decides on the bits of the last additional status.
TEST_F(SensorTrim, AfterAStuckTrimInAnAbortRunTheBitsDecide) {
  const json t =
      Run(kTrim,
          {{"in_abort", true},
           {"user", User({"ok", "ok", Choose(1), "ok", Choose(0)})},
           {"device", {{"48", MoreStatus({{8, 0x08}, {8, 0x08}, {8, 0x08}, {8, 0x08}, {0, 0}})}}}});
  ASSERT_EQ(t["result"], "0x00000000") << t["stopped"];
  const Lines stuck = {L("Acknowledge", {kLower.stuck, 0}, 0), L("ProcessAbort")};
  // The ending is written out without AbortRun: within an abort run ProcessAbort starts no list,
  // so it is the last line.
  const Lines ending = {L("SendCommand", {142}, 0), L("RemoveAbortMethod", {FactoryAbort(1)}, true),
                        L("AddAbortMethod", {kLoop}, true), L("ProcessAbort")};
  const Lines notice = {L("Acknowledge", {kLower.notice, 0}, 0)};
  // The last status of the stuck trim has bit 0x08 set, so the point is tried again without a
  // display or a question. The next reply clears the bit, and the road reaches the ending.
  EXPECT_STEPS_EQ(Road(t), Guards(1) + Calibrator(1, "no") + SetUp(1) + Choice(0) + notice +
                               Attempt(kLower, 1) + Verify(kLower, 1, {8, 8, 8, 8}) + stuck +
                               Attempt(kLower, 1) + Verify(kLower, 1) + ending);
}

// The sum and the average are checked: a sum beyond the single range fails the run at that
// reading, with no abort method run.
TEST_F(SensorTrim, AReadingThatOverflowsTheSumFailsTheRun) {
  struct Row {
    const char* what;
    std::vector<double> readings;
    std::size_t reads;
  };
  // The largest single value is about 3.4e38. One reading of 3e38 fits, and the sum of two, 6e38,
  // does not; 1e39 is too large by itself.
  const Row rows[] = {
      {"two readings of 3e38", {3e38, 3e38}, 2},
      {"one reading beyond the single range", {1e39}, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    json replies = json::array();
    for (double v : row.readings) replies.push_back({{"set", {{"sensor1_digital_value", v}}}});
    const json t = Run(kTrim, {{"user", User({"ok", "ok", Choose(1), "ok", Choose(0)})},
                               {"device", {{"33", replies}}}});
    // 0x8002000A is DISP_E_OVERFLOW.
    EXPECT_EQ(t["result"], "0x8002000A");
    EXPECT_EQ(StepsOf(t, "GetFloatValue").size(), row.reads);
    ASSERT_FALSE(t["steps"].empty());
    EXPECT_EQ(t["steps"].back()["call"], "GetFloatValue");
    // Each run of a method begins with GetMethodContext, so a count of 1 means that the trim was
    // the only one. The factory abort method is on the list by then and does not run after a
    // failure.
    EXPECT_EQ(StepsOf(t, "GetMethodContext").size(), 1u) << "no abort method runs";
  }
}

// ---- aborts at each stage ------------------------------------------------------------------

TEST_F(SensorTrim, AnAbortAtEachStageRunsWhatTheListHoldsThen) {
  const Lines cal = CalibratorOff();
  const Lines factory = BackToFactory(1);
  struct Row {
    const char* what;
    json script;
    json list;
    Lines runs;
    std::size_t commands;  // commands sent by the trim itself
  };
  // The counts can be followed along the road. At the trim choice with the calibrator on they are
  // 15, 140, 180, 181, 140 as a transaction, 146, 142 and 145, so 8. In the last row the plain
  // sends are 15, 140, 180, 146, 142, five times 33 and 142, which makes the ending's 142 the
  // eleventh; 145 and 144 bring the total to 13.
  const std::vector<Row> rows = {
      {"at the sensor question", {{"user", User({"abort"})}}, json::array(), {}, 0},
      {"at the loop warning", {{"user", User({"ok", "abort"})}}, json::array(), {}, 2},
      {"at the calibrator question with the calibrator found on",
       {{"values", {{"calibrator_mode", 1}}}, {"user", User({"ok", "ok", "abort"})}},
       {kCalibratorOff},
       cal,
       3},
      {"at the trim choice",
       {{"user", User({"ok", "ok", Choose(0), "ok", "ok", "ok", "abort"})}},
       {kCalibratorOff, FactoryAbort(1)},
       cal + factory,
       8},
      {"during the verification",
       {{"user", User({"ok", "ok", Choose(1), "ok", Choose(2)})},
        {"abort_after", {{{"call", "DelayFor"}, {"nth", 2}}}}},
       {FactoryAbort(1)},
       factory,
       7},
      {"after command 142 of the ending: the trim is undone",
       {{"user", User({"ok", "ok", Choose(1), "ok", Choose(0)})},
        {"abort_after", {{{"call", "SendCommand"}, {"nth", 11}}}}},
       {FactoryAbort(1)},
       factory,
       13},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const json t = Run(kTrim, row.script);
    ASSERT_EQ(t["result"], "0x00000000") << t["stopped"];
    const Lines road = Road(t);
    const Lines expected = AbortRun(row.list, row.runs);
    // Also keeps the iterator below from stepping before the start of `road`.
    ASSERT_GE(road.size(), expected.size());
    // Compares the tail of the road only; how far the trim had come is covered by the command
    // count.
    EXPECT_STEPS_EQ(Lines(road.end() - static_cast<std::ptrdiff_t>(expected.size()), road.end()),
                    expected);
    std::size_t own = 0;
    // The comparison adds 1 for a match and 0 otherwise. The run name keeps out commands sent by
    // the abort methods, which would blur the stage of the abort.
    for (const json& step : t["steps"])
      own += step["run"] == kTrim &&
             (step["call"] == "SendCommand" || step["call"] == "SendCommandWithStatus" ||
              step["call"] == "SendCommandTransaction");
    EXPECT_EQ(own, row.commands);
  }
}

// ---- the abort methods on their own --------------------------------------------------------

TEST_F(SensorTrim, TheAbortMethodsRunAsTheirListTellsThem) {
  struct Row {
    std::string method;
    json script;
    Lines road;
  };
  auto own = [](Lines lines) {
    // Cuts the "name: " in front of each line, since a method started directly has lines without a
    // run name. It expects that prefix on every line it gets.
    for (std::string& line : lines) line = line.substr(line.find(": ") + 2);
    return lines;
  };
  // Replies({9, 0}) with the road for {9} shows that a refusal other than 32 is not sent again:
  // the waiting 0 is not fetched. The row with 32 and then 16 goes through both the repetition and
  // the final display.
  const std::vector<Row> rows = {
      {kLoop, json::object(), own(LoopMsg())},
      {kCalibratorOff, json::object(), own(CalibratorOff(0))},
      {kCalibratorOff, {{"user", User({Choose(1)})}}, own(CalibratorOff(1))},
      {FactoryAbort(1), json::object(), own(BackToFactory(1))},
      {FactoryAbort(2),
       {{"device", {{"145", Replies({32, 32, 0})}}}},
       own(BackToFactory(2, {32, 32, 0}))},
      {FactoryAbort(2), {{"device", {{"145", Replies({9, 0})}}}}, own(BackToFactory(2, {9}))},
      {FactoryAbort(1),
       {{"device", {{"145", Replies({32, 16})}}}},
       own(BackToFactory(1, {32, 16}))},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.method + " " + row.script.dump());
    json script = row.script;
    script["in_abort"] = true;
    // The abort comes right after the status policies. The expected roads are complete, so an
    // abort raised inside an abort run does not cut the method short.
    script["abort_after"] = {{{"call", "SetNoDeviceAction"}}};
    const json t = Run(row.method, script);
    ASSERT_EQ(t["result"], "0x00000000") << t["stopped"];
    EXPECT_STEPS_EQ(Road(t), row.road);
  }
  // The factory trim of sensor 2 leaves sensor 2 selected and in factory trim.
  const json t = Run(FactoryAbort(2), {{"values", {{"sensor_2_calibration_mode", 1}}}});
  // The mode started at 1 in this run, so the 0 below comes from the method and not from a fresh
  // host.
  EXPECT_EQ(t["values"].at("sensor_number_variable_code"), json({{"I2", 1}}));
  EXPECT_EQ(t["values"].at("sensor_2_calibration_mode"), json({{"I2", 0}}));
}

// auto_loop_msg on its own hands over an empty table; aborted, it runs its context's own list.
TEST_F(SensorTrim, TheLoopNoticeOnItsOwn) {
  // The notice adds nothing to the abort list itself; the nested run expected below comes from the
  // list the script gives to the context.
  const json t = Run(kLoop, {{"abort_list", {"return_to_normal"}}, {"user", User({"abort"})}});
  ASSERT_EQ(t["result"], "0x00000000") << t["stopped"];
  EXPECT_EQ(StepsOf(t, "SetLocals")[0]["args"], json::parse("[[]]"));
  const std::string nested = "return_to_normal";
  const Lines notice = {
      L("GetMethodContext", {nested}, nullptr, nested),
      L("Acknowledge", {"NOTE-Loop may be returned to automatic control", 0}, 0, nested)};
  const Lines own = {L("GetMethodContext", {kLoop}), L("Acknowledge", {kLoopNotice, 0}, 0)};
  EXPECT_STEPS_EQ(Road(t), own + AbortRun({nested}, notice));
}

// The calibration-mode path of a factory-trim method that does not resolve: reported at its
// place, "!Nothing!" is assigned, and command 145 follows.
TEST_F(SensorTrim, AnUnresolvedCalibrationModeIsReportedAndNamedNothing) {
  struct Row {
    int sensor;
    std::string error;
  };
  for (const Row& row : {Row{1, kAt + "5145, 40: reference evaluates to Nothing"},
                         Row{2, kAt + "5186, 40: reference evaluates to Nothing"}}) {
    const json t = Run(FactoryAbort(row.sensor),
                       {{"fault", {{"call", "GetCollectionMember"}, {"code", "S_OK"}}}});
    ASSERT_EQ(t["result"], "0x00000000") << t["stopped"];
    EXPECT_EQ(t["errors"], json({row.error}));
    // The empty label asks for lines without the method's name, because this method is started
    // directly.
    Lines road = BackToFactory(row.sensor, {0}, "", "!Nothing!");
    // Index 6 lies behind the context line, the four policies and the sensor number. The error is
    // therefore reported just before the calibration mode is assigned.
    road.insert(road.begin() + 6, L("ReportError", {row.error}));
    for (std::string& line : road)
      if (line.rfind(": ", 0) == 0) line = line.substr(2);
    EXPECT_STEPS_EQ(Road(t), road);
  }
}

// A device that answers 32 for ever: the host's call bound ends the run, it never hangs.
TEST_F(SensorTrim, ARunawayBusyDeviceEndsAtTheHostsCallBound) {
  const json t = Run(FactoryAbort(1), {{"in_abort", true}, {"device", {{"145", Replies({32})}}}});
  // 0x80004005 is E_FAIL.
  EXPECT_EQ(t["result"], "0x80004005");
  EXPECT_NE(t["stopped"].get<std::string>().find("call"), std::string::npos) << t["stopped"];
  // More than a thousand sends show that the method keeps repeating on 32; the stop comes from the
  // host.
  EXPECT_GT(StepsOf(t, "SendCommandWithStatus").size(), 1000u);
}

// ---- return to factory trim ----------------------------------------------------------------

class FactoryTrim : public SensorTrim {
 public:
  // Hides the Start of the base class, so the same guard lines are built with this method's name
  // and question. Unlike the trim, this road has no additional status read and no sensor-type
  // guard.
  Lines Start(int sensor, int writeProtect = 0) {
    return StartOf(kFactory, "Select Sensor to Revert to Factory Trim", sensor, writeProtect);
  }
  // The loop notice goes on the abort list before the calibration mode is changed. An abort
  // afterwards shows the notice but leaves the assignments as they are, since no method that
  // restores the mode is listed.
  Lines Reverting(int sensor) {
    return {L("Acknowledge", {kWarning, 0}, 0),
            L("SetDeviceStatusAction", {255, 0}),
            L("AddAbortMethod", {kLoop}, true),
            L("AssignInteger", {"sensor_number_variable_code", sensor - 1}, true),
            L("AssignInteger", {Snsr(sensor, "calibration_mode"), 0}, true),
            L("DelayFor", {2, kReverting, 0})};
  }
  // Every code other than 0 is displayed and leads to another send, 9 and 16 included, without a
  // delay in between. The factory abort methods behave differently: they repeat on 32 alone and
  // delay after each send.
  Lines Sends(const std::vector<int>& codes) {
    Lines out = {L("SetAllResponseCodesAction", {0}), L("SetCommStatusAction", {255, 0})};
    for (int code : codes) {
      out.push_back(L("SendCommandWithStatus", {145}, code));
      if (code != 0) out.push_back(L("DisplayResponseStatus", {145, code}));
    }
    return out;
  }
  // Shown by the method itself and not through ProcessAbort, so a normal run ends here without an
  // abort run.
  Lines Notice() { return {L("Acknowledge", {kLoopNotice, 0}, 0)}; }
};

TEST_F(FactoryTrim, ItsRoads) {
  struct Row {
    const char* what;
    json script;
    // The road is a function of the fixture because its builders are members; each row is called
    // with *this when its turn comes.
    std::function<Lines(FactoryTrim&)> road;
  };
  // In the refusal row the abort comes at the third display, so three sends and three displays
  // precede it. In the last row the notice appears twice, once from the method and once from the
  // abort list, where it still stands.
  const std::vector<Row> rows = {
      {"sensor 1 accepted at once", json::object(),
       [](FactoryTrim& f) { return f.Start(1) + f.Reverting(1) + f.Sends({0}) + f.Notice(); }},
      {"sensor 2 with repeated answers",
       {{"user", User({Choose(1)})}, {"device", {{"145", Replies({9, 16, 9, 0})}}}},
       [](FactoryTrim& f) {
         return f.Start(2) + f.Reverting(2) + f.Sends({9, 16, 9, 0}) + f.Notice();
       }},
      {"write protected",
       {{"values", {{"write_protect", 1}}}},
       [](FactoryTrim& f) { return f.Start(1, 1) + AbortRun(json::array(), {}); }},
      {"an abort at the sensor question sends nothing",
       {{"user", User({"abort"})}},
       [](FactoryTrim& f) {
         return Lines{f.Start(1)[0], f.Start(1)[1]} + AbortRun(json::array(), {});
       }},
      {"an abort during the delay leaves the assignments and shows the loop notice",
       {{"abort_after", {{{"call", "DelayFor"}}}}},
       [](FactoryTrim& f) { return f.Start(1) + f.Reverting(1) + AbortRun({kLoop}, LoopMsg()); }},
      {"a refusal until the user aborts at its display",
       {{"device", {{"145", Replies({9})}}},
        {"abort_after", {{{"call", "DisplayResponseStatus"}, {"nth", 3}}}}},
       [](FactoryTrim& f) {
         return f.Start(1) + f.Reverting(1) + f.Sends({9, 9, 9}) + AbortRun({kLoop}, LoopMsg());
       }},
      {"an abort at the last notice shows it again",
       {{"user", User({"ok", "ok", "abort"})}},
       [](FactoryTrim& f) {
         return f.Start(1) + f.Reverting(1) + f.Sends({0}) + f.Notice() +
                AbortRun({kLoop}, LoopMsg());
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const json t = Run(kFactory, row.script);
    ASSERT_EQ(t["result"], "0x00000000") << t["stopped"];
    EXPECT_STEPS_EQ(Road(t), row.road(*this));
  }
  // Only the chosen sensor's calibration mode changes.
  const json t = Run(
      kFactory, {{"values", {{"sensor_1_calibration_mode", 1}, {"sensor_2_calibration_mode", 1}}},
                 {"user", User({Choose(1)})}});
  // Sensor 1 started at 1 and must keep it, which shows that the assignment follows the chosen
  // sensor.
  EXPECT_EQ(t["values"].at("sensor_1_calibration_mode"), json({{"I2", 1}}));
  EXPECT_EQ(t["values"].at("sensor_2_calibration_mode"), json({{"I2", 0}}));
  // The locals table: status, which_sensor, sensor_choice.
  EXPECT_EQ(StepsOf(t, "SetLocals")[1]["args"][0],
            json::parse(R"([["status", {"size": 3, "bytes": [0, 0, 0]}], ["which_sensor", 1],
                            ["sensor_choice", 1]])"));
}

// ---- the positions of every array path -----------------------------------------------------

// An array path at its line and columns of the device's own source ("line, column" as a
// diagnostic writes them).
PathPositions At(const std::string& path, const std::string& element, const std::string& member) {
  // `element` and `member` are "line, column" texts; kAt goes in front of each to form the start
  // of the diagnostic.
  return {kAt + element, kAt + member, path};
}

// The paths of one verification of transmitter_variables[element]: five readings of its
// DIGITAL_VALUE on line `reading`, then its DIGITAL_VALUE and DIGITAL_UNITS shown, on lines
// `value` and `units`; each use has its own columns.
std::vector<PathPositions> Verified(int element, const std::string& reading,
                                    const std::string& value, const std::string& units) {
  const std::string at = "transmitter_variables[" + std::to_string(element) + "].";
  // Five equal entries, one for each reading of the pass, because the same place in the source is
  // run five times.
  std::vector<PathPositions> out(5, At(at + "DIGITAL_VALUE", reading + ", 73", reading + ", 78"));
  out.push_back(At(at + "DIGITAL_VALUE", value + ", 62", value + ", 67"));
  out.push_back(At(at + "DIGITAL_UNITS", units + ", 62", units + ", 67"));
  return out;
}

// Every array path of each method, in road order, with the positions of its diagnostics: the
// sensor-type guard, each verification, and a factory-trim abort method run by an aborted trim.
TEST_F(SensorTrim, EachArrayPathReportsAtItsOwnPositions) {
  const PathPositions type1 = At("sensor_variables[0].SENSOR_TYPE", "5278, 53", "5278, 58");
  const PathPositions type2 = At("sensor_variables[1].SENSOR_TYPE", "5287, 53", "5287, 58");
  const auto both = [](const PathPositions& type, const std::vector<PathPositions>& lower,
                       const std::vector<PathPositions>& upper) {
    std::vector<PathPositions> out = {type};
    out.insert(out.end(), lower.begin(), lower.end());
    out.insert(out.end(), upper.begin(), upper.end());
    return out;
  };
  // Sensor 1 uses element 2 of transmitter_variables and sensor 2 element 3, and the lower and
  // upper points have lines of their own. An abort at the trim choice comes before any
  // verification, so there the type path is followed directly by the calibration path of the abort
  // method.
  const std::vector<PathRoad> roads = {
      {"sensor 1, both points, no calibrator",
       kTrim,
       {{"user", {Choose(0), "ok", Choose(1), "ok", Choose(2), "ok", "ok", "ok", "ok", "ok"}}},
       both(type1, Verified(2, "5450", "5464", "5465"), Verified(2, "5555", "5569", "5570"))},
      {"sensor 2, both points, the calibrator switched on",
       kTrim,
       {{"user",
         {Choose(1), "ok", Choose(0), "ok", "ok", "ok", Choose(2), "ok", "ok", "ok", "ok",
          Choose(0), "ok"}}},
       both(type2, Verified(3, "5456", "5471", "5472"), Verified(3, "5561", "5576", "5577"))},
      {"sensor 1 aborted at the trim choice: back to factory trim",
       kTrim,
       {{"user", User({"ok", "ok", Choose(1), "ok", "abort"})}},
       {type1, At("sensor_variables[0].SENSOR_CALIB", "5145, 35", "5145, 40")}},
      {"sensor 2 aborted at the trim choice: back to factory trim",
       kTrim,
       {{"user", User({Choose(1), "ok", Choose(1), "ok", "abort"})}},
       {type2, At("sensor_variables[1].SENSOR_CALIB", "5186, 35", "5186, 40")}},
      {"the return to factory trim: no path", kFactory, json::object(), {}},
      {"the calibrator question: no path", kCalibratorOff, json::object(), {}},
      {"the loop notice: no path", kLoop, json::object(), {}},
  };
  for (const PathRoad& road : roads)
    ASSERT_NO_FATAL_FAILURE(ExpectEachPathReportsAtItsPositions(road));
}

// ---- failures ------------------------------------------------------------------------------

TEST_F(SensorTrim, EveryCallOfEachNormalRoadEndsTheRunWhenItFails) {
  // Sensor 1 with the calibrator switched on, both points, and the calibrator disabled at the end:
  // the road that takes in the calls of the calibrator phase and of both abort methods.
  const json both = {"ok", "ok", Choose(0), "ok", "ok",      "ok", Choose(2),
                     "ok", "ok", "ok",      "ok", Choose(0), "ok"};
  // The replies 32 and 9 take the first factory abort method through its repetition and its final
  // display in a single run, so those calls are made to fail as well.
  for (const testing_support::NormalRoad& road : {
           testing_support::NormalRoad{kTrim.c_str(),
                                       {{"values", {{"calibrator_mode", 0}}}, {"user", both}}},
           testing_support::NormalRoad{kFactory.c_str(), json::object()},
           testing_support::NormalRoad{kLoop.c_str(), json::object()},
           testing_support::NormalRoad{kCalibratorOff.c_str(), json::object()},
           testing_support::NormalRoad{"METHOD_abort_sensor_1_trim_factory",
                                       {{"device", {{"145", Replies({32, 9})}}}}},
           testing_support::NormalRoad{"METHOD_abort_sensor_2_trim_factory", json::object()},
       })
    ASSERT_NO_FATAL_FAILURE(ExpectEveryCallEndsTheRun(road));
}

// The example script: the calibrator switched on, the lower point rejected once and its
// verification repeated once, the calibrator left on at the end.
TEST_F(SensorTrim, TheExampleScriptRuns) {
  std::ifstream file(std::string(DD_SOURCE_DIR) + "/examples/METHOD_sensor_input_trim.json");
  const json t = Run(kTrim, json::parse(file));
  ASSERT_EQ(t["result"], "0x00000000") << t["stopped"];
  const Lines road = Road(t);
  EXPECT_EQ(std::count(road.begin(), road.end(), L("DisplayResponseStatus", {144, 3})), 1);
  // One of the four reads is the guard at the start; the other three are verification passes.
  EXPECT_EQ(StepsOf(t, "GetMoreStatus").size(), 4u);
  // Delays 0 and 1 are the "Performing" and "Verifying" texts of the first point, so index 2 is
  // its first result.
  EXPECT_EQ(StepsOf(t, "DelayFor")[2]["shown"], "Snsr 1 is 100.02 32");
  // The factory abort method is not on the list at the end, so the trim was kept.
  EXPECT_EQ(t["abort_list"], json({kCalibratorOff, kLoop}));
  EXPECT_EQ(t["values"].at("calibrator_mode"), json({{"I2", 1}}));
}

}  // namespace
