// The call frame shared by the members of the component classes: it holds references for the
// duration of the call, turns a HostFailure into the member's result code, and lets a routine
// work on the caller's own by-reference object variable.
#pragma once
#include <new>

#include "frame/checked.h"

namespace frame {

template <class F>
HRESULT Guarded(F&& body) {
  try {
    body();
    return S_OK;
  } catch (const HostFailure& failure) {
    return failure.hr;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

// The caller's object variable, seen as a ComPtr for the length of a call. It owns the
// caller's reference while the call runs and puts whatever it then holds back into the slot.
template <class T>
class ByRef {
 public:
  explicit ByRef(T** slot) : slot_(slot), ref_(ComPtr<T>::Attach(*slot)) {}
  ByRef(const ByRef&) = delete;
  ByRef& operator=(const ByRef&) = delete;
  ~ByRef() { *slot_ = ref_.detach(); }
  ComPtr<T>& operator*() { return ref_; }

 private:
  T** slot_;
  ComPtr<T> ref_;
};

}  // namespace frame
