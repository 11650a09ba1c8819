// Commands 147 to 149: the thermocouple degradation threshold and mode of the selected sensor,
// and the loop resistance last measured on it.
#include "commands/device/device_data.h"

namespace items {
namespace {

using namespace commands;

// Describes two writes and one read for a single sensor, named by the index at the head of each
// request and reply. Threshold and mode are written by separate commands but read back together,
// along with the resistance. As elsewhere, item lists form a Transaction, the Transaction goes
// into a CommandData, and the entry function hands that to frame::BuildCommand. Names such as
// kWriteThresholdRequest also occur with other contents in output_response_and_drift_alert.cpp;
// they are local to each file, so the two must not be compiled as one unit.
constexpr DataItem kWriteThresholdRequest[] = {kSensorIndexRequest,
                                               Sensor<4224, 59>("TC_DEGRA_THRESHOLD")};
constexpr auto kWriteThresholdReply = Reply({kSensorIndex, Sensor<4230, 59>("TC_DEGRA_THRESHOLD")});
constexpr Transaction kWriteThresholdTx[] = {{kWriteThresholdRequest, kWriteThresholdReply}};
constexpr CommandData kWriteTcDegradationThreshold{147, CommandOperation::Write, kWriteThresholdTx,
                                                   kSensorWriteCodes};

constexpr DataItem kReadThresholdModeRequest[] = {kSensorIndexRequest};
// TC_RESISTANCE is a measured result and appears only in this reply; neither write sends it.
constexpr auto kReadThresholdModeReply =
    Reply({kSensorIndex, Sensor<4258, 59>("TC_DEGRA_THRESHOLD"), Sensor<4259, 59>("TC_DEGRA_MODE"),
           Sensor<4260, 59>("TC_RESISTANCE")});
constexpr Transaction kReadThresholdModeTx[] = {
    {kReadThresholdModeRequest, kReadThresholdModeReply}};
constexpr CommandData kReadTcDegraThresholdMode{148, CommandOperation::Read, kReadThresholdModeTx,
                                                kSensorReadCodes};

// Writing the mode leaves the threshold out of the frame, so 147 is needed as well when both have
// to change.
constexpr DataItem kWriteModeRequest[] = {kSensorIndexRequest, Sensor<4282, 59>("TC_DEGRA_MODE")};
constexpr auto kWriteModeReply = Reply({kSensorIndex, Sensor<4288, 59>("TC_DEGRA_MODE")});
constexpr Transaction kWriteModeTx[] = {{kWriteModeRequest, kWriteModeReply}};
// The mode is a choice, refused with InvalidTcDegradationMode10, and the list has no too-high or
// too-low code. The threshold write uses the shared kSensorWriteCodes instead.
constexpr ResponseCode kWriteModeCodes[] = {code::Success0,
                                            code::TooFewDataBytes5,
                                            code::WriteProtected7,
                                            code::InvalidSensorNumber9,
                                            code::InvalidTcDegradationMode10,
                                            code::AccessRestricted16};
constexpr CommandData kWriteTcDegradationMode{149, CommandOperation::Write, kWriteModeTx,
                                              kWriteModeCodes};

}  // namespace

CmdObj CmdAttrs_write_tc_degradation_threshold(KernelArg Kernel, ModelArg ComponentModel,
                                               CmdObj& Obj) {
  return frame::BuildCommand<kWriteTcDegradationThreshold>(Kernel, ComponentModel, Obj);
}

CmdObj CmdAttrs_read_tc_degra_threshold_mode(KernelArg Kernel, ModelArg ComponentModel,
                                             CmdObj& Obj) {
  return frame::BuildCommand<kReadTcDegraThresholdMode>(Kernel, ComponentModel, Obj);
}

CmdObj CmdAttrs_write_tc_degradation_mode(KernelArg Kernel, ModelArg ComponentModel, CmdObj& Obj) {
  return frame::BuildCommand<kWriteTcDegradationMode>(Kernel, ComponentModel, Obj);
}

}  // namespace items
