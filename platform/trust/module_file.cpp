#include "platform/trust/module_file.h"

#include <dlfcn.h>

#include <cerrno>
#include <filesystem>

#include "platform/mapped_file.h"
#include "platform/regular_file.h"
#include "platform/trust/checked_file.h"
#include "platform/trust/elf_image.h"
#include "platform/trust/held_descriptors.h"
#include "platform/trust/module_load.h"
#include "platform/trust/search_words.h"

namespace platform {
namespace {

// A call made with `why` (even where the caller gave none), which holds words only on failure.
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
    // Only a file that the loader can take as a module of this process, as module_file.h lists,
    // is handed over; a path that holds "$" is refused before anything is opened.
    if (path.empty()) return *words = "no module path given", CO_E_DLLNOTFOUND;
    if (HRESULT hr = RefuseDollar(path, kModuleSubject, words); FAILED(hr)) return hr;
    {  // The file checked is closed before the loader opens the path.
      RegularFile file;
      if (!file.Open(path, words)) return CO_E_DLLNOTFOUND;
      if (HRESULT hr = CheckImage(file, words); FAILED(hr)) return hr;
    }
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
    std::error_code error;
    const std::string named = std::filesystem::absolute(info.dli_fname, error).string();
    CheckedFile file;
    if (HRESULT hr = OpenChecked(named, &file, words); FAILED(hr)) return hr;
    ProcessMappings mappings;
    std::vector<std::optional<Mapping>> opened;
    const MappingMatch match =
        CompareLoaded(module, {file.file.Descriptor()}, &mappings, &opened, words);
    if (match == MappingMatch::Unknown) {
      *words = "cannot tell whether the file at " + file.Path() + " is the module's own: " + *words;
      return E_ACCESSDENIED;
    }
    if (match == MappingMatch::Other) {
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
