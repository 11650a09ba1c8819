#include "platform/trust/module_load.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/trust/library_tree.h"
#include "platform/trust/loaded_objects.h"
#include "platform/trust/mapped_file.h"
#include "platform/trust/search_list.h"
#include "platform/trust/unique_file.h"

namespace platform {
namespace {

// Loads `checked` by its walked path, telling the observer by `told`, and makes sure that the
// loader mapped the very file checked, as LoadChecked says. A file found replaced at its path
// is not handed to the loader at all.
HRESULT LoadOne(const CheckedFile& checked, const std::string& told, void** handle,
                std::string* why) {
  const std::string path = checked.Path();
  if (!NameLeadsTo(checked.walked.Folder(), checked.walked.Name(), checked.walked.Status())) {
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

// The objects that the module's load added, other than the files checked (by their load
// biases), that the loader took for a name that an object of the module's tree needs: by the
// path it opened them at, its last part, or the name they give themselves. Such an object is a
// library that no check saw: one put where the loader looks since the look (in a folder that was
// looked in, by its numbers or its path, one that was not there then included), or one that the
// loader looked for anew under a name that the library checked does not give itself. An object
// of no such name was loaded by someone else meanwhile (another thread of the host), and is not
// the module's. S_OK when there is none.
HRESULT CheckAdded(const std::vector<LoadedObject>& before,
                   const std::vector<std::uintptr_t>& checked, const LibraryTree& tree,
                   std::string* why) {
  auto needed = [&tree](const std::string& name) {
    return !name.empty() &&
           std::find(tree.needed.begin(), tree.needed.end(), name) != tree.needed.end();
  };
  for (const LoadedObject& object : LoadedObjects()) {
    if (std::find(checked.begin(), checked.end(), object.bias) != checked.end() ||
        std::find(before.begin(), before.end(), object) != before.end())
      continue;
    const std::string file = NameIn(object.name);
    if (!needed(object.name) && !needed(file) && !(object.has_soname && needed(object.soname)))
      continue;
    // The folder the loader opened it in: by the path it built, and as the system reads that.
    const std::string folder = FolderOf(object.name);
    struct stat status {};
    const bool looked = std::find(tree.folder_paths.begin(), tree.folder_paths.end(), folder) !=
                            tree.folder_paths.end() ||
                        (stat(folder.c_str(), &status) == 0 &&
                         std::find(tree.folders.begin(), tree.folders.end(),
                                   FolderId{status.st_dev, status.st_ino}) != tree.folders.end());
    const auto library =
        std::find_if(tree.libraries.begin(), tree.libraries.end(),
                     [&file](const TreeLibrary& library) { return library.needed == file; });
    if (!looked && library != tree.libraries.end()) {
      *why = "the loader took " + object.name + " for its library " + library->needed + ", not " +
             library->file->Path() + ", which was checked: that one does not name itself " +
             library->needed +
             " (DT_SONAME), so the loader looked for that name anew; its classes are not used";
      return E_ACCESSDENIED;
    }
    *why = "the loader took " + object.name + " for the library " + file +
           ", which the module needs, from " +
           (looked ? "a folder where it looks for its libraries" : "where it looks") +
           ", where no such library was checked (one was put there since, or taken by another "
           "name); its classes are not used";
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
  const std::vector<LoadedObject> before = LoadedObjects();
  std::vector<std::uintptr_t> checked;
  auto load = [&checked, why](const CheckedFile& file, const std::string& as, void** loaded) {
    std::uintptr_t bias = 0;
    if (HRESULT hr = LoadOne(file, as, loaded, why); FAILED(hr)) return hr;
    if (BiasOfHandle(*loaded, &bias)) checked.push_back(bias);
    return S_OK;
  };
  for (const TreeLibrary& library : tree.libraries) {
    void* loaded = nullptr;
    if (HRESULT hr = load(*library.file, library.file->Path(), &loaded); FAILED(hr)) return hr;
  }
  if (HRESULT hr = load(module, told, handle); FAILED(hr)) return hr;
  if (HRESULT hr = CheckAdded(before, checked, tree, why); FAILED(hr)) {
    *handle = nullptr;
    return hr;
  }
  return S_OK;
}

}  // namespace platform
