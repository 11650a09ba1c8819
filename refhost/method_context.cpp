// The method context's built-ins, each one host call and one step of the transcript.
#include "refhost/method_context.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "refhost/model.h"

namespace refhost::detail {

using nlohmann::json;
using Kind = Answer::Kind;

namespace {

// An ids argument: 0 when the integer 0 was passed, else the array's elements.
json IdsJson(const Variant& ids) {
  // The array case gives a JSON list even for a single id, which keeps it apart from the plain
  // integer. Any other type falls to VariantJson, so an unexpected argument is still recorded.
  if (ids.type() == platform::VarType::I4Array) return ids.AsI4Array();
  if (ids.type() == platform::VarType::I2) return ids.AsI2();
  return VariantJson(ids);
}

// An entry of the locals table: a number as a number, an ids array as a list, a buffer as its
// size and content.
json LocalJson(const Variant& v) {
  // Floating-point values go through NumberJson instead of straight into the JSON, which has no
  // notation for infinity or NaN.
  switch (v.type()) {
    case platform::VarType::I2:
      return v.AsI2();
    case platform::VarType::I4:
      return v.AsI4();
    case platform::VarType::R4:
      return NumberJson(v.AsR4());
    case platform::VarType::R8:
      return NumberJson(v.AsR8());
    case platform::VarType::I4Array:
      return v.AsI4Array();
    case platform::VarType::Unknown:
      return ObjectJson(v.AsObject());
    default:
      return VariantJson(v);
  }
}

// Gives a list of [key, value] pairs rather than an object, which keeps the table's order and any
// repeated key.
json TableJson(platform::IKeyedCollection* table) {
  json out = json::array();
  std::int32_t count = 0;
  // A null table and one whose count cannot be read both give an empty list, so recording the
  // arguments never makes the call itself fail.
  if (!table || FAILED(table->get_Count(&count))) return out;
  // The collection counts from 1, so the last entry is at count itself.
  for (std::int32_t i = 1; i <= count; ++i) {
    std::string key;
    Variant item;
    // The item is fetched by position, not by key. An entry whose key or value cannot be read is
    // skipped and the others are kept.
    if (FAILED(table->get_Key(i, &key)) || FAILED(table->Item(Variant::I4(i), &item))) continue;
    out.push_back(json::array({key, LocalJson(item)}));
  }
  return out;
}

// A description of a list of records in the run's language: the entry whose `key` equals
// `value`, or "" when there is none.
std::string DescriptionOf(const json& entries, const char* key, std::int32_t value,
                          const std::string& language) {
  // A missing list arrives here as a JSON null and gives an empty text. When several entries
  // match, the first one wins.
  if (!entries.is_array()) return {};
  for (const json& entry : entries)
    if (entry.value(key, -1) == value) return TextIn(entry.value("Description", ""), language);
  return {};
}

// Yields null both for a null argument and for a buffer of another class. Callers therefore test
// the original pointer as well, to tell E_POINTER from E_INVALIDARG.
MethodLocal* OurBuffer(IHartMethodLocal* buffer) {
  return dynamic_cast<MethodLocal*>(buffer);
}

}  // namespace

// ---- method-local buffer -----------------------------------------------------------------

HRESULT MethodLocal::put_Size(std::int32_t size) {
  // Changes only the declared size; data_ is neither cut nor extended here. Bytes beyond the new
  // size stay stored but GetByte and Bytes do not reach them.
  return Call(
      kIface, "put_Size",
      [&] {
        // Fill and Bytes cast size_ to an unsigned type, where a negative value would become an
        // enormous length.
        if (size < 0) return E_INVALIDARG;
        size_ = size;
        return S_OK;
      },
      size);
}

// Returns all stored data without regard to size_. With size 3 and the text "ABCD" it gives
// "ABCD", while Bytes() gives 65, 66, 67.
HRESULT MethodLocal::get_Value(std::string* out) {
  return Call(kIface, "get_Value", [&] {
    if (!out) return E_POINTER;
    *out = data_;
    return S_OK;
  });
}

HRESULT MethodLocal::put_Value(const std::string& text) {
  return Call(
      kIface, "put_Value",
      [&] {
        data_ = text;
        // Marks the content as text, so Json() shows it as a string until Fill or SetByte turns it
        // back into bytes. The declared size stays as it was.
        text_ = true;
        return S_OK;
      },
      text);
}

HRESULT MethodLocal::GetByte(std::int32_t index, std::uint8_t* out) {
  return Call(
      kIface, "GetByte",
      [&] {
        if (!out) return E_POINTER;
        // The limit is the declared size, not the length of the stored data. With size 5 and the
        // text "AB", indexes 2 to 4 are valid and read as 0.
        if (index < 0 || index >= size_) return E_INVALIDARG;
        const auto at = static_cast<std::size_t>(index);
        *out = at < data_.size() ? static_cast<std::uint8_t>(data_[at]) : 0;
        return S_OK;
      },
      index);
}

HRESULT MethodLocal::SetByte(std::int32_t index, std::uint8_t value) {
  return Call(
      kIface, "SetByte",
      [&] {
        if (index < 0 || index >= size_) return E_INVALIDARG;
        // Filling with nothing extends data_ with zeros to the declared size and clears the text
        // mark. It has to come before the write, since data_ may still be shorter than the index.
        Fill({});
        data_[static_cast<std::size_t>(index)] = static_cast<char>(value);
        return S_OK;
      },
      index, value);
}

// Overwrites from the start and never grows past size_: three bytes into a buffer of size 2 keep
// the first two. In a buffer of size 5 the last two bytes keep what they held before.
void MethodLocal::Fill(const std::vector<std::uint8_t>& bytes) {
  const std::size_t size = static_cast<std::size_t>(size_);
  if (data_.size() < size) data_.resize(size, '\0');
  for (std::size_t i = 0; i < bytes.size() && i < size; ++i) data_[i] = static_cast<char>(bytes[i]);
  text_ = false;
}

// The result has exactly size_ entries, padded with zeros or cut, whatever length data_ has.
std::vector<std::uint8_t> MethodLocal::Bytes() const {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size_), 0);
  for (std::size_t i = 0; i < out.size() && i < data_.size(); ++i)
    out[i] = static_cast<std::uint8_t>(data_[i]);
  return out;
}

