// Reading a method-run script.
#include <cmath>
#include <limits>
#include <stdexcept>

#include "refhost/method_run.h"

namespace refhost {

using nlohmann::json;

namespace {

struct ScriptError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  throw ScriptError(where + ": " + what);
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

template <class T>
bool WholeIn(const json& v, T* out) {
  if (!v.is_number_integer()) return false;
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return false;
    return *out = static_cast<T>(u), true;
  }
  const auto i = v.get<std::int64_t>();
  if (!std::in_range<T>(i)) return false;
  return *out = static_cast<T>(i), true;
}

bool Typed(const std::string& tag, const json& v, Variant* out) {
  std::int16_t i2 = 0;
  std::int32_t i4 = 0;
  std::uint8_t ui1 = 0;
  double d = 0;
  if (tag == "EMPTY") return v.is_null() && (*out = Variant(), true);
  if (tag == "I2") return WholeIn(v, &i2) && (*out = Variant::I2(i2), true);
  if (tag == "I4") return WholeIn(v, &i4) && (*out = Variant::I4(i4), true);
  if (tag == "UI1") return WholeIn(v, &ui1) && (*out = Variant::UI1(ui1), true);
  if (tag == "BOOL") return v.is_boolean() && (*out = Variant::Bool(v.get<bool>()), true);
  if (tag == "BSTR") return v.is_string() && (*out = Variant::Str(v.get<std::string>()), true);
  if (tag == "R8" || tag == "R4") {
    if (v.is_number())
      d = v.get<double>();
    else if (!NonFinite(v, &d))
      return false;
    if (tag == "R8") return *out = Variant::R8(d), true;
    if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) return false;
    return *out = Variant::R4(static_cast<float>(d)), true;
  }
  return false;
}

Variant ValueAt(const json& v, const std::string& where) {
  Variant out;
  if (!VariantFromJson(v, &out))
    Fail(where, "expected a number, a string, true/false or a typed value such as {\"R4\": 4.5}");
  return out;
}

std::vector<std::pair<std::string, Variant>> Values(const json& v, const std::string& where) {
  if (!v.is_object()) Fail(where, "expected an object of variable values");
  std::vector<std::pair<std::string, Variant>> out;
  for (const auto& [name, value] : v.items())
    out.emplace_back(name, ValueAt(value, where + "." + name));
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

std::string Where(const std::string& key, std::size_t at) {
  return key + "[" + std::to_string(at) + "]";
}

Answer AnswerAt(const json& v, const std::string& where) {
  Answer a;
  a.text = v.dump();
  if (v == "ok") return a;
  if (v == "abort") return a.kind = Answer::Kind::Abort, a;
  if (v.is_object() && v.size() == 1 && v.contains("choose")) {
    if (!WholeIn(v["choose"], &a.choice)) Fail(where, "a choice is a whole number");
    return a.kind = Answer::Kind::Choose, a;
  }
  if (v.is_object() && v.size() == 1 && v.contains("enter")) {
    a.value = ValueAt(v["enter"], where + ".enter");
    return a.kind = Answer::Kind::Enter, a;
  }
  Fail(where, "expected \"ok\", \"abort\", {\"choose\": N} or {\"enter\": X}");
}

CallCount CountAt(const json& v, const std::string& where, bool nthRequired) {
  if (!v.is_object() || !v.contains("call") || !v["call"].is_string() ||
      v["call"].get_ref<const std::string&>().empty())
    Fail(where, "expected {\"call\": \"<member>\", \"nth\": N}");
  CallCount c{v["call"].get<std::string>(), 1};
  if (v.contains("nth") ? !WholeIn(v["nth"], &c.nth) || c.nth < 1 : nthRequired)
    Fail(where, "\"nth\" is a whole number from 1");
  return c;
}

void Only(const json& v, std::initializer_list<const char*> keys, const std::string& where) {
  for (const auto& [key, value] : v.items()) {
    bool known = false;
    for (const char* k : keys) known = known || key == k;
    if (!known) Fail(where, "unknown key \"" + key + "\"");
  }
}

std::uint8_t ByteAt(const json& v, const std::string& where) {
  std::uint8_t b = 0;
  if (!WholeIn(v, &b)) Fail(where, "expected a byte, 0 to 255");
  return b;
}

DeviceReply ReplyAt(const json& v, const std::string& where) {
  if (!v.is_object()) Fail(where, "expected a reply object");
  Only(v, {"response_code", "comm_status", "device_status", "more_status", "set"}, where);
  DeviceReply r;
  if (v.contains("response_code")) r.responseCode = ByteAt(v["response_code"], where);
  if (v.contains("comm_status")) r.commStatus = ByteAt(v["comm_status"], where);
  if (v.contains("device_status")) r.deviceStatus = ByteAt(v["device_status"], where);
  if (v.contains("more_status")) {
    const json& more = v["more_status"];
    if (!more.is_array() || more.size() != r.moreStatus.size())
      Fail(where + ".more_status", "expected five bytes");
    for (std::size_t i = 0; i < r.moreStatus.size(); ++i)
      r.moreStatus[i] = ByteAt(more[i], where + ".more_status");
  }
  if (v.contains("set")) r.set = Values(v["set"], where + ".set");
  return r;
}

std::map<std::int32_t, std::vector<DeviceReply>> Device(const json& v) {
  if (!v.is_object()) Fail("device", "expected replies by command number");
  std::map<std::int32_t, std::vector<DeviceReply>> out;
  for (const auto& [key, replies] : v.items()) {
    const std::string where = "device." + key;
    std::int32_t number = 0;
    if (key.empty() || key.size() > 5 || key.find_first_not_of("0123456789") != std::string::npos)
      Fail(where, "a command number is written in decimal");
    number = std::stoi(key);
    if (!replies.is_array() || replies.empty()) Fail(where, "expected a list of replies");
    for (std::size_t i = 0; i < replies.size(); ++i)
      out[number].push_back(ReplyAt(replies[i], Where(where, i)));
  }
  return out;
}

}  // namespace

