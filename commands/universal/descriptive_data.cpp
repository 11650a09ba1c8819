// Commands 6 (polling address), 12 and 17 (message), 13 and 18 (tag, descriptor and date),
// 16 and 19 (final assembly number). Every write repeats its request items in its reply.
#include "commands/command_data.h"

namespace items {
namespace {

using namespace commands;

// Describes the commands that read and write a device's descriptive data, plus the write of its
// polling address. Each group starts from one item list, which serves as the write request and,
// through Reply, as the reply of both read and write. A change to that list therefore changes the
// layout of the read and the write together. The entry functions select a finished table and pass
// it to frame::BuildCommand.
constexpr DataItem kPollingAddress[] = {Named("polling_address")};
constexpr auto kPollingAddressReply = Reply(kPollingAddress);
constexpr Transaction kWritePollingAddressTx[] = {{kPollingAddress, kPollingAddressReply}};
// The polling address has a write but no matching read here, and it takes kSelectionWriteCodes
// where the other writes take kWriteCodes.
constexpr CommandData kWritePollingAddress{6, CommandOperation::Write, kWritePollingAddressTx,
                                           kSelectionWriteCodes};

constexpr DataItem kMessage[] = {Named("message")};
constexpr auto kMessageReply = Reply(kMessage);
// Read and write point to the same kMessageReply; only the request differs, empty for 12 and one
// item for 17.
constexpr Transaction kReadMessageTx[] = {{{}, kMessageReply}};
constexpr CommandData kReadMessage{12, CommandOperation::Read, kReadMessageTx, kReadCodes};
constexpr Transaction kWriteMessageTx[] = {{kMessage, kMessageReply}};
constexpr CommandData kWriteMessage{17, CommandOperation::Write, kWriteMessageTx, kWriteCodes};

// Three items travel as one unit in a fixed order: tag, descriptor, date.
constexpr DataItem kTagDescriptorDate[] = {Named("tag"), Named("descriptor"), Named("date")};
constexpr auto kTagDescriptorDateReply = Reply(kTagDescriptorDate);
constexpr Transaction kReadTagDescriptorDateTx[] = {{{}, kTagDescriptorDateReply}};
constexpr CommandData kReadTagDescriptorDate{13, CommandOperation::Read, kReadTagDescriptorDateTx,
                                             kReadCodes};
// A write has to supply all three items. To change the date alone, read with 13 first and send the
// tag and descriptor back with the new date.
constexpr Transaction kWriteTagDescriptorDateTx[] = {{kTagDescriptorDate, kTagDescriptorDateReply}};
constexpr CommandData kWriteTagDescriptorDate{18, CommandOperation::Write,
                                              kWriteTagDescriptorDateTx, kWriteCodes};

constexpr DataItem kFinalAssemblyNumber[] = {Named("final_assembly_number")};
constexpr auto kFinalAssemblyNumberReply = Reply(kFinalAssemblyNumber);
// The same pairing again: 16 sends nothing and receives the number, 19 sends it and receives it
// back.
constexpr Transaction kReadFinalAssemblyNumberTx[] = {{{}, kFinalAssemblyNumberReply}};
constexpr CommandData kReadFinalAssemblyNumber{16, CommandOperation::Read,
                                               kReadFinalAssemblyNumberTx, kReadCodes};
constexpr Transaction kWriteFinalAssemblyNumberTx[] = {
    {kFinalAssemblyNumber, kFinalAssemblyNumberReply}};
// kWriteCodes is shared by 17, 18 and 19, as kReadCodes is by 12, 13 and 16. A code meant for one
// of these commands needs a list of its own.
constexpr CommandData kWriteFinalAssemblyNumber{19, CommandOperation::Write,
                                                kWriteFinalAssemblyNumberTx, kWriteCodes};

}  // namespace

CmdObj CmdAttrs_write_polling_address(KernelArg Kernel, ModelArg ComponentModel, CmdObj& Obj) {
  // The choice of command is fixed at compile time by the template argument; the three function
  // arguments are passed on as they came.
  return frame::BuildCommand<kWritePollingAddress>(Kernel, ComponentModel, Obj);
}

CmdObj CmdAttrs_read_message(KernelArg Kernel, ModelArg ComponentModel, CmdObj& Obj) {
  return frame::BuildCommand<kReadMessage>(Kernel, ComponentModel, Obj);
}

CmdObj CmdAttrs_read_tag_descriptor_date(KernelArg Kernel, ModelArg ComponentModel, CmdObj& Obj) {
  return frame::BuildCommand<kReadTagDescriptorDate>(Kernel, ComponentModel, Obj);
}

CmdObj CmdAttrs_read_final_assembly_number(KernelArg Kernel, ModelArg ComponentModel, CmdObj& Obj) {
  return frame::BuildCommand<kReadFinalAssemblyNumber>(Kernel, ComponentModel, Obj);
}

CmdObj CmdAttrs_write_message(KernelArg Kernel, ModelArg ComponentModel, CmdObj& Obj) {
  return frame::BuildCommand<kWriteMessage>(Kernel, ComponentModel, Obj);
}

CmdObj CmdAttrs_write_tag_descriptor_date(KernelArg Kernel, ModelArg ComponentModel, CmdObj& Obj) {
  return frame::BuildCommand<kWriteTagDescriptorDate>(Kernel, ComponentModel, Obj);
}

CmdObj CmdAttrs_write_final_assembly_number(KernelArg Kernel, ModelArg ComponentModel,
                                            CmdObj& Obj) {
  return frame::BuildCommand<kWriteFinalAssemblyNumber>(Kernel, ComponentModel, Obj);
}

}  // namespace items
