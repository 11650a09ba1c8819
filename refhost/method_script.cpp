// Reading a method-run script: its text read into a document (script_reader.cpp), then every
// part checked by its shape where it stands.
#include <cctype>
#include <charconv>
#include <stdexcept>
#include <utility>

#include "platform/regular_file.h"
#include "refhost/message.h"
#include "refhost/method_run.h"
#include "refhost/script_reader.h"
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

// The member `key` of an object, or null.
const json* Find(const json& v, const char* key) {
  if (!v.is_object()) return nullptr;
  auto it = v.find(key);
  return it == v.end() ? nullptr : &*it;
}

// A float that JSON cannot write, as the typed form spells it.
bool NonFinite(const json& text, double* out) {
  return text.is_string() && detail::NonFiniteValue(text.get_ref<const std::string&>(), out);
}

// A number as the script's text wrote it, or one made in code (the plain form of an answer,
// see AnswerText).
bool IsNumber(const json& v) {
  return v.is_number() || detail::IsWrittenNumber(v);
}

// A number's text: as it was written, else the shortest decimal that reads back as the same
// number. The rules of the values a script shares with --set read it.
std::string NumberText(const json& v) {
  if (detail::IsWrittenNumber(v)) return detail::WrittenNumberText(v);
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

// A value in the script's forms: a number (a whole number I2 where it fits, else I4; any other
// number R8, as its text says), a string (BSTR) or Boolean, or a typed variant as the dump
// writes it ({"R4": 4.5}, {"R8": "NaN"}, {"R4": "-Infinity"}). False, and in *why the reason,
// when it is none of these or out of its type's range ("out of range for I4", "not
// representable as R4").
bool VariantFromJson(const json& v, Variant* out, std::string* why = nullptr) {
  if (v.is_boolean()) return *out = Variant::Bool(v.get<bool>()), true;
  if (v.is_string()) return *out = Variant::Str(v.get<std::string>()), true;
  if (v.is_number_float()) return *out = Variant::R8(v.get<double>()), true;
  // A whole number is an I2 or an I4, any other number an R8, as its text says.
  if (IsNumber(v)) return detail::NumberAs("", NumberText(v), out, why);
  if (v.is_object() && v.size() == 1) return Typed(v.begin().key(), v.begin().value(), out, why);
  return Refuse(why,
                "expected a number, a string, true/false or a typed value such as {\"R4\": 4.5}");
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
    out.emplace_back(name, ValueAt(value, MemberPlace(where, name)));
  return out;
}

std::vector<std::string> Names(const json& v, const std::string& where) {
  if (!v.is_array()) Fail(where, "expected a list of method names");
  std::vector<std::string> out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (!v[i].is_string()) Fail(ElementPlace(where, i), "expected a method name");
    out.push_back(v[i].get<std::string>());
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
          Fail(where + ".choose", "the choice is out of range");
        default:
          Fail(where + ".choose", "a choice is a whole number");
      }
    }
    if (const json* entry = Find(v, "enter")) {
      // A prompt for a value takes a number; a text as a plain string is most likely a number
      // written in quotes, and is entered only when its type says so.
      if (entry->is_string())
        Fail(where + ".enter",
             "expected a number or a typed value; a text is entered as {\"BSTR\": " +
                 ForMessage(entry->dump(-1, ' ', false, json::error_handler_t::replace)) + "}");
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
  for (std::size_t i = 0; i < v.size(); ++i) out.Add(AnswerAt(v[i], ElementPlace("user", i)));
  return out;
}

void Only(const json& v, std::initializer_list<const char*> keys, const std::string& where) {
  for (const auto& [key, value] : v.items()) {
    bool known = false;
    for (const char* k : keys) known = known || key == k;
    if (!known) Fail(where, "unknown key \"" + ForMessage(key) + "\"");
  }
}

