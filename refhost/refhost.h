// The reference host: an in-memory implementation of the host object model that loads the
// component as a host would, records every host call, can make calls fail on purpose, holds
// variable values, evaluates items on demand and dumps everything written into its objects.
#pragma once
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/datamodel.h"
#include "host/model.h"
#include "platform/com.h"

namespace refhost {

struct MethodScript;
using platform::ComPtr;
using platform::Variant;

// The component module, loaded by path through dlopen and reached only through its exports.
class Component {
 public:
  // nullptr and a one-line reason in *error when the module cannot be loaded or lacks exports.
  // The file is checked first (platform::OpenModule): one the loader could not take is refused
  // in words, never handed over; a path without a slash is a file in the current folder.
  static std::unique_ptr<Component> Load(const std::string& path, std::string* error);
  // The module that `handle` (the loader's) names, loaded from `path` by other means (as a
  // registered module is loaded, say); nullptr and a one-line reason in *error, as Load says,
  // when it lacks exports.
  static std::unique_ptr<Component> Loaded(const std::string& path, void* handle,
                                           std::string* error);
  // The module built beside the running program (or the build's bin folder).
  static std::string DefaultPath();
  ~Component();

  HRESULT GetClassObject(const platform::Guid& clsid, const platform::Guid& iid, void** out) const;
  HRESULT CanUnloadNow() const;
  // Creates an object of one of the module's classes through its class factory.
  HRESULT CreateInstance(const platform::Guid& clsid, const platform::Guid& iid, void** out) const;
  // Creates a DDDataModel through the module's class factory.
  HRESULT CreateDataModel(ComPtr<host::IDDDataModel>* out) const;
  const std::string& Path() const { return path_; }
  void* Handle() const { return handle_; }

 private:
  Component() = default;
  std::string path_;
  void* handle_ = nullptr;
  platform::DllGetClassObjectFn get_class_object_ = nullptr;
  platform::DllCanUnloadNowFn can_unload_now_ = nullptr;
};

// The one line for a module that cannot be loaded: "cannot load module PATH: WHY", the path as
// it was given (shortened when long, as a message repeats input), the reason whole; both
// escaped.
std::string CannotLoadModule(const std::string& path, const std::string& why);

// A planned failure: the nth host call from now (1-based), or, with a pattern, the nth call
// from now whose log line contains `pattern` (the first when nth is 0 or 1), returns `code`
// instead of doing its work. Record creation counts as a call ("create HartEnumValue"). A
// fault fires once; one with neither pattern nor nth is ignored. Its code may be a success code:
// the call then answers with that code and does nothing (an object out argument stays empty), which
// stands for "no object". Calls made during evaluation on demand are not counted and never fail.
struct Fault {
  int nth = 0;
  std::string pattern;
  HRESULT code = E_FAIL;

  static Fault Nth(int n, HRESULT code = E_FAIL) { return Fault{n, {}, code}; }
  static Fault Matching(std::string pattern, HRESULT code = E_FAIL) {
    return Fault{0, std::move(pattern), code};
  }
};

// A value that the component read through IHartVariable.get_Value: the variable's name and
// the value the host handed over.
struct ValueRead {
  std::string variable;
  Variant value;
};

// The call log.
// One line per host call that the component makes, in call order:
//   Interface.member(arguments)
//     IHartVariable.put_Label("Sensor 1 type")
//     IHartClassSet.SetClass(3, true)
//     IHartVarType.SetMinValue(0, I2:0)
//     IHartItemRef.Init("units_code", 0)
//     IHartKernel.ResolveVariable(units_code/0)
//     IHartReferenceList.Add(read_pv/1, 0, 0)
//     IHartVariable.get_Type()
//   create <host class>         for a record created by class id: create HartEnumValue
// Arguments in declaration order, separated by ", "; out arguments are not shown.
//   strings    JSON-escaped in double quotes; UTF-8 unchanged but for C1 and bidirectional
//              controls (\u009b, \u202e), and bytes that are not UTF-8 become U+FFFD
//   integers   decimal; Booleans true / false
//   variants   Variant::ToString: I2:21, I4:999999, R8:3.3, BOOL:true, EMPTY; a text as
//              BSTR:"x", escaped as a string is
//   objects    an item reference as name/kind (units_code/0); an item as its reference;
//              any other record by its class name (HartEnumValue); an empty one as Nothing
// The member shared by an item's typed interface and its generic view is logged under the
// interface it was called through: IHartVariable.get_Reference() / IHartItem.get_Reference().
// A call that fails (a planned fault or a real error) ends with " -> " and the result, e.g.
//   IHartVariable.put_Label("x") -> 0x80004005 E_FAIL
//
// The kernel. Resolve* find the registered item by the reference's name and kind (S_OK and
// nothing when there is none, or when it is of another class). GetArrayElement takes the
// element whose Index equals the index variant by numeric value (EMPTY counts 0, BOOL true -1);
// a string or object index, or no such element, gives S_OK and nothing; the answer is the
// registered item the element's reference names. GetCollectionMember takes the member whose
// Name equals the BSTR exactly. Evaluation on demand: the first time the kernel hands out an
// item, or looks into the array or collection it is given, and that item has not been
// evaluated yet, the host calls the component's evaluating member for it. Such nested
// evaluations are quiet (not logged, not counted, never failed by a planned fault) and an item
// is never evaluated again inside its own evaluation.
class Host {
 public:
  // Registers the host's record classes with the platform for as long as the host lives (while
  // several hosts live, the newest one creates the records) and starts with DefaultValues().
  // With an empty model, InitAll and Evaluate return E_POINTER.
  explicit Host(ComPtr<host::IDDDataModel> model);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  const ComPtr<host::IDDDataModel>& Model() const;
  ComPtr<host::IHartKernel> Kernel() const;
  ComPtr<host::IHartComponentModel> ComponentModel() const;
  ComPtr<host::IHartReferenceList> CommandList() const;
  ComPtr<host::IHartReferenceList> RelationList() const;

