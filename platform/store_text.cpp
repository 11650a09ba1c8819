// The store's text: one class per line, fields separated by tabs, each escaped so that a class
// is one line whatever its fields hold.
#include "platform/store_text.h"

#include <algorithm>
#include <string_view>

#include "platform/regular_file.h"

namespace platform {
namespace {

constexpr char kHeader[] =
    "# Registration store of the component platform: one class per line, fields separated by "
    "tabs:\n"
    "# class id, class name, module path, threading model, type-library id, type-library "
    "version;\n"
    "# a backslash, tab, line break or carriage return in a field written as \\\\, \\t, \\n, \\r\n";

std::vector<std::string> SplitTabs(std::string_view line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    std::size_t tab = line.find('\t', start);
    fields.emplace_back(line.substr(start, tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

// What a field may hold that the store writes escaped, so that every class is one line
// whatever its fields hold: a backslash, tab, line break or carriage return, written as \\, \t,
// \n, \r.
constexpr std::string_view kEscaped = "\\\t\n\r";
constexpr std::string_view kEscapeLetters = "\\tnr";

std::string Escape(const std::string& field) {
  std::string out;
  for (char c : field) {
    const std::size_t code = kEscaped.find(c);
    if (code == std::string_view::npos) {
      out += c;
    } else {
      out += '\\';
      out += kEscapeLetters[code];
    }
  }
  return out;
}

// A field as it was before Escape. A backslash before anything else stays as it is, as in a
// store written by hand.
std::string Unescape(const std::string& field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    const std::size_t code = field[i] == '\\' && i + 1 < field.size()
                                 ? kEscapeLetters.find(field[i + 1])
                                 : std::string_view::npos;
    if (code == std::string_view::npos) {
      out += field[i];
    } else {
      out += kEscaped[code];
      ++i;
    }
  }
  return out;
}

}  // namespace

// The most a store may hold, as a why says it.
std::string LimitInWords() {
  return std::to_string(kRegistrationStoreLimit >> 20) +
         " MiB, the most a registration store may hold";
}

std::string StoreText(const std::vector<ClassRegistration>& classes) {
  std::string text = kHeader;
  for (const ClassRegistration& c : classes)
    text += c.clsid.ToString() + '\t' + Escape(c.name) + '\t' + Escape(c.module) + '\t' +
            Escape(c.threading) + '\t' + c.typelib.ToString() + '\t' + Escape(c.typelib_version) +
            '\n';
  return text;
}

HRESULT ReadStoreText(int fd, std::string* text, std::string* why) {
  switch (ReadWhole(fd, kRegistrationStoreLimit, text, why)) {
    case WholeRead::Read:
      return S_OK;
    case WholeRead::TooLarge:
      // No change can read it either: the way back is the user's.
      *why = "larger than " + LimitInWords() +
             "; move it aside, or remove classes from it by hand, to use it again";
      break;
    case WholeRead::Failed:
      break;
  }
  text->clear();
  return REGDB_E_READREGDB;
}

HRESULT ParseStoreText(const std::string& text, std::vector<ClassRegistration>* out,
                       std::string* why) {
  out->clear();
  auto malformed = [why](std::size_t line, const std::string& words) {
    *why = "line " + std::to_string(line) + ": " + words;
    return REGDB_E_READREGDB;
  };
  std::vector<std::size_t> lines;  // where each entry of *out stands
  std::size_t number = 0;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = std::string_view(text).substr(start, end - start);
    start = end + 1;
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f = SplitTabs(line);
    ClassRegistration c;
    if (f.size() != 6)
      return malformed(number,
                       "expected 6 fields separated by tabs, not " + std::to_string(f.size()));
    if (!Guid::Parse(f[0], &c.clsid)) return malformed(number, "the class id is not one");
    if (!Guid::Parse(f[4], &c.typelib)) return malformed(number, "the type-library id is not one");
    // Two entries of one class would leave open which module serves it.
    for (std::size_t i = 0; i < out->size(); ++i)
      if ((*out)[i].clsid == c.clsid)
        return malformed(number, "class " + c.clsid.ToString() + " is registered on line " +
                                     std::to_string(lines[i]) + " too");
    c.name = Unescape(f[1]);
    c.module = Unescape(f[2]);
    c.threading = Unescape(f[3]);
    c.typelib_version = Unescape(f[5]);
    out->push_back(std::move(c));
    lines.push_back(number);
  }
  return S_OK;
}

}  // namespace platform
