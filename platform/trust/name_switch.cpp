#include "platform/trust/name_switch.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/regular_file.h"

namespace platform {
namespace {

constexpr std::size_t kMostSwitchBytes = std::size_t{64} << 10;

// The databases that the C library knows by name: a line of any other name is not read.
constexpr std::string_view kKnownDatabases[] = {
    "aliases",    "ethers",   "group",    "group_compat", "gshadow",       "hosts",
    "initgroups", "netgroup", "networks", "passwd",       "passwd_compat", "protocols",
    "publickey",  "rpc",      "services", "shadow",       "shadow_compat"};

// The databases that the group rule asks about, in the order it names them.
constexpr std::string_view kAsked[] = {"passwd", "group", "gshadow", "initgroups"};

// White space as the C library's isspace has it.
constexpr std::string_view kSpace = " \t\n\v\f\r";

// Whether `word` is one of `words` (written in capitals), whatever the case of its letters.
bool OneOf(std::string_view word, std::initializer_list<std::string_view> words) {
  return std::ranges::any_of(words, [word](std::string_view w) {
    return std::ranges::equal(w, word, [](char a, char b) {
      return a == (b >= 'a' && b <= 'z' ? static_cast<char>(b - 'a' + 'A') : b);
    });
  });
}

// A place in a line's text, read from left to right.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}
  bool AtEnd() const { return at_ == text_.size(); }
  bool Take(char c) {
    if (AtEnd() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  // Passes over white space, and over every character of `also`.
  void Pass(std::string_view also = {}) {
    at_ = std::min(text_.find_first_not_of(std::string(kSpace).append(also), at_), text_.size());
  }
  // The run of characters up to white space, a character of `stops`, or the end.
  std::string_view Run(std::string_view stops) {
    const std::size_t start = at_;
    at_ = std::min(text_.find_first_of(std::string(kSpace).append(stops), at_), text_.size());
    return text_.substr(start, at_ - start);
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// Reads the services of a line into *services. False where the C library cannot read an action.
bool ReadServices(Cursor at, std::vector<std::string_view>* services) {
  for (;;) {
    at.Pass();
    const std::string_view service = at.Run("[");
    if (service.empty()) return true;
    services->push_back(service);
    at.Pass();
    if (!at.Take('[')) continue;
    at.Pass();
    // "[STATUS=ACTION ...]", each status maybe after "!": all the statuses but that one.
    do {
      at.Take('!');
      if (!OneOf(at.Run("=]"), {"SUCCESS", "NOTFOUND", "UNAVAIL", "TRYAGAIN"})) return false;
      at.Pass();
      if (!at.Take('=')) return false;
      at.Pass();
      if (!OneOf(at.Run("=]"), {"RETURN", "CONTINUE", "MERGE"})) return false;
      at.Pass();
    } while (!at.Take(']'));
  }
}

// A database's line: which it is, what it says, and the services it names.
struct DatabaseLine {
  std::size_t number = 0;
  std::string_view text;
  std::vector<std::string_view> services;
};

// The last line of each database; none where the C library cannot read a line (`bad`).
struct Reading {
  std::map<std::string_view, DatabaseLine> lines;
  std::optional<DatabaseLine> bad;
};

// Reads the line `number`, `text`, into *reading; `ended`: the C library sees a line break after.
void ReadSwitchLine(std::string_view text, bool ended, std::size_t number, Reading* reading) {
  Cursor at(text);
  at.Pass();
  const std::string_view name = at.Run(":");
  // A line that ends in its database's name says nothing; nor does one that begins with a colon.
  if (name.empty() || (at.AtEnd() && !ended)) return;
  if (std::ranges::find(kKnownDatabases, name) == std::end(kKnownDatabases)) return;
  at.Pass(":");
  DatabaseLine line{.number = number, .text = text, .services = {}};
  if (ReadServices(at, &line.services))
    reading->lines[name] = std::move(line);
  else
    reading->bad = std::move(line);
}

// Reads the switch's text; a last line without a line break only where `unended`.
SwitchLook ReadSwitch(std::string_view text, bool unended) {
  Reading reading;
  for (std::size_t number = 1; !text.empty() && !reading.bad; ++number) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos && !unended) break;
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end, text.size() - 1) + 1);
    const std::size_t nul = line.find('\0');
    ReadSwitchLine(line.substr(0, nul), nul == std::string_view::npos, number, &reading);
  }
  if (reading.bad)
    return {.is = SwitchLook::Is::Malformed,
            .number = reading.bad->number,
            .line = std::string(reading.bad->text)};
  for (const std::string_view database : kAsked) {
    const auto found = reading.lines.find(database);
    if (found == reading.lines.end()) continue;
    const DatabaseLine& line = found->second;
    const auto other = std::ranges::find_if(line.services, [](auto s) { return s != "files"; });
    if (other != line.services.end())
      return {.is = SwitchLook::Is::Other,
              .database = std::string(database),
              .service = std::string(*other),
              .number = line.number,
              .line = std::string(line.text)};
  }
  return {};
}

}  // namespace

SwitchLook LookAtSwitch(const std::string& path) {
  const auto unreadable = [](std::string why) {
    return SwitchLook{.is = SwitchLook::Is::Unreadable, .why = std::move(why)};
  };
  std::string why, text;
  RegularFile file;
  if (!file.Open(path, &why)) {
    if (file.Error() == ENOENT) return {};
    return unreadable(file.Error() != 0 ? std::strerror(file.Error()) : "it is " + why);
  }
  const WholeRead read = ReadWhole(file.Descriptor(), kMostSwitchBytes, &text, &why);
  if (read != WholeRead::Read)
    return unreadable(read == WholeRead::TooLarge ? "it is larger than 64 KiB" : why);
  const SwitchLook look = ReadSwitch(text, false);
  if (look.is != SwitchLook::Is::FilesAlone || text.empty() || text.back() == '\n') return look;
  // The last line, read as other C libraries read it: where that changes the answer, it is named.
  SwitchLook read_on = ReadSwitch(text, true);
  if (read_on.is == SwitchLook::Is::FilesAlone) return look;
  read_on.is = SwitchLook::Is::Unended;
  return read_on;
}

}  // namespace platform
