/*
 * Opens a sensor trim run by asking for the sensor and testing write protection, and switches
 * status handling to ignore.
 */
#include "methods/sensor_trim/sensor_trim.h"

namespace sensor_trim {

void StartOnSensor(Run& run, std::string_view prompt, Int& sensor_choice, Int& which_sensor) {
  sensor_choice = run.SelectFromList(prompt, NoIds, "Sensor 1;Sensor 2");
  which_sensor = sensor_choice == 0 ? 0 : 1;
  // Set before the send, so it covers command 15; device status keeps its earlier action.
  run.SetAllResponseCodesAction(ActionIgnore);
  run.SetCommStatusAction(255, ActionIgnore);
  run.SendCommand(15);
  if (run.GetIntegerValue("write_protect") == 1) {
    run.Acknowledge(kWriteProtected);
    run.ProcessAbort();
  }
}

void IgnoreEveryStatus(Run& run) {
  run.SetAllResponseCodesAction(ActionIgnore);
  run.SetCommStatusAction(255, ActionIgnore);
  run.SetDeviceStatusAction(255, ActionIgnore);
  run.SetNoDeviceAction(ActionIgnore);
}

}  // namespace sensor_trim
