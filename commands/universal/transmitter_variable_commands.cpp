// Commands 53 to 56: units, information, damping value and sensor serial number of the device
// variable whose code `transmitter_variable_code` holds when the command is evaluated.
#include "commands/command_data.h"

namespace items {
namespace {

using namespace commands;

// The bare code is used in one place as it stands, the reply of command 54. The requests and the
// other replies use kIndexCode, the same variable wrapped by InfoIndex.
constexpr DataItem kCode = Named("transmitter_variable_code");
// Built from kCode, so the variable's name is written once for both forms. Selected spells the
// name again as a literal, and a rename has to cover that place too, or the code sent and the
// record addressed would part.
constexpr DataItem kIndexCode = InfoIndex(kCode);

// MEMBER of the selected device variable, with the position of its diagnostics.
template <int Line>
constexpr DataItem Selected(std::string_view member) {
  // The line is a template parameter because kCommonSite takes it as a template argument, which a
  // function parameter could not supply. The second position is fixed at 74:
  // Selected<1425>("DIGITAL_UNITS") gives the site 1425, 74, so paths are told apart by their
  // line.
  return Path(kCommonSite<Line, 74>, TransmitterVariable("transmitter_variable_code", member));
}

// The code comes first and the member it selects second, in the request and in the reply. The two
// members are the same but use 1425 and 1431, which keeps their diagnostics distinct.
constexpr DataItem kWriteUnitsRequest[] = {kIndexCode, Selected<1425>("DIGITAL_UNITS")};
constexpr auto kWriteUnitsReply = Reply({kIndexCode, Selected<1431>("DIGITAL_UNITS")});
constexpr Transaction kWriteUnitsTx[] = {{kWriteUnitsRequest, kWriteUnitsReply}};
// Two codes answer the two request items separately: InvalidDeviceVariableCode11 for the code and
// InvalidUnit12 for the units. The shared selection list of command 44 is not used here.
constexpr ResponseCode kWriteUnitsCodes[] = {code::Success0,
                                             code::TooFewDataBytes5,
                                             code::FieldDeviceError6,
                                             code::WriteProtected7,
                                             code::InvalidDeviceVariableCode11,
                                             code::InvalidUnit12,
                                             code::AccessRestricted16};
constexpr CommandData kWriteTransmitterVariableUnits{53, CommandOperation::Write, kWriteUnitsTx,
                                                     kWriteUnitsCodes};

// The code is all that is sent. It has to hold the wanted device variable before the command is
// evaluated, since the six members of the reply are looked up through it.
constexpr DataItem kReadInformationRequest[] = {kIndexCode};
constexpr auto kReadInformationReply = Reply({
    kCode,
    Selected<1463>("SENSOR_SERIAL_NUMBER"),
    Selected<1464>("SENSOR_UNITS"),
    Selected<1465>("UPPER_SENSOR_LIMIT"),
    Selected<1466>("LOWER_SENSOR_LIMIT"),
    Selected<1467>("DAMPING_VALUE"),
    Selected<1468>("MINIMUM_SPAN"),
});
// One item goes out and seven come back: the code and six members. Compared with command 14 this
// reply has DAMPING_VALUE in addition, placed before MINIMUM_SPAN, so the two layouts are not
// interchangeable.
constexpr Transaction kReadInformationTx[] = {{kReadInformationRequest, kReadInformationReply}};
// Number 2 is InvalidSelectionMisc2 in this list and InvalidSelection2 in that of command 55, so
// the two constants must not be swapped on the strength of their number.
constexpr ResponseCode kReadInformationCodes[] = {code::Success0, code::InvalidSelectionMisc2,
                                                  code::TooFewDataBytes5, code::FieldDeviceError6,
                                                  code::AccessRestricted16};
constexpr CommandData kReadTransmitterVariableInformation{
    54, CommandOperation::Read, kReadInformationTx, kReadInformationCodes};

constexpr DataItem kWriteDampingRequest[] = {kIndexCode, Selected<1493>("DAMPING_VALUE")};
constexpr auto kWriteDampingReply = Reply({kIndexCode, Selected<1499>("DAMPING_VALUE")});
constexpr Transaction kWriteDampingTx[] = {{kWriteDampingRequest, kWriteDampingReply}};
// Joins the two kinds of check the request needs: InvalidSelection2 for the code, ValueTooHigh3
// and ValueTooLow4 for the damping value. SetToNearestValue8 means that the device may keep a
// value near the one sent, so the damping value in the reply can differ from the request.
constexpr ResponseCode kWriteDampingCodes[] = {
    code::Success0,        code::InvalidSelection2,  code::ValueTooHigh3,
    code::ValueTooLow4,    code::TooFewDataBytes5,   code::FieldDeviceError6,
    code::WriteProtected7, code::SetToNearestValue8, code::AccessRestricted16};
constexpr CommandData kWriteTransmitterVariableDampingValue{55, CommandOperation::Write,
                                                            kWriteDampingTx, kWriteDampingCodes};

// Same shape as the other two writes, the index code and then one member. Command 49 writes this
// member for the primary variable and needs no code, because the mapping picks its record.
constexpr DataItem kWriteSerialNumberRequest[] = {kIndexCode,
                                                  Selected<1528>("SENSOR_SERIAL_NUMBER")};
constexpr auto kWriteSerialNumberReply =
    Reply({kIndexCode, Selected<1534>("SENSOR_SERIAL_NUMBER")});
constexpr Transaction kWriteSerialNumberTx[] = {
    {kWriteSerialNumberRequest, kWriteSerialNumberReply}};
constexpr CommandData kWriteTransmitterVariableSensorSerialNumber{
    56, CommandOperation::Write, kWriteSerialNumberTx, kSelectionWriteCodes};

}  // namespace

// The variable to write is not a parameter. It follows from what transmitter_variable_code holds,
// so that code must be set before this builder is called for a particular device variable.
CmdObj CmdAttrs_write_transmitter_variable_units(KernelArg Kernel, ModelArg ComponentModel,
                                                 CmdObj& Obj) {
  return frame::BuildCommand<kWriteTransmitterVariableUnits>(Kernel, ComponentModel, Obj);
}

// Builds the one Read among these four commands; like the writes it depends on the current code,
// even though it changes nothing in the selected record.
CmdObj CmdAttrs_read_transmitter_variable_information(KernelArg Kernel, ModelArg ComponentModel,
                                                      CmdObj& Obj) {
  return frame::BuildCommand<kReadTransmitterVariableInformation>(Kernel, ComponentModel, Obj);
}

CmdObj CmdAttrs_write_transmitter_variable_damping_value(KernelArg Kernel, ModelArg ComponentModel,
                                                         CmdObj& Obj) {
  return frame::BuildCommand<kWriteTransmitterVariableDampingValue>(Kernel, ComponentModel, Obj);
}

// Differs from the units and damping builders by its table alone; number, member and response
// codes all come from there.
CmdObj CmdAttrs_write_transmitter_variable_sensor_serial_number(KernelArg Kernel,
                                                                ModelArg ComponentModel,
                                                                CmdObj& Obj) {
  return frame::BuildCommand<kWriteTransmitterVariableSensorSerialNumber>(Kernel, ComponentModel,
                                                                          Obj);
}

}  // namespace items
