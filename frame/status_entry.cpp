/*
 * Builds bit-enumeration entries and adds them to a variable's type record. Each path creates an
 * entry with its mask, describes it, settles its status classes and only then hands it over, so
 * the type receives a finished entry. Status entries get a class set that holds an output-class
 * list, while plain and borrowed entries get a null set.
 */
#include "frame/status_entry.h"

namespace frame {
namespace {

// A new bit entry carrying its mask.
ComPtr<IHartBitEnumValue> NewBitEntry(std::int32_t mask) {
  ComPtr<IHartBitEnumValue> entry = Create<IHartBitEnumValue>(clsid::HartBitEnumValue);
  Call(entry, &IHartBitEnumValue::put_Value, mask);
  return entry;
}

// Description and help, then the action and functional class, which are always empty.
void Describe(const ComPtr<IHartBitEnumValue>& entry, std::string_view description,
              std::string_view help) {
  Call(entry, &IHartBitEnumValue::put_Description, std::string(description));
  Call(entry, &IHartBitEnumValue::put_Help, std::string(help));
  // The cast gives the argument the interface's pointer type; a bare nullptr would have a type of
  // its own.
  Call(entry, &IHartBitEnumValue::putref_Actions, static_cast<IHartItemRef*>(nullptr));
  Call(entry, &IHartBitEnumValue::putref_FunctionalClass, static_cast<IHartClassSet*>(nullptr));
}

void AddToType(Var& v, std::int32_t mask, const ComPtr<IHartBitEnumValue>& entry) {
  Call(v.Type(), &IHartVarType::AddBitEnumValue, mask, entry.get());
}

// Puts the status classes to null explicitly, which is what sets a plain entry apart, before the
// type record receives it.
void AddPlain(Var& v, std::int32_t mask, const ComPtr<IHartBitEnumValue>& entry) {
  Call(entry, &IHartBitEnumValue::putref_StatusClasses, static_cast<IHartStatusClassSet*>(nullptr));
  AddToType(v, mask, entry);
}

// The list is reached through the entry, so StatusEntry must have attached both the class set and
// its output-class list before this runs.
void AddOutputClass(const ComPtr<IHartBitEnumValue>& entry, const OutputClass& output) {
  ComPtr<IHartOutputClass> record = Create<IHartOutputClass>(clsid::HartOutputClass);
  Call(record, &IHartOutputClass::put_Kind, Int(output.kind));
  Call(record, &IHartOutputClass::SetFlag, Int(OutputClassFlag::OutputManual), output.manual);
  Call(record, &IHartOutputClass::SetFlag, Int(OutputClassFlag::OutputBad), output.bad);
  ComPtr<IHartStatusClassSet> set = Get(entry, &IHartBitEnumValue::get_StatusClasses);
  ComPtr<IHartOutputClassList> list = Get(set, &IHartStatusClassSet::get_OutputClasses);
  Call(list, &IHartOutputClassList::Add, record.get());
}

}  // namespace

void StatusEntry(Var& v, const StatusBit& bit) {
  ComPtr<IHartBitEnumValue> entry = NewBitEntry(bit.mask);
  Describe(entry, bit.description, bit.help);
  ComPtr<IHartStatusClassSet> set = Create<IHartStatusClassSet>(clsid::HartStatusClassSet);
  Call(entry, &IHartBitEnumValue::putref_StatusClasses, set.get());
  // Reading the set back means the list is attached to the set the entry itself reports.
  set = Get(entry, &IHartBitEnumValue::get_StatusClasses);
  ComPtr<IHartOutputClassList> list = Create<IHartOutputClassList>(clsid::HartOutputClassList);
  Call(set, &IHartStatusClassSet::putref_OutputClasses, list.get());
  // The bit position is the class index: for classes 0x0005 the loop sets indices 0 and 2 and
  // skips the other fourteen. With 0 it sets none, and the entry still keeps its new set.
  for (std::int32_t index = 0; index < 16; ++index) {
    if ((bit.classes & (1u << index)) == 0) continue;
    ComPtr<IHartStatusClassSet> again = Get(entry, &IHartBitEnumValue::get_StatusClasses);
    Call(again, &IHartStatusClassSet::SetClass, index, true);
  }
  if (bit.output) AddOutputClass(entry, *bit.output);
  AddToType(v, bit.mask, entry);
}

void StatusEntries(Var& v, std::span<const StatusBit> bits) {
  for (const StatusBit& bit : bits) StatusEntry(v, bit);
}

void PlainBitEntry(Var& v, const BitEntry& bit) {
  ComPtr<IHartBitEnumValue> entry = NewBitEntry(bit.mask);
  Describe(entry, bit.description, bit.help);
  AddPlain(v, bit.mask, entry);
}

void PlainBitEntries(Var& v, std::span<const BitEntry> bits) {
  for (const BitEntry& bit : bits) PlainBitEntry(v, bit);
}

void BorrowedBitEntry(Var& v, std::int32_t mask, std::string_view codeTable,
                      std::string_view help) {
  ComPtr<IHartBitEnumValue> entry = NewBitEntry(mask);
  // The mask is both the entry's own value and the key into the code table: mask 4 takes the text
  // stored there for 4.
  std::string text = BorrowedText(v.Kernel(), codeTable, mask);
  Describe(entry, text, help);
  AddPlain(v, mask, entry);
}

}  // namespace frame
