// The methods the sensor input trim puts on its abort list. auto_loop_msg tells that the loop
// may go back to automatic control; METHOD_abort_turn_off_calibrator offers to switch the active
// calibrator off; the twins METHOD_abort_sensor_1_trim_factory and
// METHOD_abort_sensor_2_trim_factory set their sensor back to its factory trim with command 145,
// repeated while the device answers 32 (busy), then read the trim units and tell about the loop.
#include "methods/sensor_trim/sensor_trim.h"

namespace items {
namespace {

using namespace sensor_trim;
using frame::kDeviceSource;

inline constexpr std::string_view kLoopLabel = "Loop Notice";
inline constexpr std::string_view kLoopHelp =
    "Notify the operator that the control loop should be return to automatic.";
inline constexpr std::string_view kCalibratorLabel = "Abort Cal Off";
inline constexpr std::string_view kCalibratorHelp = "Abort method to turn off active calibrator.";
inline constexpr std::string_view kFactoryHelp =
    "Abort Trim Location(Factory) - set trim location to factory and disables active calibrator.";

// The response code with which the device says it is still busy with command 145.
constexpr std::uint8_t kBusy = 32;

// sensor_variables[n].SENSOR_CALIB, the calibration mode of sensor n + 1, at its place.
template <std::int16_t N, int Line>
inline constexpr MethodPath kCalibrationMode{frame::At("sensor_variables", N, "SENSOR_CALIB"),
                                             kPathSite<kDeviceSource, Line, 35, 40>};

// A factory-trim abort method for the sensor of index n, whose calibration mode `calibration`
// names.
void BackToFactoryTrim(KernelArg Kernel, ModelArg ComponentModel, const std::string& Name,
                       ItemObj& Obj, const bool& InAbort, std::int16_t n,
                       const MethodPath& calibration) {
  Locals locals;
  Buffer status(locals, "status", 3);
  Run run(Kernel, ComponentModel, Name, Obj, InAbort, locals);
  IgnoreEveryStatus(run);
  run.AssignInteger("sensor_number_variable_code", n);
  run.AssignInteger(calibration, 0);
  do {
    run.SendCommandWithStatus(145, status);
    run.DelayFor(2, kRevertingToFactory);
  } while (status.GetByte(0) == kBusy);
  if (const std::uint8_t rc = status.GetByte(0); rc != 0) run.DisplayResponseStatus(145, rc);
  run.SendCommand(146);
  run.Acknowledge(kLoopReturnNotice);
}

}  // namespace

MethodObj MethodAttrs_auto_loop_msg(KernelArg, ModelArg, MethodObj& Obj) {
  return HelpThenLabel(Obj, kLoopHelp, kLoopLabel);
}

void MethodBody_auto_loop_msg(KernelArg Kernel, ModelArg ComponentModel, const std::string& Name,
                              ItemObj& Obj, const bool& InAbort) {
  Locals locals;
  Run run(Kernel, ComponentModel, Name, Obj, InAbort, locals);
  run.Acknowledge(kLoopReturnNotice);
}

MethodObj MethodAttrs_METHOD_abort_turn_off_calibrator(KernelArg, ModelArg, MethodObj& Obj) {
  return HelpThenLabel(Obj, kCalibratorHelp, kCalibratorLabel);
}

void MethodBody_METHOD_abort_turn_off_calibrator(KernelArg Kernel, ModelArg ComponentModel,
                                                 const std::string& Name, ItemObj& Obj,
                                                 const bool& InAbort) {
  Locals locals;
  Int cal_mode_choice(locals, "cal_mode_choice");
  Run run(Kernel, ComponentModel, Name, Obj, InAbort, locals);
  IgnoreEveryStatus(run);
  cal_mode_choice =
      run.SelectFromList("Exiting Sensor Trim:  Should Active Calibrator be Disabled?", NoIds,
                         "Disable Calibrator;Leave It On");
  if (cal_mode_choice == 0) {
    run.AssignInteger("calibrator_mode", 0);
    run.SendCommand(181);
  }
}

MethodObj MethodAttrs_METHOD_abort_sensor_1_trim_factory(KernelArg, ModelArg, MethodObj& Obj) {
  return HelpThenLabel(Obj, kFactoryHelp, "Abort Snsr 1 trim-fact");
}

void MethodBody_METHOD_abort_sensor_1_trim_factory(KernelArg Kernel, ModelArg ComponentModel,
                                                   const std::string& Name, ItemObj& Obj,
                                                   const bool& InAbort) {
  BackToFactoryTrim(Kernel, ComponentModel, Name, Obj, InAbort, 0, kCalibrationMode<0, 5145>);
}

MethodObj MethodAttrs_METHOD_abort_sensor_2_trim_factory(KernelArg, ModelArg, MethodObj& Obj) {
  return HelpThenLabel(Obj, kFactoryHelp, "Abort Snsr 2 trim-fact");
}

void MethodBody_METHOD_abort_sensor_2_trim_factory(KernelArg Kernel, ModelArg ComponentModel,
                                                   const std::string& Name, ItemObj& Obj,
                                                   const bool& InAbort) {
  BackToFactoryTrim(Kernel, ComponentModel, Name, Obj, InAbort, 1, kCalibrationMode<1, 5186>);
}

}  // namespace items
