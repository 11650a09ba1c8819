// Self-registration of the module's classes.
#include "platform/hresult.h"

#define COMPONENT_EXPORT extern "C" __attribute__((visibility("default")))

COMPONENT_EXPORT HRESULT DllRegisterServer() { return E_NOTIMPL; }
COMPONENT_EXPORT HRESULT DllUnregisterServer() { return E_NOTIMPL; }
