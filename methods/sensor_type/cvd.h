// The Callendar-Van Dusen conversions of a special sensor: between the constants alpha, delta
// and beta that a sensor's data sheet gives and the coefficients A, B and C that the device
// stores.
//
//   coefficients to constants: alpha = A + 100 B, delta = -10000 B / alpha,
//                              beta = -100000000 C / alpha (delta and beta 0 when alpha is 0)
//   constants to coefficients: A = (delta / 100 + 1) alpha, B = -(alpha delta / 10000),
//                              C = -(alpha beta / 100000000)
//
// Each expression is evaluated in double precision from its single-precision operands, in the
// order written, and rounded to single precision once, when it is stored. The store is the
// caller's: in a method body Run::Checked, which also fails the run on an invalid operation, a
// division by zero or an overflow raised since the last host call.
#pragma once
#include <functional>

#include "methods/runtime/numbers.h"

namespace cvd {

using methods::Fp;

// Rounds an expression to single precision, or fails.
using Store = std::function<float(Fp)>;

struct Constants {
  float alpha = 0;
  float delta = 0;
  float beta = 0;
};

struct Coefficients {
  float A = 0;
  float B = 0;
  float C = 0;
};

// The expressions, each as written above.
Fp Alpha(float A, float B);
Fp Delta(float B, float alpha);
Fp Beta(float C, float alpha);
Fp CoefficientA(float alpha, float delta);
Fp CoefficientB(float alpha, float delta);
Fp CoefficientC(float alpha, float beta);

// alpha, then delta and beta divided by the stored alpha; an alpha that is 0 or not a number
// gives delta and beta 0 without a division.
Constants ToConstants(float A, float B, float C, const Store& store);

// A, B and C in that order. A coefficient that comes out not finite (from a constant that is
// not a number or infinite, which raises no fault of its own) fails as well, so that no such
// value reaches the device: not a number as an invalid operation, an infinity as an overflow.
Coefficients ToCoefficients(float alpha, float delta, float beta, const Store& store);

}  // namespace cvd
