// A JSON value compared with a C string (EXPECT_EQ(t["result"], "0x00000000")): GoogleTest
// prints a C string compared with anything but a std::string as a pointer, so a failure showed
// an address where the expected text belongs. Compared with a JSON value, a C string prints as
// the text it is. The JSON value itself prints through its own stream operator.
//
// The test build includes this header first in every test source (tests/CMakeLists.txt), so
// that no source formats the comparison otherwise.
#pragma once
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace testing::internal {

template <>
class FormatForComparison<const char*, nlohmann::json> {
 public:
  static std::string Format(const char* value) { return ::testing::PrintToString(value); }
};

template <>
class FormatForComparison<char*, nlohmann::json> {
 public:
  static std::string Format(char* value) { return ::testing::PrintToString(value); }
};

}  // namespace testing::internal
