// Bit-enumeration entries. A bit entry is either a status entry, which always carries a
// status-class set of its own and an output-class list of its own (even when it sets no status
// class and adds no output class), or a plain bit entry, whose status classes are put empty.
// Status words are constexpr tables of StatusBit that StatusEntries writes in table order.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

#include "frame/variable.h"

namespace frame {

// The status-class flags of one bit, as a set of indices 0 to 15. They are set in ascending
// index order, whatever order the set was written in.
using StatusClassSet = std::uint16_t;

constexpr StatusClassSet StatusSet(std::initializer_list<StatusClass> classes) {
  StatusClassSet set = 0;
  for (StatusClass c : classes) set = static_cast<StatusClassSet>(set | (1u << Int(c)));
  return set;
}

// One output-class record: its kind and both of its flags, which are always written.
struct OutputClass {
  OutputClassKind kind;
  bool manual;
  bool bad;
};

struct StatusBit {
  std::int32_t mask;
  std::string_view description;
  std::string_view help;
  StatusClassSet classes;
  std::optional<OutputClass> output;  // at most one record per bit
};

// A bit entry without status classes.
struct BitEntry {
  std::int32_t mask;
  std::string_view description;
  std::string_view help = "";
};

// Adds a status entry: the bit entry, its new status-class set with a new output-class list,
// the status-class flags in ascending order, the output-class record if any, then
// AddBitEnumValue on the variable's type record.
void StatusEntry(Var& v, const StatusBit& bit);
void StatusEntries(Var& v, std::span<const StatusBit> bits);

// Adds a plain bit entry (status classes put empty).
void PlainBitEntry(Var& v, const BitEntry& bit);
void PlainBitEntries(Var& v, std::span<const BitEntry> bits);
// A plain bit entry whose description is the entry text of the code table's entry whose value
// equals the mask.
void BorrowedBitEntry(Var& v, std::int32_t mask, std::string_view codeTable,
                      std::string_view help = "");

}  // namespace frame
