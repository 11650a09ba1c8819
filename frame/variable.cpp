/*
 * Turns short calls such as Label, Entry or EditActions into checked operations on the host's
 * variable, its type record and the records attached to it. The free functions resolve items by
 * name through the kernel; Var builds on them and writes straight through to the variable it holds
 * by reference. No type record is cached: Type() asks the variable again at each use, so a record
 * attached by NewType receives the writes that follow it. Order matters for that reason: attach
 * the type first, then write the defaults, then the variable's own formats, limits and entries.
 */
#include "frame/variable.h"

namespace frame {

void ClearClassFlags(KernelArg, ModelArg, ComPtr<IHartClassSet>& set) {
  // The bound is kClassFlagCount, so a flag added to ClassFlag without raising that count would
  // keep its old value here.
  for (std::int32_t i = 0; i < kClassFlagCount; ++i) Call(set, &IHartClassSet::SetClass, i, false);
}

void ClearHandlingFlags(KernelArg, ModelArg, VarObj& Obj) {
  Call(Obj, &IHartVariable::SetHandling, Int(HandlingFlag::HandlingWrite), false);
  Call(Obj, &IHartVariable::SetHandling, Int(HandlingFlag::HandlingRead), false);
}

// The kind has to match the later use: Variable for ResolveVariable, ItemArray for
// ResolveItemArray, Method for edit actions.
ComPtr<IHartItemRef> NewItemRef(std::string_view name, ReferenceKind kind) {
  ComPtr<IHartItemRef> ref = Create<IHartItemRef>(clsid::HartItemRef);
  Call(ref, &IHartItemRef::Init, std::string(name), Int(kind));
  return ref;
}

ComPtr<IHartVariable> ResolveVariable(const KernelArg& Kernel, std::string_view name) {
  ComPtr<IHartItemRef> ref = NewItemRef(name, ReferenceKind::Variable);
  return CallGet<IHartVariable>(Kernel, &IHartKernel::ResolveVariable, ref.get());
}

ComPtr<IHartItemArray> ResolveItemArray(const KernelArg& Kernel, std::string_view name) {
  ComPtr<IHartItemRef> ref = NewItemRef(name, ReferenceKind::ItemArray);
  return CallGet<IHartItemArray>(Kernel, &IHartKernel::ResolveItemArray, ref.get());
}

Variant ValueOf(const KernelArg& Kernel, std::string_view name) {
  ComPtr<IHartVariable> var = ResolveVariable(Kernel, name);
  Variant value;
  Call(var, &IHartVariable::get_Value, &value);
  return value;
}

std::string BorrowedText(const KernelArg& Kernel, std::string_view codeTable, std::int32_t value) {
  ComPtr<IHartVariable> resolved = ResolveVariable(Kernel, codeTable);
  // The trip through the generic view leads back to a variable; both steps are host calls and
  // belong to the call sequence.
  ComPtr<IHartItem> view = Get(resolved, &IHartVariable::get_AsItem);
  ComPtr<IHartVariable> table = Get(view, &IHartItem::get_AsVariable);
  ComPtr<IHartVarType> type = Get(table, &IHartVariable::get_Type);
  // The entry is found by its value, not its position: value 3 yields the text stored under 3,
  // even if that is the table's first entry.
  ComPtr<IHartEnumValue> entry = CallGet<IHartEnumValue>(type, &IHartVarType::GetEnumValue, value);
  std::string text;
  Call(entry, &IHartEnumValue::get_Description, &text);
  return text;
}

void Var::Label(std::string_view text) {
  Call(obj_, &IHartVariable::put_Label, std::string(text));
}
void Var::Help(std::string_view text) {
  Call(obj_, &IHartVariable::put_Help, std::string(text));
}
void Var::Validity(bool valid) {
  Call(obj_, &IHartVariable::put_Validity, valid);
}
void Var::ConstantUnit(std::string_view unit) {
  Call(obj_, &IHartVariable::put_ConstantUnit, std::string(unit));
}

// For {ClassDynamic, ClassHart} this makes thirteen clearing calls, then sets flag 9, then flag 7.
// An empty list leaves the flags cleared.
void Var::Classes(std::initializer_list<ClassFlag> flags) {
  ComPtr<IHartClassSet> set = Get(obj_, &IHartVariable::get_Classes);
  ClearClassFlags(kernel_, model_, set);
  for (ClassFlag f : flags) {
    // The set is fetched again for each flag, so every SetClass is preceded by its own
    // get_Classes.
    ComPtr<IHartClassSet> again = Get(obj_, &IHartVariable::get_Classes);
    Call(again, &IHartClassSet::SetClass, Int(f), true);
  }
}

void Var::Handling(bool read, bool write) {
  // Clearing first makes the result independent of earlier flags: Handling(true, false) clears 0
  // and 1, then sets only 1.
  ClearHandlingFlags(kernel_, model_, obj_);
  if (read) Call(obj_, &IHartVariable::SetHandling, Int(HandlingFlag::HandlingRead), true);
  if (write) Call(obj_, &IHartVariable::SetHandling, Int(HandlingFlag::HandlingWrite), true);
}

ComPtr<IHartVarType> Var::Type() const {
  return Get(obj_, &IHartVariable::get_Type);
}

// Replaces the whole record, so type attributes written before this call are no longer reached
// through Type().
void Var::NewType() {
  ComPtr<IHartVarType> type = Create<IHartVarType>(clsid::HartVarType);
  Call(obj_, &IHartVariable::putref_Type, type.get());
}

void Var::TypeCode(VarKind kind) {
  Call(Type(), &IHartVarType::put_TypeCode, Int(kind));
}
void Var::Size(std::int16_t size) {
  Call(Type(), &IHartVarType::put_Size, size);
}

// Overwrites both formats, so it has to run before DisplayFormat and EditFormat.
void Var::NumericDefaults() {
  Call(Type(), &IHartVarType::put_ScalingFactor, Variant::I2(1));
  Call(Type(), &IHartVarType::put_DisplayFormat, std::string("%G"));
  Call(Type(), &IHartVarType::put_EditFormat, std::string("%G"));
  Call(Type(), &IHartVarType::put_ArithmeticOption, std::int16_t{0});
}

// Writes into the type record the variable already has; unlike FloatType it attaches no new one.
void Var::EnumeratedType(std::int32_t maxValue) {
  TypeCode(VarKind::Enumerated);
  Size(1);
  MaxEnumValue(maxValue);
}

void Var::BitEnumeratedType(std::int32_t maxBitValue) {
  TypeCode(VarKind::BitEnumerated);
  Size(1);
  MaxBitValue(maxBitValue);
}

void Var::FloatType() {
  NewType();
  TypeCode(VarKind::Float);
  NumericDefaults();
}

void Var::DisplayFormat(std::string_view format) {
  Call(Type(), &IHartVarType::put_DisplayFormat, std::string(format));
}
void Var::EditFormat(std::string_view format) {
  Call(Type(), &IHartVarType::put_EditFormat, std::string(format));
}
void Var::Min(const Variant& value) {
  // The index is fixed at 0, so a second call addresses the same limit instead of adding another
  // range.
  Call(Type(), &IHartVarType::SetMinValue, 0, value);
}
void Var::Max(const Variant& value) {
  Call(Type(), &IHartVarType::SetMaxValue, 0, value);
}
void Var::MaxEnumValue(std::int32_t value) {
  Call(Type(), &IHartVarType::put_MaxEnumValue, value);
}
void Var::MaxBitValue(std::int32_t value) {
  Call(Type(), &IHartVarType::put_MaxBitValue, value);
}

namespace {

// A new enumeration entry carrying its value.
ComPtr<IHartEnumValue> NewEntry(std::int32_t value) {
  ComPtr<IHartEnumValue> entry = Create<IHartEnumValue>(clsid::HartEnumValue);
  Call(entry, &IHartEnumValue::put_Value, value);
  return entry;
}

// Description and help, then the entry into the variable's type.
void AddEntry(const Var& v, const ComPtr<IHartEnumValue>& entry, std::int32_t value,
              std::string_view description, std::string_view help) {
  Call(entry, &IHartEnumValue::put_Description, std::string(description));
  Call(entry, &IHartEnumValue::put_Help, std::string(help));
  // The value is passed again as the key and must equal the one NewEntry stored in the record.
  Call(v.Type(), &IHartVarType::AddEnumValue, value, entry.get());
}

}  // namespace

void Var::Entry(std::int32_t value, std::string_view description, std::string_view help) {
  AddEntry(*this, NewEntry(value), value, description, help);
}

void Var::Entries(std::span<const EnumEntry> entries) {
  for (const EnumEntry& e : entries) Entry(e.value, e.description, e.help);
}

void Var::BorrowedEntry(std::int32_t value, std::string_view codeTable, std::string_view help) {
  // The record is created before the code table is looked up, which fixes the order of the host
  // calls.
  ComPtr<IHartEnumValue> entry = NewEntry(value);
  std::string text = BorrowedText(kernel_, codeTable, value);
  AddEntry(*this, entry, value, text, help);
}

void Var::IndexedArray(std::string_view arrayName) {
  ComPtr<IHartItemArray> resolved = ResolveItemArray(kernel_, arrayName);
  ComPtr<IHartItem> view = Get(resolved, &IHartItemArray::get_AsItem);
  ComPtr<IHartItemArray> array = Get(view, &IHartItem::get_AsItemArray);
  Call(Type(), &IHartVarType::putref_IndexedArray, array.get());
  ComPtr<IHartValueSet> values = Create<IHartValueSet>(clsid::HartValueSet);
  // The empty set must be attached before the walk, because each step fetches it back from the
  // type. An array with indices 1, 4 and 6 then gives the valid values 1, 4 and 6.
  Call(Type(), &IHartVarType::putref_ValidValues, values.get());
  ComPtr<IHartItemArray> indexed = Get(Type(), &IHartVarType::get_IndexedArray);
  ComPtr<IHartElementList> elements = Get(indexed, &IHartItemArray::get_Elements);
  ForEach<IHartElement>(Get(elements, &IHartElementList::get__NewEnum),
                        [&](const ComPtr<IHartElement>& element) {
                          ComPtr<IHartValueSet> set = Get(Type(), &IHartVarType::get_ValidValues);
                          std::int16_t index = 0;
                          Call(element, &IHartElement::get_Index, &index);
                          Call(set, &IHartValueSet::Add, Variant::I2(index));
                        });
}

ComPtr<IHartReferenceList> Var::NewEditActionList() {
  return Create<IHartReferenceList>(clsid::HartReferenceList);
}

void Var::FillEditActions(const ComPtr<IHartReferenceList>& list,
                          std::initializer_list<std::string_view> methods) {
  // For {A, B, C} the list grows as C, then B C, then A B C, because each Add puts its reference
  // first.
  for (auto it = std::rbegin(methods); it != std::rend(methods); ++it) {
    ComPtr<IHartItemRef> ref = NewItemRef(*it, ReferenceKind::Method);
    Call(list, &IHartReferenceList::Add, ref.get(), 1, 0);
  }
}

void Var::AttachEditActions(const ComPtr<IHartReferenceList>& list) {
  Call(obj_, &IHartVariable::putref_EditActions, list.get());
}

void Var::EditActions(std::initializer_list<std::string_view> methods) {
  ComPtr<IHartReferenceList> list = NewEditActionList();
  FillEditActions(list, methods);
  AttachEditActions(list);
}

}  // namespace frame
