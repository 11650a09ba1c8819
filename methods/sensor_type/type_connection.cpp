// The first phase of a configuration pass of METHOD_change_sensor_type_conn: the chosen
// sensor's new type, sorted into not used (250), thermocouple or millivolt input (128 to 143)
// and resistance thermometer or ohm input; then its connection, or, for a sensor set to not
// used, the guards of the settings that depend on it.
#include "methods/sensor_type/change.h"

namespace sensor_type {
namespace {

inline constexpr std::string_view kEnterType = "Enter Sensor Type:";
inline constexpr std::string_view kEnterConnections = "Enter connections:";
inline constexpr std::string_view kConnectionSetTo = "Sensor Connection\r\nwill be set to: %{0}";
inline constexpr std::string_view kUserTrimLost =
    "User trim information will be lost if you continue.";

inline constexpr std::string_view kHotBackup =
    " >>> ABORTING <<<\r\nHot Backup is Enabled. Must disable Hot Backup prior to setting snsr "
    "type to Not Used.";
inline constexpr std::string_view kDriftAlert =
    " >>> ABORTING <<<\r\nDrift Alert is Enabled. Must disable Drift Alert prior to setting snsr "
    "type to Not Used.";
inline constexpr std::string_view kPvDifferential =
    " >>> ABORTING <<<\r\nPV is Differential. Must re-map prior to setting snsr type to Not Used.";
inline constexpr std::string_view kPvAverage =
    " >>> ABORTING <<<\r\nPV is Average. Must re-map prior to setting snsr type to Not Used.";
inline constexpr std::string_view kPvThisSensor =
    " >>> ABORTING <<<\r\nThis snsr is PV. Must re-map prior to setting snsr type to Not Used.";

constexpr std::int32_t kNotUsed = 250;

// The calibration mode of the chosen sensor, by branch.
constexpr auto& kCalibThermocouple = kChosenSensor<kSensorCalib, 5842, 50, 93>;
constexpr auto& kCalibResistance = kChosenSensor<kSensorCalib, 5865, 50, 93>;

std::string_view TypeOf(const ChangeLocals& l) {
  return l.which_sensor == 0 ? "sensor_1_type" : "sensor_2_type";
}
std::string_view ConnectionOf(const ChangeLocals& l) {
  return l.which_sensor == 0 ? "sensor_1_connection" : "sensor_2_connection";
}

// Right after command 142: a sensor in use that has a user trim loses it.
void UserTrimCheck(Run& run, const ChangeLocals& l, const MethodPath& calib) {
  const std::string mode = run.Resolve(calib);
  run.GetIntegerValue(mode);
  if (run.GetIntegerValue(mode) == 1 && l.orig_snsr != kNotUsed) run.Acknowledge(kUserTrimLost);
}

// Hot backup, drift alert and a primary variable that needs the sensor each refuse; otherwise
// the sensor's connection becomes not used as well.
void NotUsedBranch(Run& run, const ChangeLocals& l) {
  run.SendCommand(50);
  run.SendCommand(160);
  const std::int16_t p1 = run.GetIntegerValue("primary_variable_code");
  const std::int16_t p2 = run.GetIntegerValue("primary_variable_code");
  const std::int16_t s1 = run.GetIntegerValue("suspend_non_pv_alarm_mode");
  const std::int16_t s2 = run.GetIntegerValue("suspend_non_pv_alarm_mode");
  if ((p1 == 4 || p2 == 5) && (s1 == 1 || s2 == 2)) Refuse(run, kHotBackup);
  run.SendCommand(196);
  if (run.GetIntegerValue("drift_alert_option_code") != 2) Refuse(run, kDriftAlert);
  if (run.GetIntegerValue("primary_variable_code") == 0) Refuse(run, kPvDifferential);
  if (run.GetIntegerValue("primary_variable_code") == 4) Refuse(run, kPvAverage);
  if (run.GetIntegerValue("primary_variable_code") == l.which_dev_var) Refuse(run, kPvThisSensor);
  run.AssignInteger(l.which_sensor != 0 ? "sensor_2_connection" : "sensor_1_connection", kNotUsed);
}

}  // namespace

void TypeAndConnectionEntry(Run& run, ChangeLocals& l) {
  run.SendCommand(140);
  l.orig_snsr = run.GetIntegerValue(TypeOf(l));
  run.GetDeviceVariableValue(kEnterType, NoIds, TypeOf(l));

  const std::int16_t type1 = run.GetIntegerValue("sensor_1_type");
  const std::int16_t type2 = run.GetIntegerValue("sensor_2_type");
  if ((type1 == kNotUsed && l.which_sensor == 0) || (type2 == kNotUsed && l.which_sensor == 1)) {
    NotUsedBranch(run, l);
    return;
  }

  // Each type is read twice: the first value against 128, the second against 143.
  const std::int16_t low1 = run.GetIntegerValue("sensor_1_type");
  const std::int16_t high1 = run.GetIntegerValue("sensor_1_type");
  const std::int16_t low2 = run.GetIntegerValue("sensor_2_type");
  const std::int16_t high2 = run.GetIntegerValue("sensor_2_type");
  const bool millivolts = (l.which_sensor == 0 && low1 >= 128 && high1 <= 143) ||
                          (l.which_sensor == 1 && low2 >= 128 && high2 <= 143);

  run.SendCommand(142);
  if (millivolts) {
    UserTrimCheck(run, l, kCalibThermocouple);
    run.AssignInteger(ConnectionOf(l), 2);
    l.v_id.Set(0, run.GetVariableId(ConnectionOf(l)));
    run.Acknowledge(kConnectionSetTo, l.v_id);
  } else {
    UserTrimCheck(run, l, kCalibResistance);
    run.GetDeviceVariableValue(kEnterConnections, NoIds, ConnectionOf(l));
  }
}

}  // namespace sensor_type
