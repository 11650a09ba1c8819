// What the device's own command tables share: the sensor index and the array paths through
// `sensor_variables` that it selects, the response texts and codes that only these commands
// carry, and the code lists that several of them carry as they stand.
#pragma once
#include <string_view>

#include "commands/command_data.h"

namespace commands {

// The sensor index: a plain item in the reply, with the info and index qualifiers as the first
// item of a request.
inline constexpr DataItem kSensorIndex = Named("sensor_number_variable_code");
inline constexpr DataItem kSensorIndexRequest = InfoIndex(kSensorIndex);

// MEMBER of the sensor collection that the index selects (0 sensor 1, 1 sensor 2), with the
// position of its diagnostics in the device's own description source.
template <int Line, int Column>
constexpr DataItem Sensor(std::string_view member) {
  return Path(frame::kSite<frame::kDeviceSource, Line, Column>,
              At("sensor_variables", "sensor_number_variable_code", member));
}

// The analog alarm and saturation levels, as command 155 writes them and as commands 155 and
// 189 return them.
inline constexpr DataItem kAlarmLevels[] = {Named("high_alarm_value"), Named("low_alarm_value"),
                                            Named("high_sat_value"), Named("low_sat_value")};
inline constexpr auto kAlarmLevelsReply = Reply(kAlarmLevels);

// Response texts of the device's commands, each the whole string: multilingual where the
// description gives variants, the English text alone where it gives none.
namespace text {
inline constexpr std::string_view kInvalidTrimPointUnitCode =
    "Invalid trim point unit code|fr|Mauvais code unité de point d'ajustage|de|Ungült.Code:Einh."
    "Abgleichpkt|kt|mukouna torimu poinnto tanniko-dodesu";
inline constexpr std::string_view kTrimTypeNotSetToUser =
    "Trim type not set to user|fr|Type d'ajustage non pour utilisateur|de|Abgleichart "
    "ni.Anwender|kt|torimutaipuga yu-za-ni senntakusareteimasenn";
inline constexpr std::string_view kSetToNewSensorLimits =
    "Unit, 4 & 20 mA set to new sensor limits|fr|Unité + 4 & 20 mA réglés aux lim pour nouveau "
    "capteur|de|Einh.,4 & 20 mA auf neue Meßb.grenz.ges.|kt|tanni, 4 & 20 .b.mA.e.wo "
    "atarasiisennsa-rimiltutoni hennkousimasita";
inline constexpr std::string_view kInvalidSensorTypeCode =
    "Invalid sensor type code|fr|Mauvais code type de capteur|de|Ungült.Code:Typ "
    "Sensor|kt|mukouna sennsa-taipu ko-dodesu";
inline constexpr std::string_view kInvalidSensorConnectionCode =
    "Invalid sensor connection code|fr|Mauvais code connexion capteur|de|Ungült.Code:Sensor-"
    "Anschluß|kt|mukouna sennsa- setuzoku ko-dodesu";

inline constexpr std::string_view kInvalidSensorNumber = "Invalid Sensor Number";
inline constexpr std::string_view kNoSpecialSensor = "No special sensor available";
inline constexpr std::string_view kDriftAlertOrHotBackup = "Drift Alert or Hot Backup Enabled";
inline constexpr std::string_view kInvalidCalibrationMode = "Invalid Calibration Mode";
inline constexpr std::string_view kInvalidTcDegradationMode = "Invalid T/c Degradation Mode";
inline constexpr std::string_view kInvalidDecimalPoint = "Invalid decimal point option";
inline constexpr std::string_view kInvalidBarGraph = "Invalid bar graph option";
inline constexpr std::string_view kInvalidMeterDisplay = "Invalid meter display code";
inline constexpr std::string_view kInvalidHighAlarm = "Invalid High Alarm Value";
inline constexpr std::string_view kInvalidHighSaturation = "Invalid High Saturation Value";
inline constexpr std::string_view kInvalidLowAlarm = "Invalid Low Alarm Value";
inline constexpr std::string_view kInvalidLowSaturation = "Invalid Low Saturation Value";
inline constexpr std::string_view kInvalidHotBackupConfig = "Invalid Config for Hot Backup";
inline constexpr std::string_view kR0OutOfLimits = "R0 Out of Limits";
inline constexpr std::string_view kInvalidDriftAlertConfig = "Invalid Config for Drift Alert";
inline constexpr std::string_view kInvalidDriftAlertMode = "Invalid Drift Alert Mode";
}  // namespace text

// Response codes of the device's commands that the universal tables do not have, named as those
// are: the code number last.
namespace code {
inline constexpr ResponseCode SetToNewSensorLimits8{8, MiscWarning, text::kSetToNewSensorLimits};
inline constexpr ResponseCode InvalidSensorNumber9{9, DataEntryError, text::kInvalidSensorNumber};
inline constexpr ResponseCode NoSpecialSensor10{10, ModeError, text::kNoSpecialSensor};
inline constexpr ResponseCode TrimTypeNotSetToUser10{10, MiscError, text::kTrimTypeNotSetToUser};
inline constexpr ResponseCode InvalidTcDegradationMode10{10, DataEntryError,
                                                         text::kInvalidTcDegradationMode};
inline constexpr ResponseCode InvalidHighAlarm10{10, DataEntryError, text::kInvalidHighAlarm};
inline constexpr ResponseCode InvalidHotBackupConfig10{10, ModeError,
                                                       text::kInvalidHotBackupConfig};
inline constexpr ResponseCode R0OutOfLimits10{10, DataEntryError, text::kR0OutOfLimits};
inline constexpr ResponseCode InvalidDriftAlertConfig10{10, DataEntryError,
                                                        text::kInvalidDriftAlertConfig};
inline constexpr ResponseCode InvalidSensorTypeCode11{11, DataEntryError,
                                                      text::kInvalidSensorTypeCode};
inline constexpr ResponseCode InvalidDecimalPoint11{11, DataEntryError, text::kInvalidDecimalPoint};
inline constexpr ResponseCode InvalidHighSaturation11{11, DataEntryError,
                                                      text::kInvalidHighSaturation};
inline constexpr ResponseCode InvalidSensorConnectionCode12{12, DataEntryError,
                                                            text::kInvalidSensorConnectionCode};
inline constexpr ResponseCode InvalidTrimPointUnitCode12{12, DataEntryError,
                                                         text::kInvalidTrimPointUnitCode};
inline constexpr ResponseCode InvalidCalibrationMode12{12, DataEntryError,
                                                       text::kInvalidCalibrationMode};
inline constexpr ResponseCode InvalidBarGraph12{12, DataEntryError, text::kInvalidBarGraph};
inline constexpr ResponseCode InvalidLowAlarm12{12, DataEntryError, text::kInvalidLowAlarm};
inline constexpr ResponseCode DriftAlertOrHotBackup13{13, ModeError, text::kDriftAlertOrHotBackup};
inline constexpr ResponseCode InvalidMeterDisplay13{13, DataEntryError, text::kInvalidMeterDisplay};
inline constexpr ResponseCode InvalidLowSaturation13{13, DataEntryError,
                                                     text::kInvalidLowSaturation};
inline constexpr ResponseCode InvalidDriftAlertMode13{13, DataEntryError,
                                                      text::kInvalidDriftAlertMode};
}  // namespace code

// Code lists that several of the device's commands carry as they stand: a read with no request
// data; a read of one sensor's data; a write of one sensor's data; a write of a value chosen
// from a set, whose invalid choice is a miscellaneous error here.
inline constexpr ResponseCode kStatusOnlyCodes[] = {code::Success0, code::AccessRestricted16};
inline constexpr ResponseCode kSensorReadCodes[] = {
    code::Success0, code::TooFewDataBytes5, code::InvalidSensorNumber9, code::AccessRestricted16};
inline constexpr ResponseCode kSensorWriteCodes[] = {
    code::Success0, code::TooFewDataBytes5, code::WriteProtected7, code::InvalidSensorNumber9,
    code::AccessRestricted16};
inline constexpr ResponseCode kChoiceWriteCodes[] = {code::Success0, code::InvalidSelectionMisc2,
                                                     code::TooFewDataBytes5, code::WriteProtected7,
                                                     code::AccessRestricted16};

}  // namespace commands
