// Reading a method-run script. Every part is checked by its shape where it stands: nothing
// of the document is copied or written out, and no step goes as deep as the input nests.
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <istream>
#include <limits>
#include <stdexcept>
#include <streambuf>
#include <utility>

#include "refhost/message.h"
#include "refhost/method_run.h"
#include "refhost/value_rules.h"

namespace refhost {

using nlohmann::json;

namespace {

using detail::Refuse;

struct ScriptError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  throw ScriptError(where + ": " + what);
}

// Places as a message names them: values.tag, user[0], device.40[1].set.tag.
std::string Where(const std::string& key, std::size_t at) {
  return key + "[" + std::to_string(at) + "]";
}
std::string Member(const std::string& where, const std::string& key) {
  return where + "." + ForMessage(key);
}

// The member `key` of an object, or null.
const json* Find(const json& v, const char* key) {
  if (!v.is_object()) return nullptr;
  auto it = v.find(key);
  return it == v.end() ? nullptr : &*it;
}

// A float that JSON cannot write, as the typed form spells it.
bool NonFinite(const json& text, double* out) {
  if (!text.is_string()) return false;
  const std::string& s = text.get_ref<const std::string&>();
  const double inf = std::numeric_limits<double>::infinity();
  if (s == "NaN") return *out = std::numeric_limits<double>::quiet_NaN(), true;
  if (s == "Infinity") return *out = inf, true;
  if (s == "-Infinity") return *out = -inf, true;
  return false;
}

// A number ReadMethodScript kept as the text it was written with (see ScriptReader), held as a
// binary value, which JSON text cannot otherwise give.
bool IsWritten(const json& v) {
  return v.is_binary();
}

bool IsNumber(const json& v) {
  return v.is_number() || IsWritten(v);
}

// A number's text: as it was written where the reader kept it, else the shortest decimal that
// reads back as the same number. The rules of the values a script shares with --set read it.
std::string NumberText(const json& v) {
  if (IsWritten(v)) {
    const json::binary_t& text = v.get_binary();
    return std::string(text.begin(), text.end());
  }
  if (v.is_number_unsigned()) return std::to_string(v.get<std::uint64_t>());
  if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v.get<double>());
  return std::string(buf, ec == std::errc() ? end : buf);
}

using detail::Whole;

// A number whose value is whole (4.0 and 1e2 are), of T's range.
template <class T>
Whole WholeIn(const json& v, T* out) {
  if (!IsNumber(v)) return Whole::NotWhole;
  return detail::WholeOf(NumberText(v), out);
}

// A typed variant as the dump writes it: {"I2": 5}, {"R4": "NaN"}, {"EMPTY": null} ...
bool Typed(const std::string& tag, const json& v, Variant* out, std::string* why) {
  if (detail::IsNumberType(tag)) {
    if (IsNumber(v)) return detail::NumberAs(tag, NumberText(v), out, why);
    double d = 0;
    if (tag == "R8" && NonFinite(v, &d)) return *out = Variant::R8(d), true;
    if (tag == "R4" && NonFinite(v, &d)) return *out = Variant::R4(static_cast<float>(d)), true;
    if (tag == "R8" || tag == "R4")
      return Refuse(why, tag + " takes a number, \"NaN\", \"Infinity\" or \"-Infinity\"");
    return Refuse(why, tag + " takes a whole number");
  }
  if (tag == "BOOL") {
    if (!v.is_boolean()) return Refuse(why, "BOOL takes true or false");
    return *out = Variant::Bool(v.get<bool>()), true;
  }
  if (tag == "BSTR") {
    if (!v.is_string()) return Refuse(why, "BSTR takes a string");
    return *out = Variant::Str(v.get<std::string>()), true;
  }
  if (tag == "EMPTY")
    return v.is_null() ? (*out = Variant(), true) : Refuse(why, "EMPTY takes null");
  return Refuse(why, "unknown type \"" + ForMessage(tag) + "\"");
}

Variant ValueAt(const json& v, const std::string& where) {
  Variant out;
  std::string why;
  if (!VariantFromJson(v, &out, &why)) Fail(where, why);
  return out;
}

std::vector<std::pair<std::string, Variant>> Values(const json& v, const std::string& where) {
  if (!v.is_object()) Fail(where, "expected an object of variable values");
  std::vector<std::pair<std::string, Variant>> out;
  out.reserve(v.size());
  for (const auto& [name, value] : v.items())
    out.emplace_back(name, ValueAt(value, Member(where, name)));
  return out;
}

