// Commands 176 to 181: the open-sensor hold-off mode, the five logged-status bytes and their
// clearing, and the calibrator mode.
#include "commands/device/device_data.h"

namespace items {
namespace {

using namespace commands;

// Describes six device commands as compile-time tables and passes each table to
// frame::BuildCommand from a small entry function. Data items go into a request list and, by way
// of Reply, into a reply list; the two lists make a Transaction, and CommandData joins that to the
// command number, the operation and the response codes. The mode settings come in read and write
// pairs built on one item list, so a read returns the same layout that its write sends.
constexpr DataItem kHoldoffMode[] = {Named("open_sensor_holdoff_mode")};
constexpr auto kHoldoffModeReply = Reply(kHoldoffMode);
// The first member is the request and the second the reply. The empty braces mean that 176 sends
// no data items and expects one back.
constexpr Transaction kReadHoldoffModeTx[] = {{{}, kHoldoffModeReply}};
constexpr CommandData kReadHoldoffMode{176, CommandOperation::Read, kReadHoldoffModeTx,
                                       kStatusOnlyCodes};
// Command 177 sends the list that 176 returns and expects it repeated, so adding an item to
// kHoldoffMode changes both commands at once.
constexpr Transaction kWriteHoldoffModeTx[] = {{kHoldoffMode, kHoldoffModeReply}};
constexpr CommandData kWriteHoldoffMode{177, CommandOperation::Write, kWriteHoldoffModeTx,
                                        kChoiceWriteCodes};

constexpr auto kLoggedStatusReply =
    Reply({Named("logged_status_0"), Named("logged_status_1"), Named("logged_status_2"),
           Named("logged_status_3"), Named("logged_status_4")});
constexpr Transaction kReadLoggedStatusTx[] = {{{}, kLoggedStatusReply}};
// Code numbers are not unique across commands: 8 is UpdateInProgress8 here but UpdateFail8 for
// command 110, so a list fits just the commands it was written for.
constexpr ResponseCode kReadLoggedStatusCodes[] = {code::Success0, code::UpdateInProgress8,
                                                   code::AccessRestricted16};
constexpr CommandData kReadLoggedStatus{178, CommandOperation::Read, kReadLoggedStatusTx,
                                        kReadLoggedStatusCodes};

// No items are named for the reply, so it does not show the state after clearing; command 178 has
// to be sent to see the bytes.
constexpr auto kClearLoggedStatusReply = Reply();
constexpr Transaction kClearLoggedStatusTx[] = {{{}, kClearLoggedStatusReply}};
constexpr ResponseCode kClearLoggedStatusCodes[] = {
    code::Success0, code::WriteProtected7, code::UpdateInProgress8, code::AccessRestricted16};
// The operation is Command although the device's log changes, because no value is written. The
// codes are those of 178 plus WriteProtected7.
constexpr CommandData kClearLoggedStatus{179, CommandOperation::Command, kClearLoggedStatusTx,
                                         kClearLoggedStatusCodes};

constexpr DataItem kCalibratorMode[] = {Named("calibrator_mode")};
constexpr auto kCalibratorModeReply = Reply(kCalibratorMode);
constexpr Transaction kReadCalibratorModeTx[] = {{{}, kCalibratorModeReply}};
constexpr CommandData kReadCalibratorMode{180, CommandOperation::Read, kReadCalibratorModeTx,
                                          kStatusOnlyCodes};
// kChoiceWriteCodes also serves 177; a code that applies to one of the two modes needs a separate
// list.
constexpr Transaction kWriteCalibratorModeTx[] = {{kCalibratorMode, kCalibratorModeReply}};
constexpr CommandData kWriteCalibratorMode{181, CommandOperation::Write, kWriteCalibratorModeTx,
                                           kChoiceWriteCodes};

}  // namespace

CmdObj CmdAttrs_read_open_sensor_holdoff_mode(KernelArg Kernel, ModelArg ComponentModel,
                                              CmdObj& Obj) {
  return frame::BuildCommand<kReadHoldoffMode>(Kernel, ComponentModel, Obj);
}

CmdObj CmdAttrs_write_open_sensor_holdoff_mode(KernelArg Kernel, ModelArg ComponentModel,
                                               CmdObj& Obj) {
  return frame::BuildCommand<kWriteHoldoffMode>(Kernel, ComponentModel, Obj);
}

CmdObj CmdAttrs_read_logged_status(KernelArg Kernel, ModelArg ComponentModel, CmdObj& Obj) {
  return frame::BuildCommand<kReadLoggedStatus>(Kernel, ComponentModel, Obj);
}

CmdObj CmdAttrs_clear_logged_status(KernelArg Kernel, ModelArg ComponentModel, CmdObj& Obj) {
  return frame::BuildCommand<kClearLoggedStatus>(Kernel, ComponentModel, Obj);
}

CmdObj CmdAttrs_read_calibrator_mode(KernelArg Kernel, ModelArg ComponentModel, CmdObj& Obj) {
  return frame::BuildCommand<kReadCalibratorMode>(Kernel, ComponentModel, Obj);
}

CmdObj CmdAttrs_write_calibrator_mode(KernelArg Kernel, ModelArg ComponentModel, CmdObj& Obj) {
  return frame::BuildCommand<kWriteCalibratorMode>(Kernel, ComponentModel, Obj);
}

}  // namespace items