// Shows the content in the form of the last write, as text or as a list of byte values; "size" is
// the declared size in both cases.
json MethodLocal::Json() const {
  json out = {{"size", size_}};
  if (text_)
    out["text"] = data_;
  else
    out["bytes"] = Bytes();
  return out;
}

// ---- abort list ----------------------------------------------------------------------------

HRESULT AbortMethodList::get_Count(std::int32_t* out) {
  return Call(kIface, "get_Count", [&] {
    if (!out) return E_POINTER;
    *out = static_cast<std::int32_t>(entries_.size());
    return S_OK;
  });
}

HRESULT AbortMethodList::get__NewEnum(IUnknown** out) {
  // Cleared ahead of Call, so the caller finds null even when the body is not run.
  if (out) *out = nullptr;
  return Call(kIface, "get__NewEnum", [&] {
    if (!out) return E_POINTER;
    // detach gives up the local pointer's reference without releasing it; from then on the caller
    // owns the enumerator and must release it.
    auto enumerator = platform::MakeObject<Enumerator>(corePtr(), entries_);
    *out = static_cast<platform::IEnumVARIANT*>(enumerator.detach());
    return S_OK;
  });
}

// ---- the context ---------------------------------------------------------------------------

MethodContext::MethodContext(CorePtr core, std::shared_ptr<MethodSession> session,
                             std::string method)
    : Record(std::move(core)), session_(std::move(session)), method_(std::move(method)) {
  // Paired with Leave in the destructor, so the session counts this method as entered for as long
  // as anyone holds a reference to the context.
  session_->Enter(method_);
}

MethodContext::~MethodContext() {
  // The shared pointer to the session keeps it alive until here, even if the core has dropped or
  // replaced its own.
  session_->Leave();
}

// The call log names the two properties as their getters.
template <class Body, class... A>
HRESULT MethodContext::Step(const std::string& member, json args, Body&& body,
                            const A&... logArgs) {
  // Frame shared by the built-ins: it builds the transcript entry, runs the body inside Call,
  // applies the script's abort point and stores the entry. The body receives the entry by
  // reference and adds what it learns, such as "shown" or "result".
  const bool property = member == "Aborted" || member == "AbortMethods";
  const std::string logged = property ? "get_" + member : member;
  json step = {{"run", method_}, {"call", member}};
  // A null args leaves the key out, as for the properties; an empty array still records that the
  // call took none worth showing.
  if (!args.is_null()) step["args"] = std::move(args);
  // Call can return without running the body. This flag lets such a step be marked as failed
  // whatever result came back.
  bool ran = false;
  const HRESULT hr = Call(
      kIface, logged.c_str(),
      [&] {
        ran = true;
        // Counting comes first, so a call the session refuses changes no state and uses up no
        // answer or reply.
        if (!session_->Count(member)) return E_FAIL;
        const HRESULT result = body(step);
        // Asked only after the body succeeded. The call itself still succeeds; the component
        // learns of the abort from a later read of Aborted. If this very call is Aborted, it has
        // already reported the old value.
        if (SUCCEEDED(result) && session_->AbortsNow(member)) aborted_ = true;
        return result;
      },
      logArgs...);
  // The comparison is with S_OK and not FAILED, so any other success code is marked too.
  if (!ran || hr != S_OK) step["failed"] = platform::DescribeResult(hr);
  // Stored after the body has finished with it, and for failed calls as well, so the transcript
  // also shows where a run stopped.
  session_->AddStep(std::move(step));
  return hr;
}

