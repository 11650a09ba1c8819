#include "platform/trust/module_load.h"

#include <link.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/trust/library_tree.h"
#include "platform/trust/loaded_objects.h"
#include "platform/trust/mapped_file.h"
#include "platform/trust/tree_search.h"
#include "platform/trust/unique_file.h"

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

// An object of the module's tree as the look after the load reaches it: the loader's record of
// it, the needed name that reached it first, and the object that needs that name (its place in
// the look's list; the module is the first, reached by no name).
struct Reached {
  const link_map* object = nullptr;
  std::string needed = {};
  std::size_t by = 0;
};

// The name the loader knows an object by.
std::string LoaderName(const link_map* object) {
  return object->l_name ? object->l_name : "";
}

// How a line names the object `reached[i]`: "the module", or "its library liba.so at
// /opt/dd/liba.so" (by the name that reached it, and the name the loader knows it by).
std::string ObjectOf(const std::vector<Reached>& reached, std::size_t i) {
  return i == 0 ? "the module"
                : "its library " + reached[i].needed + " at " + LoaderName(reached[i].object);
}

// How a line names the need that reached `one`: "the library libdep.so, which the module needs",
// or "..., which its library liba.so at /opt/dd/liba.so needs".
std::string NeedOf(const std::vector<Reached>& reached, const Reached& one) {
  return "the library " + one.needed + ", which " + ObjectOf(reached, one.by) + " needs";
}

