// The reference host's method context: a scripted user, a simulated device, method-local
// buffers and the transcript of a run (docs/method-runs.md).
#pragma once
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "refhost/items.h"
#include "refhost/method_run.h"

namespace refhost::detail {

template <>
struct Names<host::IHartMethodContext> {
  static constexpr const char* iface = "IHartMethodContext";
  static constexpr const char* cls = "HartMethodContext";
};
template <>
struct Names<host::IHartMethodLocal> {
  static constexpr const char* iface = "IHartMethodLocal";
  static constexpr const char* cls = "HartMethodLocal";
};
template <>
struct Names<host::IHartAbortMethodList> {
  static constexpr const char* iface = "IHartAbortMethodList";
  static constexpr const char* cls = "HartAbortMethodList";
};

// The most context calls a run may make; the next one fails.
inline constexpr int kCallBound = 10000;
// How often the host sends a command again while its reply asks for a retry.
inline constexpr int kRetries = 10;

// One run that the host started with ExecuteMethodBody, with the runs of its abort methods:
// the script and how far it has been used, the abort list, and the transcript.
class MethodSession {
 public:
  MethodSession(Core& core, MethodScript script, std::string method);

  Core& core;
  const MethodScript script;
  const std::string method;  // the method the host started
  std::size_t logStart = 0;
  bool faultsPlanned = false;
  std::vector<std::string> abortList;
  nlohmann::json steps = nlohmann::json::array();
  std::optional<std::string> stopped;
  int contextsOpened = 0;

  // Records a step, after a ReportError marker for each message reported since the last step.
  void AddStep(nlohmann::json step);
  void FlushErrors();
  // A run of a method begins (its context is handed out) and ends (its context is released);
  // a diagnostic belongs to the innermost run going on.
  void Enter(const std::string& method);
  void Leave();
  std::string CurrentRun() const;
  // Messages reported through the error log since the session began.
  std::vector<std::string> Errors() const;

  // Counts one context call; false (and the reason in `stopped`) past the call bound.
  bool Count(const std::string& member);
  // Whether the calls counted so far make this the moment an abort_after entry fires.
  bool AbortsNow(const std::string& member) const;
  // The user's next answer; nullopt (and the reason in `stopped`) when none is left.
  std::optional<Answer> NextAnswer(const std::string& member);
  // How many of the script's answers the run has not taken; 0 when the script gives none (every
  // prompt is then answered "ok").
  std::size_t UnusedAnswers() const;
  // Ends the run at a wrong answer to a prompt (`shown`, as the user saw it: a text): the
  // reason in `stopped`, which names the answer and the prompt.
  HRESULT WrongAnswer(const std::string& member, const Answer& answer, const nlohmann::json& shown);
  // The device's next reply to a command (the last one repeats; none: all zeros).
  DeviceReply NextReply(std::int32_t command);

  // Variables by position among the registered variables (the ids of numbered placeholders).
  const std::vector<std::string>& VariableIds();
  bool IsVariable(const std::string& name) const;
  bool IsMethod(const std::string& name) const;
  // The registered command of that number, evaluated on demand; null when there is none.
  ItemBase* Command(std::int32_t number);

 private:
  std::vector<std::string> runs_;
  std::size_t errorsAtStart_;
  std::size_t errorsSeen_;
  std::size_t nextAnswer_ = 0;
  int calls_ = 0;
  std::map<std::string, int> callsOf_;
  std::map<std::int32_t, std::size_t> nextReply_;
  std::optional<std::vector<std::string>> variables_;
  std::map<std::int32_t, ItemBase*> commands_;
};

// A method-local buffer. It keeps the whole text put into it, whatever its size; bytes are
// read and written only below its size.
class MethodLocal final : public Record<MethodLocal, IHartMethodLocal> {
 public:
  using Record::Record;
  HRESULT put_Size(std::int32_t size) override;
  HRESULT get_Value(std::string* out) override;
  HRESULT put_Value(const std::string& text) override;
  HRESULT GetByte(std::int32_t index, std::uint8_t* out) override;
  HRESULT SetByte(std::int32_t index, std::uint8_t value) override;
  // {"size": N, "text": "..."} after a put of Value, else {"size": N, "bytes": [...]}.
  nlohmann::json Json() const override;
  // The host's own fill (a command's status): the bytes from 0, without a call of its own.
  void Fill(const std::vector<std::uint8_t>& bytes);
  std::vector<std::uint8_t> Bytes() const;
  const std::string& Text() const { return data_; }

 private:
  std::int32_t size_ = 0;
  std::string data_;
  bool text_ = false;
};

// A snapshot of the abort list, as AbortMethods hands it out.
class AbortMethodList final : public Record<AbortMethodList, IHartAbortMethodList> {
 public:
  AbortMethodList(CorePtr core, std::vector<ComPtr<IUnknown>> entries)
      : Record(std::move(core)), entries_(std::move(entries)) {}
  HRESULT get_Count(std::int32_t* out) override;
  HRESULT get__NewEnum(IUnknown** out) override;
  nlohmann::json Json() const override { return nullptr; }

