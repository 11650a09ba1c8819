// What the mapping and alarm-configuration methods find out from the device before their
// dialogues, written once: the alarm-configuration start, the write-protect guard, the
// sensor-use probe, the mapping read and the hot-backup state probe; and the mapping display
// that ends the mapping methods.
#pragma once
#include <cstdint>
#include <string_view>

#include "methods/runtime/attributes.h"
#include "methods/runtime/run.h"

namespace mapping {

using namespace methods;

// The dynamic-variable code variables.
inline constexpr std::string_view kPvCode = "primary_variable_code";
inline constexpr std::string_view kSvCode = "secondary_variable_code";
inline constexpr std::string_view kTvCode = "tertiary_variable_code";
inline constexpr std::string_view kQvCode = "fourth_variable_code";
inline constexpr std::string_view kSuspendMode = "suspend_non_pv_alarm_mode";

// Device-variable codes (indices of transmitter_variables).
inline constexpr std::int32_t kDifferential = 0;
inline constexpr std::int32_t kTerminalTemperature = 1;
inline constexpr std::int32_t kSensor1 = 2;
inline constexpr std::int32_t kSensor2 = 3;
inline constexpr std::int32_t kAverage = 4;
inline constexpr std::int32_t kFirstGood = 5;
inline constexpr std::int32_t kNotUsed = 250;

// PV mapped for hot backup: average or first good.
constexpr bool IsHotBackupPv(std::int32_t code) {
  return code == kAverage || code == kFirstGood;
}
// Non-PV alarms suspended: 2 ("Enabled"), and 1, which has no entry, all the same.
constexpr bool IsSuspended(std::int32_t mode) {
  return mode == 1 || mode == 2;
}

// sensor_variables[0].SENSOR_TYPE and sensor_variables[1].SENSOR_TYPE as one method names them,
// each on its own source line (element column 115, member column 122).
struct SensorTypes {
  MethodPath sensor1;
  MethodPath sensor2;
};
template <int Line1, int Line2>
inline constexpr SensorTypes kSensorTypes{{frame::At("sensor_variables", 0, "SENSOR_TYPE"),
                                           kPathSite<frame::kDeviceSource, Line1, 115, 122>},
                                          {frame::At("sensor_variables", 1, "SENSOR_TYPE"),
                                           kPathSite<frame::kDeviceSource, Line2, 115, 122>}};

// Which sensors are in use: 1 in the local when the sensor's type is not 250, else 0.
struct SensorUse {
  Int& snsr_1_used;
  Int& snsr_2_used;
};

// The start of the two alarm-configuration methods, once the run has its context: every
// response code and every communication-status bit ignored.
void StartAlarmConfiguration(Run& run);

// Command 15 refreshes write_protect; a write-protected device (1) is told so and the run is
// aborted. Returns only when the run goes on.
void GuardWriteProtection(Run& run);

// For sensor 1, then sensor 2: sensor_number_variable_code takes the element index, command
// 140 reads that sensor's configuration, and its type, read through the array path, sets the
// local. sensor_number_variable_code is left at 1.
void ProbeSensorUse(Run& run, const SensorTypes& types, const SensorUse& use);

// Command 50: the device's mapping into the four code variables.
void ReadMapping(Run& run);

// Commands 15 and 14: the output and sensor information of the device variable mapped to PV.
void ReadPvInformation(Run& run);

// Whether hot backup is on: with both sensors in use, the mapping read and, for PV on average
// or first good, command 160. Sets hot_backup_used (1 when on); `hot_backup_pvs`, when given,
// holds the PV test (-1 true, 0 false) and decides whether the probe goes on.
void ProbeHotBackup(Run& run, const SensorUse& use, Int& hot_backup_used,
                    Int* hot_backup_pvs = nullptr);

// Everything the two alarm-configuration methods find out before their dialogues: the start,
// the write-protect guard, the sensor-use probe and the hot-backup state probe.
void ProbeAlarmConfiguration(Run& run, const SensorTypes& types, const SensorUse& use,
                             Int& hot_backup_used, Int* hot_backup_pvs = nullptr);

// Command 50, then the four code variables' ids into `v_id` and the mapping shown with them.
void ShowMapping(Run& run, Ids& v_id);

}  // namespace mapping
