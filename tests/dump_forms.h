// Values and type records in the form the reference host's dump gives them
// (docs/dump-format.md), for comparing a whole type record at once.
#pragma once
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

namespace testing_support {

inline nlohmann::json I2(int v) {
  return {{"I2", v}};
}
inline nlohmann::json I4(int v) {
  return {{"I4", v}};
}
inline nlohmann::json R8(double v) {
  return {{"R8", v}};
}

// A numeric type record: the defaults, the own formats, and the limits at index 0 where given;
// the size where the kind has one.
inline nlohmann::json NumericType(int typeCode, nlohmann::json size, const char* display,
                                  const char* edit, nlohmann::json min, nlohmann::json max) {
  nlohmann::json t = {{"TypeCode", typeCode},
                      {"ScalingFactor", I2(1)},
                      {"DisplayFormat", display},
                      {"EditFormat", edit},
                      {"ArithmeticOption", 0}};
  if (!size.is_null()) t["Size"] = std::move(size);
  if (!min.is_null()) t["MinValues"] = {{"0", std::move(min)}};
  if (!max.is_null()) t["MaxValues"] = {{"0", std::move(max)}};
  return t;
}

// The type record of a floating-point variable.
inline nlohmann::json FloatType(const char* display, const char* edit, nlohmann::json min = nullptr,
                                nlohmann::json max = nullptr) {
  return NumericType(0, nullptr, display, edit, std::move(min), std::move(max));
}

// The type record of an enumerated one-byte variable, its entries left out.
inline nlohmann::json EnumType(int maxValue) {
  return {{"TypeCode", 4}, {"Size", 1}, {"MaxEnumValue", maxValue}};
}

// The values of an item's enumeration entries, in the order the host holds them.
inline std::vector<int> EntryValues(const nlohmann::json& item) {
  std::vector<int> values;
  const nlohmann::json entries =
      item.value("Type", nlohmann::json::object()).value("EnumValues", nlohmann::json::array());
  for (const nlohmann::json& e : entries) values.push_back(e.at("Value"));
  return values;
}

}  // namespace testing_support
