// Reference-counted interfaces in the style of the component platform: every interface
// starts with QueryInterface, AddRef and Release; every member returns an HRESULT and hands
// results back through a last out argument.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/guid.h"
#include "platform/hresult.h"

namespace platform {

// Declares the identifier of an interface; the value is derived from the interface name.
#define PLATFORM_INTERFACE_ID(Name) \
  static constexpr ::platform::Guid iid = ::platform::Guid::FromName(#Name);

struct IUnknown {
  static constexpr Guid iid{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  using Base = void;
  virtual HRESULT QueryInterface(const Guid& iid, void** out) = 0;
  virtual std::uint32_t AddRef() = 0;
  virtual std::uint32_t Release() = 0;

 protected:
  ~IUnknown() = default;
};

class Variant;
struct ITypeInfo;

// Arguments of a late-bound call, in declaration order (first parameter first).
struct DispParams {
  std::vector<Variant>* args = nullptr;
};

inline constexpr std::uint16_t DISPATCH_METHOD = 1;
inline constexpr std::uint16_t DISPATCH_PROPERTYGET = 2;
inline constexpr std::uint16_t DISPATCH_PROPERTYPUT = 4;
inline constexpr std::uint16_t DISPATCH_PROPERTYPUTREF = 8;

struct IDispatch : IUnknown {
  static constexpr Guid iid{0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  using Base = IUnknown;
  virtual HRESULT GetTypeInfoCount(std::uint32_t* count) = 0;
  virtual HRESULT GetTypeInfo(std::uint32_t index, std::uint32_t lcid, ITypeInfo** out) = 0;
  virtual HRESULT GetIDsOfNames(const std::string* names, std::uint32_t count, std::uint32_t lcid,
                                std::int32_t* dispids) = 0;
  virtual HRESULT Invoke(std::int32_t dispid, std::uint32_t lcid, std::uint16_t flags,
                         std::vector<Variant>& args, Variant* result) = 0;

 protected:
  ~IDispatch() = default;
};

// Holds one counted reference and releases it on every path.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Takes a new reference to p.
  ComPtr(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  ComPtr(const ComPtr<U>& o) : ComPtr(static_cast<T*>(o.get())) {}
  ~ComPtr() { reset(); }
  ComPtr& operator=(const ComPtr& o) {
    ComPtr(o).swap(*this);
    return *this;
  }
  ComPtr& operator=(ComPtr&& o) noexcept {
    ComPtr(std::move(o)).swap(*this);
    return *this;
  }
  ComPtr& operator=(std::nullptr_t) {
    reset();
    return *this;
  }
  void swap(ComPtr& o) noexcept { std::swap(p_, o.p_); }
  void reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  // Takes over a reference that the caller already owns.
  static ComPtr Attach(T* p) {
    ComPtr r;
    r.p_ = p;
    return r;
  }
  // Gives up the reference without releasing it.
  T* detach() { return std::exchange(p_, nullptr); }
  // Releases what it holds and returns the slot for an out argument.
  T** put() {
    reset();
    return &p_;
  }
  void** put_void() { return reinterpret_cast<void**>(put()); }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  template <class U>
  HRESULT As(ComPtr<U>* out) const {
    if (!p_) return E_POINTER;
    return p_->QueryInterface(U::iid, out->put_void());
  }
  // Copies a new reference out to a caller's slot.
  void CopyTo(T** out) const {
    *out = p_;
    if (p_) p_->AddRef();
  }

 private:
  T* p_ = nullptr;
};

template <class T, class U>
bool operator==(const ComPtr<T>& a, const ComPtr<U>& b) {
  return a.get() == b.get();
}

namespace detail {
template <class I>
bool MatchesInterface(const Guid& iid) {
  if (iid == I::iid) return true;
  if constexpr (!std::is_void_v<typename I::Base>) return MatchesInterface<typename I::Base>(iid);
  return false;
}
template <class Self, class I, class... Rest>
void* FindInterface(Self* self, const Guid& iid) {
  if (MatchesInterface<I>(iid)) return static_cast<I*>(self);
  if constexpr (sizeof...(Rest) > 0) return FindInterface<Self, Rest...>(self, iid);
  return nullptr;
}
}  // namespace detail

// Writes QueryInterface, AddRef and Release for a class implementing the listed interfaces.
// Objects start with one reference; create them with MakeObject.
template <class Derived, class... Interfaces>
class Implements : public Interfaces... {
 public:
  HRESULT QueryInterface(const Guid& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = detail::FindInterface<Implements, Interfaces...>(this, iid);
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  std::uint32_t AddRef() override { return ++refs_; }
  std::uint32_t Release() override {
    std::uint32_t left = --refs_;
    if (left == 0) delete static_cast<Derived*>(this);
    return left;
  }
  // Current number of references (for tests and diagnostics only).
  std::uint32_t RefCount() const { return refs_; }

 protected:
  Implements() = default;
  virtual ~Implements() = default;

 private:
  std::atomic<std::uint32_t> refs_{1};
};

// Creates an object with its one initial reference held by the returned pointer.
template <class T, class... Args>
ComPtr<T> MakeObject(Args&&... args) {
  return ComPtr<T>::Attach(new T(std::forward<Args>(args)...));
}

// The reference count of any object, read by adding and releasing one reference.
inline std::uint32_t RefCountOf(IUnknown* p) {
  if (!p) return 0;
  p->AddRef();
  return p->Release();
}

}  // namespace platform