// What the check found at the path `name` where the loader took an object that is no file checked
// (looked up by that name, and as it reads without "." and ".." parts), in words that go on after
// the file the object was mapped from: what was there, where the check found a file at that path;
// else only that it is no file checked.
std::string CheckedAt(const LibraryTree& tree, const std::string& name) {
  auto at = tree.found.find(name);
  if (at == tree.found.end())
    at = tree.found.find(std::filesystem::path(name).lexically_normal().string());
  if (at == tree.found.end()) return ", which is no file checked";
  const std::string found = ", where the check found ", since = " since the check)";
  if (at->second.holds == PathHolds::PassedOver)
    return found + "a file that the loader passes over (another was put in its place" + since;
  if (at->second.holds == PathHolds::Stops)
    return found + "a file at which the loader stops (another was put in its place" + since;
  return found + "another file (the one checked there was replaced" + since;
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

// Refuses the loaded module with `words` and how to go on: the loader keeps what it loaded.
HRESULT NotUsed(std::string* why, const std::string& words) {
  *why = words + "; its classes are not used; restart the host and try again";
  return E_ACCESSDENIED;
}

// After the module's own check: every object that the loader bound the module and its libraries
// to must be a file checked or an object held since the check. Starting from the module, for each
// name that each object of the tree needs, in order, the loader is asked which object it holds
// for that name in the module's namespace (HoldBound): after a load that succeeded it matched each
// such name to an object, so it finds that one by the name, whatever path the search looked at or
// missed. An object held since the check (tree.held), or held as it began from a file that no
// one but the caller and root may change and held still, was loaded, with what it needs, before
// the check, and is not followed; one whose mapping (as `mappings` shows it) is the file of one of
// `checked` is followed the same way; any other refuses the module. Each object is looked at once.
HRESULT CheckBound(const LibraryTree& tree, void* handle, const ProcessMappings& mappings,
                   const std::vector<std::optional<Mapping>>& checked, std::string* why) {
  std::vector<Reached> reached = {{LinkMapOfHandle(handle)}};
  if (!reached[0].object)
    return NotUsed(why,
                   "cannot tell which libraries the loader bound the module to: it keeps no "
                   "record of the module");
  std::set<const link_map*> seen = {reached[0].object};
  // A name is asked for once: the loader takes the one object it holds for it for every need.
  std::set<std::string> asked;
  for (std::size_t i = 0; i < reached.size(); ++i) {
    // The names are read as the loader read them, from the image it mapped (the file checked,
    // compared by its mapping), not from the check's own reading of that file: what is followed
    // is what the loader bound, and the look needs no record of the search's.
    std::vector<std::string> needed;
    if (!NeededNames(reached[i].object, &needed))
      return NotUsed(why, "cannot tell which libraries " + ObjectOf(reached, i) +
                              " needs: its dynamic section cannot be read within its image");
    for (const std::string& name : needed) {
      if (!asked.insert(name).second) continue;
      // The reference is let go as soon as it was read: each such object is one that the
      // module, held by the loader's handle, needs, so it stays while the module does (and the
      // loader does least work for each when it is let go at once).
      const HeldReference reference = HoldBound(handle, name);
      const Reached next{LinkMapOfHandle(reference.get()), name, i};
      if (!next.object)
        return NotUsed(why, "cannot tell which object the loader took for " +
                                NeedOf(reached, next) +
                                ": a look by that name finds none in the module's namespace");
      if (!seen.insert(next.object).second || tree.held.Holds(next.object)) continue;
      const std::optional<Mapping> file = LoadedFile(mappings, next.object->l_ld);
      if (tree.held.HeldAsChecked(next.object, file)) continue;
      if (std::ranges::any_of(checked, [&file](const auto& one) {
            return CompareMappings(file, one) == MappingMatch::Same;
          })) {
        reached.push_back(next);
        continue;
      }
      const std::string taken =
          "the loader took " + LoaderName(next.object) + " for " + NeedOf(reached, next);
      if (!file || file->inode == 0)
        return NotUsed(why, "cannot tell whether " + taken +
                                ", is a file checked: /proc/self/maps shows no file mapped there");
      return NotUsed(
          why, taken + ", mapped from " + file->File() + CheckedAt(tree, LoaderName(next.object)));
    }
  }
  return S_OK;
}

// What the loader's list shows after the load beside the list read as the check began.
enum class Since {
  Checked,    // it let nothing go, and each object it added was mapped from a file checked
  LetGo,      // it let objects go, so that it may have bound the module to one no list showed
  Unchecked,  // it let nothing go, but added objects that no check saw (another thread's load)
};

// The objects the loader lists in `after` and did not in `before`, where it let none go between,
// each of them compared by the file it was mapped from (as `mappings` shows it) with the files
// checked (`checked`); into *unchecked how many of them are none of those.
Since SinceTheCheck(const LoaderList& before, const LoaderList& after,
                    const ProcessMappings& mappings,
                    const std::vector<std::optional<Mapping>>& checked, std::size_t* unchecked) {
  *unchecked = 0;
  if (after.subs != before.subs) return Since::LetGo;
  using Key = std::pair<std::uintptr_t, const void*>;
  std::set<Key> held;
  for (const LoadedObject& object : before.objects) held.emplace(object.bias, object.headers);
  std::set<std::tuple<unsigned, unsigned, std::uint64_t>> files;
  for (const std::optional<Mapping>& file : checked)
    if (file && file->inode != 0) files.emplace(file->major, file->minor, file->inode);
  std::size_t added = 0;
  for (const LoadedObject& object : after.objects) {
    if (held.contains({object.bias, object.headers})) continue;
    ++added;
    Mapping file;
    if (!mappings.At(object.start, &file) || !files.contains({file.major, file.minor, file.inode}))
      ++*unchecked;
  }
  // With nothing let go, the list holds every object it held and what it added since, no more.
  if (added != after.adds - before.adds) return Since::LetGo;
  return *unchecked == 0 ? Since::Checked : Since::Unchecked;
}

// The most work that asking the loader name by name may cost it (CheckBound): for each name, it
// works out the list of what the object it holds for it needs, comparing each name needed along
// it with those of the objects in its namespace; at most names times needs times objects
// comparisons, some hundred million a second: this many take it about a second.
constexpr unsigned long long kMostAskWork = 1ULL << 27;

// After the hand-over: the module must be the file checked (by the device and inode it was mapped
// from, as /proc/self/maps shows both), and every object the module and its libraries are bound
// to a file checked or an object held since the check. The loader's list tells that at once
// where it let nothing go since the check began and added only files checked; else the loader is
// asked name by name (CheckBound), where that costs it little enough. All are compared with one
// read of /proc/self/maps. `known` says whether the loader held an object of the module's path
// before.
HRESULT CheckLoaded(const CheckedFile& module, const LibraryTree& tree, void* handle, bool known,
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
    *why = known ? "the file at " + module.Path() +
                       " was replaced since this process loaded it, and the loader keeps the "
                       "file it loaded for that path, so its classes are not used; restart the "
                       "host to load the new one"
                 : "the loader mapped another file than the one checked at " + module.Path() +
                       " (it was replaced while it was loaded), so its classes are not used; "
                       "restart the host to load the file there now";
    return E_ACCESSDENIED;
  }
  const LoaderList after = ReadLoaderList();
  std::size_t unchecked = 0;
  const Since since = SinceTheCheck(tree.held.Before(), after, mappings, checked, &unchecked);
  if (since == Since::Checked) return S_OK;
  const unsigned long long work = static_cast<unsigned long long>(tree.names) *
                                  std::max<std::size_t>(tree.needs, 1) * after.objects.size();
  if (work > kMostAskWork) {
    *why = (since == Since::LetGo
                ? std::string("the loader let go of objects")
                : "the loader added " + std::to_string(unchecked) +
                      (unchecked == 1 ? " object" : " objects") + " that no check saw") +
           " while the module was loaded (another thread of the host loaded or let go of "
           "libraries), so its list cannot tell which objects it bound the module to, and asking "
           "it for each of the " +
           std::to_string(tree.names) +
           " names that the module and its libraries need would take it too long; its classes "
           "are not used; try again";
    return E_ACCESSDENIED;
  }
  return CheckBound(tree, handle, mappings, checked, why);
}

}  // namespace

HRESULT LoadChecked(const CheckedFile& module, const std::string& told, void** handle,
                    std::string* why) {
  *handle = nullptr;
  LibraryTree tree;
  if (HRESULT hr = FindLibraryTree(module, &tree, why); FAILED(hr)) return hr;
  const std::vector<LoadedObject>& held = tree.held.Before().objects;
  const bool known = std::ranges::find(held, module.Path(), &LoadedObject::name) != held.end();
  void* loaded = nullptr;
  // The last look, once the observer was told: every file checked still where it was.
  auto in_place = [&](std::string* words) { return StillInPlace(module, tree, words); };
  if (HRESULT hr = HandToLoader(module.Path(), told, &loaded, why, in_place); FAILED(hr)) {
    if (hr == CO_E_DLLNOTFOUND) *why += StoppedAt(tree, *why);
    return hr;
  }
  // The loader keeps what it loaded, whatever it was: its code may have run already. The
  // objects held for the tree are let go with it, after this check.
  if (HRESULT hr = CheckLoaded(module, tree, loaded, known, why); FAILED(hr)) return hr;
  *handle = loaded;
  return S_OK;
}

}  // namespace platform
