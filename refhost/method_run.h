// Scripted method runs on the reference host: the script (the user's answers, the device's
// replies, values, abort triggers, a planned fault) that Host::RunMethod runs a method with.
// docs/method-runs.md describes the script's JSON form and the transcript.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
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
};

// The user's answers in order, kept compact (a script may hold hundreds of thousands): the kind
// and choice of each, and the entered values beside them.
class Answers {
 public:
  void Reserve(std::size_t count) { entries_.reserve(count); }
  void Add(const Answer& answer);
  std::size_t size() const { return entries_.size(); }
  Answer operator[](std::size_t at) const;

 private:
  struct Entry {
    Answer::Kind kind;
    std::int32_t choice;  // Choose: the option; Enter: the value's place in values_
  };
  std::vector<Entry> entries_;
  std::vector<Variant> values_;
};

// An answer as a message repeats it: "ok", {"choose":2}, {"enter":4.5}, {"enter":{"R4":4.5}}.
std::string AnswerText(const Answer& answer);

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
  std::optional<Answers> user;
  bool inAbort = false;
  std::vector<CallCount> abortAfter;
  std::map<std::int32_t, std::vector<DeviceReply>> device;
  // The nth call of a member (as the call log names it) fails with `code`.
  std::optional<CallCount> fault;
  HRESULT faultCode = E_FAIL;
};

// The most a script may hold: 1 MiB, far more than any method run needs (a long script is a few
// KiB); and the deepest it may nest: 16 levels of objects and lists, the script's own object
// the first (a script needs six). Together they bound what reading a script costs.
inline constexpr std::size_t kScriptLimit = std::size_t{1} << 20;
inline constexpr std::size_t kScriptDepth = 16;

// Reads a script from its JSON text; false and a one-line reason naming the place when it is
// not valid. Reading stops at the first character that cannot begin or continue JSON, a NUL
// byte included ("no valid JSON at line L, column C"), past kScriptLimit bytes ("script:
// larger than 1 MiB, ..."), at an object or list nested deeper than kScriptDepth
// ("user[0][0]: nested deeper than 16 levels, ..."), and at a key that its object already has.
// Then each part is checked by its shape: an unknown key, a value of the wrong type or out of
// range, a plain string entered as an answer (a text is entered as {"BSTR": "..."}), an
// unknown language, a command number not written in plain decimal ("045", "+45"), a
// fault code neither a result code's name nor "0x" and eight hexadecimal digits. Names are
// checked when the script runs. Numbers are taken as they are written: a whole number too long
// for 64 bits is refused where a whole number goes and read as a float where one goes
// ({"R8": 100000000000000000000000}); one that would become 0 or infinite is refused, as is a
// number with a fraction where a whole number goes, however close to whole it reads.
bool ReadMethodScript(std::string_view text, MethodScript* out, std::string* error);

// How reading a script's file ended.
enum class ScriptFile { Read, Unreadable, Unusable };

// Reads the script in the file at `path` whole, within kScriptLimit bytes (a pipe or a FIFO
// likewise), as ReadMethodScript reads a text. Unreadable when the file cannot be opened or read,
// and *error the system's reason ("No such file or directory", "Input/output error"); Unusable when
// what it holds is no usable script, and *error as ReadMethodScript gives it.
ScriptFile ReadMethodScriptFile(const std::string& path, MethodScript* out, std::string* error);

// The host members a script's fault may name, as the call log writes them after the interface
// ("put_Size", "GetArrayElement"), or a creation ("create HartMethodLocal"); and whether a call
// hands back an object (an interface out argument, or a creation): only such a call can be
// faulted with a success code, which then stands for "no object".
bool IsHostMember(std::string_view call);
bool HandsBackObject(std::string_view call);

// The transcript with its keys in reading order: the outcome first (method, result, stopped),
// then what happened (steps, errors, values, abort_list, unused_answers), any other key, and
// the call log (log) last. The members' own keys keep their order.
nlohmann::ordered_json TranscriptInOrder(const nlohmann::json& transcript);

}  // namespace refhost