  // Calls the eight catalogue members in interface order; stops at the first failure and
  // returns its code.
  HRESULT InitAll();
  // The registered object of an item (the last one registered under that name), or empty.
  ComPtr<host::IHartItem> Find(const std::string& name) const;
  // The names of the registered items of one kind (a ReferenceKind number; every kind when
  // negative), in catalogue order.
  std::vector<std::string> ItemNames(std::int32_t kind = -1) const;
  // Calls the evaluating member of the item's kind on its registered object (its calls are
  // logged) and marks the item evaluated; the member's result. E_INVALIDARG when no item of
  // that name is registered.
  HRESULT Evaluate(const std::string& name);
  // Evaluates every registered item not evaluated yet (by Evaluate or on demand), in
  // catalogue order, going on after a failure; the first failure's code, and in *failed (when
  // given) the name of the item whose evaluation returned it.
  HRESULT EvaluateAll(std::string* failed = nullptr);
  // The last value an evaluation read through its own calls (evaluation on demand inside it
  // not counted): that of the latest Evaluate, or after EvaluateAll that of the evaluation whose
  // failure it returned; none when it read none. The value a request failed on is most often
  // the last one it read: a text where a condition compares numbers fails it at once.
  std::optional<ValueRead> LastValueRead() const;

  // Current values of variables (what IHartVariable.Value returns).
  void SetValue(const std::string& name, const Variant& value);
  Variant Value(const std::string& name) const;

  // The call log: one line per host call, in call order (see the format above). On by
  // default; with it off a call costs a counter increment (benchmarks).
  void EnableLog(bool on);
  bool LogEnabled() const;
  const std::vector<std::string>& Log() const;
  void ClearLog();
  // Host calls made so far (record creations included, nested evaluation not), counted
  // whether the log is on or off.
  std::uint64_t CallCount() const;

  void InjectFault(const Fault& fault);
  void ClearFaults();

  // Messages reported through the error log, in order.
  std::vector<std::string> Errors() const;

  // Runs a method through ExecuteMethodBody with a scripted method context
  // (refhost/method_run.h): the script's values are set, its fault planned, and the transcript
  // of docs/method-runs.md written to *transcript. False, with a one-line reason and nothing
  // run, when the method or a name the script uses is not registered, or the script's fault
  // names no member of the host or gives a success code to a call that hands back no object.
  // The script is taken by value: a caller done with it moves it in.
  bool RunMethod(const std::string& method, MethodScript script, nlohmann::json* transcript,
                 std::string* error);
  // Whether every name the script uses is registered, and its fault one the host can plan:
  // false, and in *error "PLACE: why" naming the script's place ("abort_list[1]: no method
  // named ...", "fault.call: no host call named ..."), when not. RunMethod checks the same.
  bool CheckScriptAgainstHost(const MethodScript& script, std::string* error) const;
  // The same in two halves, for a caller that runs a method body itself: BeginMethodRun
  // prepares the scripted context for the run of `method` (false and a reason as above);
  // EndMethodRun gives the transcript with the result the run ended with.
  bool BeginMethodRun(const std::string& method, MethodScript script, std::string* error);
  nlohmann::json EndMethodRun(HRESULT result);

  // The JSON document of docs/dump-format.md (the "identity" section is left out).
  nlohmann::json Dump() const;
  // One item's written properties, in the dump's form (with "kind"); null when no item of
  // that name is registered.
  nlohmann::json ItemJson(const std::string& name) const;

  // Host objects alive in this process (all hosts).
  static long LiveObjects();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The class id of the host's edit display class. The catalogue registers no edit displays;
// a host creates one to hand to ComputeEditDisplayAttrs.
inline constexpr platform::Guid kHartEditDisplay =
    platform::Guid::FromName("class HartEditDisplay");

// The variable values every host starts with (a realistic device: both sensors in use, PV
// on sensor 1); Host::SetValue overrides them.
const std::vector<std::pair<std::string, Variant>>& DefaultValues();

// Parses a --set value: an integer (I2 when it fits, else I4), a float (R8), true/false (BOOL),
// or a quoted string (BSTR). A subtype may be given as in the call log: I2:5, I4:5, UI1:7,
// R4:3.5, R8:3.5, BOOL:true, BSTR:"x" (or BSTR:x), EMPTY. False, and in *why the reason in a
// few words, when the text is none of these: "out of range for I2" (a whole number beyond its
// type; beyond I4 when no type is given), "not representable as R4" (a value that does not
// survive as a single-precision number: beyond its range, or nonzero and below its smallest
// normal value), "unclosed quote" ...
bool ParseValue(const std::string& text, Variant* out, std::string* why = nullptr);
// The reason ParseValue gives for a text that is none of its forms: neither a number, true,
// false, a quoted text nor TYPE:value.
inline constexpr std::string_view kNoValueForm =
    "expected an integer, a number, true, false, \"text\" or TYPE:value";
// A variant in the dump's form: {"I2": 21}, {"BSTR": "x"}, {"EMPTY": null} ...; a float
// that JSON cannot write as {"R4": "NaN"}, {"R8": "Infinity"}, {"R4": "-Infinity"}.
nlohmann::json VariantJson(const Variant& value);
// A number as a JSON number, the shortest decimal that reads back as the same value; one that
// JSON cannot write in the typed form ({"R4": "NaN"}).
nlohmann::json NumberJson(float value);
nlohmann::json NumberJson(double value);

}  // namespace refhost
