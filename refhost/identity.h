// What a host does with the component's identity: create KernelInformation, read the module's
// resources, and have the module register or unregister itself.
#pragma once
#include "host/kernel_information.h"
#include "refhost/refhost.h"

namespace refhost {

// Creates a KernelInformation through the module's class factory.
HRESULT CreateKernelInformation(const Component& component, ComPtr<host::IKernelInformation>* out);

// The module as the platform names it when looking up its resources.
const void* ModuleOf(const Component& component);

// Calls the module's DllRegisterServer / DllUnregisterServer; CO_E_ERRORINDLL when the module
// lacks the export, with why in *why (when given): "it does not export DllRegisterServer, so
// it is no self-registering module: ..." (a module's own CO_E_ERRORINDLL leaves *why as it was).
HRESULT RegisterServer(const Component& component, std::string* why = nullptr);
HRESULT UnregisterServer(const Component& component, std::string* why = nullptr);

}  // namespace refhost
