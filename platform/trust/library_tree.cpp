#include "platform/trust/library_tree.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/trust/elf_image.h"
#include "platform/trust/loader_cache.h"
#include "platform/trust/loader_folders.h"
#include "platform/trust/search_folders.h"
#include "platform/trust/search_list.h"
#include "platform/trust/tree_files.h"

namespace platform {
namespace {

// An object as the loader could load it: a file of the tree, the folder it was found in (its
// $ORIGIN: the folder of the path the loader opened it at), and the DT_RPATH folders it inherits
// from the objects that needed it. One file found along several ways is several objects.
struct Node {
  std::size_t file = 0;
  std::string origin;
  // The name it was looked for by ("" for the module), and how a line names it ("" for the
  // module: "it"; "its library libdep.so at /opt/dd/libdep.so").
  std::string needed = {};
  std::string it = {};
  // Its own list's folders, and the DT_RPATH folders of the objects up the chain of those that
  // needed it, which it looks in first where it has no DT_RUNPATH.
  std::vector<ListFolder> own = {}, inherited = {};
};

// How many objects the search may follow: one file found along many ways is an object for each.
constexpr std::size_t kMostObjects = 16 * kMostLibraries;

// Finds the tree of one module (FindLibraryTree): for each object, in the order the loader maps
// them, each name it needs (Need), looked for along the loader's whole order (SearchAlongOrder),
// in each folder of it (SearchFolder) at each file the loader tries there (TryCandidate).
class Finder {
 public:
  explicit Finder(LibraryTree* tree)
      : tree_(tree), folders_(tree), files_(tree, &folders_), secure_(SecureProcess()) {}

  HRESULT Find(const CheckedFile& module, std::string* why) {
    if (HRESULT hr = files_.AddModule(module, why); FAILED(hr)) return hr;
    if (HRESULT hr = AddObject({.file = 0, .origin = module.walked.FolderPath()}, why); FAILED(hr))
      return hr;
    // The loader maps the needs of each object in the order it mapped the objects.
    for (std::size_t n = 0; n < nodes_.size(); ++n) {
      // A copy: the objects found may move the one that needs them.
      const std::vector<std::string> needed = files_[nodes_[n].file].needs.needed;
      for (const std::string& name : needed)
        if (HRESULT hr = Need(n, name, why); FAILED(hr)) return hr;
    }
    if (HRESULT hr = files_.Done(why); FAILED(hr)) return Refuse(0, *why, why, hr);
    return S_OK;
  }

 private:
  // Words about an object: "it ..." for the module, "its library ...: it ..." for a library.
  HRESULT Refuse(std::size_t n, const std::string& words, std::string* why,
                 HRESULT hr = E_ACCESSDENIED) const {
    *why = (nodes_[n].it.empty() ? "" : nodes_[n].it + ": ") + words;
    return hr;
  }

  std::string Noun(std::size_t n) const {
    return nodes_[n].it.empty() ? "the module" : "the library";
  }

  const LibraryNeeds& NeedsOf(std::size_t n) const { return files_[nodes_[n].file].needs; }

  // One need of object `n`: every file the loader could take for it checked, and an object the
  // process holds for it held.
  HRESULT Need(std::size_t n, const std::string& name, std::string* why) {
    AddOnce(tree_->needed, name);
    if (HRESULT hr = CheckNeededName(n, name, why); FAILED(hr)) return hr;
    const bool held = tree_->held.Hold(name);
    bool found = false;
    if (name.starts_with('/')) {
      const ListFolder folder{FolderOf(name), Source::Own};
      if (HRESULT hr = folders_.HoldToRule(name, folder.path, folder, nullptr, why); FAILED(hr))
        return Refuse(n, *why, why, hr);
      if (HRESULT hr = TryCandidate(n, name, name, folder, held, &found, why); FAILED(hr))
        return hr;
    } else if (HRESULT hr = SearchAlongOrder(n, name, held, &found, why); FAILED(hr)) {
      return hr;
    }
    // The loader takes a library that the search finds, an object it holds for the name, or
    // one of the tree that it has mapped by then and that goes by the name.
    if (found || held || files_.GivenBy(name)) return S_OK;
    return NotFound(n, name, why);
  }

  // A needed name with "/" is a path that the loader opens as it is: it may not hold "$" (the
  // loader reads $ORIGIN, $LIB, $PLATFORM there as other folders) nor be relative.
  HRESULT CheckNeededName(std::size_t n, const std::string& name, std::string* why) const {
    const std::string needs = "it needs \"" + name + "\" (DT_NEEDED), ";
    const std::string so = ", so it could load a library that no check saw" + std::string(kRuns) +
                           "; link it with its libraries by their names";
    if (name.find('$') != std::string::npos)
      return Refuse(n,
                    needs +
                        "which holds \"$\": the loader reads $ORIGIN, $LIB and $PLATFORM in a "
                        "path as other folders" +
                        so,
                    why);
    if (name.find('/') != std::string::npos && !name.starts_with('/'))
      return Refuse(n,
                    needs +
                        "a relative path, which the loader reads from whatever folder the process "
                        "runs in" +
                        so,
                    why);
    return S_OK;
  }

