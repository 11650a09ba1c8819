// METHOD_show_sensor_type_conn: shows the chosen sensor's type and connection as the device
// holds them and, for a Callendar-Van Dusen sensor, its R0 with the constants computed from its
// coefficients, then R0 with the coefficients. It sends only read commands.
#include "methods/sensor_type/sensor_type.h"

namespace items {
namespace {

using namespace sensor_type;

inline constexpr std::string_view kHelp = "Show Sensor Type and Connection.";
inline constexpr std::string_view kLabel = "Show Type/Conn";

inline constexpr std::string_view kWhichSensor = "Show Type & Connection for Which Sensor?";
// Slot 0 takes v_id entry 0, the sensor number variable, and slot 1 takes entry 1, the type or
// connection variable.
inline constexpr std::string_view kTypeIs = "%{0} Type is:\r\n%{1}";
inline constexpr std::string_view kConnectionIs = "%{0} Connection is:\r\n%{1}";
// The names in braces are those under which CvdLocals registers its members, so the two must stay
// in step.
inline constexpr std::string_view kComputedValues =
    "Computed values:\r\nR0=%[14.5E]{R0}\r\nA= %[14.5E]{A}\r\nB= %[14.5E]{B}\r\nC= %[14.5E]{C}";

// These paths are indexed by sensor_number_variable_code, so one set serves both sensors once the
// choice has been assigned.
constexpr auto& kType = kChosenSensor<kSensorType, 6029, 47, 89>;
constexpr auto& kR0 = kChosenSensor<kCoeffR0, 6034, 46, 88>;
constexpr auto& kA = kChosenSensor<kCoeffA, 6035, 45, 87>;
constexpr auto& kB = kChosenSensor<kCoeffB, 6036, 45, 87>;
constexpr auto& kC = kChosenSensor<kCoeffC, 6037, 45, 87>;

}  // namespace

MethodObj MethodAttrs_METHOD_show_sensor_type_conn(KernelArg, ModelArg, MethodObj& Obj) {
  return HelpThenLabel(Obj, kHelp, kLabel);
}

void MethodBody_METHOD_show_sensor_type_conn(KernelArg Kernel, ModelArg ComponentModel,
                                             const std::string& Name, ItemObj& Obj,
                                             const bool& InAbort) {
  // Declared first because each local below registers in this table, which is then handed to Run.
  Locals locals;
  Buffer status(locals, "status", 3);
  Ids v_id(locals, "v_id", 2);
  Int snsr_type_id(locals, "snsr_type_id");
  Int snsr_conn_id(locals, "snsr_conn_id");
  Int which_sensor(locals, "which_sensor");
  Int which_dev_var(locals, "which_dev_var");
  Int sensor_choice(locals, "sensor_choice");
  Int calvandu_type(locals, "calvandu_type");
  CvdLocals coeff(locals);
  Run run(Kernel, ComponentModel, Name, Obj, InAbort, locals);

  sensor_choice = run.SelectFromList(kWhichSensor, NoIds, "Sensor 1;Sensor 2");
  // Option 0 is sensor 1; any other answer takes the sensor 2 branch.
  if (sensor_choice == 0) {
    which_sensor = 0;
    which_dev_var = 2;
    // This index steers the kChosenSensor paths below and is also the variable named in both
    // messages.
    run.AssignInteger("sensor_number_variable_code", 0);
    snsr_type_id = run.GetVariableId("sensor_1_type");
    snsr_conn_id = run.GetVariableId("sensor_1_connection");
  } else {
    which_sensor = 1;
    which_dev_var = 3;
    run.AssignInteger("sensor_number_variable_code", 1);
    snsr_type_id = run.GetVariableId("sensor_2_type");
    snsr_conn_id = run.GetVariableId("sensor_2_connection");
  }

  // The ignore policy is in place before command 140, so it covers the reads that follow as well.
  run.SetAllResponseCodesAction(ActionIgnore);
  run.SetCommStatusAction(255, ActionIgnore);
  run.SetDeviceStatusAction(255, ActionIgnore);
  run.SetNoDeviceAction(ActionIgnore);
  run.SendCommand(140);

  v_id.Set(0, run.GetVariableId("sensor_number_variable_code"));
  v_id.Set(1, snsr_type_id);
  run.Acknowledge(kTypeIs, v_id);
  // Only entry 1 changes; entry 0 still names the sensor for the second message.
  v_id.Set(1, snsr_conn_id);
  run.Acknowledge(kConnectionIs, v_id);

  // Only type 8 has coefficients to show; for other types the run ends after the connection
  // message.
  if (run.GetIntegerValue(kType) != 8) return;
  // Command 174 reads the coefficients from the device, so it has to precede the four reads below.
  run.SendCommand(174);
  ReadInto(run, kR0, coeff.R0);
  ReadInto(run, kA, coeff.A);
  ReadInto(run, kB, coeff.B);
  ReadInto(run, kC, coeff.C);
  // Needs A, B and C loaded and must run before the summary, which shows alpha, beta and delta; R0
  // is shown as read.
  ComputeConstants(run, coeff);
  run.Acknowledge(kConstantsSummary);
  run.Acknowledge(kComputedValues);
}

}  // namespace items
