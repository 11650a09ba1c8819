#include "platform/trust/module_file.h"

#include <dlfcn.h>

#include <cerrno>
#include <filesystem>

#include "platform/regular_file.h"
#include "platform/trust/checked_file.h"
#include "platform/trust/elf_image.h"
#include "platform/trust/held_descriptors.h"
#include "platform/trust/mapped_file.h"
#include "platform/trust/module_load.h"
#include "platform/trust/search_words.h"

namespace platform {
namespace {

// S_OK when `path` names a file that the loader can take as a module of this process, as
// module_file.h lists; otherwise the code and the words that OpenModule hands on. A path that
// holds "$" is refused before anything is opened.
HRESULT CheckModuleFile(const std::string& path, std::string* why) {
  if (path.empty()) return *why = "no module path given", CO_E_DLLNOTFOUND;
  if (HRESULT hr = RefuseDollar(path, kModuleSubject, why); FAILED(hr)) return hr;
  RegularFile file;
  if (!file.Open(path, why)) return CO_E_DLLNOTFOUND;
  return CheckImage(file, why);
}

// A call of the module's made with `why` (a place for the words even where the caller gave
// none), which holds words only when the call fails: the steps on the way leave theirs (a
// library that the search did not find in a folder it tried, say), and a success is not to hand
// them on.
template <class Call>
HRESULT Answered(std::string* why, const Call& call) {
  std::string unused;
  if (!why) why = &unused;
  why->clear();
  const HRESULT hr = call(why);
  if (SUCCEEDED(hr)) why->clear();
  return hr;
}

}  // namespace

HRESULT OpenModule(const std::string& path, void** handle, std::string* why) {
  if (!handle) return E_POINTER;
  *handle = nullptr;
  return Answered(why, [&](std::string* words) -> HRESULT {
    if (HRESULT hr = CheckModuleFile(path, words); FAILED(hr)) return hr;
    // The loader looks for a name without a slash on its library path; here it means the file
    // in the current folder, as everywhere else.
    const std::string target = path.find('/') == std::string::npos ? "./" + path : path;
    return HandToLoader(target, path, handle, words);
  });
}

HRESULT CheckRegisteredModulePath(const std::string& path, std::string* why) {
  return Answered(why, [&path](std::string* words) -> HRESULT {
    WalkedPath walked;
    Walk walk = Walk::Missing;
    return WalkToModule(path, &walked, &walk, words);
  });
}

HRESULT OpenRegisteredModule(const std::string& path, void** handle, std::string* why,
                             std::string* loaded_by) {
  if (!handle) return E_POINTER;
  *handle = nullptr;
  return Answered(why, [&](std::string* words) -> HRESULT {
    if (path.empty()) return *words = "no module path given", CO_E_DLLNOTFOUND;
    CheckedFile module;
    if (HRESULT hr = OpenChecked(path, &module, words); FAILED(hr)) {
      if (module.walked.Error() == EMFILE)
        *words = ModuleDescriptorWords(path, OpenDescriptors()), hr = CO_E_ERRORINDLL;
      return hr;
    }
    if (HRESULT hr = LoadChecked(module, path, handle, words); FAILED(hr)) return hr;
    if (loaded_by) *loaded_by = module.Path();
    return S_OK;
  });
}

HRESULT RegistrableModulePath(const void* module, std::string* path, std::string* why) {
  if (!path) return E_POINTER;
  path->clear();
  return Answered(why, [module, path](std::string* words) -> HRESULT {
    Dl_info info{};
    if (!module || dladdr(module, &info) == 0 || !info.dli_fname || !*info.dli_fname)
      return E_INVALIDARG;
    // The name the loader was given, read as the system read it then: a relative one from the
    // current folder.
    std::string named = info.dli_fname;
    if (!named.starts_with('/')) {
      std::error_code error;
      named = (std::filesystem::current_path(error) / named).string();
    }
    CheckedFile file;
    if (HRESULT hr = OpenChecked(named, &file, words); FAILED(hr)) return hr;
    bool same = false;
    if (!CompareMappedFile(module, file.file.Descriptor(), &same, words)) {
      *words = "cannot tell whether the file at " + file.Path() + " is the module's own: " + *words;
      return E_ACCESSDENIED;
    }
    if (!same) {
      *words = "the file at " + file.Path() +
               " is not the module that runs: it was replaced since the module was loaded; load "
               "the module anew to register it";
      return E_ACCESSDENIED;
    }
    *path = file.Path();
    return S_OK;
  });
}

}  // namespace platform
