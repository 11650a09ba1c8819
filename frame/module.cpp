// The module's exports: class objects by class id and the unload check.
#include "frame/component.h"
#include "frame/datamodel.h"
#include "frame/module_classes.h"

#define COMPONENT_EXPORT extern "C" __attribute__((visibility("default")))

namespace frame {

platform::ModuleCounter& Module() {
  static platform::ModuleCounter counter;
  return counter;
}

// The address of a static defined in this module marks the module itself. DllRegisterServer passes
// it on to find the file the loader mapped, so the variable must stay in this module.
const void* ThisModule() {
  static const char anchor = 0;
  return &anchor;
}

}  // namespace frame

COMPONENT_EXPORT HRESULT DllGetClassObject(const platform::Guid& clsid, const platform::Guid& iid,
                                           void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  for (const frame::ClassEntry& entry : frame::ModuleClasses()) {
    if (entry.clsid == clsid) {
      platform::ComPtr<platform::IClassFactory> factory = entry.factory(frame::Module());
      // The local ComPtr drops its reference on return, leaving the caller with just the one
      // QueryInterface gives.
      return factory->QueryInterface(iid, out);
    }
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

COMPONENT_EXPORT HRESULT DllCanUnloadNow() {
  return frame::Module().CanUnload() ? S_OK : S_FALSE;
}
