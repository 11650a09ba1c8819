/*
 * Sets the status handling the service methods share and turns raw status bytes into displays for
 * the operator. A review first tests whether any listed byte is nonzero, and only then walks the
 * set bits. The device-specific review is the general one run with a fixed table of five bytes.
 */
#include "methods/service/service.h"

#include <array>

namespace service {
namespace {

constexpr std::array<StatusByte, 5> kDeviceSpecificStatus{{{0, "xmtr_specific_status_0"},
                                                           {1, "xmtr_specific_status_1"},
                                                           {2, "xmtr_specific_status_2"},
                                                           {3, "xmtr_specific_status_3"},
                                                           {4, "xmtr_specific_status_4"}}};

}  // namespace

void IgnoreAllButRetryBusy(Run& run) {
  run.SetAllResponseCodesAction(ActionIgnore);
  run.SetCommStatusAction(255, ActionIgnore);
  run.SetDeviceStatusAction(255, ActionIgnore);
  run.SetNoDeviceAction(ActionIgnore);
  // Set after the blanket ignore, as the one exception to it.
  run.SetResponseCodeAction(kBusy, ActionRetry);
}

DeviceStatusReviewResult ReviewStatusBytes(Run& run, const Buffer& buffer,
                                           std::span<const StatusByte> bytes) {
  bool any = false;
  // GetByte stands left of the || so that each byte is read even after a nonzero one; swapped, the
  // short circuit would skip reads.
  for (const StatusByte& byte : bytes) any = buffer.GetByte(byte.index) != 0 || any;
  if (!any) return DeviceStatusReviewResult::ReviewClear;
  for (const StatusByte& byte : bytes) {
    // The mask is wider than a byte, so it reaches 256 and ends the loop. A byte of 5 shows masks
    // 1 and 4.
    for (std::int32_t mask = 1; mask <= 128; mask <<= 1) {
      if ((buffer.GetByte(byte.index) & mask) != 0) run.DisplayStatusBit(byte.variable, mask);
    }
  }
  return DeviceStatusReviewResult::ReviewReported;
}

DeviceStatusReviewResult ReviewDeviceSpecificStatus(Run& run, const Buffer& xmtr_status) {
  return ReviewStatusBytes(run, xmtr_status, kDeviceSpecificStatus);
}

}  // namespace service
