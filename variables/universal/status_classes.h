// The status-class sets and output-class records that the bits of the device-specific status
// bytes and of the logged status bytes carry.
#pragma once
#include <optional>

#include "frame/status_entry.h"

namespace items::status_classes {

using enum host::StatusClass;
using frame::OutputClass;
using frame::StatusClassSet;
using frame::StatusSet;

// The first member selects which outputs are affected, here all of them. The two flags after it
// have the same values as in kTransmitterBad, so the two records differ in scope alone.
inline constexpr OutputClass kAllBad{host::OutputClassKind::OutputAll, false, true};
inline constexpr OutputClass kTransmitterBad{host::OutputClassKind::OutputTransmitterVariable,
                                             false, true};
// An empty optional rather than a special OutputClass value, so a row without an output effect can
// use the same column as kAllBad.
inline constexpr std::optional<OutputClass> kNone = std::nullopt;

// The hardware sets combine four choices: origin, state or event, how the condition clears, and
// detail or summary. Compare neighbours member by member before reusing one.
inline constexpr StatusClassSet kHardwareFailure =
    StatusSet({StatusHardware, StatusState, StatusUncorrectable, StatusDetail});
inline constexpr StatusClassSet kHardwareSummary =
    StatusSet({StatusHardware, StatusState, StatusUncorrectable, StatusSummary});
inline constexpr StatusClassSet kHardwareTransient =
    StatusSet({StatusHardware, StatusState, StatusSelfCorrecting, StatusDetail});
inline constexpr StatusClassSet kHardwareCorrectable =
    StatusSet({StatusHardware, StatusState, StatusCorrectable, StatusDetail});
// Holds neither StatusDetail nor StatusSummary, as does kProcessCorrectable.
inline constexpr StatusClassSet kModeCorrectable =
    StatusSet({StatusMode, StatusState, StatusCorrectable});
inline constexpr StatusClassSet kProcessCorrectable =
    StatusSet({StatusProcess, StatusState, StatusCorrectable});
inline constexpr StatusClassSet kClass4Event =
    StatusSet({StatusClass4, StatusEvent, StatusCorrectable, StatusDetail});
inline constexpr StatusClassSet kClass4Summary =
    StatusSet({StatusClass4, StatusState, StatusCorrectable, StatusSummary});

}  // namespace items::status_classes
