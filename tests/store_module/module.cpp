// A small module for the registration store's tests, in place of copies of the component (a
// copy of which takes megabytes): it registers and unregisters the two classes of
// store_module::ClassesOf its own file, through the platform's store as the component does,
// serves no class, and leaves a mark where it is loaded when asked to.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "classes.h"
#include "platform/com.h"
#include "platform/resources.h"

#define STORE_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The classes of this copy of the module; none when its file cannot be named.
std::vector<platform::ClassRegistration> OwnClasses() {
  static const char anchor = 0;
  std::string path;
  if (FAILED(platform::ModuleFileName(&anchor, &path))) return {};
  return store_module::ClassesOf(path);
}

// Where a test must see whether the module was loaded at all, it names a file in
// DD_STORE_MODULE_MARK: loading the module makes that file.
__attribute__((constructor)) void LeaveMark() {
  if (const char* mark = std::getenv("DD_STORE_MODULE_MARK")) {
    const int fd = open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
  }
}

}  // namespace

STORE_MODULE_EXPORT HRESULT DllGetClassObject(const platform::Guid&, const platform::Guid&,
                                              void** out) {
  if (out) *out = nullptr;
  return CLASS_E_CLASSNOTAVAILABLE;
}

STORE_MODULE_EXPORT HRESULT DllCanUnloadNow() {
  return S_OK;
}

STORE_MODULE_EXPORT HRESULT DllRegisterServer() {
  const std::vector<platform::ClassRegistration> classes = OwnClasses();
  return classes.empty() ? E_FAIL : platform::RegisterClasses(classes);
}

STORE_MODULE_EXPORT HRESULT DllUnregisterServer() {
  std::vector<platform::Guid> ids;
  for (const platform::ClassRegistration& c : OwnClasses()) ids.push_back(c.clsid);
  return ids.empty() ? E_FAIL : platform::UnregisterClasses(ids);
}
