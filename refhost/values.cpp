// Variants in the dump's form and as typed on the command line.
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "refhost/core.h"
#include "refhost/message.h"
#include "refhost/value_rules.h"

namespace refhost {

using nlohmann::json;

namespace {

using detail::Refuse;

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

// A whole number of T's range.
template <class T>
bool ParseWhole(std::string_view text, const char* type, T* out, std::string* why) {
  if (!IsWholeNumber(text)) return Refuse(why, std::string(type) + " takes a whole number");
  if (text.front() == '+') text.remove_prefix(1);
  long long v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || !std::in_range<T>(v))
    return Refuse(why, detail::OutOfRangeFor(type));
  *out = static_cast<T>(v);
  return true;
}

// A finite decimal number, nothing before or after it (no hexadecimal, no inf or nan).
bool ParseFloat(std::string_view text, const char* type, double* out, std::string* why) {
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  const bool whole = end == text.data() + text.size();
  // Beyond the double range, or so small that it would become 0.
  if (whole && ec == std::errc::result_out_of_range)
    return Refuse(why, detail::OutOfRangeFor(type));
  if (!whole || ec != std::errc() || !std::isfinite(*out))
    return Refuse(why, std::string(type) + " takes a decimal number");
  return true;
}

// A quoted string: the text between the quotes, which may hold quotes of its own.
bool ParseString(std::string_view text, std::string* out, std::string* why) {
  if (text.size() < 2 || text.back() != '"') return Refuse(why, detail::kUnclosedQuote);
  *out = std::string(text.substr(1, text.size() - 2));
  return true;
}

// "I2:5", "BSTR:\"x\"" ...: the subtype named as the call log names it.
bool ParseTyped(std::string_view tag, std::string_view text, Variant* out, std::string* why) {
  std::int16_t i2 = 0;
  std::int32_t i4 = 0;
  std::uint8_t ui1 = 0;
  double d = 0;
  float f = 0;
  std::string s;
  if (tag == "I2") return ParseWhole(text, "I2", &i2, why) && (*out = Variant::I2(i2), true);
  if (tag == "I4") return ParseWhole(text, "I4", &i4, why) && (*out = Variant::I4(i4), true);
  if (tag == "UI1") return ParseWhole(text, "UI1", &ui1, why) && (*out = Variant::UI1(ui1), true);
  if (tag == "R8") return ParseFloat(text, "R8", &d, why) && (*out = Variant::R8(d), true);
  if (tag == "R4") {
    if (!ParseFloat(text, "R4", &d, why) && why->rfind(detail::kOutOfRange, 0) != 0) return false;
    if (!why->empty() || !detail::ToSingle(d, &f)) return Refuse(why, detail::kNotSingle);
    return *out = Variant::R4(f), true;
  }
  if (tag == "BOOL") {
    if (text != "true" && text != "false") return Refuse(why, "BOOL takes true or false");
    return *out = Variant::Bool(text == "true"), true;
  }
  if (tag == "BSTR") {
    // Quoted, or the bare text as it stands.
    if (text.empty() || text.front() != '"') return *out = Variant::Str(std::string(text)), true;
    return ParseString(text, &s, why) && (*out = Variant::Str(s), true);
  }
  if (tag == "EMPTY") return Refuse(why, "EMPTY takes no value");
  return Refuse(why, "unknown type \"" + ForMessage(tag) + "\"");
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

bool ParseValue(const std::string& text, Variant* out, std::string* why) {
  std::string reason;
  if (!why) why = &reason;
  why->clear();
  if (!out) return false;
  std::string_view t = text;
  if (t == "EMPTY") return *out = Variant(), true;
  if (auto colon = t.find(':'); colon != std::string_view::npos && t.front() != '"')
    return ParseTyped(t.substr(0, colon), t.substr(colon + 1), out, why);
  std::int32_t i4 = 0;
  double d = 0;
  std::string s;
  // A whole number is an I2 or an I4, never a float: one beyond 32 bits is refused.
  if (IsWholeNumber(t)) {
    if (!ParseWhole(t, "I4", &i4, why)) return false;
    if (std::in_range<std::int16_t>(i4))
      return *out = Variant::I2(static_cast<std::int16_t>(i4)), true;
    return *out = Variant::I4(i4), true;
  }
  if (t == "true" || t == "false") return *out = Variant::Bool(t == "true"), true;
  if (!t.empty() && t.front() == '"')
    return ParseString(t, &s, why) && (*out = Variant::Str(s), true);
  if (ParseFloat(t, "R8", &d, why)) return *out = Variant::R8(d), true;
  // A number too large or too small for a double says so; any other text is none of the forms.
  if (why->rfind(detail::kOutOfRange, 0) != 0)
    *why = "expected an integer, a number, true, false, \"text\" or TYPE:value";
  return false;
}

}  // namespace refhost
