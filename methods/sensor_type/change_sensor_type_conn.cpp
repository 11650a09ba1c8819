// METHOD_change_sensor_type_conn: changes the type and connection of sensor 1 or sensor 2. The
// entry sequence refuses a write-protected device and sensor 2 beside a 4-wire sensor 1; then
// configuration passes repeat until the device accepts the configuration written with command
// 141; the closing sequence re-reads the sensor data.
#include "methods/sensor_type/change.h"

namespace items {
namespace {

using namespace sensor_type;

inline constexpr std::string_view kHelp =
    "Sensor Connections - Choose sensor type and number of wires.  User should consider the "
    "effects of changing the snsr type on other options, such as Hot Backup, Diff, Ave and Drift "
    "alert. Snsr 1 can not be set to 4 wire when using both snsrs.";
inline constexpr std::string_view kLabel = "Chng Type/Conn";

inline constexpr std::string_view kWriteProtected =
    " >>> ABORTING <<<\r\nWrite Protection is enabled, it must be disabled prior to this "
    "operation.";
inline constexpr std::string_view kWhichSensor = "Change Type & Connection for Which Sensor?";
inline constexpr std::string_view kSensor2Beside4Wire =
    " >>> ABORTING <<<\r\nSensor 2 is not available when Sensor 1 has been configured with a "
    "4-wire connection.";
inline constexpr std::string_view kManualLoopWarning =
    "   -WARNING-   \r\nPressing 'OK' will \r\nchange device output. \r\nPut loop in manual.";
inline constexpr std::string_view kLoopReturnNotice =
    "\r\n   -WARNING-   \r\n\r\nReturn control loop \r\nto automatic control.";

// Command 141 and its response code: true when the passes end (0, or the warning 8 after which
// command 15 re-reads the output settings). The code is read anew for each use.
bool ConfigurationWrite(Run& run, Buffer& status) {
  run.SendCommandWithStatus(141, status);
  if (status.GetByte(0) != 0) run.DisplayResponseStatus(141, status.GetByte(0));
  if (status.GetByte(0) == 8) {
    run.SendCommand(15);
    return true;
  }
  return status.GetByte(0) == 0;
}

}  // namespace
}  // namespace items

void sensor_type::Refuse(Run& run, std::string_view message) {
  run.Acknowledge(message);
  run.ProcessAbort();
}

namespace items {

MethodObj MethodAttrs_METHOD_change_sensor_type_conn(KernelArg, ModelArg, MethodObj& Obj) {
  return HelpThenLabel(Obj, kHelp, kLabel);
}

void MethodBody_METHOD_change_sensor_type_conn(KernelArg Kernel, ModelArg ComponentModel,
                                               const std::string& Name, ItemObj& Obj,
                                               const bool& InAbort) {
  ChangeLocals l;
  Run run(Kernel, ComponentModel, Name, Obj, InAbort, l.table);

  run.SetDeviceStatusAction(255, ActionIgnore);
  run.SetNoDeviceAction(ActionIgnore);
  run.SetAllResponseCodesAction(ActionIgnore);
  run.SetCommStatusAction(255, ActionIgnore);
  run.SendCommand(15);
  if (run.GetIntegerValue("write_protect") == 1) Refuse(run, kWriteProtected);

  l.sensor_choice = run.SelectFromList(kWhichSensor, NoIds, "Sensor 1;Sensor 2");
  if (l.sensor_choice == 0) {
    l.which_sensor = 0;
    l.which_dev_var = 2;
    run.AssignInteger("sensor_number_variable_code", 0);
  } else {
    run.AssignInteger("sensor_number_variable_code", 0);
    run.SendCommand(140);
    if (run.GetIntegerValue("sensor_1_connection") == 4) Refuse(run, kSensor2Beside4Wire);
    l.which_sensor = 1;
    l.which_dev_var = 3;
    run.AssignInteger("sensor_number_variable_code", 1);
  }
  run.Acknowledge(kManualLoopWarning);
  run.AddAbortMethod("auto_loop_msg");

  do {
    TypeAndConnectionEntry(run, l);
    SpecialSensorCheck(run, l);
  } while (!ConfigurationWrite(run, l.status));

  run.SendCommand(146);
  run.SendCommand(142);
  run.SendCommand(140);
  run.SendCommand(14);
  run.Acknowledge(kLoopReturnNotice);
}

}  // namespace items
