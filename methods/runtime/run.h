// The method runtime: what every method body shares, written once.
//
// How to write a method body
// --------------------------
// A method is two routines. The attribute routine puts label and help in the order its
// description gives (methods/runtime/attributes.h):
//
//   MethodObj MethodAttrs_view_log(KernelArg, ModelArg, MethodObj& Obj) {
//     return HelpThenLabel(Obj, kHelp, kLabel);
//   }
//
// The body declares its locals once, in locals-table order, starts a Run, and then reads like
// the method's steps, one wrapper call per built-in:
//
//   void MethodBody_dac_trim(KernelArg Kernel, ModelArg ComponentModel, const std::string& Name,
//                            ItemObj& Obj, const bool& InAbort) {
//     Locals locals;                                    // the table order, once
//     Int retry(locals, "retry");                       // 32-bit integer, starts at 0
//     Buffer status(locals, "status", 3);               // HartMethodLocal of that size
//     Ids var_ids(locals, "var_ids", 2);                // ids array of that length
//     Buffer disp_string1(locals, "disp_string1", 60);
//     Single low(locals, "low");                        // single-precision float
//     Run run(Kernel, ComponentModel, Name, Obj, InAbort, locals);
//     run.Acknowledge(Localized(kWarning, disp_string1));
//     run.AddAbortMethod("return_to_normal");
//     run.SetCommStatusAction(255, ActionIgnore);
//     run.AssignDouble(kFixAt4mA, 4.0f);                // an array path, resolved right here
//     run.SendCommandWithStatus(40, status);
//     if (const std::uint8_t rc = status.GetByte(0); rc != 0) run.DisplayResponseStatus(40, rc);
//     retry = run.SelectFromList("Again?", var_ids, "Yes;No");
//   }
//
// The Run creates and sizes the buffers, in declaration order, before it obtains the method
// context. Int, Single and Ids behave as their numbers; assigning one local to another copies
// the value. A step that several bodies share is a function taking the Run and the locals it
// needs (methods/analog_output/analog_output.h); its abort checks end the body all the same.
//
// The wrappers carry the rules, so a body never repeats them:
// - Locals hand-over: Acknowledge, SelectFromList, DelayFor, GetDeviceVariableValue and
//   GetLocalFloatValue hand over a new locals table (SetLocals) right before the call: every
//   local in declaration order, numbers and ids copied as they are at that moment, buffers as
//   the buffer objects.
// - Abort check: Abort, Acknowledge, DelayFor, DisplayResponseStatus, DisplayStatusBit,
//   GetDeviceVariableValue, GetLocalFloatValue, GetMoreStatus, GetVariableId, ProcessAbort,
//   SelectFromList, SendCommand, SendCommandTransaction and SendCommandWithStatus read
//   Aborted right after the call, and no other built-in does. When it is set and InAbort is
//   false, the wrapper runs the abort list (each entry through DispatchMethodBody with InAbort
//   true and this run's Obj, then each entry resolved once more) and ends the body; the
//   dispatcher takes that as the body's normal end. With InAbort true the flag is ignored. A
//   wrapper returns only when the body goes on, so a value it returns (a choice, an id) is the
//   one to use.
// - Host failures: every call is checked; a failing call ends the run with its code, no abort
//   run, everything released; a failure inside an abort method's run ends the outer run too.
//
// Texts. A plain default text is passed as it stands ("Choose AO level"). A multilingual text
// that the method turns into the current language is Localized(text, buffer): the wrapper calls
// LocalizeText, puts the result into the buffer (Value), hands over the locals table and reads
// the text back from the buffer for the call (prompt first, then options).
//
// Variables are named by item name ("high_alarm_value") or by an array path: a MethodPath, the
// path (frame::At(array, index or index variable, member)) with the positions of its
// diagnostics (kPathSite<source, line, element column, member column>). The wrapper resolves a
// path at the call, after any text lookup and before the hand-over; one that does not resolve
// reports its diagnostic (at most one) and the built-in gets "!Nothing!". An index variable's
// value is read with GetIntegerValue. Resolve(path) resolves one in a step of its own, where
// the method resolves it before other work.
//
// Ids lists: pass an Ids local (its elements at the call), or nothing / NoIds for the 16-bit 0.
// Ids::Set and Ids::operator[] check the index: ids.Set(0, run.GetVariableId(kPath)).
//
// Numbers: Narrow<std::int16_t>(x) fails the run outside the range (AssignInteger and
// Buffer::SetByte narrow for you). Floating-point expressions are written on Fp and stored with
// Checked, which rounds once to single precision and fails the run on an invalid operation, a
// division by zero or an overflow, found in software (never from hardware flags):
// output = run.Checked(16.0 / (Fp(high) - low) * (Fp(tmp_av) - low) + 4.0). Tested tests an
// expression the same way and keeps its value in double precision, for a comparison:
// run.Tested(Fp(high) - low) == 0.0. A NaN or an infinity that came from the host passes
// through an expression without a fault: Finite(value) fails the run on a computed value that is
// not finite, before it reaches the device. Round(double) rounds a value read from the host
// (GetFloatValue) without a test; an overflow there counts at the next Checked or Tested unless
// a host call comes first.
//
// C++ leaves the order of a call's arguments open: where two arguments each call the host,
// give each its own statement, in the order of the method's steps.
//
// Testing a run: the reference host runs a method from a script of user answers and device
// replies and records a transcript of every context call (refhost/method_run.h,
// `ddhost run METHOD --script FILE`, docs/method-runs.md). Tests run it with Host::RunMethod
// and compare the transcript's steps as (call, args) lines (tests/method_runs.h); bodies of a
// test's own run on the same context (tests/method_bodies.h).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "frame/array_path.h"
#include "frame/diagnostics.h"
#include "frame/routines.h"
#include "methods/runtime/locals.h"
#include "methods/runtime/numbers.h"

