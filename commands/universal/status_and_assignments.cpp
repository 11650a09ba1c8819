// Commands 48 (additional transmitter status), 49 (primary variable sensor serial number), 50
// and 51 (which device variables are mapped as the four dynamic variables).
#include "commands/command_data.h"

namespace items {
namespace {

using namespace commands;

// The five status items are plain names without a path, so they do not depend on which variables
// are mapped. Their suffixes run from 0 to 4 in the order of the data, and that order has to be
// kept.
constexpr auto kReadAdditionalStatusReply = Reply({
    Named("xmtr_specific_status_0"),
    Named("xmtr_specific_status_1"),
    Named("xmtr_specific_status_2"),
    Named("xmtr_specific_status_3"),
    Named("xmtr_specific_status_4"),
});
constexpr Transaction kReadAdditionalStatusTx[] = {{{}, kReadAdditionalStatusReply}};
// Number 8 is UpdateInProgress8 in this command, but UpdateFail8 in commands 1, 2, 3 and 33 and
// SetToNearestValue8 in 34 and 55. This is why the list is separate and not one of the shared
// ones.
constexpr ResponseCode kReadAdditionalStatusCodes[] = {code::Success0, code::UpdateInProgress8,
                                                       code::AccessRestricted16};
constexpr CommandData kReadAdditionalTransmitterStatus{
    48, CommandOperation::Read, kReadAdditionalStatusTx, kReadAdditionalStatusCodes};

// The serial number belongs to the record mapped as dynamic variable 1, so a new assignment
// through command 51 changes which record this request refers to.
constexpr DataItem kWritePvSerialNumberRequest[] = {
    Path(kCommonSite<1215, 48>, DynamicVariable(1, "SENSOR_SERIAL_NUMBER")),
};
constexpr auto kWritePvSerialNumberReply = Reply({
    Path(kCommonSite<1220, 78>, DynamicVariable(1, "SENSOR_SERIAL_NUMBER")),
});
constexpr Transaction kWritePvSerialNumberTx[] = {
    {kWritePvSerialNumberRequest, kWritePvSerialNumberReply}};
// Takes kWriteCodes, while command 56, which writes the same member, takes kSelectionWriteCodes:
// there the request also carries the code that selects the device variable, and here the mapping
// has already settled it.
constexpr CommandData kWritePvSensorSerialNumber{49, CommandOperation::Write,
                                                 kWritePvSerialNumberTx, kWriteCodes};

// One array serves three uses: the reply of command 50 and both the request and the reply of
// command 51. An item added, removed or moved here changes all three together, which keeps what is
// read and what is written in the same order.
constexpr DataItem kAssignments[] = {
    Named("primary_variable_code"),
    Named("secondary_variable_code"),
    Named("tertiary_variable_code"),
    Named("fourth_variable_code"),
};
constexpr auto kAssignmentsReply = Reply(kAssignments);
// Reading sends no data; the four codes appear in the reply alone.
constexpr Transaction kReadAssignmentsTx[] = {{{}, kAssignmentsReply}};
constexpr CommandData kReadTransmitterVariableAssignments{50, CommandOperation::Read,
                                                          kReadAssignmentsTx, kReadCodes};
// The write sends all four codes, so changing a single assignment still means sending the other
// three with the values they should keep.
constexpr Transaction kWriteAssignmentsTx[] = {{kAssignments, kAssignmentsReply}};
constexpr CommandData kWriteTransmitterVariableAssignments{
    51, CommandOperation::Write, kWriteAssignmentsTx, kSelectionWriteCodes};

}  // namespace

CmdObj CmdAttrs_read_additional_transmitter_status(KernelArg Kernel, ModelArg ComponentModel,
                                                   CmdObj& Obj) {
  return frame::BuildCommand<kReadAdditionalTransmitterStatus>(Kernel, ComponentModel, Obj);
}

CmdObj CmdAttrs_write_pv_sensor_serial_number(KernelArg Kernel, ModelArg ComponentModel,
                                              CmdObj& Obj) {
  return frame::BuildCommand<kWritePvSensorSerialNumber>(Kernel, ComponentModel, Obj);
}

CmdObj CmdAttrs_read_transmitter_variable_assignments(KernelArg Kernel, ModelArg ComponentModel,
                                                      CmdObj& Obj) {
  return frame::BuildCommand<kReadTransmitterVariableAssignments>(Kernel, ComponentModel, Obj);
}

// Takes no codes as parameters. They come from the four named variables in kAssignments, the same
// ones that command 50 fills, so a read beforehand supplies the codes that are to stay as they
// are.
CmdObj CmdAttrs_write_transmitter_variable_assignments(KernelArg Kernel, ModelArg ComponentModel,
                                                       CmdObj& Obj) {
  return frame::BuildCommand<kWriteTransmitterVariableAssignments>(Kernel, ComponentModel, Obj);
}

}  // namespace items
