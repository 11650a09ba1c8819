// Checked numbers of method bodies. A narrowing out of range, and a floating-point fault where
// a method tests for one, fail the run with a failure code, as a failing host call does.
//
// Floating-point faults are found in software, from the operands and results of each
// operation, never from hardware flags: an expression is evaluated in double precision as an
// Fp, which carries the faults its operations raised, and is rounded to single precision once,
// when it is stored (Run::Checked). The faults are those of the arithmetic unit:
//   invalid operation  a NaN from operands that are not NaN (0 * inf, inf - inf, 0 / 0)
//   division by zero   a finite, non-zero value divided by zero
//   overflow           an infinite result from finite operands, and a finite value that
//                      rounds beyond the single-precision range
// A NaN or an infinity that comes in (from the host) passes through without a fault.
#pragma once
#include <concepts>
#include <cstdint>
#include <utility>

#include "frame/checked.h"

namespace methods {

// The failure codes of the run's own checks.
inline constexpr HRESULT kNarrowingFailure = DISP_E_OVERFLOW;
inline constexpr HRESULT kBoundsFailure = DISP_E_BADINDEX;
inline constexpr HRESULT kInvalidOperation = DISP_E_EXCEPTION;
inline constexpr HRESULT kDivisionByZero = DISP_E_DIVBYZERO;
inline constexpr HRESULT kOverflow = DISP_E_OVERFLOW;

// The value as a narrower integer type; a value outside its range fails the run.
template <std::integral To, std::integral From>
To Narrow(From value) {
  if (!std::in_range<To>(value)) throw frame::HostFailure{kNarrowingFailure};
  return static_cast<To>(value);
}

// A computed value that is to reach the device: not a number fails the run as an invalid
// operation, an infinity as an overflow. Such a value comes from an operand that was not finite
// already, which raises no fault of its own.
float Finite(float value);

// Fault bits.
enum : unsigned { kFaultInvalid = 1, kFaultDivideByZero = 2, kFaultOverflow = 4 };

// A value of a floating-point expression: double precision, with the faults raised so far.
// Start an expression from an Fp (Fp(high) - low); mixed operands convert to double.
class Fp {
 public:
  constexpr Fp(double value) : value_(value) {}
  constexpr double Value() const { return value_; }
  constexpr unsigned Faults() const { return faults_; }

  friend Fp operator+(Fp a, Fp b);
  friend Fp operator-(Fp a, Fp b);
  friend Fp operator*(Fp a, Fp b);
  friend Fp operator/(Fp a, Fp b);
  // A sign change never faults.
  friend Fp operator-(Fp a) { return Fp(-a.value_, a.faults_); }

  template <class T>
  requires std::convertible_to<T, double> &&(!std::same_as<T, Fp>)friend Fp operator+(Fp a,
                                                                                      const T& b) {
    return a + Fp(static_cast<double>(b));
  }
  template <class T>
  requires std::convertible_to<T, double> &&(!std::same_as<T, Fp>)friend Fp operator+(const T& a,
                                                                                      Fp b) {
    return Fp(static_cast<double>(a)) + b;
  }
  template <class T>
  requires std::convertible_to<T, double> &&(!std::same_as<T, Fp>)friend Fp operator-(Fp a,
                                                                                      const T& b) {
    return a - Fp(static_cast<double>(b));
  }
  template <class T>
  requires std::convertible_to<T, double> &&(!std::same_as<T, Fp>)friend Fp operator-(const T& a,
                                                                                      Fp b) {
    return Fp(static_cast<double>(a)) - b;
  }
  template <class T>
  requires std::convertible_to<T, double> &&(!std::same_as<T, Fp>)friend Fp operator*(Fp a,
                                                                                      const T& b) {
    return a * Fp(static_cast<double>(b));
  }
  template <class T>
  requires std::convertible_to<T, double> &&(!std::same_as<T, Fp>)friend Fp operator*(const T& a,
                                                                                      Fp b) {
    return Fp(static_cast<double>(a)) * b;
  }
  template <class T>
  requires std::convertible_to<T, double> &&(!std::same_as<T, Fp>)friend Fp operator/(Fp a,
                                                                                      const T& b) {
    return a / Fp(static_cast<double>(b));
  }
  template <class T>
  requires std::convertible_to<T, double> &&(!std::same_as<T, Fp>)friend Fp operator/(const T& a,
                                                                                      Fp b) {
    return Fp(static_cast<double>(a)) / b;
  }

 private:
  constexpr Fp(double value, unsigned faults) : value_(value), faults_(faults) {}
  double value_;
  unsigned faults_ = 0;
};

// The run's floating-point status: the faults raised since the last host call.
class FpStatus {
 public:
  void Clear() { faults_ = 0; }
  void Record(unsigned faults) { faults_ |= faults; }
  // Rounds to single precision; a finite value beyond the single range becomes an infinity
  // and records an overflow.
  float Round(double value);
  // Fails the run when a fault is recorded: invalid operation first, then division by zero,
  // then overflow.
  void Test() const;

 private:
  unsigned faults_ = 0;
};

}  // namespace methods
