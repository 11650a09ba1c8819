// What the device service methods share: the loop texts, the status handling of the logged
// status methods, and the review of status bytes bit by bit that the self test, the master
// reset and the logged-status review make.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "methods/runtime/attributes.h"
#include "methods/runtime/run.h"

namespace service {

using namespace methods;

// Shown before a method changes the loop current.
inline constexpr std::string_view kLoopWarning =
    "   -WARNING-   \r\nPressing 'OK' will \r\nchange device output. \r\nPut loop in manual.";
// Shown at the end of a method that changed the loop current (auto_loop_msg shows it too).
inline constexpr std::string_view kLoopReminder =
    "\r\n   -WARNING-   \r\n\r\nReturn control loop \r\nto automatic control.";
// The abort method that shows the loop reminder.
inline constexpr std::string_view kAutoLoopMsg = "auto_loop_msg";

// The HART response code of a busy device.
inline constexpr std::uint8_t kBusy = 32;

// Everything the device answers is ignored, except a busy answer, which is sent again.
void IgnoreAllButRetryBusy(Run& run);

// One byte of a status buffer and the bit-enumerated variable that names its bits.
struct StatusByte {
  std::int32_t index;
  std::string_view variable;
};

// The outcome of a review. An abort found after a display ends the body inside the review
// (the run's abort check), so no third outcome reaches the caller.
enum class DeviceStatusReviewResult { ReviewClear, ReviewReported };

// Reads every listed byte of `buffer`, all before deciding; when all are zero the review is
// clear and shows nothing. Otherwise, byte by byte in list order and mask by mask from 1 to 128,
// reads the byte anew and shows each set bit with DisplayStatusBit (variable, mask).
DeviceStatusReviewResult ReviewStatusBytes(Run& run, const Buffer& buffer,
                                           std::span<const StatusByte> bytes);

// The review of the five device-specific status bytes (xmtr_specific_status_0 to _4) at the
// head of the additional status of the last GetMoreStatus.
DeviceStatusReviewResult ReviewDeviceSpecificStatus(Run& run, const Buffer& xmtr_status);

}  // namespace service
