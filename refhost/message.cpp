#include "refhost/message.h"

#include <cstdio>

namespace refhost {

void AppendEscaped(std::string& out, std::string_view text, EscapeStyle style) {
  const bool json = style == EscapeStyle::Json;
  const bool controlsOnly = style == EscapeStyle::Controls;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    const char* escape = nullptr;
    switch (c) {
      case '\\':
        if (!controlsOnly) escape = "\\\\";
        break;
      case '\n':
        escape = "\\n";
        break;
      case '\r':
        if (!controlsOnly) escape = "\\r";
        break;
      case '\t':
        if (!controlsOnly) escape = "\\t";
        break;
      case '"':
        if (json) escape = "\\\"";
        break;
      case '\b':
        if (json) escape = "\\b";
        break;
      case '\f':
        if (json) escape = "\\f";
        break;
      default:
        break;
    }
    if (escape) {
      out += escape;
    } else if (u < 0x20 || (!json && u == 0x7f)) {
      char buf[8];
      std::snprintf(buf, sizeof buf, json ? "\\u%04x" : "\\x%02x", static_cast<unsigned>(u));
      out += buf;
    } else {
      out += c;
    }
  }
}

std::string ForMessage(std::string_view text) {
  std::string out;
  if (text.size() <= kMessageTextLimit) {
    AppendEscaped(out, text, EscapeStyle::Message);
    return out;
  }
  // Cut at a character boundary so a multi-byte UTF-8 character is never split.
  std::size_t cut = kMessageTextLimit - 20;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  AppendEscaped(out, text.substr(0, cut), EscapeStyle::Message);
  out += "... (" + std::to_string(text.size()) + " characters)";
  return out;
}

std::string Quoted(std::string_view text) {
  return "\"" + ForMessage(text) + "\"";
}

}  // namespace refhost
