// Steps shared by the routines of the universal device variables.
#pragma once
#include <string_view>

#include "frame/variable.h"

namespace items::universal {

// Help, label, read only, then the one class flag: how the read-only variables begin.
inline void BeginReadOnly(frame::Var& v, std::string_view help, std::string_view label,
                          host::ClassFlag flag) {
  v.Help(help);
  v.Label(label);
  v.Handling(true, false);
  v.Classes({flag});
}

// An unsigned type of `size` bytes with the numeric defaults; own formats and limits follow.
inline void UnsignedType(frame::Var& v, std::int16_t size) {
  v.TypeCode(host::VarKind::Unsigned);
  v.Size(size);
  v.NumericDefaults();
}

}  // namespace items::universal
