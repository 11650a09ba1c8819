// Host::RunMethod: one scripted run of a method and its transcript.
#include "refhost/method_run.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

#include "refhost/host_state.h"
#include "refhost/message.h"
#include "refhost/method_context.h"
#include "refhost/model.h"

namespace refhost {

using detail::Core;
using nlohmann::json;

namespace {

// The calls of a method context, as the transcript names them.
constexpr std::string_view kContextCalls[] = {
    "Aborted",
    "AbortMethods",
    "SetCommStatusAction",
    "SetAllResponseCodesAction",
    "SetResponseCodeAction",
    "SetDeviceStatusAction",
    "SetNoDeviceAction",
    "Abort",
    "Acknowledge",
    "AddAbortMethod",
    "AssignDouble",
    "DelayFor",
    "DisplayResponseStatus",
    "DisplayStatusBit",
    "AssignFloat",
    "GetFloatValue",
    "GetDeviceVariableValue",
    "GetLocalFloatValue",
    "GetMoreStatus",
    "AssignInteger",
    "GetIntegerValue",
    "ProcessAbort",
    "RemoveAbortMethod",
    "SelectFromList",
    "SendCommandWithStatus",
    "SendCommand",
    "SendCommandTransaction",
    "GetVariableId",
    "LocalizeText",
    "SetLocals",
};

// HRESULT is signed, so the cast makes a failure print as its eight hexadecimal digits: E_FAIL
// gives "0x80004005", ten characters and the terminator within the 16.
std::string Hex(HRESULT hr) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
  return buf;
}

// A name the script uses that the host does not know, or a fault it cannot plan, as
// "PLACE: why"; empty when all are known.
std::string UnknownName(const Core& core, const MethodScript& script) {
  // The checks run in a fixed order and the first miss is returned, so a script with several
  // unknown names reports one at a time.
  const auto variable = host::Int(host::ReferenceKind::Variable);
  const auto method = host::Int(host::ReferenceKind::Method);
  auto noVariable = [](const std::string& where, const std::string& name) {
    return MemberPlace(where, name) + ": no variable named " + Quoted(name);
  };
  for (const auto& [name, value] : script.values)
    if (!core.FindItem(name, variable)) return noVariable("values", name);
  for (std::size_t i = 0; i < script.abortList.size(); ++i)
    if (!core.FindItem(script.abortList[i], method))
      return ElementPlace("abort_list", i) + ": no method named " + Quoted(script.abortList[i]);
  for (const auto& [number, replies] : script.device)
    for (std::size_t i = 0; i < replies.size(); ++i)
      for (const auto& [name, value] : replies[i].set)
        if (!core.FindItem(name, variable))
          return noVariable(ElementPlace("device." + std::to_string(number), i) + ".set", name);
  // These names are matched against kContextCalls, the method context's own calls, while a fault
  // below names a host member; the two sets are checked separately.
  for (std::size_t i = 0; i < script.abortAfter.size(); ++i) {
    const std::string& call = script.abortAfter[i].call;
    if (std::find(std::begin(kContextCalls), std::end(kContextCalls), call) ==
        std::end(kContextCalls))
      return ElementPlace("abort_after", i) + ".call: no context call named " + Quoted(call);
  }
  if (script.fault && !IsHostMember(script.fault->call))
    return "fault.call: no host call named " + Quoted(script.fault->call);
  // A success code can only mean "no object", so it needs a call that has an object to withhold.
  // With S_OK on a call that returns none, the planned fault would change nothing.
  if (script.fault && SUCCEEDED(script.faultCode) && !HandsBackObject(script.fault->call))
    return "fault.code: " + platform::DescribeResult(script.faultCode) + " is no fault on " +
           ForMessage(script.fault->call) + ", which hands back no object";
  return {};
}

// What `stopped` says of a planned fault that fired: nothing unless it ended the run, that is,
// the run failed with the fault's code, or, when the fault answered "no object", failed at all.
std::optional<std::string> PlannedFaultStop(const MethodScript& script, HRESULT result) {
  // Reached without a script fault when one was already pending in the host as the run began; its
  // call and code are not known here, so the text stays general.
  if (!script.fault) {
    if (SUCCEEDED(result)) return std::nullopt;
    return "planned fault: a host call failed";
  }
  const HRESULT code = script.faultCode;
  const std::string call =
      "planned fault: call " + std::to_string(script.fault->nth) + " of " + script.fault->call;
  // The faulted call itself succeeded, so the run cannot end with its code; any failing result is
  // put down to the missing object.
  if (SUCCEEDED(code)) {
    if (SUCCEEDED(result)) return std::nullopt;
    return call + " answered " + platform::DescribeResult(code) + " with no object";
  }
  // Another result means the method got past the fault or failed with a different code. If the
  // fault was E_FAIL and the run returned S_OK, nothing is reported.
  if (result != code) return std::nullopt;
  return call + " failed with " + platform::DescribeResult(code);
}

// The log pattern of a member as the call log writes it: "put_Size" is ".put_Size(", a
// creation ("create HartMethodLocal") is written whole.
std::string Pattern(const std::string& call) {
  // The dot and the parenthesis bound the name on both sides, so "Size" does not give a pattern
  // found inside ".put_Size(".
  return call.rfind("create ", 0) == 0 ? call : "." + call + "(";
}

}  // namespace

