// Steps shared by the routines of the options, alarm, drift-alert and logged-status variables.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "frame/variable.h"

namespace items::options {

// An enumerated one-byte setting: help, label, the type with its largest value, the entries
// in table order, the class flags, then the handling (read, and write where writable).
inline VarObj EnumeratedSetting(frame::Var v, std::string_view help, std::string_view label,
                                std::int32_t maxValue, std::span<const frame::EnumEntry> entries,
                                std::initializer_list<host::ClassFlag> classes, bool writable) {
  v.Help(help);
  v.Label(label);
  v.EnumeratedType(maxValue);
  v.Entries(entries);
  v.Classes(classes);
  v.Handling(true, writable);
  return v.Done();
}

}  // namespace items::options
