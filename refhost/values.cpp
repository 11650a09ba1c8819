// Variants in the dump's form and as typed on the command line.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "refhost/core.h"
#include "refhost/message.h"
#include "refhost/value_rules.h"

namespace refhost {

using nlohmann::json;

namespace {

using detail::NonFiniteText;
using detail::Refuse;

// A float as the shortest decimal that reads back as the same float (3.9, not 3.900000095).
double ShortestDouble(float v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  if (ec != std::errc()) return v;
  return std::strtod(std::string(buf, end).c_str(), nullptr);
}

// A quoted string: the text between the quotes, which may hold quotes of its own.
bool ParseString(std::string_view text, std::string* out, std::string* why) {
  if (text.size() < 2 || text.back() != '"') return Refuse(why, "unclosed quote");
  *out = std::string(text.substr(1, text.size() - 2));
  return true;
}

// "I2:5", "BSTR:\"x\"" ...: the subtype named as the call log names it.
bool ParseTyped(std::string_view tag, std::string_view text, Variant* out, std::string* why) {
  std::string s;
  if (detail::IsNumberType(tag)) return detail::NumberAs(tag, text, out, why);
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
  std::string s;
  if (t == "true" || t == "false") return *out = Variant::Bool(t == "true"), true;
  if (!t.empty() && t.front() == '"')
    return ParseString(t, &s, why) && (*out = Variant::Str(s), true);
  // A number: a whole number an I2 or an I4, any other an R8. One beyond its type's range, or
  // too small for a double, says so; any other text is none of the forms.
  const detail::NumberRead found = detail::ReadNumber("", t, out);
  if (found == detail::NumberRead::Taken) return true;
  if (found == detail::NumberRead::OutOfRange)
    return Refuse(why, detail::NumberRefusal(found, "", t));
  return Refuse(why, std::string(kNoValueForm));
}

}  // namespace refhost
