// The steps with which the mapping and alarm-configuration methods change the device: the loop
// warning and notice around the change, with auto_loop_msg on the abort list in between, the
// yes/no question, the hot-backup PV choice and the write of the non-PV alarm suspension.
#pragma once
#include <cstdint>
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

// suspend_non_pv_alarm_mode := `mode`, sent with command 161, `confirmation` acknowledged and
// the change ended.
void WriteSuspension(Run& run, std::int32_t mode, std::string_view confirmation);

}  // namespace mapping
