// Commands 33 (four device variables chosen by their codes), 34 (primary variable damping) and
// 35 (primary variable range values).
#include "commands/command_data.h"

namespace items {
namespace {

using namespace commands;

// Four independent code variables, so each slot can select its own record and nothing here
// requires the four to differ. They are separate from the single transmitter_variable_code of
// commands 53 to 56, and setting that one has no effect on this request.
constexpr DataItem kReadTransmitterVariablesRequest[] = {
    InfoIndex(Named("transmitter_variable_code_1")),
    InfoIndex(Named("transmitter_variable_code_2")),
    InfoIndex(Named("transmitter_variable_code_3")),
    InfoIndex(Named("transmitter_variable_code_4")),
};
// Each code again, then the units and the value of the record that the code selects.
constexpr auto kReadTransmitterVariablesReply = Reply({
    Named("transmitter_variable_code_1"),
    Path(kCommonSite<95, 76>, TransmitterVariable("transmitter_variable_code_1", "DIGITAL_UNITS")),
    Path(kCommonSite<96, 76>, TransmitterVariable("transmitter_variable_code_1", "DIGITAL_VALUE")),
    Named("transmitter_variable_code_2"),
    Path(kCommonSite<98, 76>, TransmitterVariable("transmitter_variable_code_2", "DIGITAL_UNITS")),
    Path(kCommonSite<99, 76>, TransmitterVariable("transmitter_variable_code_2", "DIGITAL_VALUE")),
    Named("transmitter_variable_code_3"),
    Path(kCommonSite<101, 76>, TransmitterVariable("transmitter_variable_code_3", "DIGITAL_UNITS")),
    Path(kCommonSite<102, 76>, TransmitterVariable("transmitter_variable_code_3", "DIGITAL_VALUE")),
    Named("transmitter_variable_code_4"),
    Path(kCommonSite<104, 76>, TransmitterVariable("transmitter_variable_code_4", "DIGITAL_UNITS")),
    Path(kCommonSite<105, 76>, TransmitterVariable("transmitter_variable_code_4", "DIGITAL_VALUE")),
});
// Four items go out and twelve come back, three for each code. The second code, for example, fills
// items 4 to 6: the code, then the units at site 98, 76 and the value at 99, 76.
constexpr Transaction kReadTransmitterVariablesTx[] = {
    {kReadTransmitterVariablesRequest, kReadTransmitterVariablesReply}};
// Combines a selection code, because the request chooses variables, with UpdateFail8, which the
// process-value reads 1 to 3 list as well. One response code covers all four slots and does not
// tell which of them was refused.
constexpr ResponseCode kReadTransmitterVariablesCodes[] = {
    code::Success0,          code::InvalidSelectionMisc2, code::TooFewDataBytes5,
    code::FieldDeviceError6, code::UpdateFail8,           code::AccessRestricted16};
constexpr CommandData kReadTransmitterVariables{
    33, CommandOperation::Read, kReadTransmitterVariablesTx, kReadTransmitterVariablesCodes};

// The same DAMPING_VALUE member as in command 55, but reached through dynamic variable 1, so the
// request needs no code in front of it.
constexpr DataItem kWritePvDampingRequest[] = {
    Path(kCommonSite<130, 48>, DynamicVariable(1, "DAMPING_VALUE")),
};
constexpr auto kWritePvDampingReply = Reply({
    Path(kCommonSite<135, 78>, DynamicVariable(1, "DAMPING_VALUE")),
});
constexpr Transaction kWritePvDampingTx[] = {{kWritePvDampingRequest, kWritePvDampingReply}};
// Equals the list of command 55 without InvalidSelection2, since nothing is selected here.
// SetToNearestValue8 allows for a stored value that differs from the one sent, which makes the
// value in the reply the one to rely on.
constexpr ResponseCode kWritePvDampingCodes[] = {
    code::Success0,           code::ValueTooHigh3,     code::ValueTooLow4,
    code::TooFewDataBytes5,   code::FieldDeviceError6, code::WriteProtected7,
    code::SetToNearestValue8, code::AccessRestricted16};
constexpr CommandData kWritePvDampingValue{34, CommandOperation::Write, kWritePvDampingTx,
                                           kWritePvDampingCodes};

// The range units travel with the range values as an info item.
constexpr DataItem kWritePvRangeRequest[] = {
    Info(Path(kCommonSite<162, 48>, DynamicVariable(1, "RANGE_UNITS"))),
    Path(kCommonSite<162, 90>, DynamicVariable(1, "UPPER_RANGE_VALUE")),
    Path(kCommonSite<162, 132>, DynamicVariable(1, "LOWER_RANGE_VALUE")),
};
constexpr auto kWritePvRangeReply = Reply({
    Info(Path(kCommonSite<168, 48>, DynamicVariable(1, "RANGE_UNITS"))),
    Path(kCommonSite<168, 90>, DynamicVariable(1, "UPPER_RANGE_VALUE")),
    Path(kCommonSite<168, 132>, DynamicVariable(1, "LOWER_RANGE_VALUE")),
});
// Request and reply hold the same three items in the same order: units, upper value, lower value.
// Upper comes before lower, and exchanging them in one table alone would swap the ends of the
// range between writing and reading back.
constexpr Transaction kWritePvRangeTx[] = {{kWritePvRangeRequest, kWritePvRangeReply}};
// The range has two ends, so the general ValueTooHigh3 and ValueTooLow4 give way to a pair for
// each: 9 and 10 for the lower value, 11 and 12 for the upper. RangeOutOfLimits13 and
// SpanTooSmall14 concern the two values taken together, and InvalidSelection2 suits the units.
constexpr ResponseCode kWritePvRangeCodes[] = {
    code::Success0,           code::InvalidSelection2,   code::TooFewDataBytes5,
    code::FieldDeviceError6,  code::WriteProtected7,     code::LowerRangeTooHigh9,
    code::LowerRangeTooLow10, code::UpperRangeTooHigh11, code::UpperRangeTooLow12,
    code::RangeOutOfLimits13, code::SpanTooSmall14,      code::AccessRestricted16};
constexpr CommandData kWritePvRangeValues{35, CommandOperation::Write, kWritePvRangeTx,
                                          kWritePvRangeCodes};

}  // namespace

// The codes are read from the four named variables and not from parameters, so they have to be set
// before the call.
CmdObj CmdAttrs_read_transmitter_variables(KernelArg Kernel, ModelArg ComponentModel, CmdObj& Obj) {
  return frame::BuildCommand<kReadTransmitterVariables>(Kernel, ComponentModel, Obj);
}

CmdObj CmdAttrs_write_pv_damping_value(KernelArg Kernel, ModelArg ComponentModel, CmdObj& Obj) {
  return frame::BuildCommand<kWritePvDampingValue>(Kernel, ComponentModel, Obj);
}

// Sends both ends of the range in one transaction; to move one end, the other must hold the value
// it is to keep.
CmdObj CmdAttrs_write_pv_range_values(KernelArg Kernel, ModelArg ComponentModel, CmdObj& Obj) {
  return frame::BuildCommand<kWritePvRangeValues>(Kernel, ComponentModel, Obj);
}

}  // namespace items