HRESULT MethodContext::Answered(const std::string& member, std::initializer_list<Kind> kinds,
                                const json& shown, Answer* out) {
  // Takes the next scripted answer for a prompt and checks that its kind suits the prompt. Without
  // an answer the call fails with E_FAIL.
  std::optional<Answer> answer = session_->NextAnswer(member);
  if (!answer) return E_FAIL;
  // Ok and Abort suit every prompt, so `kinds` lists only what a prompt accepts beyond them. An
  // empty list, as Acknowledge passes, means those two alone.
  const bool fits = answer->kind == Kind::Ok || answer->kind == Kind::Abort ||
                    std::find(kinds.begin(), kinds.end(), answer->kind) != kinds.end();
  if (!fits) return session_->WrongAnswer(member, *answer, shown);
  // An abort is not an error here: the flag is set, the answer is handed on and S_OK returned.
  // Callers must compare the kind before they use the answer's value or choice.
  if (answer->kind == Kind::Abort) aborted_ = true;
  *out = std::move(*answer);
  return S_OK;
}

Variant MethodContext::ValueOf(const std::string& name) const {
  // Device replies store values under any name, without this check, so a stored value alone does
  // not make a name a variable.
  if (!session_->IsVariable(name)) return Variant();
  const auto& values = core().values;
  auto it = values.find(name);
  return it == values.end() ? Variant() : it->second;
}

// Reports an unknown name by returning false and stores nothing; for a variable it adds the value
// or replaces the old one.
bool MethodContext::Assign(const std::string& name, const Variant& value) {
  if (!session_->IsVariable(name)) return false;
  core().values[name] = value;
  return true;
}

HRESULT MethodContext::get_Aborted(bool* out) {
  // The output gets a defined value before Step, which may return without running the body. The
  // other built-ins with a cleared output do the same.
  if (out) *out = false;
  return Step("Aborted", nullptr, [&](json& step) {
    if (!out) return E_POINTER;
    *out = aborted_;
    step["result"] = aborted_;
    return S_OK;
  });
}

// A snapshot: new references to the methods on the list now, made by the host itself.
HRESULT MethodContext::get_AbortMethods(IHartAbortMethodList** out) {
  if (out) *out = nullptr;
  return Step("AbortMethods", nullptr, [&](json& step) {
    if (!out) return E_POINTER;
    // Built from the session's names in list order, with one reference per entry, so a name that
    // is listed twice appears twice.
    std::vector<ComPtr<IUnknown>> entries;
    {
      // Keeps the host's own calls on the new references out of the log. The block ends the
      // suspension before the list object is made.
      Core::Suspension quiet(core());
      for (const std::string& name : session_->abortList) {
        ComPtr<ItemRef> ref = platform::MakeObject<ItemRef>(corePtr());
        ref->Init(name, host::Int(host::ReferenceKind::Method));
        entries.emplace_back(ref);
      }
    }
    *out = platform::MakeObject<AbortMethodList>(corePtr(), std::move(entries)).detach();
    // The transcript gets the names, not the objects. Later changes to the abort list affect
    // neither this entry nor the snapshot.
    step["result"] = session_->abortList;
    return S_OK;
  });
}

// ---- status policy -------------------------------------------------------------------------

namespace {
// Changes only the entries whose bit is set: mask 0x05 sets entries 0 and 2 and leaves the other
// six. Mask 0 changes nothing.
void SetBits(std::array<std::int32_t, 8>& actions, std::uint8_t mask, std::int32_t action) {
  for (std::size_t bit = 0; bit < actions.size(); ++bit)
    if (mask & (1u << bit)) actions[bit] = action;
}
}  // namespace

HRESULT MethodContext::SetCommStatusAction(std::uint8_t mask, std::int32_t action) {
  return Step(
      "SetCommStatusAction", json::array({mask, action}),
      [&](json&) {
        // The action is stored as passed, without a range check. ActionFor gives weight only to
        // ActionAbort and ActionRetry when it merges status bits.
        SetBits(commActions_, mask, action);
        return S_OK;
      },
      mask, action);
}

HRESULT MethodContext::SetAllResponseCodesAction(std::int32_t action) {
  return Step(
      "SetAllResponseCodesAction", json::array({action}),
      [&](json&) {
        // Replaces every entry, including those set singly before. A method that wants exceptions
        // must call SetResponseCodeAction after this.
        responseActions_.fill(action);
        return S_OK;
      },
      action);
}