  // Looks for `name`, needed by object `n`, along the loader's whole order: every folder of it,
  // and every file that the cache names, found or not.
  HRESULT SearchAlongOrder(std::size_t n, const std::string& name, bool held, bool* found,
                           std::string* why) {
    // Copies: the objects found may move this one.
    const LibraryNeeds needs = NeedsOf(n);
    const std::vector<ListFolder> own = nodes_[n].own, inherited = nodes_[n].inherited;
    auto along = [&](const std::vector<ListFolder>& folders) {
      for (const ListFolder& folder : folders)
        if (HRESULT hr = SearchFolder(n, name, folder, held, found, why); FAILED(hr)) return hr;
      return S_OK;
    };
    // Without a RUNPATH: its RPATH, those it inherits and the main program's, in that order.
    if (!needs.runpath) {
      if (HRESULT hr = along(own); FAILED(hr)) return hr;
      if (HRESULT hr = along(inherited); FAILED(hr)) return hr;
    }
    const LoaderLists* lists = nullptr;
    if (std::string words; !folders_.LoaderOwn(&lists, &words))
      return Refuse(n,
                    "its library " + name +
                        " is looked for along the loader's own lists (the main program's RPATH "
                        "and LD_LIBRARY_PATH), which cannot be followed exactly: " +
                        words + kRuns,
                    why);
    if (!needs.runpath) {
      if (HRESULT hr = along(lists->program); FAILED(hr)) return hr;
    }
    if (HRESULT hr = along(lists->library_path); FAILED(hr)) return hr;
    if (needs.runpath) {
      if (HRESULT hr = along(own); FAILED(hr)) return hr;
    }
    const bool defaults = !needs.no_default_folders;
    if (HRESULT hr = SearchCache(n, name, defaults, held, found, why); FAILED(hr)) return hr;
    if (defaults) return along(lists->defaults);
    return S_OK;
  }

  // The files that the loader's caches name for `name`, the file's and those it holds mapped;
  // with `defaults` false, none that lies in a default folder.
  HRESULT SearchCache(std::size_t n, const std::string& name, bool defaults, bool held, bool* found,
                      std::string* why) {
    if (!caches_) {
      caches_.emplace();
      if (std::string words; !LoaderCache::AsTheLoaderHoldsThem(&*caches_, &words))
        return Refuse(0,
                      "cannot tell which of the loader's caches of libraries it holds in this "
                      "process: " +
                          words + "; so where the loader finds its libraries cannot be followed",
                      why);
    }
    for (LoaderCache& cache : *caches_) {
      const CacheAnswer cached = cache.Look(name);
      if (cached.is == CacheAnswer::Is::NotFollowed)
        return Refuse(n,
                      "its library " + name + ": " + cached.why + kRuns +
                          "; give the module its libraries in a folder of its own search list",
                      why);
      if (cached.is != CacheAnswer::Is::Named ||
          (!defaults && folders_.InDefaultFolder(cached.path)))
        continue;
      const ListFolder folder{FolderOf(cached.path), Source::Cache};
      if (!cached.path.starts_with('/'))
        return Refuse(n,
                      "its library " + name + Along(folder) + " as \"" + cached.path +
                          "\", a relative path, which the loader reads from whatever folder the "
                          "process runs in" +
                          kRuns,
                      why);
      if (HRESULT hr = folders_.HoldToRule(name, folder.path, folder, nullptr, why); FAILED(hr))
        return Refuse(n, *why, why, hr);
      if (HRESULT hr = TryCandidate(n, name, cached.path, folder, held, found, why); FAILED(hr))
        return hr;
    }
    return S_OK;
  }

