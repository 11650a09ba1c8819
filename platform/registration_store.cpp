#include "platform/registration_store.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/com.h"
#include "platform/module_file.h"

namespace platform {
namespace {

constexpr char kHeader[] =
    "# Registration store of the component platform: one class per line, fields separated by "
    "tabs:\n"
    "# class id, class name, module path, threading model, type-library id, type-library "
    "version\n";

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

bool Clean(const std::string& field) {
  return field.find_first_of("\t\r\n") == std::string::npos;
}

std::string Serialize(const std::vector<ClassRegistration>& classes) {
  std::string text = kHeader;
  for (const ClassRegistration& c : classes)
    text += c.clsid.ToString() + '\t' + c.name + '\t' + c.module + '\t' + c.threading + '\t' +
            c.typelib.ToString() + '\t' + c.typelib_version + '\n';
  return text;
}

// Writes the whole store: a temporary file beside it, flushed to disk, then renamed over it.
HRESULT WriteStore(const std::vector<ClassRegistration>& classes) {
  std::filesystem::path path = RegistrationStorePath();
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  std::string temp = path.string() + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return REGDB_E_WRITEREGDB;
  std::string text = Serialize(classes);
  bool ok = true;
  for (std::size_t done = 0; ok && done < text.size();) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  ok = ok && fchmod(fd, 0644) == 0 && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return REGDB_E_WRITEREGDB;
  }
  return S_OK;
}

std::mutex& StoreMutex() {
  static std::mutex m;
  return m;
}

HRESULT ReadLocked(std::vector<ClassRegistration>* out) {
  out->clear();
  std::string path = RegistrationStorePath();
  std::ifstream in(path);
  if (!in) {
    std::error_code ec;
    return std::filesystem::exists(path, ec) || ec ? REGDB_E_READREGDB : S_OK;
  }
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f = SplitTabs(line);
    ClassRegistration c;
    if (f.size() != 6 || !Guid::Parse(f[0], &c.clsid) || !Guid::Parse(f[4], &c.typelib))
      return REGDB_E_READREGDB;
    c.name = f[1];
    c.module = f[2];
    c.threading = f[3];
    c.typelib_version = f[5];
    out->push_back(std::move(c));
  }
  return in.bad() ? REGDB_E_READREGDB : S_OK;
}

// Modules loaded for classes of the store stay loaded for the life of the process.
HRESULT LoadClassObject(const std::string& module, const Guid& clsid, IClassFactory** out,
                        ModuleLoadError* error) {
  void* handle = nullptr;
  std::string why;
  HRESULT hr = OpenModule(module, &handle, &why);
  if (SUCCEEDED(hr)) {
    auto get = reinterpret_cast<DllGetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
    if (get) return get(clsid, IClassFactory::iid, reinterpret_cast<void**>(out));
    hr = CO_E_ERRORINDLL;
    why = "it does not export DllGetClassObject";
  }
  if (error) *error = ModuleLoadError{module, why};
  return hr;
}

}  // namespace

std::string RegistrationStorePath() {
  if (const char* p = std::getenv("DD_REGISTRATION_STORE"); p && *p) return p;
  std::string base;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
    base = x;
  else if (const char* h = std::getenv("HOME"); h && *h)
    base = std::string(h) + "/.config";
  else
    base = ".config";
  return base + "/ddplatform/registrations";
}

HRESULT ReadRegistrations(std::vector<ClassRegistration>* out) {
  if (!out) return E_POINTER;
  std::lock_guard lock(StoreMutex());
  return ReadLocked(out);
}

HRESULT RegisterClasses(std::span<const ClassRegistration> classes) {
  for (const ClassRegistration& c : classes)
    if (!Clean(c.name) || !Clean(c.module) || !Clean(c.threading) || !Clean(c.typelib_version))
      return E_INVALIDARG;
  std::lock_guard lock(StoreMutex());
  std::vector<ClassRegistration> store;
  if (HRESULT hr = ReadLocked(&store); FAILED(hr)) return hr;
  for (const ClassRegistration& c : classes) {
    auto same = std::find_if(store.begin(), store.end(),
                             [&](const ClassRegistration& s) { return s.clsid == c.clsid; });
    if (same != store.end())
      *same = c;
    else
      store.push_back(c);
  }
  return WriteStore(store);
}

HRESULT UnregisterClasses(std::span<const Guid> clsids) {
  std::lock_guard lock(StoreMutex());
  std::vector<ClassRegistration> store;
  if (HRESULT hr = ReadLocked(&store); FAILED(hr)) return hr;
  std::size_t before = store.size();
  std::erase_if(store, [&](const ClassRegistration& s) {
    return std::find(clsids.begin(), clsids.end(), s.clsid) != clsids.end();
  });
  if (store.size() == before) return S_OK;
  return WriteStore(store);
}

// Classes known only through the registration store: load the registered module and ask it
// for its class object.
HRESULT CreateFromRegistrationStore(const Guid& clsid, const Guid& iid, void** out,
                                    ModuleLoadError* error) {
  *out = nullptr;
  std::vector<ClassRegistration> store;
  if (HRESULT hr = ReadRegistrations(&store); FAILED(hr)) return hr;
  auto entry = std::find_if(store.begin(), store.end(),
                            [&](const ClassRegistration& s) { return s.clsid == clsid; });
  if (entry == store.end()) return REGDB_E_CLASSNOTREG;
  ComPtr<IClassFactory> factory;
  if (HRESULT hr = LoadClassObject(entry->module, clsid, factory.put(), error); FAILED(hr))
    return hr;
  if (!factory) return CO_E_ERRORINDLL;
  return factory->CreateInstance(nullptr, iid, out);
}

}  // namespace platform
