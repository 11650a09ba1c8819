#include "refhost/message.h"

#include <cstdio>

namespace refhost {

namespace {

void AppendEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (u < 0x20 || u == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", u);
          out += buf;
        } else {
          out += c;
        }
    }
  }
}

}  // namespace

std::string ForMessage(std::string_view text) {
  std::string out;
  if (text.size() <= kMessageTextLimit) {
    AppendEscaped(out, text);
    return out;
  }
  // Cut at a character boundary so a multi-byte UTF-8 character is never split.
  std::size_t cut = kMessageTextLimit - 20;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  AppendEscaped(out, text.substr(0, cut));
  out += "... (" + std::to_string(text.size()) + " characters)";
  return out;
}

std::string Quoted(std::string_view text) {
  return "\"" + ForMessage(text) + "\"";
}

}  // namespace refhost
