// Commands 150 to 161: the A/D conversion setting, the local meter configuration, the analog
// alarm and saturation levels and the suspension of non-PV alarms. A write sends the settings
// that its read returns, and its reply echoes them.
#include "commands/device/device_data.h"

namespace items {
namespace {

using namespace commands;

// This one list serves as the reply of the read and as both request and reply of the write. An
// item added here therefore changes commands 150 and 151 together, which keeps what is written in
// step with what is read.
constexpr DataItem kConversion[] = {Named("a_to_d_conversion_info")};
// Derived from the item list rather than written out, so it cannot drift from it; auto takes
// whatever type Reply returns.
constexpr auto kConversionReply = Reply(kConversion);
// A transaction is a request followed by a reply. The empty braces are the request: the read sends
// no data items.
constexpr Transaction kReadConversionTx[] = {{{}, kConversionReply}};
constexpr CommandData kReadConversion{150, CommandOperation::Read, kReadConversionTx,
                                      kStatusOnlyCodes};
constexpr Transaction kWriteConversionTx[] = {{kConversion, kConversionReply}};
// Has the same numbers as kChoiceWriteCodes, 0, 2, 5, 7, 16, but cannot be replaced by it: code 2
// is a data entry error here and a miscellaneous error there. kSelectionWriteCodes does not fit
// either, since it also carries code 6.
constexpr ResponseCode kWriteConversionCodes[] = {code::Success0, code::InvalidSelection2,
                                                  code::TooFewDataBytes5, code::WriteProtected7,
                                                  code::AccessRestricted16};
constexpr CommandData kWriteConversion{151, CommandOperation::Write, kWriteConversionTx,
                                       kWriteConversionCodes};

// The order of these three items is the order in the write request and in both replies, so
// reordering them alters commands 152 and 153 alike.
constexpr DataItem kMeter[] = {Named("meter_option"), Named("meter_decimal_point"),
                               Named("meter_bar_graph")};
constexpr auto kMeterReply = Reply(kMeter);
constexpr Transaction kReadMeterTx[] = {{{}, kMeterReply}};
constexpr CommandData kReadMeter{152, CommandOperation::Read, kReadMeterTx, kStatusOnlyCodes};
constexpr Transaction kWriteMeterTx[] = {{kMeter, kMeterReply}};
// Codes 11 to 13 are particular to the meter settings. The same numbers mean invalid alarm or
// saturation levels in the list of command 155, so entries cannot be copied between the two by
// number.
constexpr ResponseCode kWriteMeterCodes[] = {code::Success0,          code::TooFewDataBytes5,
                                             code::WriteProtected7,   code::InvalidDecimalPoint11,
                                             code::InvalidBarGraph12, code::InvalidMeterDisplay13,
                                             code::AccessRestricted16};
constexpr CommandData kWriteMeter{153, CommandOperation::Write, kWriteMeterTx, kWriteMeterCodes};

// The codes of invalid levels run high alarm, high saturation, low alarm, low saturation.
constexpr Transaction kWriteAlarmLevelsTx[] = {{kAlarmLevels, kAlarmLevelsReply}};
// The codes do not follow the order of the items. kAlarmLevels holds high alarm, low alarm, high
// saturation, low saturation, so its second item, the low alarm, is refused with 12 and its third,
// the high saturation, with 11.
constexpr ResponseCode kWriteAlarmLevelsCodes[] = {code::Success0,
                                                   code::TooFewDataBytes5,
                                                   code::WriteProtected7,
                                                   code::InvalidHighAlarm10,
                                                   code::InvalidHighSaturation11,
                                                   code::InvalidLowAlarm12,
                                                   code::InvalidLowSaturation13,
                                                   code::AccessRestricted16};
// The item list and reply come from device_data.h because command 189 returns the same levels; a
// change to them there reaches beyond this command.
constexpr CommandData kWriteAlarmLevels{155, CommandOperation::Write, kWriteAlarmLevelsTx,
                                        kWriteAlarmLevelsCodes};

constexpr DataItem kSuspendMode[] = {Named("suspend_non_pv_alarm_mode")};
constexpr auto kSuspendModeReply = Reply(kSuspendMode);
constexpr Transaction kReadSuspendModeTx[] = {{{}, kSuspendModeReply}};
constexpr CommandData kReadSuspendMode{160, CommandOperation::Read, kReadSuspendModeTx,
                                       kStatusOnlyCodes};
constexpr Transaction kWriteSuspendModeTx[] = {{kSuspendMode, kSuspendModeReply}};
// The entries of kChoiceWriteCodes, with the miscellaneous form of code 2, plus code 10. That one
// is a mode error, about the hot backup configuration, whereas code 10 of command 155 is a data
// entry error about the level sent.
constexpr ResponseCode kWriteSuspendModeCodes[] = {
    code::Success0,        code::InvalidSelectionMisc2,    code::TooFewDataBytes5,
    code::WriteProtected7, code::InvalidHotBackupConfig10, code::AccessRestricted16};
constexpr CommandData kWriteSuspendMode{161, CommandOperation::Write, kWriteSuspendModeTx,
                                        kWriteSuspendModeCodes};

}  // namespace

// The table goes in as a template argument, which is why it has to be constexpr; the three
// parameters are handed on unchanged, and the result is what BuildCommand returns. The other
// functions below work the same way, so a command's content is changed in its table, not here.
CmdObj CmdAttrs_read_a_to_d_conversion_info(KernelArg Kernel, ModelArg ComponentModel,
                                            CmdObj& Obj) {
  return frame::BuildCommand<kReadConversion>(Kernel, ComponentModel, Obj);
}

CmdObj CmdAttrs_write_a_to_d_conversion_info(KernelArg Kernel, ModelArg ComponentModel,
                                             CmdObj& Obj) {
  return frame::BuildCommand<kWriteConversion>(Kernel, ComponentModel, Obj);
}

CmdObj CmdAttrs_read_meter_configuration(KernelArg Kernel, ModelArg ComponentModel, CmdObj& Obj) {
  return frame::BuildCommand<kReadMeter>(Kernel, ComponentModel, Obj);
}

CmdObj CmdAttrs_write_meter_configuration(KernelArg Kernel, ModelArg ComponentModel, CmdObj& Obj) {
  return frame::BuildCommand<kWriteMeter>(Kernel, ComponentModel, Obj);
}

CmdObj CmdAttrs_write_alarm_levels(KernelArg Kernel, ModelArg ComponentModel, CmdObj& Obj) {
  return frame::BuildCommand<kWriteAlarmLevels>(Kernel, ComponentModel, Obj);
}

CmdObj CmdAttrs_read_suspend_non_pv_alarm_mode(KernelArg Kernel, ModelArg ComponentModel,
                                               CmdObj& Obj) {
  return frame::BuildCommand<kReadSuspendMode>(Kernel, ComponentModel, Obj);
}

// Takes the table with the mode as its request; giving it kReadSuspendMode instead would still
// compile but describe command 160, with an empty request.
CmdObj CmdAttrs_write_suspend_non_pv_alarm_mode(KernelArg Kernel, ModelArg ComponentModel,
                                                CmdObj& Obj) {
  return frame::BuildCommand<kWriteSuspendMode>(Kernel, ComponentModel, Obj);
}

}  // namespace items
