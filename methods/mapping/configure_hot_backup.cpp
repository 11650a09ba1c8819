// METHOD_configure_hot_backup: switches hot backup off (non-PV alarms enabled again, command
// 161) or on (PV on average or first good and non-PV alarms suspended, commands 51 and 161),
// whichever fits the state the probes find. Both sensors must be in use.
#include "methods/mapping/changes.h"

namespace items {
namespace {

using namespace mapping;

inline constexpr std::string_view kLabel = "Config Hot BU";
inline constexpr std::string_view kHelp =
    "Configuration of Hot Backup Mode- (See Manual for Complete Details) Hot Backup suppresses an "
    "alarm as long as one of the sensors is functioning properly. Hot Backup information is "
    "available in status. Both sensors must be configured prior to enabling Hot Backup. PV is "
    "mapped to Averaging or First Good as part of enabling Hot Backup.";
inline constexpr std::string_view kBothSensorsNeeded =
    "Both sensors must be configured before Hot Backup can be configured.";
constexpr std::string_view kIsEnabled[] = {
    "Hot Backup is enabled.  Disabling Hot Backup will cause Non-PV alarms to be enabled."};
inline constexpr std::string_view kIsDisabled =
    "Hot Backup is disabled.  Enabling Hot Backup will cause Non-PV alarms to be suspended.";
inline constexpr std::string_view kEnabled = "Hot Backup has been enabled.";

constexpr auto& kTypes = kSensorTypes<6397, 6398>;

// Switching off: non-PV alarms enabled again; the PV mapping stays.
constexpr SuspensionChange kSwitchOff{kIsEnabled, "Disable Hot Backup?", 0,
                                      "Hot Backup has been disabled."};

// PV on the chosen hot-backup variable and non-PV alarms suspended; the mapping goes first.
void SwitchOn(Run& run, Int& usrInput) {
  run.Acknowledge(kIsDisabled);
  if (!Confirmed(run, usrInput, "Enable Hot Backup?")) return;
  BeginChange(run);
  ChooseHotBackupPv(run, usrInput, "Select Hot Backup PV");
  run.AssignInteger(kSuspendMode, 2);
  run.SendCommand(51);
  run.SendCommand(161);
  run.Acknowledge(kEnabled);
  EndChange(run);
}

}  // namespace

MethodObj MethodAttrs_METHOD_configure_hot_backup(KernelArg, ModelArg, MethodObj& Obj) {
  return HelpThenLabel(Obj, kHelp, kLabel);
}

void MethodBody_METHOD_configure_hot_backup(KernelArg Kernel, ModelArg ComponentModel,
                                            const std::string& Name, ItemObj& Obj,
                                            const bool& InAbort) {
  Locals locals;
  Int snsr_1_used(locals, "snsr_1_used");
  Int snsr_2_used(locals, "snsr_2_used");
  Int hot_backup_used(locals, "hot_backup_used");
  Int usrInput(locals, "usrInput");
  Run run(Kernel, ComponentModel, Name, Obj, InAbort, locals);
  ProbeAlarmConfiguration(run, kTypes, {snsr_1_used, snsr_2_used}, hot_backup_used);

  if (snsr_1_used == 0 || snsr_2_used == 0)
    run.Acknowledge(kBothSensorsNeeded);
  else if (hot_backup_used != 0)
    ChangeSuspension(run, usrInput, kSwitchOff);
  else
    SwitchOn(run, usrInput);
}

}  // namespace items