bool Host::CheckScriptAgainstHost(const MethodScript& script, std::string* error) const {
  std::string unknown = UnknownName(*state_->core, script);
  if (unknown.empty()) return true;
  if (error) *error = std::move(unknown);
  return false;
}

// Both checks come before the first change to the host, so a refused run leaves its values,
// session and faults as they were. EndMethodRun is the counterpart that takes the session down.
bool Host::BeginMethodRun(const std::string& method, MethodScript script, std::string* error) {
  Core& core = *state_->core;
  auto refuse = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (!core.FindItem(method, host::Int(host::ReferenceKind::Method)))
    return refuse("no method named " + Quoted(method));
  if (!CheckScriptAgainstHost(script, error)) return false;

  // Stored before the commands are evaluated, so that evaluation sees the script's values. Host
  // values the script does not name keep what they had.
  for (const auto& [name, value] : script.values) core.values[name] = value;
  // The host knows its commands before the run (numbers, requests, response texts): what their
  // evaluation reports is not the run's.
  for (detail::ItemBase* item : core.componentModel->Items().Items())
    if (item->Kind() == host::ReferenceKind::Command) core.EnsureEvaluated(*item);
  // Built now because the script is moved into the session below and must not be read after that.
  std::optional<Fault> planned;
  if (script.fault)
    planned = Fault{script.fault->nth, Pattern(script.fault->call), script.faultCode};
  auto session = std::make_shared<detail::MethodSession>(core, std::move(script), method);
  core.methodSession = session;
  // Marks where the run's part of the log begins; taken any earlier, it would include the calls
  // made while evaluating the commands.
  session->logStart = core.Log().size();
  // Planned only after the evaluation above, whose calls could otherwise set the fault off before
  // the method starts.
  if (planned) core.InjectFault(*planned);
  // Read after the injection, so it covers the script's fault as well as one that was pending
  // before.
  session->faultsPlanned = core.FaultPending();
  return true;
}

// Moving the session out leaves the host without one, so a second call, or one with no run begun,
// returns a null JSON value.
json Host::EndMethodRun(HRESULT result) {
  Core& core = *state_->core;
  std::shared_ptr<detail::MethodSession> session = std::move(core.methodSession);
  if (!session) return nullptr;
  const MethodScript& script = session->script;
  session->FlushErrors();
  // A fault that was pending and no longer is has fired. A stop reason already recorded wins. This
  // must precede ClearFaults, after which a fault that never fired would look the same.
  if (session->faultsPlanned && !core.FaultPending() && !session->stopped)
    session->stopped = PlannedFaultStop(script, result);
  if (script.fault) core.ClearFaults();

  json out = json::object();
  out["method"] = session->method;
  out["result"] = Hex(result);
  out["stopped"] = session->stopped ? json(*session->stopped) : json(nullptr);
  out["steps"] = std::move(session->steps);
  out["errors"] = session->Errors();
  json values = json::object();
  // Every value the host holds after the run goes out, not just those the script set.
  for (const auto& [name, value] : core.values) values[name] = VariantJson(value);
  out["values"] = std::move(values);
  out["abort_list"] = session->abortList;
  out["unused_answers"] = session->UnusedAnswers();
  json log = json::array();
  for (std::size_t i = session->logStart; i < core.Log().size(); ++i) log.push_back(core.Log()[i]);
  out["log"] = std::move(log);
  return out;
}

// A plain json object iterates its keys alphabetically, hence the ordered type, which keeps
// insertion order. Anything but an object, such as the null of a run that never began, passes
// through unchanged.
nlohmann::ordered_json TranscriptInOrder(const json& transcript) {
  if (!transcript.is_object()) return nlohmann::ordered_json(transcript);
  static constexpr const char* kOutcomeFirst[] = {
      "method", "result", "stopped", "steps", "errors", "values", "abort_list", "unused_answers"};
  static constexpr const char* kLast = "log";
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (const char* key : kOutcomeFirst)
    if (auto it = transcript.find(key); it != transcript.end()) out[key] = *it;
  for (const auto& [key, value] : transcript.items())
    if (!out.contains(key) && key != kLast) out[key] = value;
  if (auto it = transcript.find(kLast); it != transcript.end()) out[kLast] = *it;
  return out;
}

// True means the method ran, even if it failed: its own result is in the transcript. False means
// the run was refused before the method was called.
bool Host::RunMethod(const std::string& method, MethodScript script, json* transcript,
                     std::string* error) {
  Core& core = *state_->core;
  if (!core.model) {
    if (error) *error = "no component model";
    return false;
  }
  // Read before the script is moved away in the next call.
  const bool inAbortRun = script.inAbort;
  if (!BeginMethodRun(method, std::move(script), error)) return false;
  // The lookup cannot come back null here, since BeginMethodRun refuses a method name that is not
  // found.
  host::IHartItem* obj = core.FindItem(method, host::Int(host::ReferenceKind::Method))->View();
  // The method body gets the address of this pointer and may replace or clear it, so the reference
  // taken here is matched by releasing whatever it holds afterwards, if anything.
  obj->AddRef();
  bool inAbort = inAbortRun;
  const HRESULT hr = core.model->ExecuteMethodBody(core.KernelInterface(), core.ModelInterface(),
                                                   method, &obj, &inAbort);
  if (obj) obj->Release();
  // Called even when no transcript is wanted, because it also removes the session and clears the
  // script's fault.
  json out = EndMethodRun(hr);
  if (transcript) *transcript = std::move(out);
  return true;
}

}  // namespace refhost
