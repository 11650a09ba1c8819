// Commands 0 and 11 (the device's identity) and 1, 2 and 3 (the primary variable, the loop
// current and percent of range, the loop current and the four dynamic variables).
#include "commands/command_data.h"

namespace items {
namespace {

using namespace commands;

// The identity reply: the fixed 254, the identity and revision data, and one byte that holds the
// hardware revision in its upper five bits and the physical signalling code in its lower three.
constexpr auto kIdentityReply = Reply({
    Constant(254),
    Named("manufacturer_id"),
    Named("device_type"),
    Named("request_preambles"),
    Named("universal_revision"),
    Named("transmitter_revision"),
    Named("software_revision"),
    Named("hardware_revision", 0xF8),
    Named("physical_signaling_code", 0x07),
    Named("device_flags"),
    Named("device_id"),
});

// Command 0 needs no data to ask for the identity. In the reply used here the masks 0xF8 and 0x07
// share no bit and together cover one byte: a byte of 0x2A gives a hardware revision of 5 and a
// signalling code of 2.
constexpr Transaction kReadUniqueIdentifierTx[] = {{{}, kIdentityReply}};
constexpr ResponseCode kReadUniqueIdentifierCodes[] = {code::Success0, code::FieldDeviceError6,
                                                       code::AccessRestricted16};
constexpr CommandData kReadUniqueIdentifier{0, CommandOperation::Read, kReadUniqueIdentifierTx,
                                            kReadUniqueIdentifierCodes};

// The tag is the one data item of the request, and it is what separates command 11 from command 0.
// Both use kIdentityReply, so a change to the identity layout reaches both commands at once.
constexpr DataItem kTagRequest[] = {Named("tag")};
constexpr Transaction kReadUniqueIdentifierWithTagTx[] = {{kTagRequest, kIdentityReply}};
// TooFewDataBytes5 is the one code that command 0 does not list. It belongs here because this
// request has a tag that can arrive incomplete.
constexpr ResponseCode kReadUniqueIdentifierWithTagCodes[] = {
    code::Success0, code::TooFewDataBytes5, code::FieldDeviceError6, code::AccessRestricted16};
// Declared as Command, whereas command 0 is a Read, although the two return the same items. Do not
// align the operations merely because the replies match.
constexpr CommandData kReadUniqueIdentifierWithTag{11, CommandOperation::Command,
                                                   kReadUniqueIdentifierWithTagTx,
                                                   kReadUniqueIdentifierWithTagCodes};

// The three process-value reads share their response codes.
constexpr ResponseCode kProcessValueCodes[] = {code::Success0, code::FieldDeviceError6,
                                               code::UpdateFail8, code::AccessRestricted16};

// The units come before the value, and the order of the items is the order of the data in the
// reply. Both paths have 668 as their first position number, so the second one, 94 or 132, tells a
// diagnostic for the units from one for the value.
constexpr auto kReadPvReply = Reply({
    Path(kUniversalSite<668, 94>, DynamicVariable(1, "DIGITAL_UNITS")),
    Path(kUniversalSite<668, 132>, DynamicVariable(1, "DIGITAL_VALUE")),
});
constexpr Transaction kReadPvTx[] = {{{}, kReadPvReply}};
// kProcessValueCodes has no TooFewDataBytes5, which suits commands 1, 2 and 3 because their
// requests are all empty. A request item added to one of them would call for a separate list.
constexpr CommandData kReadPv{1, CommandOperation::Read, kReadPvTx, kProcessValueCodes};

// Neither item is accompanied by units here. Both are members of dynamic variable 1, so they
// follow the same mapping and describe the same variable.
constexpr auto kReadPvCurrentReply = Reply({
    Path(kUniversalSite<694, 94>, DynamicVariable(1, "ANALOG_VALUE")),
    Path(kUniversalSite<694, 131>, DynamicVariable(1, "PERCENT_RANGE")),
});
constexpr Transaction kReadPvCurrentTx[] = {{{}, kReadPvCurrentReply}};
constexpr CommandData kReadPvCurrentAndPercentRange{2, CommandOperation::Read, kReadPvCurrentTx,
                                                    kProcessValueCodes};

// Nine items: one ANALOG_VALUE, taken from variable 1, then a units and value pair for each of the
// variables 1 to 4. The index starts at 1, not 0. Moving an item shifts the meaning of the data
// behind it, so the fourth variable's value has to stay the ninth item.
constexpr auto kReadDynamicVariablesReply = Reply({
    Path(kUniversalSite<721, 64>, DynamicVariable(1, "ANALOG_VALUE")),
    Path(kUniversalSite<722, 64>, DynamicVariable(1, "DIGITAL_UNITS")),
    Path(kUniversalSite<722, 102>, DynamicVariable(1, "DIGITAL_VALUE")),
    Path(kUniversalSite<723, 64>, DynamicVariable(2, "DIGITAL_UNITS")),
    Path(kUniversalSite<723, 102>, DynamicVariable(2, "DIGITAL_VALUE")),
    Path(kUniversalSite<724, 64>, DynamicVariable(3, "DIGITAL_UNITS")),
    Path(kUniversalSite<724, 102>, DynamicVariable(3, "DIGITAL_VALUE")),
    Path(kUniversalSite<725, 65>, DynamicVariable(4, "DIGITAL_UNITS")),
    Path(kUniversalSite<725, 104>, DynamicVariable(4, "DIGITAL_VALUE")),
});
constexpr Transaction kReadDynamicVariablesTx[] = {{{}, kReadDynamicVariablesReply}};
// The reply holds all four variables in one transaction, so a single response code covers the
// whole set; UpdateFail8 does not say which variable it concerns.
constexpr CommandData kReadDynamicVariablesAndPvCurrent{
    3, CommandOperation::Read, kReadDynamicVariablesTx, kProcessValueCodes};

}  // namespace

CmdObj CmdAttrs_read_unique_identifier(KernelArg Kernel, ModelArg ComponentModel, CmdObj& Obj) {
  return frame::BuildCommand<kReadUniqueIdentifier>(Kernel, ComponentModel, Obj);
}

// Takes the same parameters as the command 0 builder above. The tag is not passed in: the table
// names it, and the request item refers to it by that name.
CmdObj CmdAttrs_read_unique_identifier_with_tag(KernelArg Kernel, ModelArg ComponentModel,
                                                CmdObj& Obj) {
  return frame::BuildCommand<kReadUniqueIdentifierWithTag>(Kernel, ComponentModel, Obj);
}

CmdObj CmdAttrs_read_pv(KernelArg Kernel, ModelArg ComponentModel, CmdObj& Obj) {
  return frame::BuildCommand<kReadPv>(Kernel, ComponentModel, Obj);
}

CmdObj CmdAttrs_read_pv_current_and_percent_range(KernelArg Kernel, ModelArg ComponentModel,
                                                  CmdObj& Obj) {
  return frame::BuildCommand<kReadPvCurrentAndPercentRange>(Kernel, ComponentModel, Obj);
}

// Of the three process-value builders this one has the widest reply, and it also repeats what
// command 1 reports (units and value of variable 1) and the analog value of command 2.
CmdObj CmdAttrs_read_dynamic_variables_and_pv_current(KernelArg Kernel, ModelArg ComponentModel,
                                                      CmdObj& Obj) {
  return frame::BuildCommand<kReadDynamicVariablesAndPvCurrent>(Kernel, ComponentModel, Obj);
}

}  // namespace items
