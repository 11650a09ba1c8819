/*
 * Turns a constant command table into host records. WriteCommand drives the work: it writes the
 * head of the command, has AppendTransaction build each transaction through FillList and
 * NewDataItem, and ends with WriteResponseCodes. Transactions join the list that the command
 * already holds, whereas the response codes get a new list. A throw on the way can therefore leave
 * the first transactions in place with the earlier codes.
 */
#include "frame/command.h"

#include <string>

#include "frame/checked.h"
#include "frame/variable.h"

namespace frame {

using items::CmdObj;
namespace {

using ListGetter = HRESULT (IHartTransaction::*)(IHartDataItemList**);
using ListSetter = HRESULT (IHartTransaction::*)(IHartDataItemList*);

// A new data item with everything written that belongs on it.
ComPtr<IHartDataItem> NewDataItem(const KernelArg& Kernel, const ModelArg& ComponentModel,
                                  const DataItem& d) {
  ComPtr<IHartDataItem> item = Create<IHartDataItem>(clsid::HartDataItem);
  // A constant returns early, without reference, mask or qualifier; WellFormed refuses a table
  // whose constant carries a mask or qualifier, so no setting is dropped here.
  if (d.form == DataItem::Form::Constant) {
    Call(item, &IHartDataItem::put_Kind, Int(DataItemType::Constant));
    Call(item, &IHartDataItem::put_ConstantValue, Variant::I2(d.constant));
    return item;
  }
  Call(item, &IHartDataItem::put_Kind, Int(DataItemType::Reference));
  ComPtr<IHartItemRef> ref = d.form == DataItem::Form::Path
                                 ? ResolveVariablePath(Kernel, ComponentModel, d.path, d.site)
                                 : NewItemRef(d.variable, ReferenceKind::Variable);
  // ref is empty for a path that did not resolve; get() then passes null, and the mask and
  // qualifiers are still written.
  Call(item, &IHartDataItem::putref_Reference, ref.get());
  Call(item, &IHartDataItem::put_Mask, d.mask);
  if (d.info) Call(item, &IHartDataItem::put_IsInfo, true);
  if (d.index) Call(item, &IHartDataItem::put_IsIndex, true);
  return item;
}

// Attaches a new list to the transaction and fills it, last wire item first, each at the front.
void FillList(const KernelArg& Kernel, const ModelArg& ComponentModel,
              const ComPtr<IHartTransaction>& transaction, ListSetter attach, ListGetter fetch,
              std::span<const DataItem> items) {
  // attach and fetch must name the same list of the transaction, or the items would go into the
  // other one. With no items, a new empty list is still attached.
  ComPtr<IHartDataItemList> list = Create<IHartDataItemList>(clsid::HartDataItemList);
  Call(transaction, attach, list.get());
  // For the wire order A, B, C the list grows as C, then B C, then A B C.
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    ComPtr<IHartDataItem> item = NewDataItem(Kernel, ComponentModel, *it);
    ComPtr<IHartDataItemList> current = Get(transaction, fetch);
    Call(current, &IHartDataItemList::Add, item.get(), 1, 0);
  }
}

void AppendTransaction(const KernelArg& Kernel, const ModelArg& ComponentModel, CmdObj& Obj,
                       std::int32_t number, const Transaction& data) {
  ComPtr<IHartTransaction> transaction = Create<IHartTransaction>(clsid::HartTransaction);
  Call(transaction, &IHartTransaction::put_Number, number);
  FillList(Kernel, ComponentModel, transaction, &IHartTransaction::putref_Request,
           &IHartTransaction::get_Request, data.request);
  FillList(Kernel, ComponentModel, transaction, &IHartTransaction::putref_Reply,
           &IHartTransaction::get_Reply, data.reply);
  // Reached only when both lists are filled, so a throw above drops the local transaction and the
  // command never holds a partial one.
  ComPtr<IHartTransactionList> transactions = Get(Obj, &IHartCommand::get_Transactions);
  Call(transactions, &IHartTransactionList::Add, transaction.get());
}

void WriteResponseCodes(CmdObj& Obj, std::span<const ResponseCode> codes) {
  ComPtr<IHartResponseCodeList> list = Create<IHartResponseCodeList>(clsid::HartResponseCodeList);
  // Attached while still empty, so a failure in the loop leaves the codes added so far.
  Call(Obj, &IHartCommand::putref_ResponseCodes, list.get());
  for (const ResponseCode& c : codes) {
    ComPtr<IHartResponseCode> code = Create<IHartResponseCode>(clsid::HartResponseCode);
    Call(code, &IHartResponseCode::put_Code, c.code);
    Call(code, &IHartResponseCode::put_Type, Int(c.type));
    Call(code, &IHartResponseCode::put_Description, std::string(c.description));
    Call(code, &IHartResponseCode::put_Help, std::string());
    ComPtr<IHartResponseCodeList> current = Get(Obj, &IHartCommand::get_ResponseCodes);
    Call(current, &IHartResponseCodeList::Add, code.get());
  }
}

}  // namespace

CmdObj WriteCommand(const KernelArg& Kernel, const ModelArg& ComponentModel, CmdObj& Obj,
                    const CommandData& command) {
  Call(Obj, &IHartCommand::put_Number, command.number);
  Call(Obj, &IHartCommand::put_Operation, Int(command.operation));
  // Two transactions get the numbers 0 and 1; the count restarts with each command.
  std::int32_t number = 0;
  for (const Transaction& t : command.transactions)
    AppendTransaction(Kernel, ComponentModel, Obj, number++, t);
  WriteResponseCodes(Obj, command.codes);
  return Obj;
}

}  // namespace frame
