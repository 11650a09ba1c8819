#include "platform/trust/module_load.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/resources.h"
#include "platform/trust/elf_image.h"
#include "platform/trust/mapped_file.h"

namespace platform {
namespace {

// How deep a module's libraries from its own folder may need further such libraries, and how
// many a module may need in all: far more than any module has, few enough that a loop of
// libraries ends soon.
constexpr int kMostLibraryDepth = 8;
constexpr std::size_t kMostLibraries = 64;

// How a refusal of a library that a module needs from its own folder goes on.
const RefusalSubject kLibrarySubject{", and its code would run as you",
                                     "use a library that you or root own",
                                     "move the module and its libraries to a folder of your own "
                                     "or root's",
                                     "other code", "register the module by the path it leads to"};

// Why a relative module path is not loaded, and how to go on.
constexpr char kRelative[] =
    "a relative path, which would be looked for in whatever folder the process runs in, and its "
    "code would run as you; register it again by its full path";

// The objects the loader holds, by the name it knows each by and where it lies.
using LoadedObjects = std::vector<std::pair<std::string, ElfW(Addr)>>;
LoadedObjects Loaded() {
  LoadedObjects objects;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        static_cast<LoadedObjects*>(data)->emplace_back(info->dlpi_name ? info->dlpi_name : "",
                                                        info->dlpi_addr);
        return 0;
      },
      &objects);
  return objects;
}

// Whether the loader holds an object that it knows by the name `path`: it hands that one out
// again for the path, whatever file lies there now.
bool LoaderKnows(const std::string& path) {
  const LoadedObjects objects = Loaded();
  return std::any_of(objects.begin(), objects.end(),
                     [&path](const auto& object) { return object.first == path; });
}

// Whether the loader would take an object it holds for the needed name `name`: one it knows by
// that name or DT_SONAME (or a file of that name it finds on its own search path that it holds
// already). Nothing is loaded to tell.
bool LoaderHolds(const std::string& name) {
  void* held = dlopen(name.c_str(), RTLD_NOLOAD | RTLD_LAZY);
  dlerror();
  if (!held) return false;
  dlclose(held);
  return true;
}

// Loads `checked` by its walked path, telling the observer by `told`, and makes sure that the
// loader mapped the very file checked, as LoadChecked says. A file found replaced at its path
// is not handed to the loader at all.
HRESULT LoadOne(const CheckedFile& checked, const std::string& told, void** handle,
                std::string* why) {
  const std::string path = checked.Path();
  struct stat there {};
  if (fstatat(checked.walked.Folder(), checked.walked.Name().c_str(), &there,
              AT_SYMLINK_NOFOLLOW) != 0 ||
      there.st_dev != checked.walked.Status().st_dev ||
      there.st_ino != checked.walked.Status().st_ino) {
    *why = "the file at " + path + " was replaced after it was checked, so it is not loaded; " +
           "try again";
    return E_ACCESSDENIED;
  }
  const bool known = LoaderKnows(path);
  if (HRESULT hr = HandToLoader(path, told, handle, why); FAILED(hr)) return hr;
  bool same = false;
  std::string unknown;
  const bool compared =
      CompareMappedFile(ModuleOfHandle(*handle), checked.file.Descriptor(), &same, &unknown);
  if (compared && same) return S_OK;
  // The loader keeps what it loaded, whatever it was: its code may have run already.
  *handle = nullptr;
  if (!compared)
    *why = "cannot tell whether the loader mapped the file checked at " + path + ": " + unknown +
           "; its classes are not used";
  else if (known)
    *why = "the file at " + path +
           " was replaced since this process loaded it, and the loader keeps the file it loaded "
           "for that path, so its classes are not used; restart the host to load the new one";
  else
    *why = "the loader mapped another file than the one checked at " + path +
           " (it was replaced while it was loaded), so its classes are not used; restart the host "
           "to load the file there now";
  return E_ACCESSDENIED;
}

