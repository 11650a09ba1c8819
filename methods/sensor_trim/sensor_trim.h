// What the sensor trim methods share: the loop texts, the start on a chosen sensor with its
// write-protect guard, and the status policy that ignores every status.
#pragma once
#include <string_view>

#include "methods/runtime/attributes.h"
#include "methods/runtime/run.h"

namespace sensor_trim {

using namespace methods;

// Before the device output changes, and once it may go back to automatic control.
inline constexpr std::string_view kManualLoopWarning =
    "   -WARNING-   \r\nPressing 'OK' will \r\nchange device output. \r\nPut loop in manual.";
inline constexpr std::string_view kLoopReturnNotice =
    "\r\n   -WARNING-   \r\n\r\nReturn control loop \r\nto automatic control.";
inline constexpr std::string_view kWriteProtected =
    " >>> ABORTING <<<\r\nWrite Protection is enabled, it must be disabled prior to this "
    "operation.";
inline constexpr std::string_view kRevertingToFactory = "Trim location reverting to factory...";

// The sensor question, then command 15 under a policy that ignores every response code and the
// communication status, and the write-protect guard: a write-protected device is told so and
// the run ends through ProcessAbort (an abort method goes on). `sensor_choice` takes the answer;
// `which_sensor` becomes 0 for the first option and 1 for any other.
void StartOnSensor(Run& run, std::string_view prompt, Int& sensor_choice, Int& which_sensor);

// Every response code, the communication and device status and a missing device ignored, in
// that order.
void IgnoreEveryStatus(Run& run);

}  // namespace sensor_trim
