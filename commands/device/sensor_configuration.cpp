// Commands 140 and 141: the type and connection of a sensor. Command 140 reads the sensor the
// index selects in its first transaction, and sensor 1 and sensor 2 by a constant sensor number
// in its second and third.
#include "commands/device/device_data.h"

namespace items {
namespace {

using namespace commands;

// Describes a read with three transactions and a write with one, both for a sensor's type and
// connection. In the read, the transactions belong to one command number and differ in how the
// sensor is named: by an index item or by a constant. The write works through the index alone.
// Both tables reach frame::BuildCommand as template arguments of the entry functions.
constexpr DataItem kReadSelectedRequest[] = {kSensorIndexRequest};
constexpr auto kReadSelectedReply =
    Reply({kSensorIndex, Sensor<3972, 59>("SENSOR_TYPE"), Sensor<3973, 59>("SENSOR_CONN")});
// Sensor numbers in the frame start at 0 while the item names start at 1, so Constant(0) goes with
// sensor_1_type and Constant(1) with sensor_2_type.
constexpr DataItem kReadSensor1Request[] = {Constant(0)};
// The constant is repeated at the head of the reply. It has to match the request constant, since
// it is what tells this reply from that of sensor 2.
constexpr auto kReadSensor1Reply =
    Reply({Constant(0), Named("sensor_1_type"), Named("sensor_1_connection")});
constexpr DataItem kReadSensor2Request[] = {Constant(1)};
constexpr auto kReadSensor2Reply =
    Reply({Constant(1), Named("sensor_2_type"), Named("sensor_2_connection")});
// The list order gives each transaction its place. The three request lists have one item each, so
// the number of items does not tell them apart.
constexpr Transaction kReadConfigurationTx[] = {{kReadSelectedRequest, kReadSelectedReply},
                                                {kReadSensor1Request, kReadSensor1Reply},
                                                {kReadSensor2Request, kReadSensor2Reply}};
constexpr CommandData kReadConfiguration{140, CommandOperation::Read, kReadConfigurationTx,
                                         kSensorReadCodes};

// Type and connection are sent together; changing one still means supplying the other.
constexpr DataItem kWriteConfigurationRequest[] = {
    kSensorIndexRequest, Sensor<4027, 58>("SENSOR_TYPE"), Sensor<4028, 58>("SENSOR_CONN")};
constexpr auto kWriteConfigurationReply =
    Reply({kSensorIndex, Sensor<4034, 58>("SENSOR_TYPE"), Sensor<4035, 58>("SENSOR_CONN")});
constexpr Transaction kWriteConfigurationTx[] = {
    {kWriteConfigurationRequest, kWriteConfigurationReply}};
// Type and connection are refused separately, with 11 and 12. SetToNewSensorLimits8 points to a
// side effect: limits can follow the new sensor, so limits read before the write may be out of
// date.
constexpr ResponseCode kWriteConfigurationCodes[] = {code::Success0,
                                                     code::TooFewDataBytes5,
                                                     code::WriteProtected7,
                                                     code::SetToNewSensorLimits8,
                                                     code::InvalidSensorNumber9,
                                                     code::NoSpecialSensor10,
                                                     code::InvalidSensorTypeCode11,
                                                     code::InvalidSensorConnectionCode12,
                                                     code::DriftAlertOrHotBackup13,
                                                     code::AccessRestricted16};
constexpr CommandData kWriteConfiguration{141, CommandOperation::Write, kWriteConfigurationTx,
                                          kWriteConfigurationCodes};

}  // namespace

CmdObj CmdAttrs_read_static_data_configuration(KernelArg Kernel, ModelArg ComponentModel,
                                               CmdObj& Obj) {
  return frame::BuildCommand<kReadConfiguration>(Kernel, ComponentModel, Obj);
}

CmdObj CmdAttrs_write_static_data_configuration(KernelArg Kernel, ModelArg ComponentModel,
                                                CmdObj& Obj) {
  return frame::BuildCommand<kWriteConfiguration>(Kernel, ComponentModel, Obj);
}

}  // namespace items
