// The bookkeeping every object of one reference host shares: the call log, planned faults,
// variable values, the host's own top-level objects, and evaluation on demand.
#pragma once
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "host/datamodel.h"
#include "host/model.h"
#include "refhost/refhost.h"

namespace refhost::detail {

using host::IDDDataModel;
using platform::IUnknown;

class ComponentModelObject;
class KernelObject;
class MethodSession;
class ReferenceList;
class ItemBase;

// ---- log arguments ---------------------------------------------------------------------

void AppendQuoted(std::string& out, std::string_view text);  // JSON-escaped, in quotes
void AppendObject(std::string& out, IUnknown* object);       // name/kind, class name, Nothing

inline void AppendArg(std::string& out, const std::string& v) {
  AppendQuoted(out, v);
}
inline void AppendArg(std::string& out, std::int32_t v) {
  out += std::to_string(v);
}
inline void AppendArg(std::string& out, std::int16_t v) {
  out += std::to_string(v);
}
inline void AppendArg(std::string& out, std::uint8_t v) {
  out += std::to_string(v);
}
inline void AppendArg(std::string& out, bool v) {
  out += v ? "true" : "false";
}
// Floating-point numbers as the shortest decimal that reads back as the same value.
void AppendArg(std::string& out, float v);
void AppendArg(std::string& out, double v);
// A variant as Variant::ToString writes it; a text's content escaped as a string argument's.
inline void AppendArg(std::string& out, const Variant& v) {
  if (v.type() != platform::VarType::BStr) {
    out += v.ToString();
    return;
  }
  out += "BSTR:";
  AppendQuoted(out, v.AsStr());
}
template <class I, class = std::enable_if_t<std::is_base_of_v<IUnknown, I>>>
void AppendArg(std::string& out, I* v) {
  AppendObject(out, v);
}

inline void AppendArgs(std::string&) {}
template <class A, class... Rest>
void AppendArgs(std::string& out, const A& first, const Rest&... rest) {
  AppendArg(out, first);
  if constexpr (sizeof...(Rest) > 0) {
    out += ", ";
    AppendArgs(out, rest...);
  }
}

// ---- the shared core -------------------------------------------------------------------

class Core {
 public:
  Core();
  ~Core();
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  // One host call: logs `Iface.member(args)`, lets a planned fault fail it, else runs body.
  // Calls made while the core is suspended (nested evaluation) are neither logged, counted
  // nor failed.
  template <class Body, class... A>
  HRESULT Call(const char* iface, const char* member, Body&& body, const A&... args) {
    if (suspended_ > 0) return body();
    return Gate(
        [&](std::string& line) {
          line += iface;
          line += '.';
          line += member;
          line += '(';
          AppendArgs(line, args...);
          line += ')';
        },
        body);
  }
  // The creation of a record by class id: logged as `create HartEnumValue`.
  template <class Body>
  HRESULT Creation(const char* className, Body&& body) {
    if (suspended_ > 0) return body();
    return Gate(
        [&](std::string& line) {
          line += "create ";
          line += className;
        },
        body);
  }

  // Suspends logging, counting and faults for its lifetime (nested evaluation).
  class Suspension {
   public:
    explicit Suspension(Core& core) : core_(core) { ++core_.suspended_; }
    ~Suspension() { --core_.suspended_; }
    Suspension(const Suspension&) = delete;
    Suspension& operator=(const Suspension&) = delete;

   private:
    Core& core_;
  };

  // Whether calls are made inside an evaluation on demand (quiet).
  bool Suspended() const { return suspended_ > 0; }

  void EnableLog(bool on) { logging_ = on; }
  bool Logging() const { return logging_; }
  const std::vector<std::string>& Log() const { return log_; }
  void ClearLog() { log_.clear(); }
  std::uint64_t Calls() const { return calls_; }

  void InjectFault(const Fault& fault);
  void ClearFaults();
  // Whether a planned fault has not fired yet.
  bool FaultPending() const { return !faults_.empty(); }

  std::map<std::string, Variant> values;
  // The last value read by the evaluation going on or last made (Host::LastValueRead).
  std::optional<ValueRead> lastRead;
  // The method run in progress (Host::RunMethod); a context asked for outside one starts a
  // run with an empty script.
  std::shared_ptr<MethodSession> methodSession;

  ComPtr<IDDDataModel> model;
  ComPtr<ComponentModelObject> componentModel;
  ComPtr<KernelObject> kernel;
  ComPtr<ReferenceList> commandList;
  ComPtr<ReferenceList> relationList;

  // The host's kernel and component model as handed to the component (no new reference).
  host::IHartKernel* KernelInterface() const;
  host::IHartComponentModel* ModelInterface() const;