HRESULT MethodContext::SetResponseCodeAction(std::uint8_t code, std::int32_t action) {
  return Step(
      "SetResponseCodeAction", json::array({code, action}),
      [&](json&) {
        // Overrides a single code and lasts until the next SetAllResponseCodesAction.
        responseActions_[code] = action;
        return S_OK;
      },
      code, action);
}

HRESULT MethodContext::SetDeviceStatusAction(std::uint8_t mask, std::int32_t action) {
  return Step(
      "SetDeviceStatusAction", json::array({mask, action}),
      [&](json&) {
        // Kept apart from the communication status actions, so the same bit can have a different
        // action in each status byte.
        SetBits(deviceActions_, mask, action);
        return S_OK;
      },
      mask, action);
}

HRESULT MethodContext::SetNoDeviceAction(std::int32_t action) {
  return Step(
      "SetNoDeviceAction", json::array({action}),
      [&](json&) {
        noDeviceAction_ = action;
        return S_OK;
      },
      action);
}

HRESULT MethodContext::Abort(bool* value) {
  // Read once before the step, with a null pointer counting as false. The value only reaches the
  // log and the transcript; the abort flag is set either way.
  const bool given = value && *value;
  return Step(
      "Abort", json::array({given}),
      [&](json&) {
        aborted_ = true;
        return S_OK;
      },
      given);
}

HRESULT MethodContext::ProcessAbort() {
  return Step("ProcessAbort", nullptr, [&](json&) {
    // Only raises the flag. The methods on the abort list are not run from here.
    aborted_ = true;
    return S_OK;
  });
}

// ---- prompts -------------------------------------------------------------------------------

HRESULT MethodContext::Acknowledge(const std::string& prompt, const Variant& ids,
                                   std::int32_t* out) {
  if (out) *out = 0;
  return Step(
      "Acknowledge", json::array({prompt, IdsJson(ids)}),
      [&](json& step) {
        if (!out) return E_POINTER;
        // Recorded before the answer is fetched, so the transcript shows the prompt even when no
        // answer, or a wrong one, ends the call.
        step["shown"] = Shown(prompt, ids);
        Answer answer;
        if (HRESULT hr = Answered("Acknowledge", {}, step["shown"], &answer); FAILED(hr)) return hr;
        // The result is 0 for an abort as well as for an acknowledgement; only Aborted tells them
        // apart.
        step["result"] = *out = 0;
        return S_OK;
      },
      prompt, ids);
}

HRESULT MethodContext::SelectFromList(const std::string& prompt, const Variant& ids,
                                      const std::string& options, std::int32_t* out) {
  if (out) *out = 0;
  return Step(
      "SelectFromList", json::array({prompt, IdsJson(ids), options}),
      [&](json& step) {
        if (!out) return E_POINTER;
        step["shown"] = Shown(prompt, ids);
        Answer answer;
        if (HRESULT hr = Answered("SelectFromList", {Kind::Choose}, step["shown"], &answer);
            FAILED(hr))
          return hr;
        // Ok and Abort both leave 0 here, so only a Choose answer carries a choice from the
        // script.
        step["result"] = *out = answer.kind == Kind::Choose ? answer.choice : 0;
        return S_OK;
      },
      prompt, ids, options);
}

HRESULT MethodContext::DelayFor(std::int32_t seconds, const std::string& prompt,
                                const Variant& ids) {
  // Records the delay and the text but does not wait, and takes no answer from the script.
  return Step(
      "DelayFor", json::array({seconds, prompt, IdsJson(ids)}),
      [&](json& step) {
        step["shown"] = Shown(prompt, ids);
        return S_OK;
      },
      seconds, prompt, ids);
}

// The value entered becomes the variable's value; a name that is no variable takes nothing.
HRESULT MethodContext::GetDeviceVariableValue(const std::string& prompt, const Variant& ids,
                                              const std::string& name, std::int32_t* out) {
  if (out) *out = 0;
  return Step(
      "GetDeviceVariableValue", json::array({prompt, IdsJson(ids), name}),
      [&](json& step) {
        if (!out) return E_POINTER;
        step["shown"] = Shown(prompt, ids);
        Answer answer;
        if (HRESULT hr = Answered("GetDeviceVariableValue", {Kind::Enter}, step["shown"], &answer);
            FAILED(hr))
          return hr;
        // "entered" is written only when the value was really stored. For a name that is no
        // variable the answer is still used up and the call succeeds with 0.
        if (answer.kind == Kind::Enter && Assign(name, answer.value))
          step["entered"] = VariantJson(answer.value);
        step["result"] = *out = 0;
        return S_OK;
      },
      prompt, ids, name);
}

