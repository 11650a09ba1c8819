#include "methods/runtime/numbers.h"

#include <cmath>
#include <limits>

namespace methods {
namespace {

// The smallest magnitude that rounds to infinity in single precision (round to nearest, ties
// to even): the largest float plus half of its last place.
constexpr double kSingleOverflow = 0x1.ffffffp127;

// The faults an addition, subtraction or multiplication raises: a NaN from operands that are
// not NaN, an infinity from finite operands.
unsigned Raised(double a, double b, double result) {
  unsigned faults = 0;
  if (std::isnan(result) && !std::isnan(a) && !std::isnan(b)) faults |= kFaultInvalid;
  if (std::isinf(result) && std::isfinite(a) && std::isfinite(b)) faults |= kFaultOverflow;
  return faults;
}

}  // namespace

Fp operator+(Fp a, Fp b) {
  const double r = a.value_ + b.value_;
  return Fp(r, a.faults_ | b.faults_ | Raised(a.value_, b.value_, r));
}

Fp operator-(Fp a, Fp b) {
  const double r = a.value_ - b.value_;
  return Fp(r, a.faults_ | b.faults_ | Raised(a.value_, b.value_, r));
}

Fp operator*(Fp a, Fp b) {
  const double r = a.value_ * b.value_;
  return Fp(r, a.faults_ | b.faults_ | Raised(a.value_, b.value_, r));
}

// A finite, non-zero value divided by zero is a division by zero (0 / 0 is invalid; an
// infinity divided by zero is an infinity without a fault).
Fp operator/(Fp a, Fp b) {
  const unsigned inherited = a.faults_ | b.faults_;
  if (b.value_ == 0 && std::isfinite(a.value_) && a.value_ != 0) {
    const double sign = std::signbit(a.value_) != std::signbit(b.value_) ? -1.0 : 1.0;
    return Fp(sign * std::numeric_limits<double>::infinity(), inherited | kFaultDivideByZero);
  }
  const double r = a.value_ / b.value_;
  return Fp(r, inherited | Raised(a.value_, b.value_, r));
}

float Finite(float value) {
  if (std::isnan(value)) throw frame::HostFailure{kInvalidOperation};
  if (std::isinf(value)) throw frame::HostFailure{kOverflow};
  return value;
}

float FpStatus::Round(double value) {
  if (std::isfinite(value) && std::fabs(value) >= kSingleOverflow) {
    faults_ |= kFaultOverflow;
    const float infinity = std::numeric_limits<float>::infinity();
    return value > 0 ? infinity : -infinity;
  }
  return static_cast<float>(value);
}

void FpStatus::Test() const {
  if (faults_ & kFaultInvalid) throw frame::HostFailure{kInvalidOperation};
  if (faults_ & kFaultDivideByZero) throw frame::HostFailure{kDivisionByZero};
  if (faults_ & kFaultOverflow) throw frame::HostFailure{kOverflow};
}

}  // namespace methods
