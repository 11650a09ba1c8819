#include "platform/trust/module_load.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/mapped_file.h"
#include "platform/trust/library_tree.h"
#include "platform/trust/loaded_objects.h"
#include "platform/trust/loader_list.h"
#include "platform/trust/loader_questions.h"
#include "platform/trust/tree_search.h"
#include "platform/unique_file.h"

namespace platform {
namespace {

// Before the hand-over: each file checked, the module and its libraries, must still be the file
// at its walked path, or nothing is loaded.
HRESULT StillInPlace(const CheckedFile& module, const LibraryTree& tree, std::string* why) {
  // Whether `file` was replaced, with `whose` in front of the words and `what` is not loaded.
  auto replaced = [why](const CheckedFile& file, const std::string& whose, const char* what) {
    if (NameLeadsTo(file.walked.Folder(), file.walked.Name(), file.walked.Status())) return false;
    *why = whose + "the file at " + file.Path() + " was replaced after it was checked, so " + what +
           " is not loaded; try again";
    return true;
  };
  if (replaced(module, "", "it")) return E_ACCESSDENIED;
  for (const TreeLibrary& library : tree.libraries)
    if (replaced(*library.file, "its library " + library.needed + ": ", "the module"))
      return E_ACCESSDENIED;
  return S_OK;
}

// Where the loader refused the module, in `words` ("PATH: file too short"), at a file that the
// check found and that the loader stops at before it maps anything: what that file is, where the
// check found it, and how to go on, as the line goes on after the loader's words; else "".
std::string StoppedAt(const LibraryTree& tree, const std::string& words) {
  for (std::size_t at = words.find(": "); at != std::string::npos; at = words.find(": ", at + 1)) {
    const auto found = tree.found.find(words.substr(0, at));
    if (found == tree.found.end() || found->second.holds != PathHolds::Stops) continue;
    return StoppedAtWords(found->second.what, found->second.along, found->second.source);
  }
  return "";
}

// After the hand-over: the module must be the file checked (by the device and inode it was mapped
// from, as /proc/self/maps shows both), and every object of its namespace one that the rule lets
// be (JudgeHeldObjects), those mapped from the files checked as they are: the loader binds the
// module and its libraries only to objects it holds there, whichever took which name.
HRESULT CheckLoaded(const CheckedFile& module, const LibraryTree& tree, void* handle,
                    std::string* why) {
  std::vector<int> files = {module.file.Descriptor()};
  for (const TreeLibrary& library : tree.libraries)
    files.push_back(library.file->file.Descriptor());
  ProcessMappings mappings;
  std::vector<std::optional<Mapping>> checked;
  std::string unknown;
  const MappingMatch match =
      CompareLoaded(ModuleOfHandle(handle), files, &mappings, &checked, &unknown);
  if (match == MappingMatch::Unknown) {
    *why = "cannot tell whether the loader mapped the file checked at " + module.Path() + ": " +
           unknown + "; its classes are not used";
    return E_ACCESSDENIED;
  }
  if (match == MappingMatch::Other) {
    *why = "the loader mapped another file than the one checked at " + module.Path() +
           " (it was replaced while it was loaded), so its classes are not used; restart the host "
           "to load the file there now";
    return E_ACCESSDENIED;
  }
  return JudgeHeldObjects(checked, Judged::AfterTheLoad, why, &mappings);
}

// The loader holds an object for the module's path already (this process loaded it before, or
// the same file by another name, which the loader then gives this one too): it hands that one
// out and loads nothing, so that, held by `held`, it must be the file checked, and nothing is
// searched.
HRESULT HeldAlready(const CheckedFile& module, void* held, std::string* why) {
  ProcessMappings mappings;
  std::vector<std::optional<Mapping>> checked;
  std::string unknown;
  const MappingMatch match = CompareLoaded(ModuleOfHandle(held), {module.file.Descriptor()},
                                           &mappings, &checked, &unknown);
  if (match == MappingMatch::Same) return S_OK;
  *why = match == MappingMatch::Other
             ? "the file at " + module.Path() +
                   " was replaced since this process loaded it, and the loader keeps the file it "
                   "loaded for that path, so its classes are not used; restart the host to load "
                   "the new one"
             : "cannot tell whether the loader holds the file checked at " + module.Path() + ": " +
                   unknown + "; its classes are not used";
  return E_ACCESSDENIED;
}

}  // namespace

HRESULT LoadChecked(const CheckedFile& module, const std::string& told, void** handle,
                    std::string* why) {
  *handle = nullptr;
  if (HRESULT hr = JudgeHeldObjects({}, Judged::BeforeTheLoad, why); FAILED(hr)) return hr;
  LoaderQuestions questions(ReadLoaderList());
  LibraryTree tree;
  const HeldReference held = questions.Ask(module.Path());
  if (held) {
    if (HRESULT hr = HeldAlready(module, held.get(), why); FAILED(hr)) return hr;
  } else if (HRESULT hr = FindLibraryTree(module, &questions, &tree, why); FAILED(hr)) {
    return hr;
  } else if (!tree.held.empty()) {
    // The objects that the search counted on, one of which may have come since the first look.
    if (hr = JudgeHeldObjects({}, Judged::BeforeTheLoad, why); FAILED(hr)) return hr;
  }
  void* loaded = nullptr;
  // The last look, once the observer was told: every file checked still where it was.
  auto in_place = [&](std::string* words) { return StillInPlace(module, tree, words); };
  if (HRESULT hr = HandToLoader(module.Path(), told, &loaded, why, in_place); FAILED(hr)) {
    if (hr == CO_E_DLLNOTFOUND) *why += StoppedAt(tree, *why);
    return hr;
  }
  // The loader keeps what it loaded, whatever it was: its code may have run already. The
  // objects held for the tree are let go with it, after this check.
  if (HRESULT hr = CheckLoaded(module, tree, loaded, why); FAILED(hr)) return hr;
  *handle = loaded;
  return S_OK;
}

}  // namespace platform
