/*
 * Carries out the steps of a method body as checked calls on the host's method context. A prompt
 * step localizes its texts, hands over a fresh table of the locals, reads the texts back and then
 * makes its call; device steps need no table. Both kinds end in AbortCheck, which on an abort runs
 * the registered abort methods and leaves the body by throwing MethodEnded. Policy, value and
 * abort-list calls do not look for an abort, so one is noticed at the next prompt or device step.
 */
#include "methods/runtime/run.h"

#include "platform/com.h"

namespace methods {

using frame::Call;
using frame::CallGet;
using frame::Get;
using host::IHartMethodContext;
using platform::ComPtr;
using platform::Variant;

// Without an ids array the host receives the 16-bit integer 0 in its place, not an empty array.
Variant IdsArg::Value() const {
  return ids_ ? ids_->TableValue() : Variant::I2(0);
}

Run::Run(KernelArg Kernel, ModelArg ComponentModel, const std::string& Name, ItemObj& Obj,
         const bool& InAbort, Locals& locals)
    : kernel_(std::move(Kernel)),
      model_(std::move(ComponentModel)),
      name_(Name),
      obj_(Obj),
      inAbort_(InAbort),
      locals_(locals) {
  // Each buffer keeps a pointer to fp_, so it may be used only while this Run exists.
  for (Buffer* buffer : locals_.Buffers()) buffer->Create(fp_);
  context_ = CallGet<IHartMethodContext>(model_, &host::IHartComponentModel::GetMethodContext,
                                         obj_.get(), name_);
  frame::Deref(context_);
}

// Every context call is checked; the floating-point status starts afresh after it.
template <class... P, class... A>
void Run::Context(HRESULT (IHartMethodContext::*member)(P...), A&&... args) {
  Call(context_, member, std::forward<A>(args)...);
  fp_.Clear();
}

template <class R, class... P, class... A>
R Run::ContextGet(HRESULT (IHartMethodContext::*member)(P...), A&&... args) {
  // The address of out goes in as the last argument, so this fits only context methods whose
  // result parameter comes last: a call with one command number becomes a call with that number
  // and &out.
  R out{};
  Context(member, std::forward<A>(args)..., &out);
  return out;
}

// ---- status policy -----------------------------------------------------------------------

void Run::SetCommStatusAction(std::uint8_t mask, StatusAction action) {
  Context(&IHartMethodContext::SetCommStatusAction, mask, host::Int(action));
}
void Run::SetAllResponseCodesAction(StatusAction action) {
  Context(&IHartMethodContext::SetAllResponseCodesAction, host::Int(action));
}
void Run::SetResponseCodeAction(std::uint8_t code, StatusAction action) {
  Context(&IHartMethodContext::SetResponseCodeAction, code, host::Int(action));
}
void Run::SetDeviceStatusAction(std::uint8_t mask, StatusAction action) {
  Context(&IHartMethodContext::SetDeviceStatusAction, mask, host::Int(action));
}
void Run::SetNoDeviceAction(StatusAction action) {
  Context(&IHartMethodContext::SetNoDeviceAction, host::Int(action));
}

// ---- prompts -----------------------------------------------------------------------------

// A multilingual prompt goes through LocalizeText into its buffer.
void Run::Prepare(const Prompt& prompt) {
  // This must run before Text, which reads the buffer back and would otherwise return what an
  // earlier prompt left there.
  if (!prompt.buffer_) return;
  prompt.buffer_->Put(
      ContextGet<std::string>(&IHartMethodContext::LocalizeText, std::string(prompt.text_)));
}

// The text for the call: read back from the buffer, or the plain text.
std::string Run::Text(const Prompt& prompt) const {
  return prompt.buffer_ ? prompt.buffer_->Value() : std::string(prompt.text_);
}

// A new locals table with every local in declaration order, handed to the context.
void Run::HandOver() {
  // Numbers and ids are copied into the table, so one kept from an earlier prompt would show old
  // values in the placeholders.
  ComPtr<platform::IKeyedCollection> table;
  frame::Check(platform::CreateKeyedCollection(table.put()));
  for (const Local* local : locals_.Entries())
    frame::Check(frame::Deref(table)->Add(local->TableValue(), std::string(local->Name())));
  // The member keeps a reference to the table after this function returns, when the local pointer
  // is gone.
  table_ = table;
  Context(&IHartMethodContext::SetLocals, table_.get());
}

std::int32_t Run::Acknowledge(const Prompt& prompt, const IdsArg& ids) {
  Prepare(prompt);
  HandOver();
  const std::string text = Text(prompt);
  const auto result = ContextGet<std::int32_t>(&IHartMethodContext::Acknowledge, text, ids.Value());
  AbortCheck();
  return result;
}

// The index is passed on without a range check, and callers match it to the option order: for the
// PV list, 2 stands for Diff and selects kDifferential. Both texts are prepared before the
// hand-over.
std::int32_t Run::SelectFromList(const Prompt& prompt, const IdsArg& ids, const Prompt& options) {
  Prepare(prompt);
  Prepare(options);
  HandOver();
  const std::string text = Text(prompt);
  const std::string list = Text(options);
  const auto choice =
      ContextGet<std::int32_t>(&IHartMethodContext::SelectFromList, text, ids.Value(), list);
  // An abort throws here, so the caller gets a choice only when the run goes on or is itself an
  // abort method.
  AbortCheck();
  return choice;
}

void Run::DelayFor(std::int32_t seconds, const Prompt& prompt, const IdsArg& ids) {
  Prepare(prompt);
  HandOver();
  const std::string text = Text(prompt);
  Context(&IHartMethodContext::DelayFor, seconds, text, ids.Value());
  AbortCheck();
}

std::int32_t Run::GetDeviceVariableValue(const Prompt& prompt, const IdsArg& ids,
                                         const VarName& name) {
  Prepare(prompt);
  // An array path is resolved by host calls at this point; one that leads nowhere yields kNothing,
  // which is then passed on as the variable name.
  const std::string variable = NameOf(name);
  HandOver();
  const std::string text = Text(prompt);
  const auto result = ContextGet<std::int32_t>(&IHartMethodContext::GetDeviceVariableValue, text,
                                               ids.Value(), variable);
  AbortCheck();
  return result;
}

std::int32_t Run::GetLocalFloatValue(const Prompt& prompt, const IdsArg& ids, Single& value) {
  Prepare(prompt);
  HandOver();
  const std::string text = Text(prompt);
  // The host writes straight into the local, while the table handed over above holds a copy of its
  // former value. The new value enters a table at the next prompt.
  const auto result = ContextGet<std::int32_t>(&IHartMethodContext::GetLocalFloatValue, text,
                                               ids.Value(), value.Storage());
  AbortCheck();
  return result;
}

// ---- device and displays -----------------------------------------------------------------

std::int32_t Run::SendCommand(std::int32_t command) {
  const auto result = ContextGet<std::int32_t>(&IHartMethodContext::SendCommand, command);
  AbortCheck();
  return result;
}

std::int32_t Run::SendCommandTransaction(std::int32_t command, std::int32_t transaction) {
  const auto result =
      ContextGet<std::int32_t>(&IHartMethodContext::SendCommandTransaction, command, transaction);
  AbortCheck();
  return result;
}

std::int32_t Run::SendCommandWithStatus(std::int32_t command, Buffer& status) {
  // The host gets the buffer object itself, so the caller reads the outcome with GetByte
  // afterwards. In the re-mapping body a non-zero byte 0 leads to the response display and the
  // offer to try again.
  const auto result = ContextGet<std::int32_t>(&IHartMethodContext::SendCommandWithStatus, command,
                                               status.Object());
  AbortCheck();
  return result;
}

std::int32_t Run::GetMoreStatus(Buffer& status, Buffer& moreStatus) {
  const auto result = ContextGet<std::int32_t>(&IHartMethodContext::GetMoreStatus, status.Object(),
                                               moreStatus.Object());
  AbortCheck();
  return result;
}

void Run::DisplayResponseStatus(std::int32_t command, std::int16_t code) {
  Context(&IHartMethodContext::DisplayResponseStatus, command, code);
  AbortCheck();
}

void Run::DisplayStatusBit(const VarName& name, std::int32_t mask) {
  const std::string variable = NameOf(name);
  Context(&IHartMethodContext::DisplayStatusBit, variable, mask);
  AbortCheck();
}

std::int16_t Run::GetVariableId(const VarName& name) {
  const std::string variable = NameOf(name);
  const auto id = ContextGet<std::int16_t>(&IHartMethodContext::GetVariableId, variable);
  AbortCheck();
  return id;
}

void Run::ProcessAbort() {
  Context(&IHartMethodContext::ProcessAbort);
  // Control returns to the caller when the context reports no abort or this run is an abort
  // method, so the code after a ProcessAbort or Abort call must be able to carry on.
  AbortCheck();
}

// Abort takes a Boolean by reference holding False, which the body does not read afterwards.
void Run::Abort() {
  bool flag = false;
  Context(&IHartMethodContext::Abort, &flag);
  AbortCheck();
}

// ---- values and the abort list -----------------------------------------------------------

bool Run::AssignInteger(const VarName& name, std::int32_t value) {
  // Narrowing comes first, so a value beyond 16 bits, such as 40000, throws before the name is
  // resolved or anything is assigned; 250 passes.
  const auto narrow = Narrow<std::int16_t>(value);
  const std::string variable = NameOf(name);
  return ContextGet<bool>(&IHartMethodContext::AssignInteger, variable, narrow);
}

bool Run::AssignFloat(const VarName& name, float value) {
  const std::string variable = NameOf(name);
  return ContextGet<bool>(&IHartMethodContext::AssignFloat, variable, value);
}

// The value arrives in single precision, so the double assignment gains no digits: 0.1 comes in as
// about 0.1000000015.
bool Run::AssignDouble(const VarName& name, float value) {
  const std::string variable = NameOf(name);
  return ContextGet<bool>(&IHartMethodContext::AssignDouble, variable, value);
}

std::int16_t Run::GetIntegerValue(const VarName& name) {
  const std::string variable = NameOf(name);
  return ContextGet<std::int16_t>(&IHartMethodContext::GetIntegerValue, variable);
}

// This read clears fp_, but an Fp carries its own faults, so one raised earlier in the same
// expression still reaches Checked or Tested.
double Run::GetFloatValue(const VarName& name) {
  const std::string variable = NameOf(name);
  return ContextGet<double>(&IHartMethodContext::GetFloatValue, variable);
}

// The list is kept by the context and fetched only once an abort has been seen, so the entries
// present at that moment count.
bool Run::AddAbortMethod(std::string_view method) {
  return ContextGet<bool>(&IHartMethodContext::AddAbortMethod, std::string(method));
}

bool Run::RemoveAbortMethod(std::string_view method) {
  return ContextGet<bool>(&IHartMethodContext::RemoveAbortMethod, std::string(method));
}

float Run::Checked(Fp expression) {
  fp_.Record(expression.Faults());
  // Rounding can add an overflow, so the test has to follow it: 1e39 is finite as a double but
  // beyond single precision, and testing first would let it through as an infinity. An infinity
  // that came in from an operand raises no fault and is returned.
  const float result = fp_.Round(expression.Value());
  fp_.Test();
  return result;
}

double Run::Tested(Fp expression) {
  fp_.Record(expression.Faults());
  // No rounding takes place here, so 1e39 passes where Checked would throw.
  fp_.Test();
  return expression.Value();
}

// ---- abort check and abort run -----------------------------------------------------------

void Run::AbortCheck() {
  const bool aborted = ContextGet<bool>(&IHartMethodContext::get_Aborted);
  // Within an abort method the flag is ignored; acting on it would start the abort list again from
  // inside itself.
  if (!aborted || inAbort_) return;
  RunAbortList();
  // Thrown after the list has run, so the abort methods work while the body's locals still exist;
  // the exception then leaves the body from any helper depth.
  throw items::MethodEnded{};
}

// Walks the abort list as the context hands it out now, one entry at a time.
template <class F>
void Run::ForEachAbortMethod(F&& each) {
  ComPtr<host::IHartAbortMethodList> list = Get(context_, &IHartMethodContext::get_AbortMethods);
  frame::ForEach<host::IHartItemRef>(Get(list, &host::IHartAbortMethodList::get__NewEnum), each);
}

// First pass: each entry looked up in the item list (its method view asked for and not used)
// and run by name with InAbort true, the outer run's Obj handed on. Second pass: each entry
// resolved once more through the kernel.
void Run::RunAbortList() {
  ForEachAbortMethod([&](const ComPtr<host::IHartItemRef>& entry) {
    ComPtr<host::IHartItemList> items = Get(model_, &host::IHartComponentModel::get_Items);
    ComPtr<host::IHartItem> item =
        CallGet<host::IHartItem>(items, &host::IHartItemList::Item, entry.get());
    Get(item, &host::IHartItem::get_AsMethod);
    std::string method;
    Call(entry, &host::IHartItemRef::get_Name, &method);
    const bool inAbort = true;
    // With InAbort true, the AbortCheck of the nested run returns at once, so the abort still
    // reported by the context does not cut the abort method short.
    items::DispatchMethodBody(kernel_, model_, method, obj_, inAbort);
  });
  // The list is fetched again, so this pass follows it as the abort methods left it.
  ForEachAbortMethod([&](const ComPtr<host::IHartItemRef>& entry) {
    CallGet<host::IHartMethod>(kernel_, &host::IHartKernel::ResolveMethod, entry.get());
  });
}

}  // namespace methods
