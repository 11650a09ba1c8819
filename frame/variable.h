// The variable attribute convention: one wrapper call per host operation, in the host
// protocol's order, each checked. Item routines read like the item's description:
//
//   Var v(Kernel, ComponentModel, Obj);
//   v.Help("...");
//   v.Label("...");
//   v.TypeCode(VarKind::Enumerated);
//   ...
//   return v.Done();
#pragma once
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "frame/checked.h"
#include "frame/routines.h"

namespace frame {

using namespace host;
using items::KernelArg;
using items::ModelArg;
using items::VarObj;

// One enumeration entry as the description gives it; an empty help is handed over as "".
struct EnumEntry {
  std::int32_t value;
  std::string_view description;
  std::string_view help = "";
};

// Clears the thirteen class flags of a set just fetched from the variable, 0 to 12.
void ClearClassFlags(KernelArg Kernel, ModelArg ComponentModel, ComPtr<IHartClassSet>& set);
// Clears the variable's handling flags: write, then read.
void ClearHandlingFlags(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj);

// Resolves a variable by name through the kernel (a new reference each time).
ComPtr<IHartVariable> ResolveVariable(const KernelArg& Kernel, std::string_view name);
// Resolves an item array by name through the kernel (a new reference each time).
ComPtr<IHartItemArray> ResolveItemArray(const KernelArg& Kernel, std::string_view name);
// The current value of a variable, resolved by name anew at every call.
Variant ValueOf(const KernelArg& Kernel, std::string_view name);
// The description of the entry `value` of a code table, resolved anew at every call.
std::string BorrowedText(const KernelArg& Kernel, std::string_view codeTable, std::int32_t value);

class Var {
 public:
  Var(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj)
      : kernel_(std::move(Kernel)), model_(std::move(ComponentModel)), obj_(Obj) {}

  const KernelArg& Kernel() const { return kernel_; }
  const ModelArg& Model() const { return model_; }
  VarObj& Obj() const { return obj_; }
  VarObj Done() const { return obj_; }

  void Label(std::string_view text);
  void Help(std::string_view text);
  void Validity(bool valid);
  void ConstantUnit(std::string_view unit);
  // Clears all thirteen class flags, then sets the given ones in the given order.
  void Classes(std::initializer_list<ClassFlag> flags);
  // Clears both handling flags, then sets read (if readable), then write (if writable).
  void Handling(bool read, bool write);

  // The variable's current type record, fetched anew.
  ComPtr<IHartVarType> Type() const;
  // Attaches a new type record of the variable's own (floating-point variables).
  void NewType();
  void TypeCode(VarKind kind);
  void Size(std::int16_t size);
  // ScalingFactor 1, "%G" for display and edit, ArithmeticOption 0.
  void NumericDefaults();
  // An enumerated one-byte type: TypeCode, Size 1 and the largest value; the entries follow.
  void EnumeratedType(std::int32_t maxValue);
  // A bit-enumerated one-byte type: TypeCode, Size 1 and the largest bit; the entries follow.
  void BitEnumeratedType(std::int32_t maxBitValue);
  // A floating-point type of the variable's own: a new record attached, TypeCode and the
  // numeric defaults; the own formats and limits follow.
  void FloatType();
  void DisplayFormat(std::string_view format);
  void EditFormat(std::string_view format);
  void Min(const Variant& value);
  void Max(const Variant& value);
  void MaxEnumValue(std::int32_t value);
  void MaxBitValue(std::int32_t value);

  // Adds one enumeration entry: new record, value, description, help, then AddEnumValue.
  void Entry(std::int32_t value, std::string_view description, std::string_view help = "");
  void Entries(std::span<const EnumEntry> entries);
  // An entry whose description is the entry text of the same value in a code table.
  void BorrowedEntry(std::int32_t value, std::string_view codeTable, std::string_view help = "");

  // Index type: the indexed item array and the indices of its elements as valid values.
  void IndexedArray(std::string_view arrayName);
  // Edit actions: a new list of method references, filled last method first (each put at the
  // front) so that it ends in the given order, then attached. A list that depends on a
  // condition is created before the condition is read and filled and attached after it:
  //   auto list = v.NewEditActionList();
  //   v.FillEditActions(list, condition ? a : b);
  //   v.AttachEditActions(list);
  ComPtr<IHartReferenceList> NewEditActionList();
  void FillEditActions(const ComPtr<IHartReferenceList>& list,
                       std::initializer_list<std::string_view> methods);
  void AttachEditActions(const ComPtr<IHartReferenceList>& list);
  void EditActions(std::initializer_list<std::string_view> methods);

  Variant ValueOf(std::string_view name) const { return frame::ValueOf(kernel_, name); }

 private:
  KernelArg kernel_;
  ModelArg model_;
  VarObj& obj_;
};

// A reference to a new HartItemRef initialised with a name and a kind.
ComPtr<IHartItemRef> NewItemRef(std::string_view name, ReferenceKind kind);

}  // namespace frame
