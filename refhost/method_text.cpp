// Texts as the reference host presents them: language variants and prompt placeholders.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <regex>

#include "refhost/method_context.h"

namespace refhost::detail {

namespace {

constexpr std::string_view kMarkers[] = {"|fr|", "|de|", "|kt|"};

// Where the next language marker at or after `from` begins, or the end of the text.
std::size_t NextMarker(const std::string& text, std::size_t from) {
  std::size_t end = text.size();
  for (std::string_view marker : kMarkers) end = std::min(end, text.find(marker, from));
  return end;
}

// The segment markers of the "|kt|" variants are not shown.
std::string WithoutSegmentMarkers(std::string text) {
  for (std::string_view marker : {".b.", ".e."})
    for (std::size_t at; (at = text.find(marker)) != std::string::npos;)
      text.erase(at, marker.size());
  return text;
}

template <class T>
std::string Shortest(T v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string();
}

// A C conversion that suits one number: flags, width and precision of at most three digits.
bool SafeFormat(const std::string& format) {
  static const std::regex kFormat(R"([-+ #0]*[0-9]{0,3}(\.[0-9]{0,3})?[diouxXeEfFgG])");
  return std::regex_match(format, kFormat);
}

}  // namespace

std::string TextIn(const std::string& text, const std::string& language) {
  if (language != "en") {
    const std::string marker = "|" + language + "|";
    if (std::size_t at = text.find(marker); at != std::string::npos) {
      const std::size_t begin = at + marker.size();
      return text.substr(begin, NextMarker(text, begin) - begin);
    }
  }
  return text.substr(0, NextMarker(text, 0));
}

std::string ValueText(const Variant& value, const std::string& format) {
  double number = 0;
  if (!format.empty() && SafeFormat(format) && SUCCEEDED(value.ToDouble(&number))) {
    char buf[512];
    const char conversion = format.back();
    const std::string head = "%" + format.substr(0, format.size() - 1);
    if (std::strchr("diouxX", conversion)) {
      const double limit = 9.2e18;
      const auto whole =
          static_cast<long long>(std::isfinite(number) ? std::clamp(number, -limit, limit) : 0);
      std::snprintf(buf, sizeof buf, (head + "ll" + conversion).c_str(), whole);
    } else {
      std::snprintf(buf, sizeof buf, (head + conversion).c_str(), number);
    }
    return buf;
  }
  switch (value.type()) {
    case platform::VarType::I2:
      return std::to_string(value.AsI2());
    case platform::VarType::I4:
      return std::to_string(value.AsI4());
    case platform::VarType::UI1:
      return std::to_string(value.AsUI1());
    case platform::VarType::R4:
      return Shortest(value.AsR4());
    case platform::VarType::R8:
      return Shortest(value.AsR8());
    case platform::VarType::Bool:
      return value.AsBool() ? "true" : "false";
    case platform::VarType::BStr:
      return value.AsStr();
    default:
      return {};
  }
}

// Placeholders: "%N" and "%{N}" the value of the variable whose id is entry N of the ids list,
// "%{name}" the method local of that name in the locals table, each with an optional C format
// in brackets before it ("%[14.5E]{R0}"). One that names nothing is shown as it stands.
std::string MethodContext::Shown(const std::string& prompt, const Variant& ids) const {
  const std::string text = WithoutSegmentMarkers(prompt);
  auto lookup = [&](const std::string& key, Variant* out) {
    const bool numbered =
        std::all_of(key.begin(), key.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
    if (numbered) {
      if (ids.type() != platform::VarType::I4Array || key.size() > 3) return false;
      const std::size_t entry = std::stoul(key);
      const std::vector<std::int32_t>& list = ids.AsI4Array();
      const std::vector<std::string>& variables = session_->VariableIds();
      if (entry >= list.size() || list[entry] < 0 ||
          static_cast<std::size_t>(list[entry]) >= variables.size())
        return false;
      *out = ValueOf(variables[static_cast<std::size_t>(list[entry])]);
      return true;
    }
    if (!locals_ || FAILED(locals_->Item(Variant::Str(key), out))) return false;
    if (out->type() == platform::VarType::Unknown) {
      auto* buffer = dynamic_cast<MethodLocal*>(Ours(out->AsObject().get()));
      *out = Variant::Str(buffer ? buffer->Text() : std::string());
    }
    return true;
  };

  std::string shown;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '%') {
      shown += text[i++];
      continue;
    }
    std::size_t j = i + 1;
    std::string format, key;
    if (j < text.size() && text[j] == '[') {
      const std::size_t close = text.find(']', j);
      if (close != std::string::npos) {
        format = text.substr(j + 1, close - j - 1);
        j = close + 1;
      }
    }
    if (j < text.size() && text[j] == '{') {
      const std::size_t close = text.find('}', j);
      if (close != std::string::npos) {
        key = text.substr(j + 1, close - j - 1);
        j = close + 1;
      }
    } else {
      const std::size_t digits = j;
      while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
      key = text.substr(digits, j - digits);
    }
    Variant value;
    if (!key.empty() && lookup(key, &value)) {
      shown += ValueText(value, format);
      i = j;
    } else {
      shown += text[i++];
    }
  }
  return shown;
}

}  // namespace refhost::detail