bool VariantFromJson(const json& v, Variant* out) {
  if (v.is_boolean()) return *out = Variant::Bool(v.get<bool>()), true;
  if (v.is_string()) return *out = Variant::Str(v.get<std::string>()), true;
  if (v.is_number_float()) return *out = Variant::R8(v.get<double>()), true;
  if (v.is_number_integer()) {
    std::int16_t i2 = 0;
    std::int32_t i4 = 0;
    if (WholeIn(v, &i2)) return *out = Variant::I2(i2), true;
    if (WholeIn(v, &i4)) return *out = Variant::I4(i4), true;
    return false;
  }
  if (v.is_object() && v.size() == 1) return Typed(v.begin().key(), v.begin().value(), out);
  return false;
}

bool ParseMethodScript(const json& doc, MethodScript* out, std::string* error) {
  try {
    if (!doc.is_object()) Fail("script", "expected a JSON object");
    Only(doc,
         {"values", "language", "abort_list", "user", "in_abort", "abort_after", "device", "fault"},
         "script");
    MethodScript s;
    if (doc.contains("values")) s.values = Values(doc["values"], "values");
    if (doc.contains("language")) {
      const json& l = doc["language"];
      if (l != "en" && l != "fr" && l != "de" && l != "kt")
        Fail("language", "expected \"en\", \"fr\", \"de\" or \"kt\"");
      s.language = l.get<std::string>();
    }
    if (doc.contains("abort_list")) s.abortList = Names(doc["abort_list"], "abort_list");
    if (doc.contains("user")) {
      if (!doc["user"].is_array()) Fail("user", "expected a list of answers");
      s.user.emplace();
      for (std::size_t i = 0; i < doc["user"].size(); ++i)
        s.user->push_back(AnswerAt(doc["user"][i], Where("user", i)));
    }
    if (doc.contains("in_abort")) {
      if (!doc["in_abort"].is_boolean()) Fail("in_abort", "expected true or false");
      s.inAbort = doc["in_abort"].get<bool>();
    }
    if (doc.contains("abort_after")) {
      if (!doc["abort_after"].is_array()) Fail("abort_after", "expected a list");
      for (std::size_t i = 0; i < doc["abort_after"].size(); ++i) {
        const json& entry = doc["abort_after"][i];
        if (entry.is_object()) Only(entry, {"call", "nth"}, Where("abort_after", i));
        s.abortAfter.push_back(CountAt(entry, Where("abort_after", i), false));
      }
    }
    if (doc.contains("device")) s.device = Device(doc["device"]);
    if (doc.contains("fault")) {
      const json& f = doc["fault"];
      if (f.is_object()) Only(f, {"call", "nth", "code"}, "fault");
      s.fault = CountAt(f, "fault", false);
      if (f.contains("code")) {
        const json& code = f["code"];
        if (!(code.is_string() && platform::ParseResult(code.get<std::string>(), &s.faultCode)) &&
            !WholeIn(code, &s.faultCode))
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

}  // namespace refhost
