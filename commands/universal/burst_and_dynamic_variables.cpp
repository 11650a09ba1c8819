// Commands 108 (burst command number), 109 (burst mode) and 110 (all dynamic variables).
#include "commands/command_data.h"

namespace items {
namespace {

using namespace commands;

// Describes two burst settings that are written and one read that returns four dynamic variables
// at once. The writes send a single item and expect it repeated in the reply, while the read has
// an empty request. Each entry function passes its CommandData to frame::BuildCommand.
constexpr DataItem kBurstCommandNumber[] = {Named("burst_command_number")};
constexpr auto kBurstCommandNumberReply = Reply(kBurstCommandNumber);
constexpr Transaction kWriteBurstCommandNumberTx[] = {
    {kBurstCommandNumber, kBurstCommandNumberReply}};
// kSelectionWriteCodes serves 108 and 109 here and the polling address write, command 6, so a
// change to it reaches all three.
constexpr CommandData kWriteBurstCommandNumber{108, CommandOperation::Write,
                                               kWriteBurstCommandNumberTx, kSelectionWriteCodes};

constexpr DataItem kBurstModeSelect[] = {Named("burst_mode_select")};
constexpr auto kBurstModeSelectReply = Reply(kBurstModeSelect);
constexpr Transaction kBurstModeControlTx[] = {{kBurstModeSelect, kBurstModeSelectReply}};
constexpr CommandData kBurstModeControl{109, CommandOperation::Write, kBurstModeControlTx,
                                        kSelectionWriteCodes};

// Four pairs, units before value, for variables 1 to 4. The first site number rises by one per
// variable, from 2385 to 2388. The second is 48 for units and 86 for values in the first three
// pairs but 49 and 88 in the fourth, so the pairs cannot be generated from one pattern.
constexpr auto kReadAllDynamicVariablesReply = Reply({
    Path(kCommonSite<2385, 48>, DynamicVariable(1, "DIGITAL_UNITS")),
    Path(kCommonSite<2385, 86>, DynamicVariable(1, "DIGITAL_VALUE")),
    Path(kCommonSite<2386, 48>, DynamicVariable(2, "DIGITAL_UNITS")),
    Path(kCommonSite<2386, 86>, DynamicVariable(2, "DIGITAL_VALUE")),
    Path(kCommonSite<2387, 48>, DynamicVariable(3, "DIGITAL_UNITS")),
    Path(kCommonSite<2387, 86>, DynamicVariable(3, "DIGITAL_VALUE")),
    Path(kCommonSite<2388, 49>, DynamicVariable(4, "DIGITAL_UNITS")),
    Path(kCommonSite<2388, 88>, DynamicVariable(4, "DIGITAL_VALUE")),
});
constexpr Transaction kReadAllDynamicVariablesTx[] = {{{}, kReadAllDynamicVariablesReply}};
// FieldDeviceError6 and UpdateFail8 apply to this read, so it has its own list.
constexpr ResponseCode kReadAllDynamicVariablesCodes[] = {
    code::Success0, code::FieldDeviceError6, code::UpdateFail8, code::AccessRestricted16};
constexpr CommandData kReadAllDynamicVariables{
    110, CommandOperation::Read, kReadAllDynamicVariablesTx, kReadAllDynamicVariablesCodes};

}  // namespace

CmdObj CmdAttrs_write_burst_command_number(KernelArg Kernel, ModelArg ComponentModel, CmdObj& Obj) {
  return frame::BuildCommand<kWriteBurstCommandNumber>(Kernel, ComponentModel, Obj);
}

CmdObj CmdAttrs_burst_mode_control(KernelArg Kernel, ModelArg ComponentModel, CmdObj& Obj) {
  // The name does not say so, but this entry builds a Write.
  return frame::BuildCommand<kBurstModeControl>(Kernel, ComponentModel, Obj);
}

CmdObj CmdAttrs_read_all_dynamic_variables(KernelArg Kernel, ModelArg ComponentModel, CmdObj& Obj) {
  return frame::BuildCommand<kReadAllDynamicVariables>(Kernel, ComponentModel, Obj);
}

}  // namespace items
