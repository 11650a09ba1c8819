// Self-registration of the module's classes in the platform's registration store.
#include <string>
#include <vector>

#include "frame/component.h"
#include "frame/member_frame.h"
#include "frame/module_classes.h"
#include "platform/registration_store.h"
#include "platform/trust/module_file.h"
#include "resources/identity.h"

#define COMPONENT_EXPORT extern "C" __attribute__((visibility("default")))

// Each class: its id, readable name, this module's file, threading model "Apartment" and the
// type library (version 1.0) that describes it. The file is named by the path the loader was
// given for this module, as the system reads it (links replaced by their targets, no ".."), and
// only when the file there is the one the loader mapped for this module: E_ACCESSDENIED, and
// nothing registered, for one put in its place since, or a way another user may change.
COMPONENT_EXPORT HRESULT DllRegisterServer() {
  return frame::Guarded([] {
    std::string module;
    frame::Check(platform::RegistrableModulePath(frame::ThisModule(), &module));
    std::vector<platform::ClassRegistration> entries;
    for (const frame::ClassEntry& entry : frame::ModuleClasses())
      entries.push_back({entry.clsid, std::string(resources::kInternalName) + "." + entry.name,
                         module, "Apartment", frame::LIBID_Component, "1.0"});
    frame::Check(platform::RegisterClasses(entries));
  });
}

// S_FALSE when the store held none of the module's classes (another host removed them first,
// say): the frame's own S_OK would hide that, so the store's answer is handed back as it came.
COMPONENT_EXPORT HRESULT DllUnregisterServer() {
  HRESULT removed = S_OK;
  const HRESULT hr = frame::Guarded([&removed] {
    std::vector<platform::Guid> clsids;
    for (const frame::ClassEntry& entry : frame::ModuleClasses()) clsids.push_back(entry.clsid);
    removed = platform::UnregisterClasses(clsids);
    frame::Check(removed);
  });
  return FAILED(hr) ? hr : removed;
}