 private:
  std::vector<ComPtr<IUnknown>> entries_;
};

// The context of one run (the method's own, or one abort method's).
class MethodContext final : public Record<MethodContext, IHartMethodContext> {
 public:
  MethodContext(CorePtr core, std::shared_ptr<MethodSession> session, std::string method);
  ~MethodContext() override;

  HRESULT get_Aborted(bool* out) override;
  HRESULT get_AbortMethods(IHartAbortMethodList** out) override;
  HRESULT SetCommStatusAction(std::uint8_t mask, std::int32_t action) override;
  HRESULT SetAllResponseCodesAction(std::int32_t action) override;
  HRESULT SetResponseCodeAction(std::uint8_t code, std::int32_t action) override;
  HRESULT SetDeviceStatusAction(std::uint8_t mask, std::int32_t action) override;
  HRESULT SetNoDeviceAction(std::int32_t action) override;
  HRESULT Abort(bool* value) override;
  HRESULT Acknowledge(const std::string& prompt, const Variant& ids, std::int32_t* out) override;
  HRESULT AddAbortMethod(const std::string& method, bool* out) override;
  HRESULT AssignDouble(const std::string& name, float value, bool* out) override;
  HRESULT DelayFor(std::int32_t seconds, const std::string& prompt, const Variant& ids) override;
  HRESULT DisplayResponseStatus(std::int32_t command, std::int16_t code) override;
  HRESULT DisplayStatusBit(const std::string& name, std::int32_t mask) override;
  HRESULT AssignFloat(const std::string& name, float value, bool* out) override;
  HRESULT GetFloatValue(const std::string& name, double* out) override;
  HRESULT GetDeviceVariableValue(const std::string& prompt, const Variant& ids,
                                 const std::string& name, std::int32_t* out) override;
  HRESULT GetLocalFloatValue(const std::string& prompt, const Variant& ids, float* value,
                             std::int32_t* out) override;
  HRESULT GetMoreStatus(IHartMethodLocal* status, IHartMethodLocal* moreStatus,
                        std::int32_t* out) override;
  HRESULT AssignInteger(const std::string& name, std::int16_t value, bool* out) override;
  HRESULT GetIntegerValue(const std::string& name, std::int16_t* out) override;
  HRESULT ProcessAbort() override;
  HRESULT RemoveAbortMethod(const std::string& method, bool* out) override;
  HRESULT SelectFromList(const std::string& prompt, const Variant& ids, const std::string& options,
                         std::int32_t* out) override;
  HRESULT SendCommandWithStatus(std::int32_t command, IHartMethodLocal* status,
                                std::int32_t* out) override;
  HRESULT SendCommand(std::int32_t command, std::int32_t* out) override;
  HRESULT SendCommandTransaction(std::int32_t command, std::int32_t transaction,
                                 std::int32_t* out) override;
  HRESULT GetVariableId(const std::string& name, std::int16_t* out) override;
  HRESULT LocalizeText(const std::string& text, std::string* out) override;
  HRESULT SetLocals(platform::IKeyedCollection* table) override;
  nlohmann::json Json() const override { return nullptr; }

 private:
  struct Sent {
    DeviceReply reply;
    int sent = 0;
  };

  // One context call: logged and fault-checked as every host call, counted against the call
  // bound, recorded as a step (with `args`); `body` fills in the step and returns the result.
  template <class Body, class... A>
  HRESULT Step(const std::string& member, nlohmann::json args, Body&& body, const A&... logArgs);
  template <class V>
  HRESULT AssignStep(const char* member, const std::string& name, V value, const Variant& stored,
                     bool* out);
  // The user's answer to a prompt (`shown`, the prompt as the user sees it), checked against
  // the kinds the built-in takes.
  HRESULT Answered(const std::string& member, std::initializer_list<Answer::Kind> kinds,
                   const nlohmann::json& shown, Answer* out);
  // Sends a command as the status policy says, recording request, sent and status.
  Sent Send(std::int32_t command, std::int32_t transaction, nlohmann::json& step);
  std::int32_t ActionFor(const DeviceReply& reply) const;
  // A prompt as the user sees it: placeholders filled from the ids and the locals table.
  std::string Shown(const std::string& prompt, const Variant& ids) const;
  bool Assign(const std::string& name, const Variant& value);
  Variant ValueOf(const std::string& name) const;

  std::shared_ptr<MethodSession> session_;
  std::string method_;
  bool aborted_ = false;
  std::array<std::int32_t, 256> responseActions_{};
  std::array<std::int32_t, 8> commActions_{};
  std::array<std::int32_t, 8> deviceActions_{};
  std::int32_t noDeviceAction_ = 0;
  ComPtr<platform::IKeyedCollection> locals_;
};

// GetMethodContext: a new context for a run of `method`, in the host's current session.
HRESULT OpenMethodContext(const CorePtr& core, const std::string& method, IHartMethodContext** out);

// Texts as the host presents them.
// The variant of a multilingual text in a language ("en" is the default text).
std::string TextIn(const std::string& text, const std::string& language);
// A value in a prompt: the shortest decimal of a number, a text as it stands; with a C format
// ("14.5E") when one is given and it suits the value.
std::string ValueText(const Variant& value, const std::string& format);

}  // namespace refhost::detail