namespace methods {

using host::StatusAction;
using items::ItemObj;
using items::KernelArg;
using items::ModelArg;

inline constexpr StatusAction ActionIgnore = StatusAction::ActionIgnore;
inline constexpr StatusAction ActionAbort = StatusAction::ActionAbort;
inline constexpr StatusAction ActionRetry = StatusAction::ActionRetry;

// The name a built-in gets for a reference that did not resolve.
inline constexpr std::string_view kNothing = "!Nothing!";

// The three diagnostics of an array path in a method: at its element column when the element is
// not a collection, at its member column when the member is nothing or not a variable.
struct PathSite {
  std::string_view notCollection;
  std::string_view nothing;
  std::string_view notVariable;
};

// A site whose element and member stand at their own lines and columns.
template <frame::FixedText Source, int ElementLine, int ElementColumn, int MemberLine,
          int MemberColumn>
inline constexpr PathSite kPathSiteAt{
    frame::Diagnostic<Source, ElementLine, ElementColumn, frame::kMustBeCollections>,
    frame::Diagnostic<Source, MemberLine, MemberColumn, frame::kEvaluatesToNothing>,
    frame::Diagnostic<Source, MemberLine, MemberColumn, frame::kMustBeVariables>};
// A site on one line: dynamic_variables[1].ANALOG_VALUE (CMN7_2, line 435, columns 63/69) is
// kPathSite<frame::kCommon2Source, 435, 63, 69>.
template <frame::FixedText Source, int Line, int ElementColumn, int MemberColumn>
inline constexpr PathSite kPathSite = kPathSiteAt<Source, Line, ElementColumn, Line, MemberColumn>;

// array[index].MEMBER at one place of a method.
struct MethodPath {
  frame::ArrayPath path;
  PathSite site;
};

// A variable as a built-in names it: an item name, or an array path resolved at the call.
class VarName {
 public:
  VarName(std::string_view name) : name_(name) {}
  VarName(const char* name) : name_(name) {}
  VarName(const std::string& name) : name_(name) {}
  VarName(const MethodPath& path) : path_(&path) {}

 private:
  friend class Run;
  std::string_view name_;
  const MethodPath* path_ = nullptr;
};

// The text of a prompt or of an option list.
class Prompt {
 public:
  Prompt(std::string_view text) : text_(text) {}
  Prompt(const char* text) : text_(text) {}

