#include "platform/trust/module_load.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/trust/elf_image.h"
#include "platform/trust/library_tree.h"
#include "platform/trust/loaded_objects.h"
#include "platform/trust/mapped_file.h"
#include "platform/trust/search_list.h"
#include "platform/trust/unique_file.h"

namespace platform {
namespace {

// Why a relative module path is not loaded, and how to go on.
constexpr char kRelative[] =
    "a relative path, which would be looked for in whatever folder the process runs in, and its "
    "code would run as you; register it again by its full path";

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

const CheckSubject kModuleSubject{
    {", and its code would run as you", "use a module that you or root own",
     "move the module to a folder of your own or root's", "other code",
     "register the module by the path it leads to"},
    "move the module to a folder whose path holds no \"$\"",
    "give the module a name without \"$\""};

const CheckSubject kLibrarySubject{
    {", and its code would run as you", "use a library that you or root own",
     "move the module and its libraries to a folder of your own or root's", "other code",
     "register the module by the path it leads to"},
    "move the module and its libraries to a folder whose path holds no \"$\"",
    "give the library a name without \"$\""};

HRESULT RefuseDollar(const std::string& path, const CheckSubject& subject, std::string* why) {
  const std::size_t dollar = path.find('$');
  if (dollar == std::string::npos) return S_OK;
  const std::size_t end = path.find('/', dollar);
  const std::string part = path.substr(0, end);
  *why = "its path holds \"$\" in " + part +
         ", and the loader reads $ORIGIN, $LIB and $PLATFORM in a path as other folders, so it "
         "would load another file than the one checked" +
         subject.refusal.consequence + "; " +
         (end == std::string::npos ? subject.dollar_in_name : subject.dollar_in_folder);
  return E_ACCESSDENIED;
}

HRESULT WalkToModule(const std::string& path, WalkedPath* walked, Walk* walk, std::string* why,
                     const CheckSubject& subject) {
  if (!path.starts_with('/')) return *why = kRelative, E_ACCESSDENIED;
  if (HRESULT hr = RefuseDollar(path, subject, why); FAILED(hr)) return hr;
  *walk = walked->Go(path, {.open_file = true, .same_in_every_process = true});
  if (*walk == Walk::Refused) {
    *why = RefusalWords(walked->Refused(), subject.refusal);
    return E_ACCESSDENIED;
  }
  // A link on the way may lead to a path that holds "$", which the loader would get.
  return walked->Folder() >= 0 ? RefuseDollar(walked->FilePath(), subject, why) : S_OK;
}

HRESULT OpenChecked(const std::string& path, CheckedFile* checked, std::string* why,
                    const CheckSubject& subject, bool* missing) {
  Walk walk = Walk::Missing;
  if (missing) *missing = false;
  if (HRESULT hr = WalkToModule(path, &checked->walked, &walk, why, subject); FAILED(hr)) return hr;
  if (walk != Walk::Found) {
    if (missing) *missing = walk == Walk::Missing;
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
