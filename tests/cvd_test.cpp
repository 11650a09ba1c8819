// The Callendar-Van Dusen conversions on their own: each expression in double precision from
// single-precision operands, rounded once when stored; the faults of each store; the rule for
// an alpha of 0 or not a number; and the refusal of coefficients that come out not finite.
#include "methods/sensor_type/cvd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "frame/checked.h"

namespace {

using methods::Fp;
using methods::FpStatus;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The store of a method body without a run: the faults of the expression, the rounding to
// single precision, the test.
float Store(Fp value) {
  FpStatus status;
  status.Record(value.Faults());
  const float stored = status.Round(value.Value());
  status.Test();
  return stored;
}

// The result code a conversion failed with, or nothing.
template <class F>
std::optional<HRESULT> FailureOf(F&& conversion) {
  try {
    conversion();
  } catch (const frame::HostFailure& failure) {
    return failure.hr;
  }
  return std::nullopt;
}

// Exact single-precision equality, a NaN equal to a NaN.
void ExpectSame(float actual, float expected, const char* what) {
  if (std::isnan(expected))
    EXPECT_TRUE(std::isnan(actual)) << what << " " << actual;
  else
    EXPECT_EQ(actual, expected) << what;
}

TEST(Cvd, CoefficientsToConstants) {
  struct Row {
    const char* what;
    float A, B, C;
    float alpha, delta, beta;
  };
  const Row rows[] = {
      // Evaluated step by step in single precision, delta would be 1.4997858.
      {"standard platinum", 3.9083e-3f, -5.775e-7f, -4.183e-12f, 0.00385055f, 1.4997857f,
       0.10863383f},
      {"A and B 0: no division", 0.0f, 0.0f, 5.0f, 0.0f, 0.0f, 0.0f},
      {"A = -100 B exactly", 50.0f, -0.5f, 1.0f, 0.0f, 0.0f, 0.0f},
      {"A not a number counts as alpha 0", kNaN, -5.775e-7f, -4.183e-12f, kNaN, 0.0f, 0.0f},
      {"B not a number", 3.9083e-3f, kNaN, 1.0f, kNaN, 0.0f, 0.0f},
      {"delta and beta negative", 1.0f, 0.01f, 1e-8f, 2.0f, -50.0f, -0.5f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    cvd::Constants out;
    EXPECT_EQ(FailureOf([&] { out = cvd::ToConstants(row.A, row.B, row.C, Store); }), std::nullopt);
    ExpectSame(out.alpha, row.alpha, "alpha");
    ExpectSame(out.delta, row.delta, "delta");
    ExpectSame(out.beta, row.beta, "beta");
  }
}

TEST(Cvd, ConstantsToCoefficients) {
  struct Row {
    const char* what;
    float alpha, delta, beta;
    float A, B, C;
  };
  const Row rows[] = {
      // Evaluated step by step in single precision, C would be -4e-12.
      {"the worked example", 0.004f, 1.5f, 0.1f, 0.00406f, -6e-07f, -4.0000004e-12f},
      {"alpha 0", 0.0f, 1.5f, 0.1f, 0.0f, 0.0f, 0.0f},
      {"delta -100 gives A 0", 0.00385f, -100.0f, 0.1f, 0.0f, 3.85e-05f, -3.85e-12f},
      {"the standard constants back", 0.00385055f, 1.4997857f, 0.10863383f, 0.0039083f, -5.775e-07f,
       -4.183e-12f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    cvd::Coefficients out;
    EXPECT_EQ(FailureOf([&] { out = cvd::ToCoefficients(row.alpha, row.delta, row.beta, Store); }),
              std::nullopt);
    ExpectSame(out.A, row.A, "A");
    ExpectSame(out.B, row.B, "B");
    ExpectSame(out.C, row.C, "C");
  }
}

// A result beyond the single range, an invalid operation, and (towards the device only) a
// coefficient that is not finite: each fails with the floating-point error.
TEST(Cvd, ResultsThatCannotBeStoredFail) {
  const HRESULT invalid = methods::kInvalidOperation;
  const HRESULT overflow = methods::kOverflow;
  struct Row {
    const char* what;
    bool toConstants;
    float x, y, z;  // A, B, C or alpha, delta, beta
    HRESULT code;
  };
  const Row rows[] = {
      {"alpha beyond the range (B 1e37)", true, 0.0f, 1e37f, 0.0f, overflow},
      {"beta beyond the range (a tiny alpha)", true, 1e-35f, 0.0f, 1.0f, overflow},
      {"beta beyond the range (a subnormal alpha)", true, 1e-44f, 0.0f, 1.0f, overflow},
      {"an infinite B: delta is infinity over infinity", true, 1.0f, kInf, 0.0f, invalid},
      {"A beyond the range (alpha 1e38, delta 1000)", false, 1e38f, 1000.0f, 0.0f, overflow},
      {"C beyond the range (alpha 1e38, beta 1e10)", false, 1e38f, 0.0f, 1e10f, overflow},
      {"alpha 0 with an infinite delta: A is infinity times 0", false, 0.0f, kInf, 1.0f, invalid},
      {"alpha not a number", false, kNaN, 1.5f, 0.1f, invalid},
      {"delta not a number", false, 0.004f, kNaN, 0.1f, invalid},
      {"beta not a number", false, 0.004f, 1.5f, kNaN, invalid},
      {"an infinite alpha: infinite coefficients without a fault", false, kInf, 1.0f, 1.0f,
       overflow},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const auto failure = FailureOf([&] {
      if (row.toConstants)
        cvd::ToConstants(row.x, row.y, row.z, Store);
      else
        cvd::ToCoefficients(row.x, row.y, row.z, Store);
    });
    EXPECT_EQ(failure, std::optional<HRESULT>(row.code));
  }
}

// Each conversion stores in its own order and stops at the first failing store.
TEST(Cvd, EachConversionStoresInItsOrderAndStopsAtTheFirstFailure) {
  std::vector<float> stored;
  const cvd::Store keep = [&stored](Fp value) {
    stored.push_back(Store(value));
    return stored.back();
  };
  cvd::ToConstants(1.0f, 0.01f, 1e-8f, keep);
  EXPECT_EQ(stored, (std::vector<float>{2.0f, -50.0f, -0.5f})) << "alpha, then delta, then beta";
  stored.clear();
  cvd::ToCoefficients(2.0f, -50.0f, -0.5f, keep);
  EXPECT_EQ(stored, (std::vector<float>{1.0f, 0.01f, 1e-8f})) << "A, then B, then C";
  stored.clear();
  EXPECT_NE(FailureOf([&] { cvd::ToCoefficients(1e38f, 0.0f, 1e10f, keep); }), std::nullopt);
  EXPECT_EQ(stored.size(), 2u) << "C fails after A and B";
  stored.clear();
  EXPECT_NE(FailureOf([&] { cvd::ToCoefficients(kNaN, 0.0f, 1e10f, keep); }), std::nullopt);
  EXPECT_EQ(stored.size(), 1u) << "a coefficient not finite stops before the next";
}

}  // namespace