// A number entered goes into the single-precision local (one beyond its range as an
// infinity); "ok" keeps the local's value.
HRESULT MethodContext::GetLocalFloatValue(const std::string& prompt, const Variant& ids,
                                          float* value, std::int32_t* out) {
  if (out) *out = 0;
  return Step(
      "GetLocalFloatValue", json::array({prompt, IdsJson(ids)}),
      [&](json& step) {
        // `value` is both input and output: it holds the local's present number and so, unlike
        // out, is not cleared before the step.
        if (!out || !value) return E_POINTER;
        step["shown"] = Shown(prompt, ids);
        Answer answer;
        if (HRESULT hr = Answered("GetLocalFloatValue", {Kind::Enter}, step["shown"], &answer);
            FAILED(hr))
          return hr;
        if (answer.kind == Kind::Enter) {
          double entered = 0;
          // An entered value that cannot become a number is treated as an answer of the wrong
          // kind, and the local keeps its old value.
          if (FAILED(answer.value.ToDouble(&entered)))
            return session_->WrongAnswer("GetLocalFloatValue", answer, step["shown"]);
          const float infinity = std::numeric_limits<float>::infinity();
          // Converting a finite double beyond the float range is undefined in C++, so it is caught
          // before the cast: 1e39 exceeds about 3.4e38 and becomes infinity, -1e39 becomes
          // -infinity. NaN and infinities fail isfinite and are cast directly.
          if (std::isfinite(entered) && std::fabs(entered) > std::numeric_limits<float>::max())
            *value = entered > 0 ? infinity : -infinity;
          else
            *value = static_cast<float>(entered);
        }
        // Written for every accepted answer, so after "ok" or an abort it shows the number the
        // local kept.
        step["entered"] = NumberJson(*value);
        step["result"] = *out = 0;
        return S_OK;
      },
      prompt, ids);
}

// ---- values --------------------------------------------------------------------------------

// The value stored as the variable's: R4 from AssignDouble and AssignFloat, I2 from
// AssignInteger; false for a name that is no variable.
template <class V>
HRESULT MethodContext::AssignStep(const char* member, const std::string& name, V value,
                                  const Variant& stored, bool* out) {
  // `value` serves the log and the transcript, while `stored` is what enters the table; the
  // callers build both from the same argument.
  if (out) *out = false;
  json arg = value;
  // Replaces the plain number for floating-point arguments only; integers stay as assigned above.
  if constexpr (std::is_floating_point_v<V>) arg = NumberJson(value);
  return Step(
      member, json::array({name, arg}),
      [&](json& step) {
        if (!out) return E_POINTER;
        // An unknown name shows up as a false result, not as a failed HRESULT.
        step["result"] = *out = Assign(name, stored);
        return S_OK;
      },
      name, value);
}

HRESULT MethodContext::AssignDouble(const std::string& name, float value, bool* out) {
  // The parameter is already single precision, so storing an R4 loses nothing; apart from the
  // logged name this equals AssignFloat.
  return AssignStep("AssignDouble", name, value, Variant::R4(value), out);
}
HRESULT MethodContext::AssignFloat(const std::string& name, float value, bool* out) {
  return AssignStep("AssignFloat", name, value, Variant::R4(value), out);
}
HRESULT MethodContext::AssignInteger(const std::string& name, std::int16_t value, bool* out) {
  return AssignStep("AssignInteger", name, value, Variant::I2(value), out);
}

// A value that is no number reads as 0.
HRESULT MethodContext::GetFloatValue(const std::string& name, double* out) {
  if (out) *out = 0;
  return Step(
      "GetFloatValue", json::array({name}),
      [&](json& step) {
        if (!out) return E_POINTER;
        // ValueOf gives an empty Variant both for a name that is no variable and for one without a
        // value, so the HRESULT does not tell these cases apart. The assignment overrides whatever
        // a failed conversion left in out.
        if (FAILED(ValueOf(name).ToDouble(out))) *out = 0;
        step["result"] = NumberJson(*out);
        return S_OK;
      },
      name);
}

// A value that is no number, or one outside the signed 16-bit range (-32768 to 32767), reads
// as 0.
HRESULT MethodContext::GetIntegerValue(const std::string& name, std::int16_t* out) {
  if (out) *out = 0;
  return Step(
      "GetIntegerValue", json::array({name}),
      [&](json& step) {
        if (!out) return E_POINTER;
        // The conversion itself does the range check: a stored 40000 fails it and gives 0, not a
        // wrapped negative number.
        if (FAILED(ValueOf(name).ToInt16(out))) *out = 0;
        step["result"] = *out;
        return S_OK;
      },
      name);
}

