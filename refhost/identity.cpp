#include "refhost/identity.h"

#include <dlfcn.h>

#include "host/component_ids.h"
#include "platform/resources.h"

namespace refhost {
namespace {

HRESULT CallExport(const Component& component, const char* name) {
  auto call = reinterpret_cast<platform::DllRegisterServerFn>(dlsym(component.Handle(), name));
  return call ? call() : CO_E_ERRORINDLL;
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

HRESULT RegisterServer(const Component& component) {
  return CallExport(component, "DllRegisterServer");
}

HRESULT UnregisterServer(const Component& component) {
  return CallExport(component, "DllUnregisterServer");
}

}  // namespace refhost
