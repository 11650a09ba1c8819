// Conditions on current values: the comparison rules of the automation platform, the bit test,
// and a first-match choice that reads its variable anew for every test it makes.
#include "frame/condition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "call_log.h"
#include "fixture.h"

namespace {

using frame::Op;
using platform::Variant;
using testing_support::HostTest;

// The outcome of one test: holds, fails, or ends the request with a code.
struct Outcome {
  bool holds;
  // S_OK means that the test returned normally and the flag above counts; any other value is the
  // code the request has to end with.
  HRESULT hr = S_OK;
};
constexpr Outcome kHolds{true};
constexpr Outcome kFails{false};
// The flag is only a filler here, since a test that ends the request returns no value to compare.
constexpr Outcome Ends(HRESULT hr) {
  return {false, hr};
}

// Takes the test as a callable, not as a result, so that it runs inside the try block. Exceptions
// of other types are not caught and fail the test through the framework.
template <class F>
void ExpectOutcome(F test, Outcome expected) {
  try {
    const bool holds = test();
    // Reached only if nothing was thrown, so an expected failure that did not happen is reported
    // here.
    EXPECT_EQ(expected.hr, S_OK) << "expected the request to end";
    EXPECT_EQ(holds, expected.holds);
  } catch (const frame::HostFailure& f) {
    // If a plain result was expected, the code is S_OK and differs from the one thrown, so an
    // unexpected failure is noticed too.
    EXPECT_EQ(f.hr, expected.hr);
  }
}

TEST(Condition, ValuesCompareByNumberWhateverTheirSubtype) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    Variant value;
    Op op;
    std::int16_t constant;
    Outcome outcome;
  };
  // The rows aim at shortcuts that would go wrong. 250 + 65536 has the same low 16 bits as 250 and
  // must not match; 8.5 must not be cut to 8. A NaN satisfies only NotEqual. Strings end the
  // request even if they read as the number, so "8" is not equal to 8 but a type mismatch.
  const Case cases[] = {
      {Variant::I2(250), Op::Equal, 250, kHolds},
      {Variant::I4(250), Op::Equal, 250, kHolds},
      {Variant::UI1(250), Op::Equal, 250, kHolds},
      {Variant::R4(8.0f), Op::Equal, 8, kHolds},
      {Variant::R8(8.5), Op::Equal, 8, kFails},
      {Variant::I4(250 + 65536), Op::Equal, 250, kFails},
      {Variant(), Op::Equal, 0, kHolds},  // EMPTY counts as 0
      {Variant(), Op::Less, 17, kHolds},
      {Variant::Bool(true), Op::Equal, -1, kHolds},
      {Variant::I2(-5), Op::Less, 17, kHolds},
      {Variant::I2(17), Op::Less, 17, kFails},
      {Variant::I2(16), Op::Less, 17, kHolds},
      {Variant::I2(144), Op::LessOrEqual, 144, kHolds},
      {Variant::I2(145), Op::LessOrEqual, 144, kFails},
      {Variant::I2(128), Op::GreaterOrEqual, 128, kHolds},
      {Variant::I2(127), Op::GreaterOrEqual, 128, kFails},
      {Variant::R8(128.5), Op::Greater, 128, kHolds},
      {Variant::I2(250), Op::NotEqual, 250, kFails},
      {Variant::I2(3), Op::NotEqual, 250, kHolds},
      {Variant::R8(nan), Op::Equal, 8, kFails},
      {Variant::R8(nan), Op::Less, 17, kFails},
      {Variant::R8(nan), Op::GreaterOrEqual, 128, kFails},
      {Variant::R8(nan), Op::NotEqual, 250, kHolds},
      {Variant::Str("8"), Op::Equal, 8, Ends(DISP_E_TYPEMISMATCH)},
      {Variant::Str(""), Op::Less, 17, Ends(DISP_E_TYPEMISMATCH)},
      {Variant::Object(nullptr), Op::Equal, 0, Ends(DISP_E_TYPEMISMATCH)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.ToString() + " op " + std::to_string(static_cast<int>(c.op)) + " " +
                 std::to_string(c.constant));
    // The comparison sits in a lambda so that its exception arises inside the helper's try block.
    ExpectOutcome([&] { return frame::Holds(c.value, c.op, c.constant); }, c.outcome);
  }
}

