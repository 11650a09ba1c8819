// view_log and clear_log: the conditions the device has logged since it was last reset, lost
// power or had its log cleared. view_log reads them with command 178 and shows every set bit
// of logged-status bytes 0, 1, 2 and 4 (byte 3, the summary, is kept but not shown), then offers
// to clear the log; clear_log clears it with command 179 after a confirmation. Both ignore
// what the device answers, except a busy answer, which the host sends again.
#include <array>

#include "methods/service/service.h"

namespace items {
namespace {

using namespace service;

constexpr std::array<std::string_view, 5> kLoggedStatus{
    "logged_status_0", "logged_status_1", "logged_status_2", "logged_status_3", "logged_status_4"};
constexpr std::array<StatusByte, 4> kReviewed{
    {{0, kLoggedStatus[0]}, {1, kLoggedStatus[1]}, {2, kLoggedStatus[2]}, {4, kLoggedStatus[4]}}};

}  // namespace

MethodObj MethodAttrs_view_log(KernelArg, ModelArg, MethodObj& Obj) {
  return HelpThenLabel(Obj,
                       "View Log- Reports any errors that have occured since the device was last "
                       "reset, the device lost power, or the status log was cleared.",
                       "View Log");
}

void MethodBody_view_log(KernelArg Kernel, ModelArg ComponentModel, const std::string& Name,
                         ItemObj& Obj, const bool& InAbort) {
  Locals locals;
  Int clear_log_choice(locals, "clear_log_choice");
  Buffer log_status(locals, "log_status", 25);
  Run run(Kernel, ComponentModel, Name, Obj, InAbort, locals);
  IgnoreAllButRetryBusy(run);
  run.SendCommand(178);
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(kLoggedStatus.size()); ++i)
    log_status.SetByte(i, run.GetIntegerValue(kLoggedStatus[i]));
  if (ReviewStatusBytes(run, log_status, kReviewed) == DeviceStatusReviewResult::ReviewClear) {
    run.Acknowledge("No Logged Entries");
    return;
  }
  clear_log_choice =
      run.SelectFromList("Should the status log be cleared?", NoIds, "Yes - Clear;No - Keep");
  if (clear_log_choice == 0) run.SendCommand(179);
}

MethodObj MethodAttrs_clear_log(KernelArg, ModelArg, MethodObj& Obj) {
  return HelpThenLabel(
      Obj, "Clear Log- Clears any errors that have been logged in the status history log.",
      "Clear Log");
}

void MethodBody_clear_log(KernelArg Kernel, ModelArg ComponentModel, const std::string& Name,
                          ItemObj& Obj, const bool& InAbort) {
  Locals locals;
  Int clear_log_choice(locals, "clear_log_choice");
  Run run(Kernel, ComponentModel, Name, Obj, InAbort, locals);
  IgnoreAllButRetryBusy(run);
  clear_log_choice =
      run.SelectFromList("Status history log will be cleared", NoIds, "Continue;Abort");
  if (clear_log_choice != 0) return;
  run.SendCommand(179);
  run.Acknowledge("Status Log Cleared");
}

}  // namespace items
