// Class objects, creation by class id, and the bookkeeping of an in-process server.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/unknown.h"
#include "platform/variant.h"

namespace platform {

struct IClassFactory : IUnknown {
  static constexpr Guid iid{0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  using Base = IUnknown;
  virtual HRESULT CreateInstance(IUnknown* outer, const Guid& iid, void** out) = 0;
  virtual HRESULT LockServer(bool lock) = 0;

 protected:
  ~IClassFactory() = default;
};

// Class objects registered by the running process (a host registers the factories of its own
// record classes at start-up). One registry per process, shared by every module through this
// library.
HRESULT RegisterClassObject(const Guid& clsid, IClassFactory* factory, std::uint32_t* cookie);
HRESULT RevokeClassObject(std::uint32_t cookie);

// Why the module of a class could not be loaded: its path as registered and the reason.
struct ModuleLoadError {
  std::string module;
  std::string reason;
};

// Creates an object of a class: first the class objects registered in this process, then the
// classes of the registration store (their module is loaded and asked for its class object).
// CLASS_E_CLASSNOTAVAILABLE or REGDB_E_CLASSNOTREG where neither knows the class. When the
// registered module cannot be loaded (CO_E_DLLNOTFOUND, CO_E_ERRORINDLL), *error (when given)
// names it and says why.
HRESULT CreateInstance(const Guid& clsid, const Guid& iid, void** out,
                       ModuleLoadError* error = nullptr);
template <class I>
HRESULT CreateInstance(const Guid& clsid, ComPtr<I>* out) {
  return CreateInstance(clsid, I::iid, out->put_void());
}

// The exports of an in-process server module, as a host finds them by name.
using DllGetClassObjectFn = HRESULT (*)(const Guid& clsid, const Guid& iid, void** out);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();

// Counts the live objects and server locks of one module, for DllCanUnloadNow.
class ModuleCounter {
 public:
  void ObjectCreated() { ++objects_; }
  void ObjectDestroyed() { --objects_; }
  void Lock() { ++locks_; }
  void Unlock() { --locks_; }
  bool CanUnload() const { return objects_ == 0 && locks_ == 0; }
  long Objects() const { return objects_; }
  long Locks() const { return locks_; }

 private:
  std::atomic<long> objects_{0};
  std::atomic<long> locks_{0};
};

// A member of an object that keeps its module loaded while the object lives.
class ModuleReference {
 public:
  explicit ModuleReference(ModuleCounter& c) : c_(c) { c_.ObjectCreated(); }
  ModuleReference(const ModuleReference&) = delete;
  ModuleReference& operator=(const ModuleReference&) = delete;
  ~ModuleReference() { c_.ObjectDestroyed(); }

 private:
  ModuleCounter& c_;
};

// A class factory for a class whose objects take no constructor arguments.
template <class Class>
class SimpleClassFactory : public Implements<SimpleClassFactory<Class>, IClassFactory> {
 public:
  explicit SimpleClassFactory(ModuleCounter& counter) : counter_(counter), self_(counter) {}
  HRESULT CreateInstance(IUnknown* outer, const Guid& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    ComPtr<Class> obj = MakeObject<Class>(counter_);
    return obj->QueryInterface(iid, out);
  }
  HRESULT LockServer(bool lock) override {
    lock ? counter_.Lock() : counter_.Unlock();
    return S_OK;
  }

 private:
  ModuleCounter& counter_;
  ModuleReference self_;
};

// The platform's standard enumeration of a collection, one variant at a time: a collection's
// new-enumerator member hands one out. Next answers S_FALSE when it yields fewer than asked.
struct IEnumVARIANT : IUnknown {
  static constexpr Guid iid{0x00020404, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  using Base = IUnknown;
  virtual HRESULT Next(std::uint32_t count, Variant* items, std::uint32_t* fetched) = 0;
  virtual HRESULT Skip(std::uint32_t count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumVARIANT** out) = 0;

 protected:
  ~IEnumVARIANT() = default;
};

// The platform's keyed collection: items in insertion order, optionally with a unique key.
struct IKeyedCollection : IDispatch {
  PLATFORM_INTERFACE_ID(IKeyedCollection)
  using Base = IDispatch;
  virtual HRESULT Add(const Variant& item, const std::string& key) = 0;
  // key: a 1-based position (numeric) or a key string.
  virtual HRESULT Item(const Variant& key, Variant* out) = 0;
  virtual HRESULT Remove(const Variant& key) = 0;
  virtual HRESULT get_Count(std::int32_t* out) = 0;
  // The key of the item at a 1-based position ("" for an item added without one).
  virtual HRESULT get_Key(std::int32_t position, std::string* out) = 0;

 protected:
  ~IKeyedCollection() = default;
};

HRESULT CreateKeyedCollection(IKeyedCollection** out);

}  // namespace platform
