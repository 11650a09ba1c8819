#include "platform/trust/module_load.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/trust/library_tree.h"
#include "platform/trust/loaded_objects.h"
#include "platform/trust/mapped_file.h"
#include "platform/trust/search_list.h"
#include "platform/trust/tree_search.h"
#include "platform/trust/unique_file.h"

namespace platform {
namespace {

// Before the hand-over: each file checked, the module and its libraries, must still be the file
// at its walked path, or nothing is loaded.
HRESULT StillInPlace(const CheckedFile& module, const LibraryTree& tree, std::string* why) {
  auto in_place = [](const CheckedFile& file) {
    return NameLeadsTo(file.walked.Folder(), file.walked.Name(), file.walked.Status());
  };
  if (!in_place(module)) {
    *why = "the file at " + module.Path() +
           " was replaced after it was checked, so it is not loaded; try again";
    return E_ACCESSDENIED;
  }
  for (const TreeLibrary& library : tree.libraries)
    if (!in_place(*library.file)) {
      *why = "its library " + library.needed + ": the file at " + library.file->Path() +
             " was replaced after it was checked, so the module is not loaded; try again";
      return E_ACCESSDENIED;
    }
  return S_OK;
}

// After the hand-over: the module must be the file checked, and every object that the load
// added at a path where the search of the module's libraries could lead the loader must be a
// file checked (by the device and inode it was mapped from, as /proc/self/maps shows both). An
// object added at any other path was loaded by another thread of the host meanwhile, whatever
// its name. `known` says whether the loader held an object of the module's path before.
HRESULT CheckLoaded(const CheckedFile& module, const LibraryTree& tree, void* handle,
                    const std::vector<LoadedObject>& before, bool known, std::string* why) {
  std::vector<LoadedObject> added;
  for (LoadedObject& object : LoadedObjects())
    if (std::find(before.begin(), before.end(), object) == before.end())
      added.push_back(std::move(object));
  std::vector<const void*> objects = {ModuleOfHandle(handle)};
  for (const LoadedObject& object : added)
    objects.push_back(reinterpret_cast<const void*>(object.start));
  std::vector<int> files = {module.file.Descriptor()};
  for (const TreeLibrary& library : tree.libraries)
    files.push_back(library.file->file.Descriptor());
  std::vector<std::optional<Mapping>> loaded, checked;
  std::string unknown;
  if (!MappedFiles(objects, files, &loaded, &checked, &unknown)) {
    *why = "cannot tell whether the loader mapped the file checked at " + module.Path() + ": " +
           unknown + "; its classes are not used";
    return E_ACCESSDENIED;
  }
  switch (CompareMappings(loaded[0], checked[0])) {
    case MappingMatch::Same:
      break;
    case MappingMatch::Unknown:
      *why = "cannot tell whether the loader mapped the file checked at " + module.Path() +
             ": /proc/self/maps shows no file mapped there; its classes are not used";
      return E_ACCESSDENIED;
    case MappingMatch::Other:
      *why = known ? "the file at " + module.Path() +
                         " was replaced since this process loaded it, and the loader keeps the "
                         "file it loaded for that path, so its classes are not used; restart the "
                         "host to load the new one"
                   : "the loader mapped another file than the one checked at " + module.Path() +
                         " (it was replaced while it was loaded), so its classes are not used; "
                         "restart the host to load the file there now";
      return E_ACCESSDENIED;
  }
  return S_OK;
}

}  // namespace

HRESULT LoadChecked(const CheckedFile& module, const std::string& told, void** handle,
                    std::string* why) {
  *handle = nullptr;
  LibraryTree tree;
  if (HRESULT hr = FindLibraryTree(module, &tree, why); FAILED(hr)) return hr;
  const bool known = LoaderKnows(module.Path());
  const std::vector<LoadedObject> before = LoadedObjects();
  void* loaded = nullptr;
  // The last look, once the observer was told: every file checked still where it was.
  auto in_place = [&](std::string* words) { return StillInPlace(module, tree, words); };
  if (HRESULT hr = HandToLoader(module.Path(), told, &loaded, why, in_place); FAILED(hr)) return hr;
  // The loader keeps what it loaded, whatever it was: its code may have run already. The
  // objects held for the tree are let go with it, after this check.
  if (HRESULT hr = CheckLoaded(module, tree, loaded, before, known, why); FAILED(hr)) return hr;
  *handle = loaded;
  return S_OK;
}

}  // namespace platform
