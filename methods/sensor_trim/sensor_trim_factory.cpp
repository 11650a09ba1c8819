// METHOD_sensor_trim_factory: returns a chosen sensor to its factory trim. After the sensor
// question and the write-protect guard it warns that the output will change, puts auto_loop_msg
// on the abort list, sets the sensor's calibration mode to "Factory Trim" and sends it with
// command 145 until the device accepts it, then tells that the loop may go back to automatic.
#include "methods/sensor_trim/sensor_trim.h"

namespace items {
namespace {

using namespace sensor_trim;

inline constexpr std::string_view kLabel = "Sensor Trim Fact";
inline constexpr std::string_view kHelp =
    "Trim Location(Factory) - set trim location to factory. This sets the transmitter to operate "
    "using the factory trim coefficients. This can be set to User Trim by executing a complete "
    "Sensor input trim.";

}  // namespace

MethodObj MethodAttrs_METHOD_sensor_trim_factory(KernelArg, ModelArg, MethodObj& Obj) {
  return HelpThenLabel(Obj, kHelp, kLabel);
}

void MethodBody_METHOD_sensor_trim_factory(KernelArg Kernel, ModelArg ComponentModel,
                                           const std::string& Name, ItemObj& Obj,
                                           const bool& InAbort) {
  Locals locals;
  Buffer status(locals, "status", 3);
  Int which_sensor(locals, "which_sensor");
  Int sensor_choice(locals, "sensor_choice");
  Run run(Kernel, ComponentModel, Name, Obj, InAbort, locals);

  StartOnSensor(run, "Select Sensor to Revert to Factory Trim", sensor_choice, which_sensor);
  run.Acknowledge(kManualLoopWarning);
  run.SetDeviceStatusAction(255, ActionIgnore);
  run.AddAbortMethod("auto_loop_msg");
  run.AssignInteger("sensor_number_variable_code", which_sensor);
  run.AssignInteger(which_sensor == 0 ? "sensor_1_calibration_mode" : "sensor_2_calibration_mode",
                    0);
  run.DelayFor(2, kRevertingToFactory);

  run.SetAllResponseCodesAction(ActionIgnore);
  run.SetCommStatusAction(255, ActionIgnore);
  do {
    run.SendCommandWithStatus(145, status);
    if (status.GetByte(0) != 0) run.DisplayResponseStatus(145, status.GetByte(0));
  } while (status.GetByte(0) != 0);
  run.Acknowledge(kLoopReturnNotice);
}

}  // namespace items