std::vector<std::string> Names(const json& v, const std::string& where) {
  if (!v.is_array()) Fail(where, "expected a list of method names");
  std::vector<std::string> out;
  for (const json& name : v) {
    if (!name.is_string()) Fail(where, "expected a list of method names");
    out.push_back(name.get<std::string>());
  }
  return out;
}

Answer AnswerAt(const json& v, const std::string& where) {
  Answer a;
  if (v.is_string()) {
    const std::string& word = v.get_ref<const std::string&>();
    if (word == "ok") return a;
    if (word == "abort") return a.kind = Answer::Kind::Abort, a;
  }
  if (v.is_object() && v.size() == 1) {
    if (const json* choice = Find(v, "choose")) {
      switch (WholeIn(*choice, &a.choice)) {
        case Whole::Fits:
          return a.kind = Answer::Kind::Choose, a;
        case Whole::OutOfRange:
          Fail(where, "the choice is out of range");
        default:
          Fail(where, "a choice is a whole number");
      }
    }
    if (const json* entry = Find(v, "enter")) {
      a.value = ValueAt(*entry, where + ".enter");
      return a.kind = Answer::Kind::Enter, a;
    }
  }
  Fail(where, "expected \"ok\", \"abort\", {\"choose\": N} or {\"enter\": X}");
}

Answers AnswersAt(const json& v) {
  if (!v.is_array()) Fail("user", "expected a list of answers");
  Answers out;
  out.Reserve(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) out.Add(AnswerAt(v[i], Where("user", i)));
  return out;
}

void Only(const json& v, std::initializer_list<const char*> keys, const std::string& where) {
  for (const auto& [key, value] : v.items()) {
    bool known = false;
    for (const char* k : keys) known = known || key == k;
    if (!known) Fail(where, "unknown key \"" + ForMessage(key) + "\"");
  }
}

// {"call": "<member>", "nth": N} and whatever other keys the entry may have.
CallCount CountAt(const json& v, const std::string& where,
                  std::initializer_list<const char*> keys) {
  if (v.is_object()) Only(v, keys, where);
  const json* call = Find(v, "call");
  if (!call || !call->is_string() || call->get_ref<const std::string&>().empty())
    Fail(where, "expected {\"call\": \"<member>\", \"nth\": N}");
  CallCount c{call->get<std::string>(), 1};
  if (const json* nth = Find(v, "nth")) {
    const Whole whole = WholeIn(*nth, &c.nth);
    if (whole == Whole::OutOfRange) Fail(where, "\"nth\" is out of range");
    if (whole == Whole::NotWhole || c.nth < 1) Fail(where, "\"nth\" is a whole number from 1");
  }
  return c;
}

std::uint8_t ByteAt(const json& v, const std::string& where) {
  std::uint8_t b = 0;
  switch (WholeIn(v, &b)) {
    case Whole::Fits:
      return b;
    case Whole::OutOfRange:
      Fail(where, "out of range for a byte, 0 to 255");
    default:
      Fail(where, "expected a byte, 0 to 255");
  }
}

DeviceReply ReplyAt(const json& v, const std::string& where) {
  if (!v.is_object()) Fail(where, "expected a reply object");
  Only(v, {"response_code", "comm_status", "device_status", "more_status", "set"}, where);
  DeviceReply r;
  std::pair<const char*, std::uint8_t*> bytes[] = {{"response_code", &r.responseCode},
                                                   {"comm_status", &r.commStatus},
                                                   {"device_status", &r.deviceStatus}};
  for (auto [key, slot] : bytes)
    if (const json* b = Find(v, key)) *slot = ByteAt(*b, Member(where, key));
  if (const json* more = Find(v, "more_status")) {
    if (!more->is_array() || more->size() != r.moreStatus.size())
      Fail(where + ".more_status", "expected five bytes");
    for (std::size_t i = 0; i < r.moreStatus.size(); ++i)
      r.moreStatus[i] = ByteAt((*more)[i], Where(where + ".more_status", i));
  }
  if (const json* set = Find(v, "set")) r.set = Values(*set, where + ".set");
  return r;
}