// The variable's position among the registered variables; -1 for a name that is none.
HRESULT MethodContext::GetVariableId(const std::string& name, std::int16_t* out) {
  if (out) *out = 0;
  return Step(
      "GetVariableId", json::array({name}),
      [&](json& step) {
        if (!out) return E_POINTER;
        // Positions start at 0, so the first registered variable has id 0. That is also the value
        // preset above, which makes -1 the only sign of an unknown name.
        const std::vector<std::string>& ids = session_->VariableIds();
        auto it = std::find(ids.begin(), ids.end(), name);
        *out = it == ids.end() ? std::int16_t{-1} : static_cast<std::int16_t>(it - ids.begin());
        step["result"] = *out;
        return S_OK;
      },
      name);
}

// ---- the abort list ------------------------------------------------------------------------

HRESULT MethodContext::AddAbortMethod(const std::string& method, bool* out) {
  if (out) *out = false;
  return Step(
      "AddAbortMethod", json::array({method}),
      [&](json& step) {
        if (!out) return E_POINTER;
        *out = session_->IsMethod(method);
        // Added at the end without a check for duplicates, so adding a method twice takes two
        // removals to clear it.
        if (*out) session_->abortList.push_back(method);
        step["result"] = *out;
        return S_OK;
      },
      method);
}

HRESULT MethodContext::RemoveAbortMethod(const std::string& method, bool* out) {
  if (out) *out = false;
  return Step(
      "RemoveAbortMethod", json::array({method}),
      [&](json& step) {
        if (!out) return E_POINTER;
        std::vector<std::string>& list = session_->abortList;
        // Finds the first occurrence only: removing A from [A, B, A] leaves [B, A].
        auto it = std::find(list.begin(), list.end(), method);
        *out = it != list.end();
        // The test must guard the erase, because erasing at end() is undefined.
        if (*out) list.erase(it);
        step["result"] = *out;
        return S_OK;
      },
      method);
}

// ---- device --------------------------------------------------------------------------------

std::int32_t MethodContext::ActionFor(const DeviceReply& reply) const {
  // Starts from the action of the response code and lets the set status bits raise it. Abort
  // outranks retry, and retry outranks anything else.
  std::int32_t action = responseActions_[reply.responseCode];
  auto merge = [&](const std::array<std::int32_t, 8>& actions, std::uint8_t bits) {
    for (std::size_t bit = 0; bit < actions.size(); ++bit) {
      // A status bit that is clear has no say, whatever action is stored for it.
      if (!(bits & (1u << bit))) continue;
      const std::int32_t a = actions[bit];
      // Retry never replaces an abort. If the response code asks for retry and communication bit 3
      // is set with ActionAbort, the result is abort; with the two swapped it is abort as well.
      if (a == host::Int(host::StatusAction::ActionAbort) ||
          (a == host::Int(host::StatusAction::ActionRetry) &&
           action != host::Int(host::StatusAction::ActionAbort)))
        action = a;
    }
  };
  // The order of the two merges does not matter, since each can only raise the action.
  merge(commActions_, reply.commStatus);
  merge(deviceActions_, reply.deviceStatus);
  return action;
}

namespace {

// The request of the transaction as the host puts it on the wire: each data item as
// [name, value] from the variables' values now, a constant as ["", value], an item without
// reference as [null, null]. Empty when the host knows no command of that number.
// The command's attributes as the component gives them now: a command field that names a member
// of an item-array element follows the element's index variable, so the attributes held from
// before the run may name another variable. Evaluated on a fresh object, quietly (no log, no
// fault, and what it reports is not the run's).
json TransactionsNow(MethodSession& session, ItemBase& command) {
  // Errors already pending are dealt with before the messages are counted, so that they fall on
  // the run's side of the count.
  session.FlushErrors();
  ErrorLog& errors = session.core.componentModel->Errors();
  const std::size_t reported = errors.Messages().size();
  // A separate object receives the attributes; the command the session holds stays unchanged.
  auto fresh = platform::MakeObject<Command>(command.corePtr());
  {
    Core::Suspension quiet(session.core);
    // The result is ignored on purpose of the request only: if evaluation fails, whatever
    // transactions were written by then are used.
    fresh->Compute(InfoOf(command.Reference()).name);
  }
  // Drops the messages added by this evaluation and keeps those counted before it.
  errors.KeepFirst(reported);
  // Command leaves an empty list out of its properties, hence the default.
  return fresh->Properties().value("Transactions", json::array());
}

json RequestOf(MethodSession& session, std::int32_t command, std::int32_t transaction) {
  json out = json::array();
  ItemBase* item = session.Command(command);
  if (!item) return out;
  const json transactions = TransactionsNow(session, *item);
  for (const json& t : transactions) {
    // A transaction without a number reads as -1 and is passed over for any real number. The first
    // match supplies the request.
    if (t.value("Number", -1) != transaction) continue;
    for (const json& data : t.value("Request", json::array())) {
      // Constants are handled first because they have no variable to look up; the empty name marks
      // them in the output.
      if (data.value("Kind", -1) == host::Int(host::DataItemType::Constant)) {
        out.push_back(json::array({"", data.value("ConstantValue", json(nullptr))}));
        continue;
      }
      const json ref = data.value("Reference", json(nullptr));
      if (!ref.is_object() || !ref.contains("name")) {
        out.push_back(json::array({nullptr, nullptr}));
        continue;
      }
      const std::string name = ref["name"].get<std::string>();
      // find is used so that looking up a variable without a value does not add an entry to the
      // table. Such a variable is listed with an empty Variant.
      auto value = session.core.values.find(name);
      out.push_back(json::array(
          {name, VariantJson(value == session.core.values.end() ? Variant() : value->second)}));
    }
    // Stops after the first matching transaction, so a repeated number does not append a second
    // request.
    break;
  }
  return out;
}

}  // namespace