  // The item registered last under this name and kind (any kind when kind is negative).
  ItemBase* FindItem(std::string_view name, std::int32_t kind) const;
  // Computes an item's attributes through the component once, quietly, the first time the
  // kernel hands it out or looks into it.
  void EnsureEvaluated(ItemBase& item);
  // Computes an item's attributes through the component now (logged), marking it evaluated.
  HRESULT Evaluate(ItemBase& item);

 private:
  template <class Build, class Body>
  HRESULT Gate(Build&& build, Body&& body) {
    ++calls_;
    std::string line;
    if (logging_ || patterns_ > 0) build(line);
    if (!faults_.empty()) {
      HRESULT code = S_OK;
      if (TakeFault(line, &code)) {
        Record(std::move(line), code);
        return code;
      }
    }
    std::size_t at = logging_ ? log_.size() : kNoLine;
    if (logging_) log_.push_back(std::move(line));
    HRESULT hr = body();
    if (FAILED(hr) && at != kNoLine) MarkFailed(at, hr);
    return hr;
  }
  bool TakeFault(const std::string& line, HRESULT* code);
  void Record(std::string line, HRESULT failure);
  void MarkFailed(std::size_t at, HRESULT failure);

  static constexpr std::size_t kNoLine = std::numeric_limits<std::size_t>::max();
  struct Planned {
    Fault fault;
    std::uint64_t start;
    int matched = 0;  // calls that matched the pattern so far
  };
  bool logging_ = true;
  int suspended_ = 0;
  std::uint64_t calls_ = 0;
  int patterns_ = 0;
  std::vector<Planned> faults_;
  std::vector<std::string> log_;
};

using CorePtr = std::shared_ptr<Core>;

// ---- the base of every reference-host object -------------------------------------------

// Counts itself among the live objects and reaches the host's core.
class HostObject {
 public:
  explicit HostObject(CorePtr core);
  HostObject(const HostObject&) = delete;
  HostObject& operator=(const HostObject&) = delete;
  virtual ~HostObject();

  // How the object appears as an argument in the call log.
  virtual std::string Describe() const = 0;
  // How the object appears in the dump where another object holds it.
  virtual nlohmann::json Json() const = 0;

  Core& core() const { return *core_; }
  const CorePtr& corePtr() const { return core_; }

 protected:
  template <class Body, class... A>
  HRESULT Call(const char* iface, const char* member, Body&& body, const A&... args) const {
    return core_->Call(iface, member, std::forward<Body>(body), args...);
  }
  // A value property: put records it.
  template <class T, class V>
  HRESULT Put(const char* iface, const char* member, std::optional<T>& slot, const V& v) const {
    return Call(
        iface, member,
        [&] {
          slot = v;
          return S_OK;
        },
        v);
  }
  // An object property: putref records the object (an empty one too).
  template <class I>
  HRESULT PutRef(const char* iface, const char* member, std::optional<ComPtr<I>>& slot,
                 I* v) const {
    return Call(
        iface, member,
        [&] {
          slot = ComPtr<I>(v);
          return S_OK;
        },
        v);
  }
  // Reads an object property: the held object, or empty.
  template <class I, class Held>
  HRESULT GetRef(const char* iface, const char* member, const Held& held, I** out) const {
    if (out) *out = nullptr;
    return Call(iface, member, [&] {
      if (!out) return E_POINTER;
      ComPtr<I> value(held);
      *out = value.detach();
      return S_OK;
    });
  }

 private:
  CorePtr core_;
};

// The object behind an interface pointer when it is one of ours.
inline HostObject* Ours(IUnknown* p) {
  return p ? dynamic_cast<HostObject*>(p) : nullptr;
}

// The dump form of any object: null for an empty reference.
nlohmann::json ObjectJson(IUnknown* p);
template <class I>
nlohmann::json ObjectJson(const ComPtr<I>& p) {
  return ObjectJson(static_cast<IUnknown*>(p.get()));
}

// Writes `key` when the property was written.
template <class T>
void Optional(nlohmann::json& out, const char* key, const std::optional<T>& v) {
  if (!v) return;
  if constexpr (std::is_same_v<T, Variant>)
    out[key] = VariantJson(*v);
  else if constexpr (requires { v->get(); })
    out[key] = ObjectJson(*v);
  else
    out[key] = *v;
}

// The name and kind of a reference (read without logging when it is one of ours).
struct RefInfo {
  std::string name;
  std::int32_t kind = -1;
};
RefInfo InfoOf(host::IHartItemRef* ref);

}  // namespace refhost::detail