  // `name` in `folder`, at every file the loader tries there: the processor level subfolders it
  // searches, the older hardware capability subfolders (where a library refuses the load), the
  // folder itself.
  HRESULT SearchFolder(std::size_t n, const std::string& name, const ListFolder& folder, bool held,
                       bool* found, std::string* why) {
    if (HRESULT hr = folders_.MayBeSearched(name, folder, why); FAILED(hr))
      return Refuse(n, *why, why, hr);
    AddOnce(tree_->folders[folder.path], name);
    // The folder itself first, so that its subfolders that are not there need no walk.
    FolderLook itself_look = FolderLook::There;
    if (HRESULT hr = folders_.HoldToRule(name, folder.path, folder, &itself_look, why); FAILED(hr))
      return Refuse(n, *why, why, hr);
    if (itself_look == FolderLook::Missing) return S_OK;
    const std::vector<std::string> candidates = LibraryCandidates(folder.path, name);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      const bool itself = i + 1 == candidates.size();
      // The older subfolders come between the levels' and the folder itself.
      if (itself) {
        if (HRESULT hr = RefuseInLegacy(n, folder, folder.path, name, {}, why); FAILED(hr))
          return hr;
      }
      const std::string sub = FolderOf(candidates[i]);
      FolderLook look = FolderLook::There;
      if (HRESULT hr = folders_.HoldToRule(name, sub, folder, &look, why); FAILED(hr))
        return Refuse(n, *why, why, hr);
      if (look == FolderLook::Missing) continue;
      if (HRESULT hr = TryCandidate(n, name, candidates[i], folder, held, found, why); FAILED(hr))
        return hr;
    }
    return S_OK;
  }

  // The file at `path`, one that the loader tries for `name`: where it is one the loader could
  // take, *found is set and the object it would be followed.
  HRESULT TryCandidate(std::size_t n, const std::string& name, const std::string& path,
                       const ListFolder& folder, bool held, bool* found, std::string* why) {
    std::optional<std::size_t> file;
    if (HRESULT hr = TryFile(n, name, path, folder, held, &file, why); FAILED(hr)) return hr;
    if (!file) return S_OK;
    *found = true;
    Node object{.file = *file,
                .origin = FolderOf(path),
                .needed = name,
                .it = "its library " + name + " at " + path + Along(folder),
                .inherited = Handed(n)};
    return AddObject(std::move(object), why);
  }

  // The folders that the libraries `n` takes the loader to inherit: its DT_RPATH before its
  // needers'. An object with DT_RUNPATH has no DT_RPATH of its own, and hands down only what it
  // inherited.
  std::vector<ListFolder> Handed(std::size_t n) const {
    const Node& node = nodes_[n];
    std::vector<ListFolder> handed;
    if (!NeedsOf(n).runpath)
      for (const ListFolder& folder : node.own)
        handed.push_back({folder.path, Source::Inherited,
                          node.it.empty() ? "the module" : "its library " + node.needed});
    handed.insert(handed.end(), node.inherited.begin(), node.inherited.end());
    return handed;
  }

  // Adds an object to follow, where the search has not found that file along that way before,
  // and reads its own list.
  HRESULT AddObject(Node object, std::string* why) {
    auto same_folders = [](const std::vector<ListFolder>& a, const std::vector<ListFolder>& b) {
      return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                        [](const ListFolder& x, const ListFolder& y) { return x.path == y.path; });
    };
    for (const Node& node : nodes_)
      if (node.file == object.file && node.origin == object.origin &&
          same_folders(node.inherited, object.inherited))
        return S_OK;
    if (nodes_.size() >= kMostObjects)
      return Refuse(0,
                    "its libraries are found along more than " + std::to_string(kMostObjects) +
                        " ways, more than a module's may; link it with fewer libraries",
                    why, CO_E_ERRORINDLL);
    nodes_.push_back(std::move(object));
    return ReadOwnList(nodes_.size() - 1, why);
  }

  // Reads an object's own list, refusing what cannot be followed.
  HRESULT ReadOwnList(std::size_t n, std::string* why) {
    const LibraryNeeds& needs = NeedsOf(n);
    for (const auto& [tags, runpath] :
         {std::pair{needs.rpath_tags, false}, std::pair{needs.runpath_tags, true}})
      if (tags > 1)
        return Refuse(n,
                      "it has " + std::to_string(tags) + " lists " + ListName(runpath) +
                          ", of which the loader reads one, so where it finds its libraries "
                          "cannot be followed exactly" +
                          kRuns + "; link " + Noun(n) + " with one search list",
                      why);
    if (needs.filter)
      return Refuse(n,
                    "it is a filter (DT_FILTER or DT_AUXILIARY), in whose place the loader loads "
                    "other libraries that are not followed" +
                        std::string(kRuns) + "; use " + Noun(n) + " built as no filter",
                    why);
    for (std::size_t i = 0; i < needs.search.size(); ++i) {
      const std::string& entry = needs.search[i];
      const SearchEntry read = ReadSearchEntry(entry, i == 0, nodes_[n].origin, secure_);
      if (!read.followed)
        return Refuse(n,
                      "its " + ListName(needs.runpath) + " names \"" + entry + "\", " + read.why +
                          "; so the loader could take a library from there that no check saw" +
                          kRuns + "; link " + Noun(n) +
                          " with a search list of $ORIGIN and absolute folders only",
                      why);
      nodes_[n].own.push_back({read.folder, Source::Own});
    }
    return S_OK;
  }