MethodContext::Sent MethodContext::Send(std::int32_t command, std::int32_t transaction,
                                        json& step) {
  // Built once, before the first reply can change any variable. The transcript therefore shows the
  // values at the start, also when the command is sent again.
  step["request"] = RequestOf(*session_, command, transaction);
  Sent s;
  for (;;) {
    s.reply = session_->NextReply(command);
    // Counted before the retry test, so `sent` includes the first attempt and the loop sends at
    // most kRetries + 1 times.
    ++s.sent;
    // Applied for each reply, including one that is about to be retried, so values set by an
    // earlier attempt remain.
    for (const auto& [name, value] : s.reply.set) core().values[name] = value;
    const std::int32_t action = ActionFor(s.reply);
    // When the retries are used up, the last reply is returned as it is; a lasting retry action
    // does not turn into an abort.
    if (action == host::Int(host::StatusAction::ActionRetry) && s.sent <= kRetries) continue;
    // Sets the flag only. The caller still gets the reply and a successful call.
    if (action == host::Int(host::StatusAction::ActionAbort)) aborted_ = true;
    break;
  }
  step["sent"] = s.sent;
  return s;
}

HRESULT MethodContext::SendCommand(std::int32_t command, std::int32_t* out) {
  if (out) *out = 0;
  return Step(
      "SendCommand", json::array({command}),
      [&](json& step) {
        if (!out) return E_POINTER;
        // Uses transaction 0. The result is the device's response code, and the call succeeds even
        // when the policy aborted the method.
        step["result"] = *out = Send(command, 0, step).reply.responseCode;
        return S_OK;
      },
      command);
}

HRESULT MethodContext::SendCommandTransaction(std::int32_t command, std::int32_t transaction,
                                              std::int32_t* out) {
  if (out) *out = 0;
  return Step(
      "SendCommandTransaction", json::array({command, transaction}),
      [&](json& step) {
        if (!out) return E_POINTER;
        // Differs from SendCommand only in the transaction, which selects the recorded request;
        // the reply is chosen by the command number alone.
        step["result"] = *out = Send(command, transaction, step).reply.responseCode;
        return S_OK;
      },
      command, transaction);
}

HRESULT MethodContext::SendCommandWithStatus(std::int32_t command, IHartMethodLocal* status,
                                             std::int32_t* out) {
  if (out) *out = 0;
  return Step(
      "SendCommandWithStatus", json::array({command}),
      [&](json& step) {
        MethodLocal* buffer = OurBuffer(status);
        // All arguments are checked before anything is sent, so a bad buffer uses up no reply. A
        // null pointer gives E_POINTER, a buffer of another class E_INVALIDARG.
        if (!out || !status) return E_POINTER;
        if (!buffer) return E_INVALIDARG;
        const DeviceReply reply = Send(command, 0, step).reply;
        // The order is response code, communication status, device status. A buffer smaller than 3
        // receives only the first of them, while the transcript still lists all three.
        buffer->Fill({reply.responseCode, reply.commStatus, reply.deviceStatus});
        step["status"] = json::array({reply.responseCode, reply.commStatus, reply.deviceStatus});
        step["result"] = *out = reply.responseCode;
        return S_OK;
      },
      command, status);
}

