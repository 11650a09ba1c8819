#include "refhost/message.h"

#include <cstdio>

namespace refhost {

namespace {

// One step through UTF-8 text: a whole character, or an ill-formed sequence taken as one.
struct Unit {
  std::size_t size = 1;  // in bytes
  bool valid = false;
  char32_t code = 0;  // the character, when valid
};

// The unit at the start of `text` (not empty). A character is well formed as the Unicode
// standard lists it: no overlong form, no surrogate, nothing above U+10FFFF. An ill-formed
// sequence is its longest start that a well-formed one could have, or else its first byte: a
// stray continuation byte, a lead byte that never starts a character (C0, C1, F5 to FF), a
// sequence cut short by the end or by a byte that cannot follow.
Unit NextUnit(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return {1, true, lead};
  std::size_t size = 0;
  char32_t code = 0;
  unsigned char low = 0x80, high = 0xBF;  // where the second byte may lie
  if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3;
    code = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // below: overlong
    if (lead == 0xED) high = 0x9F;  // above: a surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4;
    code = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // below: overlong
    if (lead == 0xF4) high = 0x8F;  // above: beyond U+10FFFF
  } else {
    return {};
  }
  for (std::size_t i = 1; i < size; ++i) {
    if (i >= text.size()) return {i};
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < low || byte > high) return {i};
    code = (code << 6) | (byte & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  return {size, true, code};
}

// C1 controls and the bidirectional embedding, override and isolate controls: characters a
// terminal acts on or that reorder what it shows.
bool ActsOnTerminal(char32_t code) {
  return (code >= 0x80 && code <= 0x9F) || (code >= 0x202A && code <= 0x202E) ||
         (code >= 0x2066 && code <= 0x2069);
}

// The bytes of the character at the start of `text` (not empty); a byte that is not part of a
// character is one of its own, as the Message style shows it.
std::size_t CharacterSize(std::string_view text) {
  const Unit unit = NextUnit(text);
  return unit.valid ? unit.size : 1;
}

void AppendNumbered(std::string& out, const char* format, unsigned value) {
  char buf[8];
  std::snprintf(buf, sizeof buf, format, value);
  out += buf;
}

void AppendAscii(std::string& out, char c, EscapeStyle style) {
  const bool json = style == EscapeStyle::Json;
  const bool controlsOnly = style == EscapeStyle::Controls;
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
  const auto u = static_cast<unsigned char>(c);
  if (escape)
    out += escape;
  else if (u < 0x20 || u == 0x7f)
    AppendNumbered(out, json ? "\\u%04x" : "\\x%02x", u);
  else
    out += c;
}

}  // namespace

void AppendEscaped(std::string& out, std::string_view text, EscapeStyle style) {
  const bool json = style == EscapeStyle::Json;
  for (std::size_t at = 0; at < text.size();) {
    const Unit unit = NextUnit(text.substr(at));
    const std::string_view bytes = text.substr(at, unit.size);
    at += unit.size;
    if (!unit.valid && json) {
      out += "\xEF\xBF\xBD";  // U+FFFD
    } else if (!unit.valid) {
      for (char c : bytes) AppendNumbered(out, "\\x%02x", static_cast<unsigned char>(c));
    } else if (unit.size == 1) {
      AppendAscii(out, bytes[0], style);
    } else if (ActsOnTerminal(unit.code)) {
      AppendNumbered(out, "\\u%04x", static_cast<unsigned>(unit.code));
    } else {
      out += bytes;
    }
  }
}

std::string Escaped(std::string_view text) {
  std::string out;
  AppendEscaped(out, text, EscapeStyle::Message);
  return out;
}

namespace {

// What a shortened text keeps, in characters: its start, or its start and its file name.
constexpr std::size_t kKept = kMessageTextLimit - 20;

// The characters of `text`, and in *cut (when given) the byte where its first `kept` end.
std::size_t Characters(std::string_view text, std::size_t kept = 0, std::size_t* cut = nullptr) {
  std::size_t characters = 0;
  for (std::size_t at = 0; at < text.size(); at += CharacterSize(text.substr(at))) {
    if (cut && characters == kept) *cut = at;
    ++characters;
  }
  return characters;
}

std::string CharactersNote(std::size_t characters) {
  return " (" + std::to_string(characters) + " characters)";
}

}  // namespace

std::string ForMessage(std::string_view text) {
  // Counted and cut between characters, so a multi-byte character is never split.
  std::size_t cut = 0;
  const std::size_t characters = Characters(text, kKept, &cut);
  if (characters <= kMessageTextLimit) return Escaped(text);
  return Escaped(text.substr(0, cut)) + "..." + CharactersNote(characters);
}

std::string PathForMessage(std::string_view path) {
  const std::size_t characters = Characters(path);
  if (characters <= kMessageTextLimit) return Escaped(path);
  // The last component: after the last slash but one that ends the path ("dir/" names dir).
  const std::size_t end = path.ends_with('/') ? path.size() - 1 : path.size();
  const std::size_t slash = end == 0 ? std::string_view::npos : path.rfind('/', end - 1);
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash);
  const std::size_t nameCharacters = Characters(name);
  if (nameCharacters >= kKept) return ForMessage(path);
  // The start fills what the name leaves of the characters kept; it is always cut, as the
  // whole path is longer than the start and the name together.
  std::size_t cut = 0;
  Characters(path.substr(0, slash), kKept - nameCharacters, &cut);
  return Escaped(path.substr(0, cut)) + "..." + Escaped(name) + CharactersNote(characters);
}

std::string Quoted(std::string_view text) {
  return "\"" + ForMessage(text) + "\"";
}

std::string ElementPlace(const std::string& list, std::size_t at) {
  return list + "[" + std::to_string(at) + "]";
}

std::string MemberPlace(const std::string& where, std::string_view key) {
  std::string place = where.empty() ? where : where + ".";
  if (!key.empty() && key.find_first_of(".[]\"\\") == std::string_view::npos)
    return place + ForMessage(key);
  // ForMessage already writes a backslash as JSON does.
  place += '"';
  for (const char c : ForMessage(key)) {
    if (c == '"') place += '\\';
    place += c;
  }
  return place + '"';
}

}  // namespace refhost