TEST(Condition, BitsAreTestedOnTheValueAsAnInteger) {
  struct Case {
    Variant value;
    Outcome outcome;  // of (value bit-and 2) = 2
  };
  // 3 is binary 11 and contains the bit, 1 does not. The limits are those of a signed 32-bit
  // integer: 2147483647 still converts, 2147483648 overflows, and so does a NaN. Strings fail by
  // type before any conversion.
  const Case cases[] = {
      {Variant::I2(2), kHolds},
      {Variant::I2(3), kHolds},
      {Variant::UI1(255), kHolds},
      {Variant::I2(1), kFails},
      {Variant::I2(0), kFails},
      {Variant(), kFails},
      {Variant::Bool(true), kHolds},  // true is -1, every bit set
      {Variant::R8(2.0), kHolds},
      {Variant::R8(2147483647.0), kHolds},
      {Variant::R8(1e12), Ends(DISP_E_OVERFLOW)},
      {Variant::R8(2147483648.0), Ends(DISP_E_OVERFLOW)},
      {Variant::R8(std::numeric_limits<double>::quiet_NaN()), Ends(DISP_E_OVERFLOW)},
      {Variant::Str("2"), Ends(DISP_E_TYPEMISMATCH)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.ToString());
    ExpectOutcome([&] { return frame::BitsHold(c.value, 2, Op::Equal, 2); }, c.outcome);
  }
}

using ConditionTest = HostTest;

TEST_F(ConditionTest, AFirstMatchChoiceReadsItsVariableAnewForEveryTest) {
  using Choice = const char*;
  // The order decides: 0 is also less than 17, and only because its own branch comes first does it
  // give "zero" and not "small".
  constexpr frame::Branch<Choice> kBranches[] = {
      {Op::Equal, 0, "zero"},
      {Op::Equal, 128, "millivolts"},
      {Op::Less, 17, "small"},
  };
  struct Case {
    Variant value;
    const char* choice;
    std::size_t reads;
  };
  // The reads equal the position of the branch that matches: 16 fails the first two tests and
  // matches the third, so 3. For 17 all three fail, and taking the fallback costs no further read.
  const Case cases[] = {
      {Variant::I2(0), "zero", 1},
      {Variant::I2(128), "millivolts", 2},
      {Variant::I2(16), "small", 3},
      {Variant::I2(17), "otherwise", 3},
      {Variant(), "zero", 1},
      {Variant::R4(128.0f), "millivolts", 2},
      {Variant::I4(-70000), "small", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.ToString());
    host().SetValue("sensor_2_type", c.value);
    // Comes after the value is set, so the log holds only the calls made by the choice itself.
    host().ClearLog();
    const Choice otherwise = "otherwise";
    // Compared as text, since the choices are character pointers and equal texts need not share an
    // address.
    EXPECT_STREQ(frame::FirstMatch<Choice>(host().Kernel(), "sensor_2_type", kBranches, otherwise),
                 c.choice);
    // The four calls of one read, from a fresh item reference to the value. Three reads must give
    // 12 lines, so a value or reference kept from one test to the next would fail.
    testing_support::Log read = {"create HartItemRef", "IHartItemRef.Init(\"sensor_2_type\", 0)",
                                 "IHartKernel.ResolveVariable(sensor_2_type/0)",
                                 "IHartVariable.get_Value()"};
    testing_support::Log expected;
    for (std::size_t i = 0; i < c.reads; ++i) testing_support::Append(expected, read);
    EXPECT_EQ(host().Log(), expected);
  }
}

// A text matches no branch, yet the fallback 2 must not be taken: the first comparison already
// ends the choice.
TEST_F(ConditionTest, AValueThatIsNoNumberEndsTheChoice) {
  constexpr frame::Branch<int> kBranches[] = {{Op::Equal, 0, 1}};
  host().SetValue("sensor_1_type", Variant::Str("PT100"));
  try {
    frame::FirstMatch<int>(host().Kernel(), "sensor_1_type", kBranches, 2);
    // Without this line a choice that simply returned would let the test pass, as nothing else
    // checks that the exception came.
    ADD_FAILURE() << "the choice went on";
  } catch (const frame::HostFailure& f) {
    EXPECT_EQ(f.hr, DISP_E_TYPEMISMATCH);
  }
}

}  // namespace
