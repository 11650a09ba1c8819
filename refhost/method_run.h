// Scripted method runs on the reference host: the script (the user's answers, the device's
// replies, values, abort triggers, a planned fault) that Host::RunMethod runs a method with.
// docs/method-runs.md describes the script's JSON form and the transcript.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "refhost/refhost.h"

namespace refhost {

// One answer of the user to a prompting built-in.
struct Answer {
  enum class Kind { Ok, Choose, Enter, Abort };
  Kind kind = Kind::Ok;
  std::int32_t choice = 0;  // Choose: the option, 0 first
  Variant value;            // Enter: the value entered
  std::string text;         // the answer as the script writes it, for messages
};

// The nth call (1-based, over the whole run) of one member.
struct CallCount {
  std::string call;
  int nth = 1;
};

// One reply of the simulated device.
struct DeviceReply {
  std::uint8_t responseCode = 0;
  std::uint8_t commStatus = 0;
  std::uint8_t deviceStatus = 0;
  std::array<std::uint8_t, 5> moreStatus{};
  // Variable values the reply stores in the host.
  std::vector<std::pair<std::string, Variant>> set;
};

struct MethodScript {
  std::vector<std::pair<std::string, Variant>> values;
  std::string language = "en";
  std::vector<std::string> abortList;
  // The answers in order; without any, every prompt is answered "ok".
  std::optional<std::vector<Answer>> user;
  bool inAbort = false;
  std::vector<CallCount> abortAfter;
  std::map<std::int32_t, std::vector<DeviceReply>> device;
  // The nth call of a member (as the call log names it) fails with `code`.
  std::optional<CallCount> fault;
  HRESULT faultCode = E_FAIL;
};

// Reads a script; false and a one-line reason when it is not valid: an unknown key, a value of
// the wrong type or out of range, an unknown language. Names are checked when the script runs.
bool ParseMethodScript(const nlohmann::json& doc, MethodScript* out, std::string* error);

// A value in the script's forms: a JSON number (a whole number I2 where it fits, else I4; a
// fraction R8), string (BSTR) or Boolean, or a typed variant as the dump writes it
// ({"R4": 4.5}, {"R8": "NaN"}, {"R4": "-Infinity"}). False when it is none of these.
bool VariantFromJson(const nlohmann::json& value, Variant* out);

// The transcript with its keys in reading order: the outcome first (method, result, stopped),
// then what happened (steps, errors, values, abort_list), any other key, and the call log
// (log) last. The members' own keys keep their order.
nlohmann::ordered_json TranscriptInOrder(const nlohmann::json& transcript);

}  // namespace refhost