// An entry of a library search list (RPATH or RUNPATH), and the folder that $ORIGIN stands for
// in it: the walked folder of the object whose entry it is.
struct SearchEntry {
  std::string entry, origin;
};

// What an entry adds to its origin when it is built on $ORIGIN alone ("$ORIGIN", "${ORIGIN}",
// "$ORIGIN/lib": "", "", "/lib"); false for any other entry, one that names another of the
// loader's words ($LIB, $PLATFORM) too included.
bool OnOrigin(const std::string& entry, std::string* rest) {
  for (const std::string token : {"$ORIGIN", "${ORIGIN}"}) {
    if (!entry.starts_with(token)) continue;
    *rest = entry.substr(token.size());
    return (rest->empty() || rest->front() == '/') && rest->find('$') == std::string::npos;
  }
  return false;
}

// The libraries a load took from the folders that modules' search lists name through $ORIGIN:
// each by the needed name, and its walked path; and the names being loaded (their own such
// libraries first).
struct OwnLibraries {
  std::vector<std::pair<std::string, std::string>> loaded;
  std::vector<std::string> pending;
  bool Has(const std::string& name) const {
    return std::any_of(loaded.begin(), loaded.end(),
                       [&name](const auto& library) { return library.first == name; }) ||
           std::find(pending.begin(), pending.end(), name) != pending.end();
  }
};

// The library `name` where the loader finds it first along `search`, when that is in a folder
// that an entry names through $ORIGIN: walked, opened and checked in *library. Where the loader
// would take a file of that name from a folder named otherwise first, or where an entry cannot
// be read without the loader (a relative one, an empty one, one with another of its words),
// *library stays empty: the loader looks for the library as it does for any module. A file there
// that may not be used, or that no loader could take, fails the load, named.
HRESULT FindOwnLibrary(const std::string& name, const std::vector<SearchEntry>& search,
                       std::unique_ptr<CheckedFile>* library, std::string* why) {
  library->reset();
  for (const SearchEntry& s : search) {
    std::string rest;
    if (OnOrigin(s.entry, &rest)) {
      const std::string path = s.origin + rest + "/" + name;
      auto there = std::make_unique<CheckedFile>();
      const HRESULT hr = OpenChecked(path, there.get(), why, kLibrarySubject);
      // Nothing that the loader could open there: it looks on.
      if (hr == CO_E_DLLNOTFOUND) continue;
      if (FAILED(hr)) *why = "its library " + name + " at " + path + ": " + *why;
      if (SUCCEEDED(hr)) *library = std::move(there);
      return hr;
    }
    struct stat status {};
    if (!s.entry.starts_with('/') || s.entry.find('$') != std::string::npos ||
        stat((s.entry + "/" + name).c_str(), &status) == 0)
      return S_OK;
  }
  return S_OK;
}