  HRESULT NotFound(std::size_t n, const std::string& name, std::string* why) const {
    if (name.starts_with('/'))
      return Refuse(n,
                    "it needs " + name +
                        ", which is not there, so the loader would refuse the module too; put the "
                        "library there",
                    why, CO_E_DLLNOTFOUND);
    const std::string where =
        NeedsOf(n).no_default_folders
            ? "the search lists and LD_LIBRARY_PATH: it asks the loader to look in none of its "
              "default folders, nor at an entry of its cache that lies in one (DF_1_NODEFLIB)"
            : "the search lists, LD_LIBRARY_PATH, the loader's cache and its default folders";
    return Refuse(n,
                  "it needs " + name + ", which lies nowhere the loader looks for it (" + where +
                      "), so the loader would refuse the module too; put " + name +
                      " where its search list names",
                  why, CO_E_DLLNOTFOUND);
  }

  // The file at `path`, where the loader tries `name` (TreeFiles::Try); a refusal is of the
  // object `n` that needs it, or of the module as a whole.
  HRESULT TryFile(std::size_t n, const std::string& name, const std::string& path,
                  const ListFolder& folder, bool held, std::optional<std::size_t>* file,
                  std::string* why) {
    bool of_module = false;
    if (HRESULT hr = files_.Try(name, path, Along(folder), held, file, why, &of_module); FAILED(hr))
      return Refuse(of_module ? 0 : n, *why, why, hr);
    return S_OK;
  }

  // The older hardware capability subfolders of `path` (within `folder`, a folder the loader
  // looks in), `used` the names that lead there: each that is there is walked and held to the
  // rules of a folder looked in, and `name` in any of them refuses the load.
  HRESULT RefuseInLegacy(std::size_t n, const ListFolder& folder, const std::string& path,
                         const std::string& name, const std::vector<std::string>& used,
                         std::string* why) {
    if (static_cast<int>(used.size()) >= kLegacyDepth) return S_OK;
    for (const std::string& sub : LegacySubfolderNames()) {
      if (std::find(used.begin(), used.end(), sub) != used.end()) continue;
      const std::string inner = InFolder(path, sub);
      FolderLook look = FolderLook::There;
      if (HRESULT hr = folders_.HoldToRule(name, inner, folder, &look, why); FAILED(hr))
        return Refuse(n, *why, why, hr);
      if (look == FolderLook::Missing) continue;
      // A subfolder there, or one that cannot be read: the file in it says which.
      const std::string candidate = InFolder(inner, name);
      std::optional<std::size_t> file;
      if (HRESULT hr = TryFile(n, name, candidate, folder, true, &file, why); FAILED(hr)) return hr;
      if (file)
        return Refuse(n,
                      "its library " + name + " at " + candidate +
                          " lies in a hardware capability subfolder of " + folder.path +
                          ", which the loader may search before " + folder.path +
                          " itself and which is not followed" + kRuns + "; move the library to " +
                          folder.path,
                      why);
      if (look != FolderLook::There) continue;
      std::vector<std::string> deeper = used;
      deeper.push_back(sub);
      if (HRESULT hr = RefuseInLegacy(n, folder, inner, name, deeper, why); FAILED(hr)) return hr;
    }
    return S_OK;
  }

  LibraryTree* tree_;
  SearchFolders folders_;
  TreeFiles files_;
  const bool secure_;
  std::vector<Node> nodes_;
  std::optional<std::vector<LoaderCache>> caches_;
};

}  // namespace

bool LibraryTree::ProducedBySearch(const std::string& path) const {
  if (tried.contains(path)) return true;
  const std::string name = NameIn(path);
  auto searched = [&](const std::string& folder) {
    const auto names = folders.find(folder);
    return names != folders.end() &&
           std::find(names->second.begin(), names->second.end(), name) != names->second.end();
  };
  std::string folder = FolderOf(path);
  if (searched(folder)) return true;
  // A processor level subfolder: "glibc-hwcaps/x86-64-v3".
  if (const std::string up = FolderOf(folder);
      NameIn(up) == "glibc-hwcaps" && searched(FolderOf(up)))
    return true;
  // The older subfolders, up to as deep as the loader combines them.
  const std::vector<std::string>& legacy = LegacySubfolderNames();
  for (int depth = 0; depth < kLegacyDepth; ++depth) {
    if (std::find(legacy.begin(), legacy.end(), NameIn(folder)) == legacy.end()) return false;
    folder = FolderOf(folder);
    if (searched(folder)) return true;
  }
  return false;
}

HRESULT FindLibraryTree(const CheckedFile& module, LibraryTree* tree, std::string* why) {
  *tree = {};
  Finder finder(tree);
  return finder.Find(module, why);
}

}  // namespace platform
