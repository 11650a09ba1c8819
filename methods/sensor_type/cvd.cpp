/*
 * Converts between the two coefficient forms with pure expressions, passing each result through
 * the caller's store before it is used further or returned.
 */
#include "methods/sensor_type/cvd.h"

#include <cmath>

namespace cvd {

Fp Alpha(float A, float B) {
  return Fp(A) + 100.0 * Fp(B);
}

// With A = 0.0039 and B = -0.0000006, alpha is 0.00384 and delta 0.006 / 0.00384 = 1.5625.
Fp Delta(float B, float alpha) {
  return -10000.0 * Fp(B) / alpha;
}

Fp Beta(float C, float alpha) {
  return -100000000.0 * Fp(C) / alpha;
}

Fp CoefficientA(float alpha, float delta) {
  return (Fp(delta) / 100.0 + 1.0) * alpha;
}

Fp CoefficientB(float alpha, float delta) {
  return -(Fp(alpha) * delta / 10000.0);
}

Fp CoefficientC(float alpha, float beta) {
  return -(Fp(alpha) * beta / 100000000.0);
}

Constants ToConstants(float A, float B, float C, const Store& store) {
  Constants out;
  out.alpha = store(Alpha(A, B));
  // Not a number compares unequal to 0 and so needs its own test; delta and beta keep their
  // initial 0.
  if (out.alpha == 0 || std::isnan(out.alpha)) return out;
  out.delta = store(Delta(B, out.alpha));
  out.beta = store(Beta(C, out.alpha));
  return out;
}

Coefficients ToCoefficients(float alpha, float delta, float beta, const Store& store) {
  using methods::Finite;
  Coefficients out;
  out.A = Finite(store(CoefficientA(alpha, delta)));
  out.B = Finite(store(CoefficientB(alpha, delta)));
  out.C = Finite(store(CoefficientC(alpha, beta)));
  return out;
}

}  // namespace cvd