std::map<std::int32_t, std::vector<DeviceReply>> Device(const json& v) {
  if (!v.is_object()) Fail("device", "expected replies by command number");
  std::map<std::int32_t, std::vector<DeviceReply>> out;
  for (const auto& [key, replies] : v.items()) {
    const std::string where = Member("device", key);
    // Plain decimal digits, so that one command has one spelling: no sign, no leading zero.
    if (key.empty() || key.size() > 5 || key.find_first_not_of("0123456789") != std::string::npos ||
        (key.size() > 1 && key.front() == '0'))
      Fail(where, "a command number is written in decimal digits, without a sign or leading zero");
    const std::int32_t number = std::stoi(key);
    if (!replies.is_array()) Fail(where, "expected a list of replies");
    if (replies.empty()) Fail(where, "the list of replies is empty");
    std::vector<DeviceReply>& list = out[number];
    for (std::size_t i = 0; i < replies.size(); ++i)
      list.push_back(ReplyAt(replies[i], Where(where, i)));
  }
  return out;
}

// A result code by its name ("E_FAIL") or as "0x" and eight hexadecimal digits, as the
// transcript writes it; nothing else (no decimal, no shorter or longer hexadecimal).
bool ResultCodeIn(const json& v, HRESULT* out) {
  if (!v.is_string()) return false;
  const std::string& text = v.get_ref<const std::string&>();
  const bool hex = text.size() == 10 && text.starts_with("0x") &&
                   text.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos;
  // A name begins with a letter, which no number does.
  const bool name = !text.empty() && std::isalpha(static_cast<unsigned char>(text.front()));
  return (hex || name) && platform::ParseResult(text, out);
}

// Where the reading of a script stands: the bytes handed to the lexer, never more than the
// limit, and the line and column of the last two characters it took (it steps back by one at
// most), so that a refusal names the character it stopped at.
class ScriptInput {
 public:
  explicit ScriptInput(std::streambuf* in) : in_(in) {}

  std::char_traits<char>::int_type Next() {
    using Traits = std::char_traits<char>;
    auto c = Traits::eof();
    if (bytes_ < kScriptLimit)
      c = in_->sbumpc();
    else if (!Traits::eq_int_type(in_->sgetc(), Traits::eof()))
      tooLarge_ = true;
    recent_[0] = recent_[1];
    recent_[1] = {++reads_, line_, column_};
    if (Traits::eq_int_type(c, Traits::eof())) return c;
    ++bytes_;
    if (c == '\n') {
      ++line_;
      column_ = 1;
    } else {
      ++column_;
    }
    return c;
  }

  // "line L, column C" of the lexer's nth character (the end of the input counts as one).
  std::string PlaceOf(std::size_t nth) const {
    const Place& place = recent_[0].read == nth ? recent_[0] : recent_[1];
    return "line " + std::to_string(place.line) + ", column " + std::to_string(place.column);
  }

  // Whether the script goes on past the limit.
  bool TooLarge() const { return tooLarge_; }

 private:
  struct Place {
    std::size_t read = 0, line = 1, column = 1;
  };
  std::streambuf* in_;
  std::size_t bytes_ = 0, reads_ = 0;
  std::size_t line_ = 1, column_ = 1;  // of the next byte
  std::array<Place, 2> recent_{};
  bool tooLarge_ = false;
};

// The lexer's input: the bytes of a script, one at a time.
class ScriptBytes {
 public:
  using char_type = char;
  explicit ScriptBytes(ScriptInput* input) : input_(input) {}
  std::char_traits<char>::int_type get_character() { return input_->Next(); }

 private:
  ScriptInput* input_;
};

using Lexer = nlohmann::detail::lexer<json, ScriptBytes>;
using Token = Lexer::token_type;

// Reads a script's JSON as it comes, without going as deep as it nests, and builds the
// document. It stops at the first character that cannot begin or continue the document, at the
// limit, and at a key its object already has. A number whose value is whole (0 included) or
// too large for a double is kept as the text it was written with: where a whole number goes,
// the text says whether it is one (0.99999999999999999999 is not, though it reads as 1), a
// number written otherwise than 0 that reads as 0 has underflowed, a whole number too long for
// 64 bits is still a whole number, and -0 keeps its sign where a float goes. Any other number
// is a double that reads as its text.
class ScriptReader {
 public:
  explicit ScriptReader(std::streambuf* in) : input_(in), lexer_(ScriptBytes(&input_)) {}

