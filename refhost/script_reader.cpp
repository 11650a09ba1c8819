// Reading a script's JSON text, held whole in memory, through the JSON library's SAX parser: a
// handler builds the document from the parser's events, and a refusal names the place where the
// parser stopped.
#include "refhost/script_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "refhost/message.h"
#include "refhost/method_run.h"

namespace refhost::detail {

using nlohmann::json;

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The characters a JSON number begins with, and those it may go on with.
bool BeginsNumber(char c) {
  return c == '-' || IsDigit(c);
}
bool InNumber(char c) {
  return IsDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// Whether `text` is one JSON number: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool IsJsonNumber(std::string_view text) {
  std::size_t at = 0;
  auto is = [&](std::string_view chars) {
    return at < text.size() && chars.find(text[at]) != std::string_view::npos;
  };
  // Digits from `at` on, at least one; `at` moves past them.
  auto digits = [&] {
    const std::size_t from = at;
    while (at < text.size() && IsDigit(text[at])) ++at;
    return at > from;
  };
  if (is("-")) ++at;
  if (is("0"))
    ++at;
  else if (!digits())
    return false;
  if (is(".") && (++at, !digits())) return false;
  if (is("eE")) {
    ++at;
    if (is("+-")) ++at;
    if (!digits()) return false;
  }
  return at == text.size();
}

// Whether a double holds the number `text` within its range: neither infinite nor, for a
// number that is not 0, 0. Those outside it are handed to the parser in a stand-in's form.
bool DoubleHolds(std::string_view text) {
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// The script's text as the parser reads it, and each number of it as written.
//
// The parser refuses a number beyond a double's range (1e400) outright, where the script's rules
// refuse such a number for the reason its place gives ("out of range for I4", "the choice is out
// of range") once the whole document is read; and it reads a number that a double makes 0
// (1e-400) as 0, where the rules judge it by its text. So each number a double does not hold
// is handed to the parser as a stand-in of the same length ("0e000"), which keeps the place of
// every character after it, and the handler takes every number's text as written.
struct ParserText {
  std::string text;
  std::vector<std::string_view> numbers;  // in the order the parser meets them
};

ParserText ForTheParser(std::string_view text) {
  ParserText out{std::string(text), {}};
  for (std::size_t at = 0; at < text.size();) {
    if (text[at] == '"') {
      // Past the string's end: a backslash takes the character after it along.
      for (++at; at < text.size() && text[at] != '"'; ++at)
        if (text[at] == '\\') ++at;
      ++at;
    } else if (BeginsNumber(text[at])) {
      const std::size_t end =
          std::find_if_not(text.begin() + at, text.end(), InNumber) - text.begin();
      const std::string_view number = text.substr(at, end - at);
      out.numbers.push_back(number);
      // A number a double does not hold is 5 characters long at least ("1e309"), room for one.
      if (IsJsonNumber(number) && !DoubleHolds(number) && number.size() > 2)
        out.text.replace(at, number.size(), "0e" + std::string(number.size() - 2, '0'));
      at = end;
    } else {
      ++at;
    }
  }
  return out;
}

// The refusal of the character at `offset` of `text`, by its line and column as an editor counts
// them: a line ends at a line feed, a carriage return or the two together, and a column is a
// character (a UTF-8 sequence).
std::string NoValidJsonAt(std::string_view text, std::size_t offset) {
  std::size_t line = 1, column = 1;
  for (std::size_t at = 0; at < offset && at < text.size(); ++at) {
    const char c = text[at];
    if (c == '\n' || (c == '\r' && text.substr(at + 1, 1) != "\n")) {
      ++line;
      column = 1;
    } else if (c != '\r' && (static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      ++column;
    }
  }
  return "no valid JSON at line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Builds the document from the parser's events, each value where the reading stands, each
// number as the text it was written with. It stops at a key its object already has and at a
// container nested deeper than the bound, naming the place, and notes where the parser met the
// first character that cannot begin or continue the document.
class ScriptHandler final : public nlohmann::json_sax<json> {
 public:
  ScriptHandler(const std::vector<std::string_view>& numbers, json* doc)
      : numbers_(numbers), doc_(doc) {}

  // Why the handler stopped the reading; empty when it did not.
  const std::string& Error() const { return error_; }
  // The offset of the character the parser stopped at, when it found no valid JSON there.
  std::size_t Stopped() const { return stopped_; }

  bool null() override { return Add(nullptr); }
  bool boolean(bool value) override { return Add(value); }
  bool number_integer(number_integer_t) override { return Add(Written()); }
  bool number_unsigned(number_unsigned_t) override { return Add(Written()); }
  bool number_float(number_float_t, const string_t&) override { return Add(Written()); }
  bool string(string_t& value) override { return Add(std::move(value)); }
  bool binary(binary_t&) override { return false; }  // JSON text has none

  bool start_object(std::size_t) override { return Open(json::object()); }
  bool start_array(std::size_t) override { return Open(json::array()); }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }

  bool key(string_t& key) override {
    Level& level = open_.back();
    level.key = std::move(key);
    if (!level.container->contains(level.key)) return true;
    return Stop(Where() + ": the key \"" + ForMessage(level.key) + "\" is given twice");
  }

  // `position` counts the characters the parser took, the one it stopped at the last.
  bool parse_error(std::size_t position, const std::string&, const json::exception&) override {
    stopped_ = position - 1;
    return false;
  }

 private:
  struct Level {
    json* container;
    std::string key;  // in an object: the key of the member being read
  };

  // The number just read, as the text it was written with.
  json Written() {
    const std::string_view text = numbers_.at(next_++);
    return json::binary_t(std::vector<std::uint8_t>(text.begin(), text.end()));
  }

  // Places the value where the reading stands; where it went.
  json* Put(json value) {
    if (open_.empty()) return &(*doc_ = std::move(value));
    Level& level = open_.back();
    if (level.container->is_object()) return &((*level.container)[level.key] = std::move(value));
    level.container->push_back(std::move(value));
    return &level.container->back();
  }

  bool Add(json value) {
    Put(std::move(value));
    return true;
  }

  bool Open(json container) {
    if (open_.size() == kScriptDepth)
      return Stop(Where() + ": nested deeper than " + std::to_string(kScriptDepth) +
                  " levels, the deepest a script may go");
    open_.push_back({Put(std::move(container)), {}});
    return true;
  }

  bool Close() {
    open_.pop_back();
    return true;
  }

  bool Stop(std::string why) {
    error_ = std::move(why);
    return false;
  }

  // The place of the value being read, as the messages name places: values.tag, user[0].
  std::string Where() const {
    std::string where;
    for (std::size_t i = 0; i < open_.size(); ++i) {
      const Level& level = open_[i];
      if (level.container->is_object()) {
        where = MemberPlace(where, level.key);
      } else {
        // An open list holds the open value inside it as its last element.
        const std::size_t at = level.container->size() - (i + 1 < open_.size() ? 1 : 0);
        where = ElementPlace(where.empty() ? "script" : where, at);
      }
    }
    return where;
  }

  const std::vector<std::string_view>& numbers_;
  std::size_t next_ = 0;  // the next number's place in numbers_
  json* doc_;
  std::vector<Level> open_;
  std::string error_;
  std::size_t stopped_ = std::string_view::npos;
};

}  // namespace

bool ReadScriptDocument(std::string_view text, bool tooLarge, json* doc, std::string* error) {
  // The parser takes a NUL byte for the end of its input (or, in a string, refuses it): the text
  // is read up to the first one, where the reading stops.
  const std::size_t nul = std::min(text.find('\0'), text.size());
  const ParserText parsed = ForTheParser(text.substr(0, nul));
  ScriptHandler handler(parsed.numbers, doc);
  const bool read = json::sax_parse(parsed.text.begin(), parsed.text.end(), &handler);
  std::string why = handler.Error();
  // A script that goes on past the limit is too large, unless the parser stopped before it.
  if (why.empty()) {
    if (!read && handler.Stopped() < nul)
      why = NoValidJsonAt(text, handler.Stopped());
    else if (nul < text.size())
      why = NoValidJsonAt(text, nul);
    else if (tooLarge)
      why = "script: larger than " + std::to_string(kScriptLimit >> 20) +
            " MiB, the most a script may hold";
    else if (!read)
      why = NoValidJsonAt(text, nul);
    else
      return true;
  }
  if (error) *error = why;
  return false;
}

bool IsWrittenNumber(const json& value) {
  return value.is_binary();
}

std::string WrittenNumberText(const json& value) {
  const json::binary_t& text = value.get_binary();
  return std::string(text.begin(), text.end());
}

}  // namespace refhost::detail
