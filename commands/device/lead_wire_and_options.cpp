// Commands 136 to 139: the two-wire lead resistance of the selected sensor, the device's option
// byte and the number of sensor inputs.
#include "commands/device/device_data.h"

namespace items {
namespace {

using namespace commands;

// Describes four commands, of which the first two work on one sensor and the last two on the
// device as a whole. The sensor commands put kSensorIndexRequest first in the request and
// kSensorIndex first in the reply, so the answer names the sensor it belongs to. Each table runs
// from item lists through a Transaction to a CommandData, which an entry function gives to
// frame::BuildCommand as a template argument.
constexpr DataItem kReadLeadCorrectionRequest[] = {kSensorIndexRequest};
constexpr auto kReadLeadCorrectionReply =
    Reply({kSensorIndex, Sensor<3867, 58>("TWO_WIRE_OFFSET")});
constexpr Transaction kReadLeadCorrectionTx[] = {
    {kReadLeadCorrectionRequest, kReadLeadCorrectionReply}};
constexpr CommandData kReadLeadCorrection{136, CommandOperation::Read, kReadLeadCorrectionTx,
                                          kSensorReadCodes};

constexpr DataItem kWriteLeadCorrectionRequest[] = {kSensorIndexRequest,
                                                    Sensor<3889, 59>("TWO_WIRE_OFFSET")};
// The reply cannot be made with Reply(kWriteLeadCorrectionRequest), even though it names the same
// two things: it takes kSensorIndex instead of kSensorIndexRequest, and its offset item is <3895,
// 59> where the request has <3889, 59>.
constexpr auto kWriteLeadCorrectionReply =
    Reply({kSensorIndex, Sensor<3895, 59>("TWO_WIRE_OFFSET")});
constexpr Transaction kWriteLeadCorrectionTx[] = {
    {kWriteLeadCorrectionRequest, kWriteLeadCorrectionReply}};
// Both parts of the request can be refused: the offset with code 3 or 4, the sensor index with
// code 9.
constexpr ResponseCode kWriteLeadCorrectionCodes[] = {
    code::Success0,          code::ValueTooHigh3,   code::ValueTooLow4,
    code::TooFewDataBytes5,  code::WriteProtected7, code::InvalidSensorNumber9,
    code::AccessRestricted16};
constexpr CommandData kWriteLeadCorrection{137, CommandOperation::Write, kWriteLeadCorrectionTx,
                                           kWriteLeadCorrectionCodes};

// Commands 138 and 139 have empty requests and no sensor index, and each returns a single item.
// Neither has a write counterpart here.
constexpr auto kReadDeviceOptionsReply = Reply({Named("device_options")});
constexpr Transaction kReadDeviceOptionsTx[] = {{{}, kReadDeviceOptionsReply}};
constexpr CommandData kReadDeviceOptions{138, CommandOperation::Read, kReadDeviceOptionsTx,
                                         kStatusOnlyCodes};

constexpr auto kReadMaxSensorsReply = Reply({Named("max_sensors")});
constexpr Transaction kReadMaxSensorsTx[] = {{{}, kReadMaxSensorsReply}};
constexpr CommandData kReadMaxSensors{139, CommandOperation::Read, kReadMaxSensorsTx,
                                      kStatusOnlyCodes};

}  // namespace

CmdObj CmdAttrs_read_2_wire_ohms_lead_correction(KernelArg Kernel, ModelArg ComponentModel,
                                                 CmdObj& Obj) {
  // The table is a template argument and so must be a constant expression, which is why the tables
  // are constexpr down to their item lists.
  return frame::BuildCommand<kReadLeadCorrection>(Kernel, ComponentModel, Obj);
}

CmdObj CmdAttrs_write_2_wire_ohms_lead_correction(KernelArg Kernel, ModelArg ComponentModel,
                                                  CmdObj& Obj) {
  return frame::BuildCommand<kWriteLeadCorrection>(Kernel, ComponentModel, Obj);
}

CmdObj CmdAttrs_read_device_options(KernelArg Kernel, ModelArg ComponentModel, CmdObj& Obj) {
  return frame::BuildCommand<kReadDeviceOptions>(Kernel, ComponentModel, Obj);
}

CmdObj CmdAttrs_read_max_number_device_sensors(KernelArg Kernel, ModelArg ComponentModel,
                                               CmdObj& Obj) {
  return frame::BuildCommand<kReadMaxSensors>(Kernel, ComponentModel, Obj);
}

}  // namespace items