// An entry that names the nth call of one kind: {"call": "<call>", "nth": N} and the other
// keys `form` shows (the form a refusal names). `calls` says what kind of call it names.
CallCount CountAt(const json& v, const std::string& where, std::initializer_list<const char*> keys,
                  const std::string& form, const std::string& calls) {
  if (!v.is_object()) Fail(where, "expected " + form);
  Only(v, keys, where);
  const json* call = Find(v, "call");
  if (!call) Fail(where, "no \"call\" given; expected " + form);
  if (!call->is_string() || call->get_ref<const std::string&>().empty())
    Fail(MemberPlace(where, "call"), "expected the name of a " + calls);
  CallCount c{call->get<std::string>(), 1};
  if (const json* nth = Find(v, "nth")) {
    const Whole whole = WholeIn(*nth, &c.nth);
    if (whole == Whole::OutOfRange) Fail(MemberPlace(where, "nth"), "out of range");
    if (whole == Whole::NotWhole || c.nth < 1)
      Fail(MemberPlace(where, "nth"), "expected a whole number from 1");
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
    if (const json* b = Find(v, key)) *slot = ByteAt(*b, MemberPlace(where, key));
  if (const json* more = Find(v, "more_status")) {
    if (!more->is_array() || more->size() != r.moreStatus.size())
      Fail(where + ".more_status", "expected five bytes");
    for (std::size_t i = 0; i < r.moreStatus.size(); ++i)
      r.moreStatus[i] = ByteAt((*more)[i], ElementPlace(where + ".more_status", i));
  }
  if (const json* set = Find(v, "set")) r.set = Values(*set, where + ".set");
  return r;
}

std::map<std::int32_t, std::vector<DeviceReply>> Device(const json& v) {
  if (!v.is_object()) Fail("device", "expected replies by command number");
  std::map<std::int32_t, std::vector<DeviceReply>> out;
  for (const auto& [key, replies] : v.items()) {
    const std::string where = MemberPlace("device", key);
    // Plain decimal digits, so that one command has one spelling: no sign, no leading zero; five
    // at most, more than any command number needs.
    if (key.empty() || key.size() > 5 || key.find_first_not_of("0123456789") != std::string::npos ||
        (key.size() > 1 && key.front() == '0'))
      Fail(where,
           "a command number is written in decimal digits, five at most, without a sign or "
           "leading zero");
    const std::int32_t number = std::stoi(key);
    if (!replies.is_array()) Fail(where, "expected a list of replies");
    if (replies.empty()) Fail(where, "the list of replies is empty");
    std::vector<DeviceReply>& list = out[number];
    for (std::size_t i = 0; i < replies.size(); ++i)
      list.push_back(ReplyAt(replies[i], ElementPlace(where, i)));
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

// The script's parts, checked in a fixed order whatever order the text gives them.
bool ParseScript(const json& doc, MethodScript* out, std::string* error) {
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
        s.abortAfter.push_back(CountAt((*after)[i], ElementPlace("abort_after", i), {"call", "nth"},
                                       R"({"call": "<context call>", "nth": N})", "context call"));
      }
    }
    if (const json* device = Find(doc, "device")) s.device = Device(*device);
    if (const json* f = Find(doc, "fault")) {
      s.fault =
          CountAt(*f, "fault", {"call", "nth", "code"},
                  R"({"call": "<host call>", "nth": N, "code": "<result code>"})", "host call");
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
      // In the plain form where the value reads back as the same variant, else typed; a text
      // always typed, as a script enters it.
      const json typed = VariantJson(answer.value);
      const json& plain = typed.begin().value();
      Variant back;
      const bool same = !plain.is_string() && VariantFromJson(plain, &back) && back == answer.value;
      text = {{"enter", same ? plain : typed}};
      break;
    }
  }
  return ForMessage(text.dump(-1, ' ', false, json::error_handler_t::replace));
}

bool ReadMethodScript(std::string_view text, MethodScript* out, std::string* error) {
  json doc;
  return detail::ReadScriptDocument(text.substr(0, kScriptLimit), text.size() > kScriptLimit, &doc,
                                    error) &&
         ParseScript(doc, out, error);
}

ScriptFile ReadMethodScriptFile(const std::string& path, MethodScript* out, std::string* error) {
  std::string text, why;
  const platform::WholeRead read = platform::ReadFileWhole(path, kScriptLimit, &text, &why);
  if (read == platform::WholeRead::Failed) {
    if (error) *error = why;
    return ScriptFile::Unreadable;
  }
  json doc;
  return detail::ReadScriptDocument(text, read == platform::WholeRead::TooLarge, &doc, error) &&
                 ParseScript(doc, out, error)
             ? ScriptFile::Read
             : ScriptFile::Unusable;
}

}  // namespace refhost