  bool Read(json* doc, std::string* error) {
    try {
      Document(doc);
      if (!input_.TooLarge()) return true;
    } catch (const ScriptError& e) {
      if (error) *error = e.what();
      if (!input_.TooLarge()) return false;
    }
    // Whatever the reader made of the part it read, the script is too large.
    if (error)
      *error = "script: larger than " + std::to_string(kScriptLimit >> 20) +
               " MiB, the most a script may hold";
    return false;
  }

 private:
  struct Open {
    json* container;
    std::string key;  // in an object: the key of the member being read
  };

  void Document(json* doc) {
    Token token = lexer_.scan();
    for (;;) {
      // `token` begins a value.
      if (token == Token::begin_object || token == Token::begin_array) {
        const bool object = token == Token::begin_object;
        open_.push_back({Add(doc, object ? json::object() : json::array()), {}});
        token = lexer_.scan();
        if (token != (object ? Token::end_object : Token::end_array)) {
          if (object) token = Key(token);
          continue;
        }
        open_.pop_back();
      } else {
        Add(doc, Scalar(token));
      }
      // A value is complete: a separator or the end of its container follows, or the input
      // ends after the last one.
      for (;;) {
        token = lexer_.scan();
        if (open_.empty()) {
          if (token != Token::end_of_input) NotJson();
          return;
        }
        const bool object = open_.back().container->is_object();
        if (token == Token::value_separator) {
          token = lexer_.scan();
          if (object) token = Key(token);
          break;
        }
        if (token != (object ? Token::end_object : Token::end_array)) NotJson();
        open_.pop_back();
      }
    }
  }

  // A member's key and the colon after it; the token that follows.
  Token Key(Token token) {
    if (token != Token::value_string) NotJson();
    Open& open = open_.back();
    open.key = std::move(lexer_.get_string());
    if (open.container->contains(open.key))
      Fail(Place(), "the key \"" + ForMessage(open.key) + "\" is given twice");
    if (lexer_.scan() != Token::name_separator) NotJson();
    return lexer_.scan();
  }

  json Scalar(Token token) {
    switch (token) {
      case Token::value_string:
        return std::move(lexer_.get_string());
      case Token::literal_true:
        return true;
      case Token::literal_false:
        return false;
      case Token::literal_null:
        return nullptr;
      case Token::value_unsigned:
        return lexer_.get_number_unsigned();
      case Token::value_integer:
        // -0 is the one integer whose sign an integer does not keep.
        if (lexer_.get_number_integer() != 0) return lexer_.get_number_integer();
        return Written();
      case Token::value_float: {
        const double value = lexer_.get_number_float();
        if (std::isfinite(value) && value != std::trunc(value)) return value;
        return Written();
      }
      default:
        NotJson();
    }
  }

  // The number just read, as the text it was written with.
  json Written() {
    const std::string& text = lexer_.get_string();
    return json::binary_t(std::vector<std::uint8_t>(text.begin(), text.end()));
  }

  // Places the value where the reading stands; where it went.
  json* Add(json* doc, json value) {
    if (open_.empty()) return &(*doc = std::move(value));
    Open& open = open_.back();
    if (open.container->is_object()) return &((*open.container)[open.key] = std::move(value));
    open.container->push_back(std::move(value));
    return &open.container->back();
  }

  // The place of the value being read, as the messages name places: values.tag, user[0].
  std::string Place() const {
    std::string where;
    for (std::size_t i = 0; i < open_.size(); ++i) {
      const Open& open = open_[i];
      if (open.container->is_object()) {
        where = where.empty() ? ForMessage(open.key) : Member(where, open.key);
      } else {
        // An open array holds the open value inside it as its last element.
        const std::size_t at = open.container->size() - (i + 1 < open_.size() ? 1 : 0);
        where = Where(where.empty() ? "script" : where, at);
      }
    }
    return where;
  }

  [[noreturn]] void NotJson() const {
    throw ScriptError("no valid JSON at " + input_.PlaceOf(lexer_.get_position().chars_read_total));
  }

  ScriptInput input_;
  Lexer lexer_;
  std::vector<Open> open_;
};

// A script held in memory, read as a stream.
class TextBuffer : public std::streambuf {
 public:
  explicit TextBuffer(std::string_view text) {
    char* first = const_cast<char*>(text.data());
    setg(first, first, first + text.size());
  }
};

}  // namespace

void Answers::Add(const Answer& answer) {
  Entry entry{answer.kind, answer.choice};
  if (answer.kind == Answer::Kind::Enter) {
    entry.choice = static_cast<std::int32_t>(values_.size());
    values_.push_back(answer.value);
  }
  entries_.push_back(entry);
}

