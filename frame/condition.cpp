/*
 * Compares host values with 16-bit constants as doubles: Test and TestBits fetch the variable
 * through ValueOf, and both end in Holds, TestBits by way of the masking in BitsHold.
 */
#include "frame/condition.h"

namespace frame {

bool Holds(const Variant& value, Op op, std::int16_t constant) {
  double x = 0;
  Check(value.ToDouble(&x));
  const double c = constant;
  switch (op) {
    case Op::Equal:
      return x == c;
    case Op::NotEqual:
      return x != c;
    case Op::Less:
      return x < c;
    case Op::LessOrEqual:
      return x <= c;
    case Op::GreaterOrEqual:
      return x >= c;
    case Op::Greater:
      return x > c;
  }
  // Reached only when op is outside the enumeration; such a test does not hold.
  return false;
}

// With value 6, mask 2 and constant 2 the bit-and gives 2, so Equal holds.
bool BitsHold(const Variant& value, std::int16_t mask, Op op, std::int16_t constant) {
  Variant anded;
  Check(platform::AndVariants(value, Variant::I2(mask), &anded));
  return Holds(anded, op, constant);
}

bool Test(const KernelArg& Kernel, std::string_view variable, Op op, std::int16_t constant) {
  return Holds(ValueOf(Kernel, variable), op, constant);
}

bool TestBits(const KernelArg& Kernel, std::string_view variable, std::int16_t mask, Op op,
              std::int16_t constant) {
  return BitsHold(ValueOf(Kernel, variable), mask, op, constant);
}

}  // namespace frame
