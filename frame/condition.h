// Conditions on current values: the tests by which an attribute depends on what another
// variable holds at the moment of the request.
//
// Every test reads its operand anew through the kernel (a new item reference, a new
// resolution, the variable's Value), so a range test reads its variable twice, and compares the
// value as the host delivered it (the left operand) with a 16-bit constant. Values compare as
// the automation platform compares them: numeric subtypes by value, EMPTY as 0, true as -1; a
// string or an object where a number is needed ends the request with DISP_E_TYPEMISMATCH.
// A test is a statement of its own, so the reads happen in the order written and none is
// short-cut:
//
//   const bool atLeast = Test(v.Kernel(), "sensor_1_type", Op::GreaterOrEqual, 128);
//   const bool atMost = Test(v.Kernel(), "sensor_1_type", Op::LessOrEqual, 144);
//   const bool option = TestBits(v.Kernel(), "device_options", 2, Op::Equal, 2);
//   ... atLeast && atMost && option ...
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "frame/variable.h"

namespace frame {

enum class Op { Equal, NotEqual, Less, LessOrEqual, GreaterOrEqual, Greater };

// value op constant. A value that is not a number (NaN) is unordered: only NotEqual holds.
bool Holds(const Variant& value, Op op, std::int16_t constant);
// (value bit-and mask) op constant, the bit-and taken on the values as 32-bit integers
// (a value beyond 32 bits ends the request with DISP_E_OVERFLOW).
bool BitsHold(const Variant& value, std::int16_t mask, Op op, std::int16_t constant);

// One test on a variable's current value, read anew.
bool Test(const KernelArg& Kernel, std::string_view variable, Op op, std::int16_t constant);
// One test on the bits of a variable's current value, read anew.
bool TestBits(const KernelArg& Kernel, std::string_view variable, std::int16_t mask, Op op,
              std::int16_t constant);

// One branch of a first-match choice: a test on the current value and what it chooses.
template <class T>
struct Branch {
  Op op;
  std::int16_t constant;
  T choice;
};

// Makes the tests in order, reading the variable anew for each, and returns the choice of the
// first that holds; when none holds, `otherwise` (without a further read).
template <class T>
T FirstMatch(const KernelArg& Kernel, std::string_view variable,
             std::span<const Branch<T>> branches, const T& otherwise) {
  for (const Branch<T>& b : branches)
    if (Test(Kernel, variable, b.op, b.constant)) return b.choice;
  return otherwise;
}

// Validity that depends on other variables: True as the first write, then the condition's
// outcome. A request that fails while the condition is evaluated leaves the variable valid.
template <class Condition>
void ConditionalValidity(Var& v, Condition condition) {
  v.Validity(true);
  const bool valid = condition();
  v.Validity(valid);
}

}  // namespace frame
