// Reading a script's JSON text through the JSON library's SAX parser: an input of our own hands
// the parser the script's bytes one at a time and counts their places, and a handler builds the
// document from the parser's events.
#include "refhost/script_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <istream>
#include <optional>
#include <utility>
#include <vector>

#include "refhost/message.h"
#include "refhost/method_run.h"

namespace refhost::detail {

using nlohmann::json;

namespace {

using Traits = std::char_traits<char>;

// A character's place as an editor counts it: a line break ends its line.
struct Place {
  std::size_t line = 1, column = 1;

  std::string Text() const {
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
  }
};

bool IsDigit(Traits::int_type c) {
  return c >= '0' && c <= '9';
}

// The characters a JSON number begins with, and those it may go on with.
bool BeginsNumber(Traits::int_type c) {
  return c == '-' || IsDigit(c);
}
bool InNumber(Traits::int_type c) {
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

// The script's bytes as the parser takes them, one at a time: never more than the limit, each
// counted by its place, so that a refusal names the character the parser stopped at.
//
// Two things the parser does are undone here. It takes a NUL byte as the end of the input, so
// the input keeps the place of the first one, and the reading refuses it. And it refuses a
// number too large for a double outright, where the script's rules refuse such a number for
// the reason its place gives ("out of range for I4", "the choice is out of range") once the
// whole document is read: so a number a double does not hold is handed to the parser as a
// stand-in of the same length ("0e000"), which keeps every place after it right. Every number's
// text, as it was written, is kept for the handler.
class ScriptInput : public std::streambuf {
 public:
  explicit ScriptInput(std::streambuf* source) : source_(source) {}

  // The place of the parser's nth character, the first being 1 and the end of the input
  // counting as one. The parser steps back by one character at most, so it never asks for
  // one before the last two it took.
  Place PlaceOf(std::size_t nth) const {
    if (nth > handed_) return next_;
    return nth == handed_ ? last_[1] : last_[0];
  }

  const std::optional<Place>& FirstNul() const { return nul_; }

  // Whether the script goes on past the limit.
  bool TooLarge() const { return tooLarge_; }

  // The text of the last number, as written: the number the parser has just read.
  const std::string& NumberText() const { return number_; }

 protected:
  int_type underflow() override { return Fill() ? Traits::to_int_type(pending_[at_]) : eof(); }

  int_type uflow() override {
    if (!Fill()) return eof();
    const char c = pending_[at_++];
    last_[0] = last_[1];
    last_[1] = next_;
    ++handed_;
    if (c == '\0' && !nul_) nul_ = next_;
    if (c == '\n')
      next_ = {next_.line + 1, 1};
    else
      ++next_.column;
    return Traits::to_int_type(c);
  }

 private:
  static int_type eof() { return Traits::eof(); }
  static bool IsEnd(int_type c) { return Traits::eq_int_type(c, eof()); }

  // The script's next byte, or the end: where the source ends, or at the limit.
  int_type Take() {
    if (ended_) return eof();
    int_type c = eof();
    if (taken_ < kScriptLimit)
      c = source_->sbumpc();
    else
      tooLarge_ = !IsEnd(source_->sgetc());
    ended_ = IsEnd(c);
    if (!ended_) ++taken_;
    return c;
  }

  // The script's next byte, not taken.
  int_type Peek() { return ended_ || taken_ == kScriptLimit ? eof() : source_->sgetc(); }

  // Makes sure a byte is pending: false at the end of the script. A number is taken whole.
  bool Fill() {
    if (at_ < pending_.size()) return true;
    const int_type c = Take();
    if (IsEnd(c)) return false;
    pending_.assign(1, Traits::to_char_type(c));
    at_ = 0;
    if (inString_) {
      if (escaped_)
        escaped_ = false;
      else if (c == '\\')
        escaped_ = true;
      else if (c == '"')
        inString_ = false;
    } else if (c == '"') {
      inString_ = true;
    } else if (BeginsNumber(c)) {
      number_ = pending_;
      while (InNumber(Peek())) number_ += Traits::to_char_type(Take());
      // A number beyond a double's range is 5 characters long at least ("1e309").
      const bool standIn = IsJsonNumber(number_) && !DoubleHolds(number_) && number_.size() > 2;
      pending_ = standIn ? "0e" + std::string(number_.size() - 2, '0') : number_;
    }
    return true;
  }

  std::streambuf* source_;
  std::size_t taken_ = 0;  // bytes taken from the source
  bool ended_ = false, tooLarge_ = false;
  bool inString_ = false, escaped_ = false;
  std::string pending_;  // the bytes to hand to the parser next, from `at_` on
  std::size_t at_ = 0;
  std::string number_;
  std::size_t handed_ = 0;  // bytes handed to the parser
  Place next_;              // of the next byte
  std::array<Place, 2> last_{};
  std::optional<Place> nul_;
};

// Builds the document from the parser's events, each value where the reading stands. It stops
// at a key its object already has and at a container nested deeper than the bound, naming the
// place, and at the first character that cannot begin or continue the document, naming its line
// and column.
class ScriptHandler final : public nlohmann::json_sax<json> {
 public:
  ScriptHandler(const ScriptInput& input, json* doc) : input_(input), doc_(doc) {}

  // Why the reading stopped.
  const std::string& Error() const { return error_; }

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

  bool parse_error(std::size_t position, const std::string&, const json::exception&) override {
    return Stop("no valid JSON at " + input_.PlaceOf(position).Text());
  }

 private:
  struct Level {
    json* container;
    std::string key;  // in an object: the key of the member being read
  };

  // The number just read, as the text it was written with.
  json Written() const {
    const std::string& text = input_.NumberText();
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
        where = where.empty() ? ForMessage(level.key) : MemberPlace(where, level.key);
      } else {
        // An open list holds the open value inside it as its last element.
        const std::size_t at = level.container->size() - (i + 1 < open_.size() ? 1 : 0);
        where = ElementPlace(where.empty() ? "script" : where, at);
      }
    }
    return where;
  }

