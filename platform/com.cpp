/*
 * Keeps the process's table of class factories, creates objects from it, and provides the keyed
 * collection. Registering yields a cookie that later revokes the entry. Creation looks in the
 * table first and turns to the registration store only when no entry matches. A mutex guards the
 * table, while the collection has no locking of its own.
 */
#include "platform/com.h"

#include <map>
#include <mutex>
#include <vector>

namespace platform {

HRESULT CreateFromRegistrationStore(const Guid& clsid, const Guid& iid, void** out,
                                    ModuleLoadError* error);

namespace {
// Cookies count upwards, so the map's key order is also the order of registration, which
// CreateInstance relies on.
struct ClassTable {
  std::mutex mutex;
  std::map<std::uint32_t, std::pair<Guid, ComPtr<IClassFactory>>> entries;
  std::uint32_t next = 1;
};
// A function-local static is built on first use, so registration works even during another unit's
// static initialisation.
ClassTable& Table() {
  static ClassTable t;
  return t;
}
}  // namespace

HRESULT RegisterClassObject(const Guid& clsid, IClassFactory* factory, std::uint32_t* cookie) {
  if (!factory || !cookie) return E_POINTER;
  ClassTable& t = Table();
  std::lock_guard lock(t.mutex);
  *cookie = t.next++;
  t.entries.emplace(*cookie, std::make_pair(clsid, ComPtr<IClassFactory>(factory)));
  return S_OK;
}

HRESULT RevokeClassObject(std::uint32_t cookie) {
  ClassTable& t = Table();
  // Declared before the lock, hence destroyed after it: a factory's destructor could then call
  // back into the table without deadlocking on the mutex.
  ComPtr<IClassFactory> gone;  // released outside the lock
  std::lock_guard lock(t.mutex);
  auto it = t.entries.find(cookie);
  if (it == t.entries.end()) return E_INVALIDARG;
  gone = std::move(it->second.second);
  t.entries.erase(it);
  return S_OK;
}

// The factory is picked under the lock but called after it is released, so it may itself register
// or create classes.
HRESULT CreateInstance(const Guid& clsid, const Guid& iid, void** out, ModuleLoadError* error) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ComPtr<IClassFactory> factory;
  {
    ClassTable& t = Table();
    std::lock_guard lock(t.mutex);
    // The newest registration of a class wins.
    for (auto it = t.entries.rbegin(); it != t.entries.rend(); ++it)
      if (it->second.first == clsid) {
        // With cookies 1 and 3 for one class, 3 is used; once 3 is revoked, 1 serves again.
        factory = it->second.second;
        break;
      }
  }
  // A failure of the registered factory is returned as it is; the store is not tried then.
  if (factory) return factory->CreateInstance(nullptr, iid, out);
  return CreateFromRegistrationStore(clsid, iid, out, error);
}

namespace {
// Keys and items sit in one vector in insertion order, so lookups are linear and a position is the
// index plus one.
class KeyedCollection : public Implements<KeyedCollection, IKeyedCollection> {
 public:
  HRESULT Add(const Variant& item, const std::string& key) override {
    // An empty key means no key, so it may repeat; other keys must be unique.
    if (!key.empty())
      for (const auto& e : items_)
        if (e.first == key) return E_INVALIDARG;
    items_.emplace_back(key, item);
    return S_OK;
  }
  HRESULT Item(const Variant& key, Variant* out) override {
    if (!out) return E_POINTER;
    std::size_t at = 0;
    if (HRESULT hr = Find(key, &at); FAILED(hr)) return hr;
    *out = items_[at].second;
    return S_OK;
  }
  HRESULT Remove(const Variant& key) override {
    std::size_t at = 0;
    if (HRESULT hr = Find(key, &at); FAILED(hr)) return hr;
    // Later items move down: after removing position 2, the former 3 answers to 2.
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(at));
    return S_OK;
  }
  HRESULT get_Count(std::int32_t* out) override {
    if (!out) return E_POINTER;
    *out = static_cast<std::int32_t>(items_.size());
    return S_OK;
  }
  HRESULT get_Key(std::int32_t position, std::string* out) override {
    if (!out) return E_POINTER;
    std::size_t at = 0;
    // The I4 variant makes Find take the position branch, never the key branch.
    if (HRESULT hr = Find(Variant::I4(position), &at); FAILED(hr)) return hr;
    *out = items_[at].first;
    return S_OK;
  }
  // The dispatch members offer no type information and no calls by name; callers use the interface
  // directly.
  HRESULT GetTypeInfoCount(std::uint32_t* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(std::uint32_t, std::uint32_t, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(const std::string*, std::uint32_t, std::uint32_t, std::int32_t*) override {
    return E_NOTIMPL;
  }
  HRESULT Invoke(std::int32_t, std::uint32_t, std::uint16_t, std::vector<Variant>&,
                 Variant*) override {
    return E_NOTIMPL;
  }

 private:
  // A string is always matched as a key, even "2"; other types are converted to a position. An
  // unknown key gives E_INVALIDARG, a position out of range DISP_E_BADINDEX.
  HRESULT Find(const Variant& key, std::size_t* at) const {
    if (key.type() == VarType::BStr) {
      for (std::size_t i = 0; i < items_.size(); ++i)
        if (!items_[i].first.empty() && items_[i].first == key.AsStr()) return *at = i, S_OK;
      return E_INVALIDARG;
    }
    std::int32_t pos = 0;
    if (HRESULT hr = key.ToInt32(&pos); FAILED(hr)) return hr;
    // Testing pos < 1 first keeps negatives out of the unsigned cast. With three items, 1 to 3
    // become 0 to 2, while 0 and 4 fail.
    if (pos < 1 || static_cast<std::size_t>(pos) > items_.size()) return DISP_E_BADINDEX;
    *at = static_cast<std::size_t>(pos - 1);
    return S_OK;
  }
  std::vector<std::pair<std::string, Variant>> items_;
};
}  // namespace

// detach gives up the local pointer's hold, so the caller owns the new collection's reference and
// must release it.
HRESULT CreateKeyedCollection(IKeyedCollection** out) {
  if (!out) return E_POINTER;
  *out = MakeObject<KeyedCollection>().detach();
  return S_OK;
}

}  // namespace platform
