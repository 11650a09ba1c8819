/*
 * Gathers the device state on which the dialogues depend and leaves it in the caller's locals.
 * ProbeAlarmConfiguration fixes the order: ignore actions, write-protect guard, sensor use, then
 * hot backup, which relies on the sensor locals already being set. Each value is fetched by a
 * command before it is tested.
 */
#include "methods/mapping/probes.h"

namespace mapping {

namespace {

inline constexpr std::string_view kWriteProtected =
    " >>> ABORTING <<<\r\nWrite Protection is enabled, it must be disabled prior to this "
    "operation.";
inline constexpr std::string_view kMappingDisplay =
    "Variable mapping:\r\n  PV is %{0}\r\n  SV is %{1}\r\n  TV is %{2}\r\n  QV is %{3}";

// The write-protect entry "Yes".
constexpr std::int16_t kWriteProtectedCode = 1;

// One sensor of the sensor-use probe: the element index `index`, the type read through `type`.
void ProbeSensor(Run& run, std::int32_t index, const MethodPath& type, Int& used) {
  run.AssignInteger("sensor_number_variable_code", index);
  run.SendCommand(140);
  // A type of 250 gives 0; any other code, such as 3, gives 1.
  used = run.GetIntegerValue(type) != kNotUsed ? 1 : 0;
}

}  // namespace

void StartAlarmConfiguration(Run& run) {
  run.SetAllResponseCodesAction(ActionIgnore);
  run.SetCommStatusAction(255, ActionIgnore);
}

void GuardWriteProtection(Run& run) {
  run.SendCommand(15);
  if (run.GetIntegerValue("write_protect") != kWriteProtectedCode) return;
  run.Acknowledge(kWriteProtected);
  run.ProcessAbort();
}

void ProbeSensorUse(Run& run, const SensorTypes& types, const SensorUse& use) {
  ProbeSensor(run, 0, types.sensor1, use.snsr_1_used);
  ProbeSensor(run, 1, types.sensor2, use.snsr_2_used);
}

void ReadMapping(Run& run) {
  run.SendCommand(50);
}

void ReadPvInformation(Run& run) {
  run.SendCommand(15);
  run.SendCommand(14);
}

void ProbeHotBackup(Run& run, const SensorUse& use, Int& hot_backup_used, Int* hot_backup_pvs) {
  hot_backup_used = 0;
  if (hot_backup_pvs) *hot_backup_pvs = 0;
  // Both results are already 0 here, so one unused sensor means "off" without sending command 50
  // or 160.
  if (use.snsr_1_used == 0 || use.snsr_2_used == 0) return;
  ReadMapping(run);
  const bool pvTest = IsHotBackupPv(run.GetIntegerValue(kPvCode));
  if (hot_backup_pvs) {
    *hot_backup_pvs = pvTest ? -1 : 0;
    // PV code 4 stores -1 and goes on to command 160; code 2 stores 0 and stops here, with
    // hot_backup_used still 0.
    if (*hot_backup_pvs == 0) return;
  } else if (!pvTest) {
    return;
  }
  run.SendCommand(160);
  if (IsSuspended(run.GetIntegerValue(kSuspendMode))) hot_backup_used = 1;
}

void ProbeAlarmConfiguration(Run& run, const SensorTypes& types, const SensorUse& use,
                             Int& hot_backup_used, Int* hot_backup_pvs) {
  // Set before the guard, so that its command 15 already runs under the ignore actions.
  StartAlarmConfiguration(run);
  GuardWriteProtection(run);
  ProbeSensorUse(run, types, use);
  ProbeHotBackup(run, use, hot_backup_used, hot_backup_pvs);
}

void ShowMapping(Run& run, Ids& v_id) {
  ReadMapping(run);
  // The positions must match %{0} to %{3} in kMappingDisplay.
  v_id.Set(0, run.GetVariableId(kPvCode));
  v_id.Set(1, run.GetVariableId(kSvCode));
  v_id.Set(2, run.GetVariableId(kTvCode));
  v_id.Set(3, run.GetVariableId(kQvCode));
  run.Acknowledge(kMappingDisplay, v_id);
}

}  // namespace mapping