Answer Answers::operator[](std::size_t at) const {
  const Entry& entry = entries_.at(at);
  Answer answer{entry.kind, entry.choice, {}};
  if (entry.kind == Answer::Kind::Enter) {
    answer.choice = 0;
    answer.value = values_.at(static_cast<std::size_t>(entry.choice));
  }
  return answer;
}

std::string AnswerText(const Answer& answer) {
  json text;
  switch (answer.kind) {
    case Answer::Kind::Ok:
      text = "ok";
      break;
    case Answer::Kind::Abort:
      text = "abort";
      break;
    case Answer::Kind::Choose:
      text = {{"choose", answer.choice}};
      break;
    case Answer::Kind::Enter: {
      // In the plain form where the value reads back as the same variant, else typed.
      const json typed = VariantJson(answer.value);
      const json& plain = typed.begin().value();
      Variant back;
      const bool same = VariantFromJson(plain, &back) && back == answer.value;
      text = {{"enter", same ? plain : typed}};
      break;
    }
  }
  return ForMessage(text.dump(-1, ' ', false, json::error_handler_t::replace));
}

bool VariantFromJson(const json& v, Variant* out, std::string* why) {
  if (v.is_boolean()) return *out = Variant::Bool(v.get<bool>()), true;
  if (v.is_string()) return *out = Variant::Str(v.get<std::string>()), true;
  if (v.is_number_float()) return *out = Variant::R8(v.get<double>()), true;
  // A whole number is an I2 or an I4, any other number an R8, as its text says.
  if (IsNumber(v)) return detail::NumberAs("", NumberText(v), out, why);
  if (v.is_object() && v.size() == 1) return Typed(v.begin().key(), v.begin().value(), out, why);
  return Refuse(why,
                "expected a number, a string, true/false or a typed value such as {\"R4\": 4.5}");
}

bool ParseMethodScript(const json& doc, MethodScript* out, std::string* error) {
  try {
    if (!doc.is_object()) Fail("script", "expected a JSON object");
    Only(doc,
         {"values", "language", "abort_list", "user", "in_abort", "abort_after", "device", "fault"},
         "script");
    MethodScript s;
    if (const json* values = Find(doc, "values")) s.values = Values(*values, "values");
    if (const json* l = Find(doc, "language")) {
      if (!l->is_string() || (*l != "en" && *l != "fr" && *l != "de" && *l != "kt"))
        Fail("language", "expected \"en\", \"fr\", \"de\" or \"kt\"");
      s.language = l->get<std::string>();
    }
    if (const json* names = Find(doc, "abort_list")) s.abortList = Names(*names, "abort_list");
    if (const json* user = Find(doc, "user")) s.user = AnswersAt(*user);
    if (const json* inAbort = Find(doc, "in_abort")) {
      if (!inAbort->is_boolean()) Fail("in_abort", "expected true or false");
      s.inAbort = inAbort->get<bool>();
    }
    if (const json* after = Find(doc, "abort_after")) {
      if (!after->is_array()) Fail("abort_after", "expected a list");
      for (std::size_t i = 0; i < after->size(); ++i) {
        s.abortAfter.push_back(CountAt((*after)[i], Where("abort_after", i), {"call", "nth"}));
      }
    }
    if (const json* device = Find(doc, "device")) s.device = Device(*device);
    if (const json* f = Find(doc, "fault")) {
      s.fault = CountAt(*f, "fault", {"call", "nth", "code"});
      if (const json* code = Find(*f, "code")) {
        if (!ResultCodeIn(*code, &s.faultCode))
          Fail("fault.code",
               "expected a result code's name (\"E_FAIL\") or \"0x\" and eight hexadecimal "
               "digits (\"0x80004005\")");
      }
    }
    *out = std::move(s);
    return true;
  } catch (const ScriptError& e) {
    if (error) *error = e.what();
    return false;
  }
}

bool ReadMethodScript(std::istream& in, MethodScript* out, std::string* error) {
  json doc;
  ScriptReader reader(in.rdbuf());
  return reader.Read(&doc, error) && ParseMethodScript(doc, out, error);
}

bool ReadMethodScript(std::string_view text, MethodScript* out, std::string* error) {
  TextBuffer buffer(text);
  std::istream in(&buffer);
  return ReadMethodScript(in, out, error);
}

}  // namespace refhost
