// Commands 186 to 198: intermittent-sensor detection (the output response mode and threshold),
// the alarm and saturation levels read back, and the drift alert settings.
#include "commands/device/device_data.h"

namespace items {
namespace {

using namespace commands;

// Describes seven commands in three groups: output response, alarm levels and drift alert. Items
// that several commands use are declared once as constants and then placed in request and reply
// lists, so a read and its write refer to the same item even where their lists differ. Each pair
// of lists becomes a Transaction inside a CommandData, and the entry functions at the end pass
// that table to frame::BuildCommand.
constexpr DataItem kOutputResponseMode = Named("output_response_mode");
constexpr DataItem kOutputResponseThreshold = Named("output_response_threshold");

// Command 186 sends the constant 1 instead of an empty request. The constant is not repeated in
// the reply, which starts directly with the mode.
constexpr DataItem kReadOutputResponseRequest[] = {Constant(1)};
constexpr auto kReadOutputResponseReply = Reply({kOutputResponseMode, kOutputResponseThreshold});
constexpr Transaction kReadOutputResponseTx[] = {
    {kReadOutputResponseRequest, kReadOutputResponseReply}};
constexpr CommandData kReadOutputResponseMode{186, CommandOperation::Read, kReadOutputResponseTx,
                                              kStatusOnlyCodes};

// Reading returns mode and threshold together in 186, but writing is split: 187 carries the mode
// alone and 188 the threshold, so changing both takes two commands.
constexpr DataItem kWriteModeRequest[] = {kOutputResponseMode};
constexpr auto kWriteModeReply = Reply(kWriteModeRequest);
constexpr Transaction kWriteModeTx[] = {{kWriteModeRequest, kWriteModeReply}};
constexpr CommandData kWriteOutputResponseMode{187, CommandOperation::Write, kWriteModeTx,
                                               kChoiceWriteCodes};

// The threshold goes out followed by the constant 1.
constexpr DataItem kWriteThresholdRequest[] = {kOutputResponseThreshold, Constant(1)};
// Only the threshold comes back, without the constant that follows it in the request.
// Reply(kWriteThresholdRequest) would therefore describe one item too many.
constexpr auto kWriteThresholdReply = Reply({kOutputResponseThreshold});
constexpr Transaction kWriteThresholdTx[] = {{kWriteThresholdRequest, kWriteThresholdReply}};
// The threshold is a number with limits, so the list has ValueTooHigh3 and ValueTooLow4. The mode
// write in 187 takes the shared kChoiceWriteCodes instead.
constexpr ResponseCode kWriteThresholdCodes[] = {code::Success0,        code::ValueTooHigh3,
                                                 code::ValueTooLow4,    code::TooFewDataBytes5,
                                                 code::WriteProtected7, code::AccessRestricted16};
constexpr CommandData kWriteOutputResponseThreshold{188, CommandOperation::Write, kWriteThresholdTx,
                                                    kWriteThresholdCodes};

// The reply list is the shared kAlarmLevelsReply that comes in with the include, so the order of
// the levels is not decided here, and a change to it is not confined to this command.
constexpr Transaction kReadAlarmLevelsTx[] = {{{}, kAlarmLevelsReply}};
constexpr CommandData kReadAlarmLevels{189, CommandOperation::Read, kReadAlarmLevelsTx,
                                       kStatusOnlyCodes};

// These four items appear in both the read reply of 196 and the write request of 198.
constexpr DataItem kDriftLimitUnits = Named("drift_limit_units");
constexpr DataItem kDriftAlertOption = Named("drift_alert_option_code");
constexpr DataItem kDriftLimit = Named("drift_limit");
constexpr DataItem kDriftDamping = Named("drift_damping_value");

// The request names sensor 1's units for information only.
constexpr DataItem kReadDriftAlertRequest[] = {Info(Named("sensor1_digital_units"))};
// Five items come back but only four are written: drift_alert_historical_byte stands third here
// and is absent from 198. The limit is therefore the fourth item when read and the third when
// written, so a reply cannot be sent back unchanged as a write.
constexpr auto kReadDriftAlertReply =
    Reply({kDriftLimitUnits, kDriftAlertOption, Named("drift_alert_historical_byte"), kDriftLimit,
           kDriftDamping});
constexpr Transaction kReadDriftAlertTx[] = {{kReadDriftAlertRequest, kReadDriftAlertReply}};
constexpr ResponseCode kReadDriftAlertCodes[] = {code::Success0, code::TooFewDataBytes5,
                                                 code::InvalidUnit12, code::AccessRestricted16};
constexpr CommandData kReadDriftAlertOptions{196, CommandOperation::Read, kReadDriftAlertTx,
                                             kReadDriftAlertCodes};

// All four settings go out together. To change only the damping, the caller still has to supply
// the units, the option and the limit, for instance from a read with 196.
constexpr DataItem kWriteDriftAlertRequest[] = {kDriftLimitUnits, kDriftAlertOption, kDriftLimit,
                                                kDriftDamping};
constexpr auto kWriteDriftAlertReply = Reply(kWriteDriftAlertRequest);
constexpr Transaction kWriteDriftAlertTx[] = {{kWriteDriftAlertRequest, kWriteDriftAlertReply}};
// Several items have a refusal of their own: InvalidUnit12 for the units, InvalidDriftAlertMode13
// for the mode. SetToNearestValue8 differs in kind, as its name says that a value was set, though
// not exactly the one sent. The reply repeats the written items, so the value to rely on is the
// one in the reply.
constexpr ResponseCode kWriteDriftAlertCodes[] = {code::Success0,
                                                  code::ValueTooHigh3,
                                                  code::ValueTooLow4,
                                                  code::TooFewDataBytes5,
                                                  code::WriteProtected7,
                                                  code::SetToNearestValue8,
                                                  code::InvalidDriftAlertConfig10,
                                                  code::InvalidUnit12,
                                                  code::InvalidDriftAlertMode13,
                                                  code::AccessRestricted16};
constexpr CommandData kWriteDriftAlertOptions{198, CommandOperation::Write, kWriteDriftAlertTx,
                                              kWriteDriftAlertCodes};

}  // namespace

CmdObj CmdAttrs_read_output_response_mode(KernelArg Kernel, ModelArg ComponentModel, CmdObj& Obj) {
  return frame::BuildCommand<kReadOutputResponseMode>(Kernel, ComponentModel, Obj);
}

CmdObj CmdAttrs_write_output_response_mode(KernelArg Kernel, ModelArg ComponentModel, CmdObj& Obj) {
  return frame::BuildCommand<kWriteOutputResponseMode>(Kernel, ComponentModel, Obj);
}

CmdObj CmdAttrs_write_output_response_threshold(KernelArg Kernel, ModelArg ComponentModel,
                                                CmdObj& Obj) {
  return frame::BuildCommand<kWriteOutputResponseThreshold>(Kernel, ComponentModel, Obj);
}

CmdObj CmdAttrs_read_alarm_levels(KernelArg Kernel, ModelArg ComponentModel, CmdObj& Obj) {
  return frame::BuildCommand<kReadAlarmLevels>(Kernel, ComponentModel, Obj);
}

CmdObj CmdAttrs_read_drift_alert_options(KernelArg Kernel, ModelArg ComponentModel, CmdObj& Obj) {
  return frame::BuildCommand<kReadDriftAlertOptions>(Kernel, ComponentModel, Obj);
}

CmdObj CmdAttrs_write_drift_alert_options(KernelArg Kernel, ModelArg ComponentModel, CmdObj& Obj) {
  return frame::BuildCommand<kWriteDriftAlertOptions>(Kernel, ComponentModel, Obj);
}

}  // namespace items
