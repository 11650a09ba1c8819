// Variants in the dump's form and as typed on the command line.
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "refhost/core.h"

namespace refhost {

using nlohmann::json;

namespace {

// A float as the shortest decimal that reads back as the same float (3.9, not 3.900000095).
double ShortestDouble(float v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  if (ec != std::errc()) return v;
  return std::strtod(std::string(buf, end).c_str(), nullptr);
}

// What JSON cannot write, spelled as the typed form spells it.
const char* NonFiniteText(double v) {
  if (std::isnan(v)) return "NaN";
  return v > 0 ? "Infinity" : "-Infinity";
}

// An optional sign followed by decimal digits only.
bool IsWholeNumber(std::string_view text) {
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

bool ParseInteger(std::string_view text, long long* out) {
  if (text.empty()) return false;
  if (text.front() == '+') text.remove_prefix(1);
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return ec == std::errc() && end == text.data() + text.size();
}

// A finite decimal number, nothing before or after it (no hexadecimal, no inf or nan).
bool ParseFloat(std::string_view text, double* out) {
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(*out);
}

// A float variant holds only what a float can: finite and within its range.
bool FitsFloat(double v) {
  return std::abs(v) <= std::numeric_limits<float>::max();
}

bool ParseString(std::string_view text, std::string* out) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return false;
  *out = std::string(text.substr(1, text.size() - 2));
  return true;
}

template <class T>
bool InRange(long long v) {
  return v >= std::numeric_limits<T>::min() && v <= std::numeric_limits<T>::max();
}

// "I2:5", "BSTR:\"x\"" ...: the subtype named as the call log names it.
bool ParseTyped(std::string_view tag, std::string_view text, Variant* out) {
  long long i = 0;
  double d = 0;
  std::string s;
  if (tag == "I2" && ParseInteger(text, &i) && InRange<std::int16_t>(i))
    return *out = Variant::I2(static_cast<std::int16_t>(i)), true;
  if (tag == "I4" && ParseInteger(text, &i) && InRange<std::int32_t>(i))
    return *out = Variant::I4(static_cast<std::int32_t>(i)), true;
  if (tag == "UI1" && ParseInteger(text, &i) && InRange<std::uint8_t>(i))
    return *out = Variant::UI1(static_cast<std::uint8_t>(i)), true;
  if (tag == "R4" && ParseFloat(text, &d) && FitsFloat(d))
    return *out = Variant::R4(static_cast<float>(d)), true;
  if (tag == "R8" && ParseFloat(text, &d)) return *out = Variant::R8(d), true;
  if (tag == "BOOL" && (text == "true" || text == "false"))
    return *out = Variant::Bool(text == "true"), true;
  if (tag == "BSTR") {
    if (!ParseString(text, &s)) s = std::string(text);
    return *out = Variant::Str(s), true;
  }
  return false;
}

}  // namespace

json VariantJson(const Variant& value) {
  switch (value.type()) {
    case platform::VarType::Empty:
      return {{"EMPTY", nullptr}};
    case platform::VarType::I2:
      return {{"I2", value.AsI2()}};
    case platform::VarType::I4:
      return {{"I4", value.AsI4()}};
    case platform::VarType::UI1:
      return {{"UI1", value.AsUI1()}};
    case platform::VarType::R4:
      return {{"R4", std::isfinite(value.AsR4()) ? json(ShortestDouble(value.AsR4()))
                                                 : json(NonFiniteText(value.AsR4()))}};
    case platform::VarType::R8:
      return {{"R8", std::isfinite(value.AsR8()) ? json(value.AsR8())
                                                 : json(NonFiniteText(value.AsR8()))}};
    case platform::VarType::Bool:
      return {{"BOOL", value.AsBool()}};
    case platform::VarType::BStr:
      return {{"BSTR", value.AsStr()}};
    case platform::VarType::I4Array:
      return {{"I4[]", value.AsI4Array()}};
    default:
      return {{"OBJECT", detail::ObjectJson(value.AsObject())}};
  }
}

json NumberJson(float value) {
  return std::isfinite(value) ? json(ShortestDouble(value)) : VariantJson(Variant::R4(value));
}

json NumberJson(double value) {
  return std::isfinite(value) ? json(value) : VariantJson(Variant::R8(value));
}

bool ParseValue(const std::string& text, Variant* out) {
  if (!out) return false;
  std::string_view t = text;
  if (t == "EMPTY") return *out = Variant(), true;
  if (auto colon = t.find(':'); colon != std::string_view::npos && t.front() != '"')
    return ParseTyped(t.substr(0, colon), t.substr(colon + 1), out);
  long long i = 0;
  double d = 0;
  std::string s;
  // A whole number is an I2 or an I4, never a float: one beyond 32 bits is refused.
  if (IsWholeNumber(t)) {
    if (!ParseInteger(t, &i)) return false;
    if (InRange<std::int16_t>(i)) return *out = Variant::I2(static_cast<std::int16_t>(i)), true;
    if (InRange<std::int32_t>(i)) return *out = Variant::I4(static_cast<std::int32_t>(i)), true;
    return false;
  }
  if (t == "true" || t == "false") return *out = Variant::Bool(t == "true"), true;
  if (ParseFloat(t, &d)) return *out = Variant::R8(d), true;
  if (ParseString(t, &s)) return *out = Variant::Str(s), true;
  return false;
}

}  // namespace refhost