 private:
  friend class Run;
  friend Prompt Localized(std::string_view text, Buffer& into);
  Prompt(std::string_view text, Buffer& into) : text_(text), buffer_(&into) {}
  std::string_view text_;
  Buffer* buffer_ = nullptr;
};

// A multilingual text that the built-in turns into the current language through `into`.
inline Prompt Localized(std::string_view text, Buffer& into) {
  return Prompt(text, into);
}

// The ids argument of a prompting built-in: the 16-bit integer 0, or an ids array.
class IdsArg {
 public:
  constexpr IdsArg() = default;
  IdsArg(const Ids& ids) : ids_(&ids) {}
  platform::Variant Value() const;

 private:
  const Ids* ids_ = nullptr;
};
inline constexpr IdsArg NoIds{};

class Run {
 public:
  // Creates and sizes the buffers among `locals`, then obtains the method context.
  Run(KernelArg Kernel, ModelArg ComponentModel, const std::string& Name, ItemObj& Obj,
      const bool& InAbort, Locals& locals);
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // Status policy.
  void SetCommStatusAction(std::uint8_t mask, StatusAction action);
  void SetAllResponseCodesAction(StatusAction action);
  void SetResponseCodeAction(std::uint8_t code, StatusAction action);
  void SetDeviceStatusAction(std::uint8_t mask, StatusAction action);
  void SetNoDeviceAction(StatusAction action);

  // Prompts: locals hand-over before, abort check after.
  std::int32_t Acknowledge(const Prompt& prompt, const IdsArg& ids = NoIds);
  // The chosen option, 0 first.
  std::int32_t SelectFromList(const Prompt& prompt, const IdsArg& ids, const Prompt& options);
  void DelayFor(std::int32_t seconds, const Prompt& prompt, const IdsArg& ids = NoIds);
  std::int32_t GetDeviceVariableValue(const Prompt& prompt, const IdsArg& ids, const VarName& name);
  std::int32_t GetLocalFloatValue(const Prompt& prompt, const IdsArg& ids, Single& value);

  // Device and displays: abort check after.
  std::int32_t SendCommand(std::int32_t command);
  std::int32_t SendCommandTransaction(std::int32_t command, std::int32_t transaction);
  std::int32_t SendCommandWithStatus(std::int32_t command, Buffer& status);
  std::int32_t GetMoreStatus(Buffer& status, Buffer& moreStatus);
  void DisplayResponseStatus(std::int32_t command, std::int16_t code);
  void DisplayStatusBit(const VarName& name, std::int32_t mask);
  std::int16_t GetVariableId(const VarName& name);
  void ProcessAbort();
  void Abort();

  // Values: no abort check.
  bool AssignInteger(const VarName& name, std::int32_t value);
  bool AssignFloat(const VarName& name, float value);
  bool AssignDouble(const VarName& name, float value);
  std::int16_t GetIntegerValue(const VarName& name);
  double GetFloatValue(const VarName& name);

  // The abort list: no abort check.
  bool AddAbortMethod(std::string_view method);
  bool RemoveAbortMethod(std::string_view method);

  // The variable an array path names now, or "!Nothing!" after its diagnostic.
  std::string Resolve(const MethodPath& path);

  // Floating point: the expression rounded to single precision, after the fault test.
  float Checked(Fp expression);
  // The expression's value in double precision, not rounded, after the fault test.
  double Tested(Fp expression);
  // A value read from the host rounded to single precision; an overflow is recorded for the
  // next test, not tested here.
  float Round(double value) { return fp_.Round(value); }

 private:
  template <class... P, class... A>
  void Context(HRESULT (host::IHartMethodContext::*member)(P...), A&&... args);
  template <class R, class... P, class... A>
  R ContextGet(HRESULT (host::IHartMethodContext::*member)(P...), A&&... args);

  std::string NameOf(const VarName& name);
  std::string ResolvePath(const MethodPath& path);
  void Prepare(const Prompt& prompt);
  std::string Text(const Prompt& prompt) const;
  void HandOver();
  void AbortCheck();
  void RunAbortList();
  template <class F>
  void ForEachAbortMethod(F&& each);

  KernelArg kernel_;
  ModelArg model_;
  const std::string& name_;
  ItemObj& obj_;
  const bool& inAbort_;
  Locals& locals_;
  FpStatus fp_;
  platform::ComPtr<host::IHartMethodContext> context_;
  platform::ComPtr<platform::IKeyedCollection> table_;
};

}  // namespace methods
