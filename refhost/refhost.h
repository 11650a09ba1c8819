// The reference host: an in-memory implementation of the host object model that loads the
// component as a host would, records every host call, can make calls fail on purpose, holds
// variable values, evaluates items on demand and dumps everything written into its objects.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/datamodel.h"
#include "host/model.h"
#include "platform/com.h"

namespace refhost {

using platform::ComPtr;
using platform::Variant;

// The component module, loaded by path through dlopen and reached only through its exports.
class Component {
 public:
  // nullptr and a one-line reason in *error when the module cannot be loaded or lacks exports.
  static std::unique_ptr<Component> Load(const std::string& path, std::string* error);
  // The module built beside the running program (or the build's bin folder).
  static std::string DefaultPath();
  ~Component();

  HRESULT GetClassObject(const platform::Guid& clsid, const platform::Guid& iid, void** out) const;
  HRESULT CanUnloadNow() const;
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

// A planned failure: the nth host call from now (1-based), or the first call whose log line
// contains `pattern`, returns `code` instead of doing its work. Record creation counts as a
// call ("create HartEnumValue").
struct Fault {
  int nth = 0;
  std::string pattern;
  HRESULT code = E_FAIL;
};

class Host {
 public:
  // Registers the host's record classes with the platform for as long as the host lives.
  explicit Host(ComPtr<host::IDDDataModel> model);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  const ComPtr<host::IDDDataModel>& Model() const;
  ComPtr<host::IHartKernel> Kernel() const;
  ComPtr<host::IHartComponentModel> ComponentModel() const;
  ComPtr<host::IHartReferenceList> CommandList() const;
  ComPtr<host::IHartReferenceList> RelationList() const;

  // Calls the eight catalogue members in interface order; the first failure's code.
  HRESULT InitAll();
  // The registered object of an item (the last one registered under that name), or empty.
  ComPtr<host::IHartItem> Find(const std::string& name) const;
  // Calls the evaluating member of the item's kind on its registered object. E_INVALIDARG
  // when no item of that name is registered.
  HRESULT Evaluate(const std::string& name);
  // Evaluates every registered item once, in catalogue order; the first failure's code.
  HRESULT EvaluateAll();

  // Current values of variables (what IHartVariable.Value returns).
  void SetValue(const std::string& name, const Variant& value);
  Variant Value(const std::string& name) const;

  // The call log: one line per host call, e.g.
  //   IHartVariable.put_Label("Sensor 1 type")   IHartVarType.SetMinValue(0, I2:0)
  //   create HartEnumValue                        IHartKernel.ResolveVariable(units_code, 0)
  // A failed call's line ends with " -> 0x80004005 E_FAIL".
  void EnableLog(bool on);
  const std::vector<std::string>& Log() const;
  void ClearLog();

  void InjectFault(const Fault& fault);
  void ClearFaults();

  // Messages reported through the error log, in order.
  std::vector<std::string> Errors() const;

  // The JSON document of docs/dump-format.md (the "identity" section is left out).
  nlohmann::json Dump() const;
  // One item's written properties, in the dump's form (with "kind").
  nlohmann::json ItemJson(const std::string& name) const;

  // Host objects alive in this process (all hosts).
  static long LiveObjects();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Parses a --set value: an integer (I2 when it fits, else I4), a float (R8), true/false (BOOL),
// or a quoted string (BSTR). False when the text is none of these.
bool ParseValue(const std::string& text, Variant* out);
// A variant in the dump's form: {"I2": 21}, {"BSTR": "x"}, {"EMPTY": null} ...
nlohmann::json VariantJson(const Variant& value);

}  // namespace refhost