  const ScriptInput& input_;
  json* doc_;
  std::vector<Level> open_;
  std::string error_;
};

}  // namespace

std::string ElementPlace(const std::string& list, std::size_t at) {
  return list + "[" + std::to_string(at) + "]";
}

std::string MemberPlace(const std::string& where, const std::string& key) {
  return where + "." + ForMessage(key);
}

bool ReadScriptDocument(std::streambuf* source, json* doc, std::string* error) {
  ScriptInput input(source);
  std::istream in(&input);
  ScriptHandler handler(input, doc);
  const bool read = json::sax_parse(in, &handler);
  std::string why = handler.Error();
  // Whatever the reader made of the part it read, a script that goes on past the limit is too
  // large; one the parser took up to a NUL byte stops there.
  if (input.TooLarge())
    why = "script: larger than " + std::to_string(kScriptLimit >> 20) +
          " MiB, the most a script may hold";
  else if (read && input.FirstNul())
    why = "no valid JSON at " + input.FirstNul()->Text();
  else if (read)
    return true;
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

TextBytes::TextBytes(std::string_view text) {
  char* first = const_cast<char*>(text.data());
  setg(first, first, first + text.size());
}

FileBytes::FileBytes(const std::string& path) {
  do {
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) error_ = errno;
}

FileBytes::~FileBytes() {
  if (fd_ >= 0) close(fd_);
}

FileBytes::int_type FileBytes::underflow() {
  if (fd_ < 0 || error_ != 0) return traits_type::eof();
  ssize_t n = 0;
  do {
    n = read(fd_, buffer_.data(), buffer_.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) error_ = errno;
  if (n <= 0) return traits_type::eof();
  setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
  return traits_type::to_int_type(buffer_[0]);
}

}  // namespace refhost::detail
