// Checked host calls. Every host call an item routine makes goes through these helpers: a
// failing result code, an object that cannot be created, an interface that is not offered or
// an empty reference where an object is needed becomes a HostFailure carrying the code, which
// the member frame of the component class turns back into the member's result code.
#pragma once
#include <cstdint>
#include <utility>

#include "host/classes.h"
#include "host/model.h"
#include "platform/com.h"

namespace frame {

using platform::ComPtr;
using platform::Variant;

struct HostFailure {
  HRESULT hr;
};

inline void Check(HRESULT hr) {
  if (FAILED(hr)) throw HostFailure{hr};
}

// The object behind a reference; an empty reference ends the request with E_POINTER.
template <class T>
T* Deref(const ComPtr<T>& p) {
  if (!p) throw HostFailure{E_POINTER};
  return p.get();
}

// Calls a member on a host object and checks its result code.
template <class T, class Obj, class... P, class... A>
void Call(const ComPtr<Obj>& obj, HRESULT (T::*member)(P...), A&&... args) {
  T* target = Deref(obj);
  Check((target->*member)(std::forward<A>(args)...));
}

// Reads an object property; the result may be empty (callers that test it do so).
template <class I, class T, class Obj>
ComPtr<I> Get(const ComPtr<Obj>& obj, HRESULT (T::*getter)(I**)) {
  T* target = Deref(obj);
  ComPtr<I> out;
  Check((target->*getter)(out.put()));
  return out;
}

// Calls a member whose last argument is an object out argument.
template <class I, class T, class Obj, class... P, class... A>
ComPtr<I> CallGet(const ComPtr<Obj>& obj, HRESULT (T::*member)(P...), A&&... args) {
  T* target = Deref(obj);
  ComPtr<I> out;
  Check((target->*member)(std::forward<A>(args)..., out.put()));
  return out;
}

// Another interface of an object; an object that does not offer it ends the request.
template <class I, class T>
ComPtr<I> QueryAs(const ComPtr<T>& obj) {
  ComPtr<I> out;
  Check(Deref(obj)->QueryInterface(I::iid, out.put_void()));
  Deref(out);
  return out;
}

// Walks a standard enumeration (what a collection's _NewEnum hands out) one entry at a time:
// each entry, an object variant, is taken as interface I and handed to `each` before the next
// one is fetched.
template <class I, class F>
void ForEach(const ComPtr<platform::IUnknown>& newEnum, F&& each) {
  ComPtr<platform::IEnumVARIANT> enumerator = QueryAs<platform::IEnumVARIANT>(newEnum);
  for (;;) {
    Variant next;
    std::uint32_t fetched = 0;
    const HRESULT hr = enumerator->Next(1, &next, &fetched);
    Check(hr);
    if (hr != S_OK || fetched != 1) return;
    if (next.type() != platform::VarType::Unknown) throw HostFailure{DISP_E_TYPEMISMATCH};
    each(QueryAs<I>(next.AsObject()));
  }
}

// Creates a host record by class id.
template <class I>
ComPtr<I> Create(const platform::Guid& clsid) {
  ComPtr<I> out;
  Check(platform::CreateInstance(clsid, &out));
  if (!out) throw HostFailure{E_POINTER};
  return out;
}

}  // namespace frame
