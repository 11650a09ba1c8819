// The command builder. A command is data: its number and operation, its transactions (each a
// request and a reply list of data items in wire order) and its response codes in ascending
// order. Each CmdAttrs_ routine is its constexpr table and one call:
//
//   constexpr CommandData kReadMessage{12, CommandOperation::Read, kTransactions, kCodes};
//   CmdObj CmdAttrs_read_message(KernelArg Kernel, ModelArg ComponentModel, CmdObj& Obj) {
//     return BuildCommand<kReadMessage>(Kernel, ComponentModel, Obj);
//   }
//
// The builder writes the host records in the fixed order of the host protocol: Number and
// Operation; then each transaction, completely built (request list attached and filled, reply
// list attached and filled, each list filled last item first at the front so that it ends in
// wire order) before it is appended to the command's transactions; then a new response-code
// list in place of any earlier one, with every code, its class, its whole text and the empty
// help. Array-path items are resolved at that moment; a path that does not resolve is reported
// and its item keeps its place with no reference.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "frame/array_path.h"
#include "frame/diagnostics.h"
#include "frame/routines.h"
#include "host/kinds.h"

namespace frame {

// One field of a request or a reply.
struct DataItem {
  enum class Form : std::uint8_t { Variable, Path, Constant };
  Form form = Form::Variable;
  std::string_view variable{};  // Variable: the variable's item name
  ArrayPath path{};             // Path: the path and the messages of its site
  ReferenceSite site{};
  std::int16_t constant = 0;  // Constant: the value, a 16-bit integer
  std::int32_t mask = 0;      // 0 is the whole value
  bool info = false;
  bool index = false;
};

// A variable named by its item name, the whole value or the bits of `mask`.
constexpr DataItem Named(std::string_view variable, std::int32_t mask = 0) {
  DataItem d;
  d.variable = variable;
  d.mask = mask;
  return d;
}
// The variable an array path names at evaluation time; `site` holds its messages.
constexpr DataItem Path(const ReferenceSite& site, const ArrayPath& path) {
  DataItem d;
  d.form = DataItem::Form::Path;
  d.path = path;
  d.site = site;
  return d;
}
// A fixed value.
constexpr DataItem Constant(std::int16_t value) {
  DataItem d;
  d.form = DataItem::Form::Constant;
  d.constant = value;
  return d;
}
// The info qualifier, and the info and index qualifiers together.
constexpr DataItem Info(DataItem d) {
  d.info = true;
  return d;
}
constexpr DataItem InfoIndex(DataItem d) {
  d.info = true;
  d.index = true;
  return d;
}

// The two items that open every reply: the response-code byte and the device-status byte.
inline constexpr std::array<DataItem, 2> kStatusReply{Named("response_code"),
                                                      Named("device_status")};

// A reply list: the two status items followed by `items`.
constexpr std::array<DataItem, 2> Reply() {
  return kStatusReply;
}
template <std::size_t N>
constexpr std::array<DataItem, N + 2> Reply(const DataItem (&items)[N]) {
  std::array<DataItem, N + 2> list{kStatusReply[0], kStatusReply[1]};
  for (std::size_t i = 0; i < N; ++i) list[i + 2] = items[i];
  return list;
}
struct Transaction {
  std::span<const DataItem> request;
  std::span<const DataItem> reply;
};

// A response code of one command: the same code can have another class or text elsewhere.
struct ResponseCode {
  std::int32_t code;
  host::ResponseCodeClass type;
  std::string_view description;  // the whole multilingual text
};

struct CommandData {
  std::int32_t number;
  host::CommandOperation operation;
  std::span<const Transaction> transactions;  // numbered from 0 in this order
  std::span<const ResponseCode> codes;        // ascending
};

// The form every table must have; checked at compile time by BuildCommand.
constexpr bool WellFormed(const CommandData& command) {
  for (std::size_t i = 1; i < command.codes.size(); ++i)
    if (command.codes[i - 1].code >= command.codes[i].code) return false;
  for (const Transaction& t : command.transactions)
    for (std::span<const DataItem> list : {t.request, t.reply})
      for (const DataItem& d : list) {
        if ((d.form == DataItem::Form::Path) != !d.site.nothing.empty()) return false;
        if (d.form == DataItem::Form::Constant && (d.mask != 0 || d.info || d.index)) return false;
        if (d.form == DataItem::Form::Variable && d.variable.empty()) return false;
      }
  return true;
}

// Writes the command into Obj and returns Obj. A failing host call ends it with a HostFailure;
// what was written before stays written.
items::CmdObj WriteCommand(const items::KernelArg& Kernel, const items::ModelArg& ComponentModel,
                           items::CmdObj& Obj, const CommandData& command);

template <const CommandData& Command>
items::CmdObj BuildCommand(const items::KernelArg& Kernel, const items::ModelArg& ComponentModel,
                           items::CmdObj& Obj) {
  static_assert(WellFormed(Command),
                "response codes must ascend, path items need a site, constants stand alone");
  return WriteCommand(Kernel, ComponentModel, Obj, Command);
}

}  // namespace frame
