// Late binding (GetIDsOfNames / Invoke) of a dual interface, driven by its type library.
//
// A class lists its interface's members in interface order as MemberBindings; each binding
// is generated from the member's C++ signature and turns a call on variants into the
// member call: parameters by value (32-bit integers, object references), parameters by
// reference (a read-only string or Boolean, an object variable that the member may replace
// and that is written back to the caller's variant) and the answer (the last parameter, a
// pointer to a string, a Boolean or an object). The type library gives names, member ids,
// invoke kinds and parameter counts; the helper checks that the library's parameter types
// are those of the binding, so the description and the code cannot drift apart unnoticed.
#pragma once
#include <array>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/typelib.h"
#include "platform/variant.h"

namespace platform {

struct MemberBinding {
  HRESULT (*call)(void* self, std::vector<Variant>& args, Variant* result);
  std::span<const std::uint16_t> vts;  // variant type of each C++ parameter
};

namespace binding_detail {

template <class X>
concept Interface = std::is_base_of_v<IUnknown, X>;

template <class X>
inline constexpr std::uint16_t kObjectVt =
    std::is_base_of_v<IDispatch, X> ? VT_DISPATCH : VT_UNKNOWN;

// An object argument: empty, or an object offering interface X.
template <Interface X>
HRESULT LoadObject(const Variant& v, X** out) {
  *out = nullptr;
  if (v.IsEmpty()) return S_OK;
  if (v.type() != VarType::Unknown) return DISP_E_TYPEMISMATCH;
  if (!v.AsObject()) return S_OK;
  return SUCCEEDED(v.AsObject()->QueryInterface(X::iid, reinterpret_cast<void**>(out)))
             ? S_OK
             : DISP_E_TYPEMISMATCH;
}

template <Interface X>
Variant ObjectVariant(X* p) {
  return Variant::Object(ComPtr<IUnknown>(p));
}

struct Input {
  static constexpr bool kRetval = false;
  void Store(Variant&, Variant*) {}
};

template <class P, bool Last>
struct Arg;

template <bool Last>
struct Arg<std::int32_t, Last> : Input {
  static constexpr std::uint16_t vt = VT_I4;
  std::int32_t value = 0;
  HRESULT Load(const Variant& v) { return v.ToInt32(&value); }
  std::int32_t Get() { return value; }
};

template <bool Last>
struct Arg<const std::string&, Last> : Input {
  static constexpr std::uint16_t vt = VT_BSTR | VT_BYREF;
  std::string value;
  HRESULT Load(const Variant& v) {
    if (v.type() != VarType::BStr) return DISP_E_TYPEMISMATCH;
    value = v.AsStr();
    return S_OK;
  }
  const std::string& Get() { return value; }
};

template <bool Last>
struct Arg<const bool*, Last> : Input {
  static constexpr std::uint16_t vt = VT_BOOL | VT_BYREF;
  bool value = false;
  HRESULT Load(const Variant& v) {
    if (v.type() != VarType::Bool) return DISP_E_TYPEMISMATCH;
    value = v.AsBool();
    return S_OK;
  }
  const bool* Get() { return &value; }
};

// An object passed by value.
template <Interface X, bool Last>
struct Arg<X*, Last> : Input {
  static constexpr std::uint16_t vt = kObjectVt<X>;
  ComPtr<X> value;
  HRESULT Load(const Variant& v) {
    X* p = nullptr;
    HRESULT hr = LoadObject(v, &p);
    value = ComPtr<X>::Attach(p);
    return hr;
  }
  X* Get() { return value.get(); }
};

// A slot for an object that the member leaves; the holder releases it.
template <Interface X>
struct ObjectSlot {
  static constexpr std::uint16_t vt = kObjectVt<X> | VT_BYREF;
  X* value = nullptr;
  ObjectSlot() = default;
  ObjectSlot(const ObjectSlot&) = delete;
  ~ObjectSlot() {
    if (value) value->Release();
  }
  X** Get() { return &value; }
};

// An object variable passed by reference: what the member leaves in it goes back to the caller.
template <Interface X>
struct Arg<X**, false> : ObjectSlot<X> {
  static constexpr bool kRetval = false;
  HRESULT Load(const Variant& v) { return LoadObject(v, &this->value); }
  void Store(Variant& arg, Variant*) { arg = ObjectVariant(this->value); }
};

// The answer: an object.
template <Interface X>
struct Arg<X**, true> : ObjectSlot<X> {
  static constexpr bool kRetval = true;
  HRESULT Load(const Variant&) { return S_OK; }
  void Store(Variant&, Variant* result) { *result = ObjectVariant(this->value); }
};

template <>
struct Arg<std::string*, true> {
  static constexpr bool kRetval = true;
  static constexpr std::uint16_t vt = VT_BSTR | VT_BYREF;
  std::string value;
  HRESULT Load(const Variant&) { return S_OK; }
  std::string* Get() { return &value; }
  void Store(Variant&, Variant* result) { *result = Variant::Str(std::move(value)); }
};

template <>
struct Arg<bool*, true> {
  static constexpr bool kRetval = true;
  static constexpr std::uint16_t vt = VT_BOOL | VT_BYREF;
  bool value = false;
  HRESULT Load(const Variant&) { return S_OK; }
  bool* Get() { return &value; }
  void Store(Variant&, Variant* result) { *result = Variant::Bool(value); }
};

// The caller's arguments hold every parameter but the answer, in declaration order; the
// helper has checked their count.
template <class I, class... P, std::size_t... K>
HRESULT CallWith(I* self, HRESULT (I::*member)(P...), std::index_sequence<K...>,
                 std::vector<Variant>& args, Variant* result) {
  std::tuple<Arg<P, K + 1 == sizeof...(P)>...> holders;
  Variant none;
  auto arg = [&](std::size_t k) -> Variant& { return k < args.size() ? args[k] : none; };
  HRESULT hr = S_OK;
  ((hr = FAILED(hr) || std::get<K>(holders).kRetval ? hr : std::get<K>(holders).Load(arg(K))), ...);
  if (FAILED(hr)) return hr;
  hr = (self->*member)(std::get<K>(holders).Get()...);
  if (FAILED(hr)) return hr;
  (std::get<K>(holders).Store(arg(K), result), ...);
  return S_OK;
}

template <auto Member>
struct Binder;

template <class I, class... P, HRESULT (I::*Member)(P...)>
struct Binder<Member> {
  template <std::size_t... K>
  static constexpr std::array<std::uint16_t, sizeof...(P)> Vts(std::index_sequence<K...>) {
    return {Arg<P, K + 1 == sizeof...(P)>::vt...};
  }
  static constexpr std::array<std::uint16_t, sizeof...(P)> vts =
      Vts(std::index_sequence_for<P...>{});
  static HRESULT Call(void* self, std::vector<Variant>& args, Variant* result) {
    return CallWith(static_cast<I*>(self), Member, std::index_sequence_for<P...>{}, args, result);
  }
};

}  // namespace binding_detail

// The binding of one member, e.g. Bind<&IKernelInformation::get_StdMenuEntry>().
template <auto Member>
constexpr MemberBinding Bind() {
  using B = binding_detail::Binder<Member>;
  return {&B::Call, B::vts};
}

// Late binding of one dual interface (`iid`) that a module's type library describes; the
// bindings list the interface's members in interface order.
class LateBinding {
 public:
  LateBinding(const void* module, const Guid& iid, std::span<const MemberBinding> members)
      : module_(module), iid_(iid), members_(members) {}

  HRESULT GetTypeInfoCount(std::uint32_t* count) const;
  // Index 0: the interface's type description; DISP_E_BADINDEX otherwise.
  HRESULT GetTypeInfo(std::uint32_t index, ITypeInfo** out) const;
  // DISP_E_UNKNOWNNAME for an unknown member or parameter name (its id is DISPID_UNKNOWN).
  HRESULT GetIDsOfNames(const std::string* names, std::uint32_t count, std::int32_t* ids) const;
  // DISP_E_MEMBERNOTFOUND for an unknown member id or a call of the wrong kind,
  // DISP_E_BADPARAMCOUNT for a wrong number of arguments, DISP_E_TYPEMISMATCH (or
  // DISP_E_OVERFLOW) for an argument of the wrong type; otherwise the member's own result.
  HRESULT Invoke(void* self, std::int32_t dispid, std::uint16_t flags, std::vector<Variant>& args,
                 Variant* result) const;

 private:
  const void* module_;
  Guid iid_;
  std::span<const MemberBinding> members_;
};

}  // namespace platform
