// METHOD_configure_non_pv_errors: enables the non-PV alarms when hot backup is on, suspends
// them when PV is on average or first good with both sensors in use, and otherwise lets the
// user set the suspension directly; command 161 writes it.
#include "methods/mapping/changes.h"

namespace items {
namespace {

using namespace mapping;

inline constexpr std::string_view kLabel = "Non-PV Alarms";
inline constexpr std::string_view kHelp = "Configure Non-PV Alarms.";

constexpr auto& kTypes = kSensorTypes<6483, 6484>;

// Hot backup on: the non-PV alarms enabled again (0).
constexpr std::string_view kSuspendedNotes[] = {
    "Non-PV alarms are currently suspended.",
    "Hot Backup is enabled.  Enabling Non-PV alarms will disable Hot Backup."};
constexpr SuspensionChange kEnableAlarms{kSuspendedNotes, "Enable Non-PV alarms?", 0,
                                         "Non-PV alarms have been enabled."};

// PV on average or first good, alarms enabled: the non-PV alarms suspended (2).
constexpr std::string_view kEnabledNotes[] = {
    "Non-PV alarms are currently enabled.",
    "Suspending Non-PV alarms will effectively enable Hot Backup."};
constexpr SuspensionChange kSuspendAlarms{kEnabledNotes, "Suspend Non-PV alarms?", 2,
                                          "Non-PV alarms has been suspended."};

// Otherwise: the user sets the suspension, which is sent as it stands.
void EnterSuspension(Run& run) {
  BeginChange(run);
  run.GetDeviceVariableValue("Suspend Non-PV Errors?", NoIds, kSuspendMode);
  run.SendCommand(161);
  EndChange(run);
}

}  // namespace

MethodObj MethodAttrs_METHOD_configure_non_pv_errors(KernelArg, ModelArg, MethodObj& Obj) {
  return HelpThenLabel(Obj, kHelp, kLabel);
}

void MethodBody_METHOD_configure_non_pv_errors(KernelArg Kernel, ModelArg ComponentModel,
                                               const std::string& Name, ItemObj& Obj,
                                               const bool& InAbort) {
  Locals locals;
  Int snsr_1_used(locals, "snsr_1_used");
  Int snsr_2_used(locals, "snsr_2_used");
  Int hot_backup_used(locals, "hot_backup_used");
  Int hot_backup_pvs(locals, "hot_backup_pvs");
  Int usrInput(locals, "usrInput");
  Run run(Kernel, ComponentModel, Name, Obj, InAbort, locals);
  ProbeAlarmConfiguration(run, kTypes, {snsr_1_used, snsr_2_used}, hot_backup_used,
                          &hot_backup_pvs);

  if (hot_backup_used != 0)
    ChangeSuspension(run, usrInput, kEnableAlarms);
  else if (hot_backup_pvs != 0)
    ChangeSuspension(run, usrInput, kSuspendAlarms);
  else
    EnterSuspension(run);
}

}  // namespace items