// Command 48 read through the status policy; its data bytes fill the more-status buffer.
HRESULT MethodContext::GetMoreStatus(IHartMethodLocal* status, IHartMethodLocal* moreStatus,
                                     std::int32_t* out) {
  if (out) *out = 0;
  return Step(
      "GetMoreStatus", json::array(),
      [&](json& step) {
        MethodLocal* statusBuffer = OurBuffer(status);
        MethodLocal* moreBuffer = OurBuffer(moreStatus);
        if (!out || !status || !moreStatus) return E_POINTER;
        if (!statusBuffer || !moreBuffer) return E_INVALIDARG;
        // Send writes "request" and "sent" into this throwaway object, so the transcript entry
        // does not carry them.
        json ignored;
        const DeviceReply reply = Send(48, 0, ignored).reply;
        statusBuffer->Fill({reply.responseCode, reply.commStatus, reply.deviceStatus});
        moreBuffer->Fill({reply.moreStatus.begin(), reply.moreStatus.end()});
        step["status"] = json::array({reply.responseCode, reply.commStatus, reply.deviceStatus});
        // Taken from the buffer and not from the reply: with size 2 and a longer reply only two
        // bytes are recorded, and after a shorter reply the buffer's older bytes show too.
        step["more_status"] = moreBuffer->Bytes();
        step["result"] = *out = reply.responseCode;
        return S_OK;
      },
      status, moreStatus);
}

// ---- displays and texts --------------------------------------------------------------------

HRESULT MethodContext::DisplayResponseStatus(std::int32_t command, std::int16_t code) {
  return Step(
      "DisplayResponseStatus", json::array({command, code}),
      [&](json& step) {
        ItemBase* item = session_->Command(command);
        // Reads the attributes the command holds already, without a fresh evaluation. An unknown
        // command, a command without response codes and an unlisted code all show an empty text.
        step["shown"] = item ? DescriptionOf(item->Properties().value("ResponseCodes", json()),
                                             "Code", code, session_->script.language)
                             : std::string();
        return S_OK;
      },
      command, code);
}

HRESULT MethodContext::DisplayStatusBit(const std::string& name, std::int32_t mask) {
  return Step(
      "DisplayStatusBit", json::array({name, mask}),
      [&](json& step) {
        std::string shown;
        if (ItemBase* item = core().FindItem(name, host::Int(host::ReferenceKind::Variable))) {
          // The type and its bit values are there only after the component has filled the item, so
          // this must come before Properties().
          core().EnsureEvaluated(*item);
          const json type = item->Properties().value("Type", json::object());
          // The mask is compared with each entry's whole value, not bit by bit: mask 6 does not
          // find the entries for 2 and 4. A variable without bit values shows an empty text.
          shown = DescriptionOf(type.value("BitEnumValues", json()), "Value", mask,
                                session_->script.language);
        }
        step["shown"] = shown;
        return S_OK;
      },
      name, mask);
}

HRESULT MethodContext::LocalizeText(const std::string& text, std::string* out) {
  return Step(
      "LocalizeText", json::array({text}),
      [&](json& step) {
        if (!out) return E_POINTER;
        *out = TextIn(text, session_->script.language);
        step["result"] = *out;
        return S_OK;
      },
      text);
}

HRESULT MethodContext::SetLocals(platform::IKeyedCollection* table) {
  // The table is read into the arguments before the step starts; its content is recorded as it
  // stood at this call, and a null table as an empty list.
  return Step(
      "SetLocals", json::array({TableJson(table)}),
      [&](json&) {
        // Replaces any table set earlier; passing null leaves the context without one.
        locals_ = ComPtr<platform::IKeyedCollection>(table);
        return S_OK;
      },
      table);
}

// ---- handing out contexts ------------------------------------------------------------------

HRESULT OpenMethodContext(const CorePtr& core, const std::string& method,
                          IHartMethodContext** out) {
  if (!out) return E_POINTER;
  // Without a session prepared beforehand, one with an empty script is made and kept in the core,
  // so later contexts share its steps and abort list.
  if (!core->methodSession)
    core->methodSession = std::make_shared<MethodSession>(*core, MethodScript{}, method);
  std::shared_ptr<MethodSession> session = core->methodSession;
  // The increment stands left of || so that it happens on each call, whatever the script says. The
  // first context compares 0 > 0 and is in an abort only if the script says so; the second
  // compares 1 > 0 and always is.
  const bool inAbort = session->contextsOpened++ > 0 || session->script.inAbort;
  session->FlushErrors();
  json marker = {{"run", method}, {"call", "GetMethodContext"}};
  marker["args"] = json::array({method});
  marker["in_abort"] = inAbort;
  // Added directly, not through Step, so opening a context does not count as a built-in call. It
  // comes before the context is made, which puts the marker ahead of that context's own steps.
  session->steps.push_back(std::move(marker));
  *out = platform::MakeObject<MethodContext>(core, session, method).detach();
  return S_OK;
}

}  // namespace refhost::detail
