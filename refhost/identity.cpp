#include "refhost/identity.h"

#include <dlfcn.h>

#include <string>

#include "host/component_ids.h"
#include "platform/resources.h"

namespace refhost {
namespace {

// A module without the export is no module that registers itself: none of its classes can be
// told from it, so none is registered or removed.
HRESULT CallExport(const Component& component, const std::string& name, std::string* why) {
  auto call =
      reinterpret_cast<platform::DllRegisterServerFn>(dlsym(component.Handle(), name.c_str()));
  if (call) return call();
  if (why)
    *why = "it does not export " + name +
           ", so it is no self-registering module: only such a module says which classes it "
           "serves";
  return CO_E_ERRORINDLL;
}

}  // namespace

HRESULT CreateKernelInformation(const Component& component, ComPtr<host::IKernelInformation>* out) {
  if (!out) return E_POINTER;
  return component.CreateInstance(host::CLSID_KernelInformation, host::IKernelInformation::iid,
                                  out->put_void());
}

const void* ModuleOf(const Component& component) {
  return platform::ModuleOfHandle(component.Handle());
}

HRESULT RegisterServer(const Component& component, std::string* why) {
  return CallExport(component, "DllRegisterServer", why);
}

HRESULT UnregisterServer(const Component& component, std::string* why) {
  return CallExport(component, "DllUnregisterServer", why);
}

}  // namespace refhost
