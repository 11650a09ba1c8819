// Reading a method-run script. Every part is checked by its shape where it stands: nothing
// of the document is copied or written out, and no step goes as deep as the input nests.
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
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

// A whole number too long for 64 bits, kept by ReadMethodScript as the digits it was written
// with (see ScriptReader).
bool IsLongWhole(const json& v) {
  return v.is_binary();
}

enum class Whole { Fits, NotWhole, OutOfRange };

// A number without a fraction, of T's range. A number written with a fraction or an exponent
// counts when its value is whole (4.0, 1e2).
template <class T>
Whole WholeIn(const json& v, T* out) {
  if (IsLongWhole(v)) return Whole::OutOfRange;
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (!std::in_range<T>(u)) return Whole::OutOfRange;
    return *out = static_cast<T>(u), Whole::Fits;
  }
  if (v.is_number_integer()) {
    const auto i = v.get<std::int64_t>();
    if (!std::in_range<T>(i)) return Whole::OutOfRange;
    return *out = static_cast<T>(i), Whole::Fits;
  }
  if (!v.is_number_float()) return Whole::NotWhole;
  const double d = v.get<double>();
  if (!std::isfinite(d) || d != std::trunc(d)) return Whole::NotWhole;
  if (d < static_cast<double>(std::numeric_limits<T>::min()) ||
      d > static_cast<double>(std::numeric_limits<T>::max()))
    return Whole::OutOfRange;
  return *out = static_cast<T>(d), Whole::Fits;
}

// A number as a double: a JSON number, a whole number too long for 64 bits, or a float that
// JSON cannot write. False when it is none of these; *outOfRange when it is a number beyond
// the double range.
bool DoubleIn(const json& v, double* out, bool* outOfRange) {
  *outOfRange = false;
  if (v.is_number()) return *out = v.get<double>(), true;
  if (IsLongWhole(v)) {
    const json::binary_t& digits = v.get_binary();
    const char* first = reinterpret_cast<const char*>(digits.data());
    auto [end, ec] = std::from_chars(first, first + digits.size(), *out);
    *outOfRange = ec != std::errc();
    return !*outOfRange;
  }
  return NonFinite(v, out);
}

template <class T>
bool TypedWhole(const json& v, const char* tag, T* out, std::string* why) {
  switch (WholeIn(v, out)) {
    case Whole::Fits:
      return true;
    case Whole::OutOfRange:
      return Refuse(why, detail::OutOfRangeFor(tag));
    default:
      return Refuse(why, std::string(tag) + " takes a whole number");
  }
}

// A typed variant as the dump writes it: {"I2": 5}, {"R4": "NaN"}, {"EMPTY": null} ...
bool Typed(const std::string& tag, const json& v, Variant* out, std::string* why) {
  std::int16_t i2 = 0;
  std::int32_t i4 = 0;
  std::uint8_t ui1 = 0;
  if (tag == "I2") return TypedWhole(v, "I2", &i2, why) && (*out = Variant::I2(i2), true);
  if (tag == "I4") return TypedWhole(v, "I4", &i4, why) && (*out = Variant::I4(i4), true);
  if (tag == "UI1") return TypedWhole(v, "UI1", &ui1, why) && (*out = Variant::UI1(ui1), true);
  if (tag == "R8" || tag == "R4") {
    double d = 0;
    float f = 0;
    bool outOfRange = false;
    if (!DoubleIn(v, &d, &outOfRange) && !outOfRange)
      return Refuse(why, tag + " takes a number, \"NaN\", \"Infinity\" or \"-Infinity\"");
    if (tag == "R8")
      return outOfRange ? Refuse(why, detail::OutOfRangeFor("R8")) : (*out = Variant::R8(d), true);
    if (outOfRange || !detail::ToSingle(d, &f)) return Refuse(why, detail::kNotSingle);
    return *out = Variant::R4(f), true;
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
    if (key.empty() || key.size() > 5 || key.find_first_not_of("0123456789") != std::string::npos)
      Fail(where, "a command number is written in decimal");
    const std::int32_t number = std::stoi(key);
    if (!replies.is_array()) Fail(where, "expected a list of replies");
    if (replies.empty()) Fail(where, "the list of replies is empty");
    std::vector<DeviceReply>& list = out[number];
    for (std::size_t i = 0; i < replies.size(); ++i)
      list.push_back(ReplyAt(replies[i], Where(where, i)));
  }
  return out;
}

// Builds the document as the library's own reader does, but keeps a whole number too long for
// 64 bits as the digits it was written with (a binary value, which JSON text cannot otherwise
// give): such a number is then refused where a whole number goes, instead of passing as a
// float, and read as a float where a float goes.
class ScriptReader : public nlohmann::detail::json_sax_dom_parser<json> {
 public:
  ScriptReader(json& doc, std::string_view text) : json_sax_dom_parser(doc, false), text_(text) {}

  bool number_float(double value, const std::string& written) {
    if (written.find_first_of(".eE") != std::string::npos)
      return json_sax_dom_parser::number_float(value, written);
    json::binary_t digits(std::vector<std::uint8_t>(written.begin(), written.end()));
    return binary(digits);
  }

  template <class Exception>
  bool parse_error(std::size_t position, const std::string& /*token*/, const Exception& e) {
    // The place as a text editor shows it: line and column of the character read last.
    std::size_t line = 1, column = 0;
    for (std::size_t i = 0; i + 1 < position && i < text_.size(); ++i) {
      if (text_[i] == '\n') {
        ++line;
        column = 0;
      } else {
        ++column;
      }
    }
    error =
        "no valid JSON at line " + std::to_string(line) + ", column " + std::to_string(column + 1);
    // A number beyond the double range is valid JSON that this reader cannot hold.
    if (e.id == 406) error += ": a number out of range";
    return false;
  }

  std::string error;

 private:
  std::string_view text_;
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
  // A whole number is an I2 or an I4, never a float: one beyond 32 bits is refused.
  if (v.is_number_integer() || IsLongWhole(v)) {
    std::int32_t i4 = 0;
    if (WholeIn(v, &i4) != Whole::Fits) return Refuse(why, detail::OutOfRangeFor("I4"));
    if (std::in_range<std::int16_t>(i4))
      return *out = Variant::I2(static_cast<std::int16_t>(i4)), true;
    return *out = Variant::I4(i4), true;
  }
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
        if (!(code->is_string() && platform::ParseResult(code->get<std::string>(), &s.faultCode)) &&
            WholeIn(*code, &s.faultCode) != Whole::Fits)
          Fail("fault.code", "expected a result code such as \"0x80004005\" or \"E_FAIL\"");
      }
    }
    *out = std::move(s);
    return true;
  } catch (const ScriptError& e) {
    if (error) *error = e.what();
    return false;
  }
}

bool ReadMethodScript(std::string_view text, MethodScript* out, std::string* error) {
  json doc;
  ScriptReader reader(doc, text);
  if (!json::sax_parse(text.begin(), text.end(), &reader)) {
    if (error) *error = reader.error;
    return false;
  }
  return ParseMethodScript(doc, out, error);
}

}  // namespace refhost
