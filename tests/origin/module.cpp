// A module that needs a library of its own (dep.cpp), which it finds through $ORIGIN in its
// RPATH or RUNPATH, as it was linked: for the tests of what a module created through the
// registration store gets for that library. It serves no class: once loaded, a class object
// asked of it is CLASS_E_CLASSNOTAVAILABLE when the library beside it answered, E_UNEXPECTED
// when another did.
#include "platform/guid.h"
#include "platform/hresult.h"

#define ORIGIN_EXPORT extern "C" __attribute__((visibility("default")))

extern "C" bool OriginDepBeside();

ORIGIN_EXPORT HRESULT DllGetClassObject(const platform::Guid&, const platform::Guid&, void** out) {
  if (out) *out = nullptr;
  return OriginDepBeside() ? CLASS_E_CLASSNOTAVAILABLE : E_UNEXPECTED;
}

ORIGIN_EXPORT HRESULT DllCanUnloadNow() {
  return S_OK;
}
