// The code-table pattern: an enumerated variable of one byte whose entries are a constant list.
// Every code table writes, in this order: type code, size, largest value, the entries in the
// list's order, then its class flags (all cleared, flag 12 set). Nothing else: no label, no
// help, no handling, no validity, no unit, no edit actions.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "frame/variable.h"

namespace items::code_tables {

using frame::EnumEntry;

// Texts of the generic codes, shared by every table that has them.
inline constexpr std::string_view kNotUsed =
    "Not used|fr|Non utilisé|de|Nicht verwendet|kt|siyousinai";
inline constexpr std::string_view kNone = "None|fr|Néant|de|Kein|kt|nasi";
inline constexpr std::string_view kUnknown = "Unknown|fr|Inconnu|de|Unbekannt|kt|mikakuninn";
inline constexpr std::string_view kSpecial = "Spcl|fr|Spécial|de|Sonder|kt|supesyaru";

// The four generic entries, in the order a table ends with them; their help is empty.
inline constexpr std::array<EnumEntry, 4> kGenericEntries = {{
    {250, kNotUsed},
    {251, kNone},
    {252, kUnknown},
    {253, kSpecial},
}};

// A table's own entries followed by the four generic entries.
template <std::size_t N>
constexpr std::array<EnumEntry, N + 4> WithGenericEntries(const EnumEntry (&own)[N]) {
  std::array<EnumEntry, N + 4> all{};
  std::copy(std::begin(own), std::end(own), all.begin());
  std::copy(kGenericEntries.begin(), kGenericEntries.end(), all.begin() + N);
  return all;
}

// The largest value among the entries: what a table puts as MaxEnumValue.
constexpr std::int32_t LargestValue(std::span<const EnumEntry> entries) {
  std::int32_t largest = 0;
  for (const EnumEntry& e : entries) largest = std::max(largest, e.value);
  return largest;
}

// Writes one code table into Obj and returns Obj.
VarObj WriteCodeTable(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj,
                      std::span<const EnumEntry> entries);

}  // namespace items::code_tables

// Defines the attribute routine VarAttrs_<item> of a code table that writes `entries`.
#define CODE_TABLE_ROUTINE(item, entries)                                              \
  VarObj VarAttrs_##item(KernelArg Kernel, ModelArg ComponentModel, VarObj& Obj) {     \
    return ::items::code_tables::WriteCodeTable(Kernel, ComponentModel, Obj, entries); \
  }
