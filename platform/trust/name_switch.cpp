#include "platform/trust/name_switch.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <map>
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

// The databases that the group rule asks about, in the order it names them: the user and group
// databases, the shadow group database and the groups a user is given at login. The last two,
// where they have no line of their own, take the group database's services, which are asked
// about anyway; where none of them has a line, the C library looks each up in `files`.
constexpr std::string_view kAsked[] = {"passwd", "group", "gshadow", "initgroups"};

// White space as the C library's isspace has it (in the C locale, and in its UTF-8 ones, where no
// byte beyond ASCII is white space).
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Whether `word` is one of `words` (written in capitals), whatever the case of its letters.
bool OneOf(std::string_view word, std::initializer_list<std::string_view> words) {
  return std::any_of(words.begin(), words.end(), [word](std::string_view w) {
    return w.size() == word.size() &&
           std::equal(w.begin(), w.end(), word.begin(), [](char a, char b) {
             return a == (b >= 'a' && b <= 'z' ? static_cast<char>(b - 'a' + 'A') : b);
           });
  });
}

// A place in a line's text, read from left to right.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}
  bool AtEnd() const { return at_ == text_.size(); }
  // Whether the cursor stands on `c` (never at the end).
  bool On(char c) const { return !AtEnd() && text_[at_] == c; }
  void Step() { ++at_; }
  // Passes over white space, and over every character of `also`.
  void Pass(std::string_view also = {}) {
    while (!AtEnd() && (IsSpace(text_[at_]) || also.find(text_[at_]) != std::string_view::npos))
      ++at_;
  }
  // The run of characters up to white space, a character of `stops`, or the end.
  std::string_view Run(std::string_view stops) {
    const std::size_t start = at_;
    while (!AtEnd() && !IsSpace(text_[at_]) && stops.find(text_[at_]) == std::string_view::npos)
      ++at_;
    return text_.substr(start, at_ - start);
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// Reads the services of a line, after its database's name, into *services as the C library
// reads them: each up to white space or a bracket, each followed by an action in brackets or
// not; a bracket where a service would begin ends them. False where an action is not one that
// the C library can read.
bool ReadServices(Cursor at, std::vector<std::string_view>* services) {
  for (;;) {
    at.Pass();
    const std::string_view service = at.Run("[");
    if (service.empty()) return true;
    services->push_back(service);
    at.Pass();
    if (!at.On('[')) continue;
    at.Step();
    at.Pass();
    // "[STATUS=ACTION ...]", each status maybe after "!": all the statuses but that one.
    do {
      if (at.On('!')) at.Step();
      if (!OneOf(at.Run("=]"), {"SUCCESS", "NOTFOUND", "UNAVAIL", "TRYAGAIN"})) return false;
      at.Pass();
      if (!at.On('=')) return false;
      at.Step();
      at.Pass();
      if (!OneOf(at.Run("=]"), {"RETURN", "CONTINUE", "MERGE"})) return false;
      at.Pass();
    } while (!at.On(']'));
    at.Step();
  }
}

// A database's line: which it is, what it says, and the services it names.
struct DatabaseLine {
  std::size_t number = 0;
  std::string_view text;
  std::vector<std::string_view> services;
};

// What the C library takes of the switch's lines: the last line of each database it knows; or,
// where it cannot read a line (`unread`), none.
struct Reading {
  std::map<std::string_view, DatabaseLine> lines;
  bool unread = false;
  DatabaseLine bad = {};
};

// Reads the line `text` (up to a NUL byte in it, without its line break), the line `number`, as
// the C library reads it, into *reading. `ended` says whether the C library sees a line break
// after the text: not past a NUL byte, where it takes the line to end.
void ReadLine(std::string_view text, bool ended, std::size_t number, Reading* reading) {
  Cursor at(text);
  at.Pass();
  const std::string_view name = at.Run(":");
  // A line that ends in its database's name says nothing; nor does one that begins with a colon.
  if (name.empty() || (at.AtEnd() && !ended)) return;
  if (std::find(std::begin(kKnownDatabases), std::end(kKnownDatabases), name) ==
      std::end(kKnownDatabases))
    return;
  at.Pass(":");
  DatabaseLine line{.number = number, .text = text, .services = {}};
  if (!ReadServices(at, &line.services)) {
    reading->unread = true;
    reading->bad = std::move(line);
    return;
  }
  reading->lines[name] = std::move(line);
}

// Reads the switch's text line by line, as the C library does: a last line without a line break
// is passed over, unless `unended` asks that it be read as others read it.
Reading ReadLines(std::string_view text, bool unended) {
  Reading reading;
  for (std::size_t number = 1; !text.empty() && !reading.unread; ++number) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos && !unended) break;
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end, text.size() - 1) + 1);
    const std::size_t nul = line.find('\0');
    ReadLine(line.substr(0, nul), nul == std::string_view::npos, number, &reading);
  }
  return reading;
}

// What `reading` says of the databases asked about.
SwitchLook Answer(const Reading& reading) {
  SwitchLook look;
  auto name = [&look](const DatabaseLine& line) {
    look.number = line.number;
    look.line = line.text;
  };
  if (reading.unread) {
    look.is = SwitchLook::Is::Malformed;
    name(reading.bad);
    return look;
  }
  for (const std::string_view database : kAsked) {
    const auto line = reading.lines.find(database);
    if (line == reading.lines.end()) continue;
    for (const std::string_view service : line->second.services) {
      if (service == "files") continue;
      look.is = SwitchLook::Is::Other;
      look.database = database;
      look.service = service;
      name(line->second);
      return look;
    }
  }
  return look;
}

}  // namespace

SwitchLook LookAtSwitch(const std::string& path) {
  SwitchLook look;
  std::string text;
  RegularFile file;
  WholeRead read = WholeRead::Failed;
  if (file.Open(path, &look.why)) {
    read = ReadWhole(file.Descriptor(), kMostSwitchBytes, &text, &look.why);
  } else if (file.Error() == ENOENT) {
    return look;
  } else {
    look.why = file.Error() != 0 ? std::strerror(file.Error()) : "it is " + look.why;
  }
  if (read != WholeRead::Read) {
    look.is = SwitchLook::Is::Unreadable;
    if (read == WholeRead::TooLarge) look.why = "it is larger than 64 KiB";
    return look;
  }
  look.why.clear();
  look = Answer(ReadLines(text, false));
  if (look.is != SwitchLook::Is::FilesAlone || text.empty() || text.back() == '\n') return look;
  // The last line, which this system's C library passes over, read as others read it.
  SwitchLook read_on = Answer(ReadLines(text, true));
  if (read_on.is == SwitchLook::Is::FilesAlone) return look;
  read_on.is = SwitchLook::Is::Unended;
  read_on.number = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  const std::string_view last = std::string_view(text).substr(text.rfind('\n') + 1);
  read_on.line = last.substr(0, last.find('\0'));
  return read_on;
}

}  // namespace platform
