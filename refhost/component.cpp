// Loading the component module by path and reaching its classes through its exports.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "host/component_ids.h"
#include "platform/trust/module_file.h"
#include "refhost/message.h"
#include "refhost/refhost.h"

namespace refhost {

// An empty path leaves out the name and its space: "cannot load module: " and the reason.
std::string CannotLoadModule(const std::string& path, const std::string& why) {
  const std::string module = path.empty() ? std::string() : " " + PathForMessage(path);
  return "cannot load module" + module + ": " + Escaped(why);
}

std::unique_ptr<Component> Component::Load(const std::string& path, std::string* error) {
  void* handle = nullptr;
  std::string why;
  if (FAILED(platform::OpenModule(path, &handle, &why))) {
    if (error) *error = CannotLoadModule(path, why);
    return nullptr;
  }
  return Loaded(path, handle, error);
}

// Takes over `handle`, whether it succeeds or not. `error` may be null.
std::unique_ptr<Component> Component::Loaded(const std::string& path, void* handle,
                                             std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = CannotLoadModule(path, why);
    return nullptr;
  };
  // Owns the handle from here on, so a failed return below runs the destructor, which decides
  // whether to close the module.
  std::unique_ptr<Component> c(new Component());
  c->path_ = path;
  c->handle_ = handle;
  c->get_class_object_ =
      reinterpret_cast<platform::DllGetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
  c->can_unload_now_ =
      reinterpret_cast<platform::DllCanUnloadNowFn>(dlsym(handle, "DllCanUnloadNow"));
  if (!c->get_class_object_ || !c->can_unload_now_)
    return fail("it does not export DllGetClassObject and DllCanUnloadNow");
  return c;
}

std::string Component::DefaultPath() {
  char buf[PATH_MAX];
  // readlink writes no terminating zero, so the string below is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string dir = ".";
  if (n > 0) {
    std::string exe(buf, static_cast<std::size_t>(n));
    auto slash = exe.rfind('/');
    // For /opt/app/host the folder is /opt/app. For a program directly in the root it is empty,
    // and the slash added below makes the path right again. If the link cannot be read, the
    // current folder stands in.
    if (slash != std::string::npos) dir = exe.substr(0, slash);
  }
  return dir + "/" + DD_COMPONENT_FILE;
}

// The module stays loaded while any of its objects may still live.
Component::~Component() {
  // Asks the module before closing it, because objects still alive would be left with their code
  // unmapped. A module without the export cannot be asked and is closed at once.
  if (handle_ && (!can_unload_now_ || can_unload_now_() == S_OK)) dlclose(handle_);
}

HRESULT Component::GetClassObject(const platform::Guid& clsid, const platform::Guid& iid,
                                  void** out) const {
  if (!out) return E_POINTER;
  *out = nullptr;
  return get_class_object_ ? get_class_object_(clsid, iid, out) : E_UNEXPECTED;
}

HRESULT Component::CanUnloadNow() const {
  return can_unload_now_ ? can_unload_now_() : S_OK;
}

// Works in two steps: gets the class's factory from the module, then has it make the object. The
// factory reference is released on every return, and *out stays null when no factory is had.
HRESULT Component::CreateInstance(const platform::Guid& clsid, const platform::Guid& iid,
                                  void** out) const {
  if (!out) return E_POINTER;
  *out = nullptr;
  ComPtr<platform::IClassFactory> factory;
  HRESULT hr = GetClassObject(clsid, platform::IClassFactory::iid, factory.put_void());
  if (FAILED(hr)) return hr;
  // Guards the call below against a module that reports success but hands back no factory.
  if (!factory) return E_POINTER;
  return factory->CreateInstance(nullptr, iid, out);
}

HRESULT Component::CreateDataModel(ComPtr<host::IDDDataModel>* out) const {
  if (!out) return E_POINTER;
  // put_void releases whatever `out` held before the call, so the old model is gone even if
  // creation fails.
  return CreateInstance(host::CLSID_DDDataModel, host::IDDDataModel::iid, out->put_void());
}

}  // namespace refhost