// Loads, before `object` (the module, or one of its libraries), the libraries that it needs and
// finds first in a folder that its search list names through $ORIGIN (FindOwnLibrary), each as
// the module is loaded, their own such libraries first. `inherited`: the DT_RPATH entries of
// those that need `object`, along which the loader looks, after its own, for an object without
// DT_RUNPATH. A name the loader would take an object it holds for is left to it.
HRESULT LoadOwnLibraries(const CheckedFile& object, const std::vector<SearchEntry>& inherited,
                         int depth, OwnLibraries* own, std::string* why) {
  LibraryNeeds needs;
  if (HRESULT hr = ReadLibraryNeeds(object.file, object.segments, &needs, why); FAILED(hr))
    return hr;
  std::vector<SearchEntry> search;
  for (const std::string& entry : needs.search)
    search.push_back({entry, object.walked.FolderPath()});
  if (!needs.runpath) search.insert(search.end(), inherited.begin(), inherited.end());
  // An object with DT_RUNPATH hands no DT_RPATH of its own on (the loader ignores it).
  const std::vector<SearchEntry>& handed = needs.runpath ? inherited : search;
  for (const std::string& name : needs.needed) {
    if (name.find('/') != std::string::npos || own->Has(name)) continue;
    std::unique_ptr<CheckedFile> library;
    if (HRESULT hr = FindOwnLibrary(name, search, &library, why); FAILED(hr)) return hr;
    // A library that the loader holds by that name already is the one it takes.
    if (!library || LoaderHolds(name)) continue;
    if (depth >= kMostLibraryDepth || own->loaded.size() >= kMostLibraries) {
      *why = "it needs more libraries from its own folder than a module may: at most " +
             std::to_string(kMostLibraries) + ", each needed through at most " +
             std::to_string(kMostLibraryDepth) + " others";
      return CO_E_ERRORINDLL;
    }
    own->pending.push_back(name);
    HRESULT hr = LoadOwnLibraries(*library, handed, depth + 1, own, why);
    void* handle = nullptr;
    if (SUCCEEDED(hr)) hr = LoadOne(*library, library->Path(), &handle, why);
    if (FAILED(hr)) return hr;
    own->pending.pop_back();
    own->loaded.emplace_back(name, library->Path());
  }
  return S_OK;
}

}  // namespace

const RefusalSubject kModuleSubject{", and its code would run as you",
                                    "use a module that you or root own",
                                    "move the module to a folder of your own or root's",
                                    "other code", "register the module by the path it leads to"};

HRESULT WalkToModule(const std::string& path, WalkedPath* walked, Walk* walk, std::string* why,
                     const RefusalSubject& subject) {
  if (!path.starts_with('/')) return *why = kRelative, E_ACCESSDENIED;
  *walk = walked->Go(path, {.open_file = true, .same_in_every_process = true});
  if (*walk != Walk::Refused) return S_OK;
  *why = RefusalWords(walked->Refused(), subject);
  return E_ACCESSDENIED;
}

HRESULT OpenChecked(const std::string& path, CheckedFile* checked, std::string* why,
                    const RefusalSubject& subject) {
  Walk walk = Walk::Missing;
  if (HRESULT hr = WalkToModule(path, &checked->walked, &walk, why, subject); FAILED(hr)) return hr;
  if (walk != Walk::Found) {
    *why = "cannot be read: " + std::string(std::strerror(checked->walked.Error()));
    return CO_E_DLLNOTFOUND;
  }
  if (checked->walked.File() < 0) {
    *why = FileKind(checked->walked.Status().st_mode);
    return CO_E_DLLNOTFOUND;
  }
  if (!checked->file.Adopt(checked->walked.TakeFile().Release(), why)) return CO_E_DLLNOTFOUND;
  return CheckImage(checked->file, why, &checked->segments);
}

HRESULT LoadChecked(const CheckedFile& module, const std::string& told, void** handle,
                    std::string* why) {
  *handle = nullptr;
  const LoadedObjects before = Loaded();
  OwnLibraries own;
  if (HRESULT hr = LoadOwnLibraries(module, {}, 0, &own, why); FAILED(hr)) return hr;
  if (HRESULT hr = LoadOne(module, told, handle, why); FAILED(hr)) return hr;
  // A library of its own that does not name itself by the name the module needs it by: the
  // loader looked for that name anew, and may have taken a file of that name from elsewhere.
  for (const auto& [name, at] : Loaded()) {
    if (std::find(before.begin(), before.end(), std::pair(name, at)) != before.end()) continue;
    const std::string file = name.substr(name.rfind('/') + 1);
    for (const auto& [needed, path] : own.loaded) {
      if (file != needed || name == path) continue;
      *handle = nullptr;
      *why = "the loader took " + name + " for its library " + needed + ", not " + path +
             " from its own folder, which was checked: that one does not name itself " + needed +
             " (DT_SONAME), so the loader looked for that name anew; its classes are not used";
      return E_ACCESSDENIED;
    }
  }
  return S_OK;
}

}  // namespace platform
