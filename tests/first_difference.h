// Two long lists of lines compared whole (a run's road, a request's call log): a failure names
// the first entry where they differ, with both entries printed in full, instead of printing both
// lists, which GoogleTest cuts off long before the difference.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace testing_support {

// `actual` and `expected` equal, or a failure naming where they first differ: the position of
// the entry (`entry`: "step", "call") counted from 1 and, for reading the list by index, from 0,
// the entry before it, which both share, and both entries there in full; a list that ends before
// that position says so, which shows both lengths when one list is the start of the other.
inline ::testing::AssertionResult FirstDifference(const char* actualText, const char* expectedText,
                                                  const std::vector<std::string>& actual,
                                                  const std::vector<std::string>& expected,
                                                  const std::string& entry) {
  const std::size_t common = std::min(actual.size(), expected.size());
  std::size_t at = 0;
  while (at < common && actual[at] == expected[at]) ++at;
  if (at == actual.size() && at == expected.size()) return ::testing::AssertionSuccess();
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  failure << actualText << " and " << expectedText << " differ first at " << entry << " " << at + 1
          << " (index " << at << "), of " << actual.size() << " and " << expected.size() << " "
          << entry << "s";
  if (at > 0)
    failure << "\n  " << entry << " " << at
            << " in both: " << ::testing::PrintToString(actual[at - 1]);
  const auto side = [&](const char* label, const std::vector<std::string>& lines) {
    failure << "\n  " << label;
    if (at < lines.size())
      failure << ::testing::PrintToString(lines[at]);
    else
      failure << "(none: it ends after " << entry << " " << lines.size() << ")";
  };
  side("actual:   ", actual);
  side("expected: ", expected);
  return failure;
}

// Two lists of a run's steps (road lines) equal; see FirstDifference.
inline ::testing::AssertionResult SameSteps(const char* actualText, const char* expectedText,
                                            const std::vector<std::string>& actual,
                                            const std::vector<std::string>& expected) {
  return FirstDifference(actualText, expectedText, actual, expected, "step");
}

// Two call logs (or parts of them) equal; see FirstDifference.
inline ::testing::AssertionResult SameCalls(const char* actualText, const char* expectedText,
                                            const std::vector<std::string>& actual,
                                            const std::vector<std::string>& expected) {
  return FirstDifference(actualText, expectedText, actual, expected, "call");
}

}  // namespace testing_support

// EXPECT_EQ for two lists of steps: a failure names the first step that differs.
#define EXPECT_STEPS_EQ(actual, expected) \
  EXPECT_PRED_FORMAT2(::testing_support::SameSteps, actual, expected)
// EXPECT_EQ for two lists of host calls: a failure names the first call that differs.
#define EXPECT_CALLS_EQ(actual, expected) \
  EXPECT_PRED_FORMAT2(::testing_support::SameCalls, actual, expected)
