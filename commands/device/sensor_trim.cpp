// Commands 142 to 146: the trim data of the selected sensor: read as a whole, its upper and
// lower user trim points written with their units, its calibration mode written and its trim
// units read.
#include "commands/device/device_data.h"

namespace items {
namespace {

using namespace commands;

// Describes five commands that read or change the trim settings of one sensor, with the sensor
// index at the head of each request and reply. Command 142 returns the full set, 143 to 145 change
// single parts of it, and 146 returns the units alone. The two user trim writes have the same
// shape and share one list of response codes. Each entry function passes its finished table to
// frame::BuildCommand.
constexpr DataItem kReadTrimRequest[] = {kSensorIndexRequest, Sensor<4063, 58>("TRIM_UNITS")};
// Upper comes before lower in both pairs, limits before values. The two limits appear only in this
// reply; the writes below change the values, not the limits.
constexpr auto kReadTrimReply = Reply({
    kSensorIndex,
    Sensor<4069, 58>("TRIM_UNITS"),
    Sensor<4070, 58>("SENSOR_CALIB"),
    Sensor<4071, 58>("UPPER_TRIM_LIMIT"),
    Sensor<4072, 58>("LOWER_TRIM_LIMIT"),
    Sensor<4073, 58>("UPPER_TRIM_VALUE"),
    Sensor<4074, 58>("LOWER_TRIM_VALUE"),
});
constexpr Transaction kReadTrimTx[] = {{kReadTrimRequest, kReadTrimReply}};
// This read can refuse a unit because its request carries TRIM_UNITS next to the index. Command
// 146 sends the index alone and uses the shared kSensorReadCodes.
constexpr ResponseCode kReadTrimCodes[] = {
    code::Success0, code::TooFewDataBytes5, code::InvalidSensorNumber9,
    code::InvalidTrimPointUnitCode12, code::AccessRestricted16};
constexpr CommandData kReadStaticDataTrim{142, CommandOperation::Read, kReadTrimTx, kReadTrimCodes};

// The user trim points: the units travel with the info qualifier ahead of the value.
constexpr ResponseCode kUserTrimCodes[] = {code::Success0,
                                           code::ValueTooHigh3,
                                           code::ValueTooLow4,
                                           code::TooFewDataBytes5,
                                           code::WriteProtected7,
                                           code::InvalidSensorNumber9,
                                           code::TrimTypeNotSetToUser10,
                                           code::InvalidTrimPointUnitCode12,
                                           code::AccessRestricted16};

// Info wraps the units in this request only; in the reply below, and in the request of 142, the
// same name stands without it.
constexpr DataItem kUpperTrimRequest[] = {kSensorIndexRequest, Info(Sensor<4097, 58>("TRIM_UNITS")),
                                          Sensor<4098, 58>("UPPER_TRIM_VALUE")};
constexpr auto kUpperTrimReply =
    Reply({kSensorIndex, Sensor<4104, 58>("TRIM_UNITS"), Sensor<4105, 58>("UPPER_TRIM_VALUE")});
constexpr Transaction kUpperTrimTx[] = {{kUpperTrimRequest, kUpperTrimReply}};
// TrimTypeNotSetToUser10 in the code list ties this write to the sensor's trim type: a user trim
// point is refused while that type is not user. SENSOR_CALIB, which 145 writes, is the calibration
// setting in this group, so 145 may have to come before 143 and 144.
constexpr CommandData kWriteUserTrimUpper{143, CommandOperation::Write, kUpperTrimTx,
                                          kUserTrimCodes};

// Same layout as the upper point, with LOWER_TRIM_VALUE as the third item. The points are written
// one at a time, so setting both takes 143 and 144.
constexpr DataItem kLowerTrimRequest[] = {kSensorIndexRequest, Info(Sensor<4132, 58>("TRIM_UNITS")),
                                          Sensor<4133, 58>("LOWER_TRIM_VALUE")};
constexpr auto kLowerTrimReply =
    Reply({kSensorIndex, Sensor<4139, 58>("TRIM_UNITS"), Sensor<4140, 58>("LOWER_TRIM_VALUE")});
constexpr Transaction kLowerTrimTx[] = {{kLowerTrimRequest, kLowerTrimReply}};
constexpr CommandData kWriteUserTrimLower{144, CommandOperation::Write, kLowerTrimTx,
                                          kUserTrimCodes};

// Sent as a command, not a write.
constexpr DataItem kCalibrationModeRequest[] = {kSensorIndexRequest,
                                                Sensor<4167, 58>("SENSOR_CALIB")};
constexpr auto kCalibrationModeReply = Reply({kSensorIndex, Sensor<4173, 58>("SENSOR_CALIB")});
constexpr Transaction kCalibrationModeTx[] = {{kCalibrationModeRequest, kCalibrationModeReply}};
// Code 12 means InvalidCalibrationMode12 here, but InvalidTrimPointUnitCode12 for 142 to 144.
// Sharing kUserTrimCodes would give the wrong meaning to a reply with 12.
constexpr ResponseCode kCalibrationModeCodes[] = {code::Success0,
                                                  code::TooFewDataBytes5,
                                                  code::WriteProtected7,
                                                  code::InvalidSensorNumber9,
                                                  code::InvalidCalibrationMode12,
                                                  code::AccessRestricted16};
constexpr CommandData kWriteCalibrationMode{145, CommandOperation::Command, kCalibrationModeTx,
                                            kCalibrationModeCodes};

constexpr DataItem kTrimUnitsRequest[] = {kSensorIndexRequest};
// The reply is the first two items of the 142 reply, for a caller that needs the units but not the
// limits and values.
constexpr auto kTrimUnitsReply = Reply({kSensorIndex, Sensor<4202, 58>("TRIM_UNITS")});
constexpr Transaction kTrimUnitsTx[] = {{kTrimUnitsRequest, kTrimUnitsReply}};
constexpr CommandData kReadTrimUnits{146, CommandOperation::Read, kTrimUnitsTx, kSensorReadCodes};

}  // namespace

CmdObj CmdAttrs_read_static_data_trim(KernelArg Kernel, ModelArg ComponentModel, CmdObj& Obj) {
  return frame::BuildCommand<kReadStaticDataTrim>(Kernel, ComponentModel, Obj);
}

CmdObj CmdAttrs_write_user_trim_upper(KernelArg Kernel, ModelArg ComponentModel, CmdObj& Obj) {
  return frame::BuildCommand<kWriteUserTrimUpper>(Kernel, ComponentModel, Obj);
}

CmdObj CmdAttrs_write_user_trim_lower(KernelArg Kernel, ModelArg ComponentModel, CmdObj& Obj) {
  return frame::BuildCommand<kWriteUserTrimLower>(Kernel, ComponentModel, Obj);
}

CmdObj CmdAttrs_write_calibration_mode(KernelArg Kernel, ModelArg ComponentModel, CmdObj& Obj) {
  // The entry function is named as a write, but the table it passes has the operation Command.
  return frame::BuildCommand<kWriteCalibrationMode>(Kernel, ComponentModel, Obj);
}

CmdObj CmdAttrs_read_trim_units(KernelArg Kernel, ModelArg ComponentModel, CmdObj& Obj) {
  return frame::BuildCommand<kReadTrimUnits>(Kernel, ComponentModel, Obj);
}

}  // namespace items
