// The state of one scripted run: answers, replies, call counts, the abort list, the transcript.
#include "refhost/message.h"
#include "refhost/method_context.h"
#include "refhost/model.h"

namespace refhost::detail {

using nlohmann::json;

MethodSession::MethodSession(Core& core, MethodScript script, std::string method)
    : core(core), script(std::move(script)), method(std::move(method)) {
  // The parameter has already been moved from and also hides the member, so the abort list has to
  // be read through this->script.
  abortList = this->script.abortList;
  // Both marks start at the present length of the shared log. Messages reported before this
  // session therefore become no steps and are left out of Errors().
  errorsAtStart_ = errorsSeen_ = core.componentModel->Errors().Messages().size();
}

// Turns the log messages not yet seen into steps of the current run. With errorsSeen_ at 3 and
// five messages in the log, entries 3 and 4 become steps and errorsSeen_ ends at 5.
void MethodSession::FlushErrors() {
  const std::vector<std::string>& messages = core.componentModel->Errors().Messages();
  for (; errorsSeen_ < messages.size(); ++errorsSeen_) {
    json marker = {{"run", CurrentRun()}, {"call", "ReportError"}};
    marker["args"] = json::array({messages[errorsSeen_]});
    steps.push_back(std::move(marker));
  }
}

void MethodSession::AddStep(json step) {
  // Errors reported since the last step come first, which keeps the transcript in the order things
  // happened.
  FlushErrors();
  steps.push_back(std::move(step));
}

std::vector<std::string> MethodSession::Errors() const {
  const std::vector<std::string>& messages = core.componentModel->Errors().Messages();
  return {messages.begin() + static_cast<std::ptrdiff_t>(errorsAtStart_), messages.end()};
}

void MethodSession::Enter(const std::string& method) {
  // Must precede the push: what was reported so far belongs to the calling run, not to the one
  // being entered.
  FlushErrors();
  runs_.push_back(method);
}

void MethodSession::Leave() {
  // Must precede the pop, or the last errors of the ending run would be booked to its caller.
  FlushErrors();
  if (!runs_.empty()) runs_.pop_back();
}

std::string MethodSession::CurrentRun() const {
  return runs_.empty() ? std::string() : runs_.back();
}

bool MethodSession::Count(const std::string& member) {
  // A call past the bound is refused before its member is counted, and the first stop reason is
  // kept.
  if (++calls_ > kCallBound) {
    if (!stopped)
      stopped = "call bound: more than " + std::to_string(kCallBound) + " context calls";
    return false;
  }
  ++callsOf_[member];
  return true;
}

// Expects Count to have counted the present call already, so nth is 1-based: an entry with nth 2
// matches during the second call.
bool MethodSession::AbortsNow(const std::string& member) const {
  auto it = callsOf_.find(member);
  if (it == callsOf_.end()) return false;
  for (const CallCount& after : script.abortAfter)
    if (after.call == member && after.nth == it->second) return true;
  return false;
}

std::optional<Answer> MethodSession::NextAnswer(const std::string& member) {
  if (!script.user) return Answer{};  // no answers given: every prompt is answered "ok"
  if (nextAnswer_ < script.user->size()) return (*script.user)[nextAnswer_++];
  if (!stopped)
    stopped = "script exhausted: no answer left for " + member + " (answer " +
              std::to_string(nextAnswer_ + 1) + ")";
  return std::nullopt;
}

std::size_t MethodSession::UnusedAnswers() const {
  return script.user ? script.user->size() - nextAnswer_ : 0;
}

// NextAnswer has already moved nextAnswer_ past the rejected answer, so it serves here as the
// 1-based number without adding 1.
HRESULT MethodSession::WrongAnswer(const std::string& member, const Answer& answer,
                                   const json& shown) {
  if (!stopped)
    stopped = "wrong answer for " + member + ": " + AnswerText(answer) + " (answer " +
              std::to_string(nextAnswer_) + ") at the prompt " +
              Quoted(shown.is_string() ? shown.get<std::string>() : std::string());
  return E_INVALIDARG;
}

DeviceReply MethodSession::NextReply(std::int32_t command) {
  auto it = script.device.find(command);
  if (it == script.device.end()) return DeviceReply{};
  std::size_t& next = nextReply_[command];
  // The last reply repeats once the list is used up: two replies are given as entries 0, 1, 1, 1.
  const DeviceReply& reply = it->second[std::min(next, it->second.size() - 1)];
  ++next;
  return reply;
}

const std::vector<std::string>& MethodSession::VariableIds() {
  // Built once and then kept, so positions in the list stay fixed for the session; variables added
  // later do not appear.
  if (!variables_) {
    variables_.emplace();
    for (ItemBase* item : core.componentModel->Items().Items())
      if (item->Kind() == host::ReferenceKind::Variable)
        variables_->push_back(InfoOf(item->Reference()).name);
  }
  return *variables_;
}

bool MethodSession::IsVariable(const std::string& name) const {
  return core.FindItem(name, host::Int(host::ReferenceKind::Variable)) != nullptr;
}

bool MethodSession::IsMethod(const std::string& name) const {
  return core.FindItem(name, host::Int(host::ReferenceKind::Method)) != nullptr;
}

ItemBase* MethodSession::Command(std::int32_t number) {
  if (auto known = commands_.find(number); known != commands_.end()) return known->second;
  ItemBase* found = nullptr;
  for (ItemBase* item : core.componentModel->Items().Items()) {
    if (item->Kind() != host::ReferenceKind::Command) continue;
    // Number is read from the item's properties, so the item is evaluated first.
    core.EnsureEvaluated(*item);
    if (item->Properties().value("Number", -1) == number) {
      found = item;
      break;
    }
  }
  // A failed search is stored as null too, so the same number is not searched for twice.
  return commands_[number] = found;
}

}  // namespace refhost::detail
