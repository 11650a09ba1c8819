// The steps with which the mapping and alarm-configuration methods change the device: the loop
// warning and notice around the change, with auto_loop_msg on the abort list in between, the
// yes/no question, the hot-backup PV choice and the write of the non-PV alarm suspension.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "methods/mapping/probes.h"

namespace mapping {

// Acknowledged before the device's output changes, and after it.
inline constexpr std::string_view kLoopWarning =
    "   -WARNING-   \r\nPressing 'OK' will \r\nchange device output. \r\nPut loop in manual.";
inline constexpr std::string_view kLoopNotice =
    "\r\n   -WARNING-   \r\n\r\nReturn control loop \r\nto automatic control.";
inline constexpr std::string_view kLoopNoticeMethod = "auto_loop_msg";

// `question` with "Yes;No"; the index goes to `usrInput`. True for "Yes" (0).
bool Confirmed(Run& run, Int& usrInput, std::string_view question);

// The loop warning acknowledged, then auto_loop_msg on the abort list.
void BeginChange(Run& run);

// auto_loop_msg off the abort list, then the loop notice acknowledged.
void EndChange(Run& run);

// The hot-backup PV from "Average;First Good" under `prompt`: 4 for index 0, 5 for any other.
void ChooseHotBackupPv(Run& run, Int& usrInput, std::string_view prompt);

// A change of the non-PV alarm suspension that the user confirms first.
struct SuspensionChange {
  std::span<const std::string_view> notes;  // acknowledged first, in order
  std::string_view question;                // answered "Yes;No"
  std::int32_t mode;                        // the new suspend_non_pv_alarm_mode
  std::string_view confirmation;            // acknowledged once command 161 is sent
};

// The notes and the question; on "Yes" the change begun, suspend_non_pv_alarm_mode := mode,
// command 161, the confirmation and the change ended. "No" ends the dialogue.
void ChangeSuspension(Run& run, Int& usrInput, const SuspensionChange& change);

}  // namespace mapping
