/*
 * Turns a constant list of entries into a one-byte enumerated variable by setting a frame::Var's
 * attributes in a fixed order and returning what Done() gives.
 */
#include "variables/code_tables/code_table.h"

namespace items::code_tables {

VarObj WriteCodeTable(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj,
                      std::span<const EnumEntry> entries) {
  frame::Var v(std::move(Kernel), std::move(ComponentModel), Obj);
  v.TypeCode(host::VarKind::Enumerated);
  v.Size(1);
  // An empty list gives 0, where LargestValue starts.
  v.MaxEnumValue(LargestValue(entries));
  v.Entries(entries);
  v.Classes({host::ClassFlag::ClassLocal});
  return v.Done();
}

}  // namespace items::code_tables
