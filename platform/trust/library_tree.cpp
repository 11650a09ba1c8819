#include "platform/trust/library_tree.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <utility>

#include "platform/trust/elf_image.h"
#include "platform/trust/loaded_objects.h"
#include "platform/trust/loader_cache.h"
#include "platform/trust/loader_folders.h"
#include "platform/trust/search_list.h"

namespace platform {
namespace {

// Why a refusal matters, after what is refused.
constexpr char kRuns[] = ", and its code would run as you";

// The name of a search list in a line.
std::string ListName(bool runpath) {
  return runpath ? "RUNPATH (DT_RUNPATH)" : "RPATH (DT_RPATH)";
}

// Adds `value` to `values` where it is not there yet.
template <class T>
void AddOnce(std::vector<T>& values, const T& value) {
  if (std::find(values.begin(), values.end(), value) == values.end()) values.push_back(value);
}

// A file, by the file system's numbers for it.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileId&) const = default;
};

FileId IdOf(const struct stat& status) {
  return {status.st_dev, status.st_ino};
}

// Where a folder that the loader looks in comes from.
enum class Source {
  Own,          // the needing object's own list
  Inherited,    // the DT_RPATH of an object up the chain of those that needed it
  Program,      // the main program's DT_RPATH
  LibraryPath,  // LD_LIBRARY_PATH
  Cache,        // a file that the loader's cache names, and its folder
  Default,      // one of the loader's default folders
};

struct ListFolder {
  std::string path;
  Source source = Source::Own;
  // Inherited: whose list it is, in words ("the module", "its library libmid.so").
  std::string whose = {};
  // Program and LibraryPath: the entry as it was given, and why it is not followed where it is
  // not ("" where it is).
  std::string entry = {};
  std::string unfollowed = {};
};

// Where a library was looked for, as a line goes on after "its library libdep.so (at ...)": ""
// for the needing object's own list.
std::string Along(const ListFolder& folder) {
  switch (folder.source) {
    case Source::Own:
      return "";
    case Source::Inherited:
      return ", looked for along the RPATH (DT_RPATH) that it inherits from " + folder.whose;
    case Source::Program:
      return ", looked for along the main program's RPATH (DT_RPATH)";
    case Source::LibraryPath:
      return ", looked for along LD_LIBRARY_PATH";
    case Source::Cache:
      return ", which the loader's cache (" + std::string(LoaderCache::kPath) + ") names";
    case Source::Default:
      return ", looked for in the loader's default folders";
  }
  return "";
}

// What a refusal of a folder that the loader looks in says to do, by where the folder comes
// from.
RefusalSubject SubjectOf(Source source) {
  RefusalSubject subject = kLibrarySubject.refusal;
  if (source == Source::LibraryPath)
    subject.own_folder = "leave that folder out of LD_LIBRARY_PATH";
  if (source == Source::Program)
    subject.own_folder = "use a program whose RPATH (DT_RPATH) names no such folder";
  return subject;
}

// An object of the tree: the module, or a library found for it.
struct Node {
  const CheckedFile* file = nullptr;
  std::unique_ptr<CheckedFile> owned;
  LibraryNeeds needs;
  // How a line names it ("" for the module: "it"; "its library libdep.so at /opt/dd/libdep.so").
  std::string it;
  // The name it was first needed by, and every name the loader takes it for.
  std::string needed;
  std::vector<std::string> names;
  // Its own list's folders, and the DT_RPATH folders of the objects up the chain of those that
  // needed it, which it looks in first where it has no DT_RUNPATH.
  std::vector<ListFolder> own, inherited;
};

// What a look at a folder found.
enum class FolderLook { There, Missing, Unreadable };

// Finds the tree of one module (FindLibraryTree).
class Finder {
 public:
  explicit Finder(LibraryTree* tree) : tree_(tree), secure_(SecureProcess()) {}

  HRESULT Find(const CheckedFile& module, std::string* why) {
    Node root;
    root.file = &module;
    if (HRESULT hr = ReadLibraryNeeds(module.file, module.segments, &root.needs, why); FAILED(hr))
      return hr;
    if (root.needs.has_soname) root.names.push_back(root.needs.soname);
    nodes_.push_back(std::move(root));
    if (HRESULT hr = ReadOwnList(0, why); FAILED(hr)) return hr;
    // The loader maps the needs of each object in the order it mapped the objects.
    for (std::size_t n = 0; n < nodes_.size(); ++n)
      for (std::size_t i = 0; i < nodes_[n].needs.needed.size(); ++i) {
        // A copy: the objects found may move the one that needs them.
        const std::string name = nodes_[n].needs.needed[i];
        if (HRESULT hr = Need(n, name, why); FAILED(hr)) return hr;
      }
    for (std::size_t n = 1; n < nodes_.size(); ++n)
      tree_->libraries.push_back({nodes_[n].needed, std::move(nodes_[n].owned)});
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

  // Reads the object's own list, refusing what cannot be followed, and what it hands down.
  HRESULT ReadOwnList(std::size_t n, std::string* why) {
    const LibraryNeeds& needs = nodes_[n].needs;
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
      const SearchEntry read =
          ReadSearchEntry(entry, i == 0, nodes_[n].file->walked.FolderPath(), secure_);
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

  // The folders that the libraries `n` takes the loader to inherit: its DT_RPATH before its
  // needers'. An object with DT_RUNPATH has no DT_RPATH of its own, and hands down only what it
  // inherited.
  std::vector<ListFolder> Handed(std::size_t n) const {
    const Node& node = nodes_[n];
    std::vector<ListFolder> handed;
    if (!node.needs.runpath)
      for (const ListFolder& folder : node.own)
        handed.push_back({folder.path, Source::Inherited,
                          node.it.empty() ? "the module" : "its library " + node.needed});
    handed.insert(handed.end(), node.inherited.begin(), node.inherited.end());
    return handed;
  }

  // One need of object `n`.
  HRESULT Need(std::size_t n, const std::string& name, std::string* why) {
    AddOnce(tree_->needed, name);
    if (HRESULT hr = CheckNeededName(n, name, why); FAILED(hr)) return hr;
    // The loader takes what it holds first, as it goes through its objects in its order, the
    // module's tree last.
    if (LoaderTakes(name) || Taken(name)) return S_OK;
    std::unique_ptr<CheckedFile> found;
    ListFolder where;
    if (HRESULT hr = Search(n, name, &found, &where, why); FAILED(hr)) return hr;
    const std::string library = "its library " + name + " at " + found->Path() + Along(where);
    LibraryNeeds its;
    if (HRESULT hr = ReadLibraryNeeds(found->file, found->segments, &its, why); FAILED(hr))
      return Refuse(n, library + ": " + *why, why, hr);
    // The same file found again, by another name: the loader finds it again too, and takes the
    // one it holds, adding the name.
    const FileId file = IdOf(found->walked.Status());
    for (Node& other : nodes_) {
      if (IdOf(other.file->walked.Status()) != file) continue;
      other.names.push_back(name);
      return S_OK;
    }
    if (nodes_.size() > kMostLibraries)
      return Refuse(0,
                    "it needs more than " + std::to_string(kMostLibraries) +
                        " libraries that the process does not hold already (the " +
                        std::to_string(nodes_.size()) + "th: " + name +
                        "), more than a module may; link it with fewer libraries",
                    why, CO_E_ERRORINDLL);
    Node node;
    node.owned = std::move(found);
    node.file = node.owned.get();
    node.needs = std::move(its);
    node.it = library;
    node.needed = name;
    node.names.push_back(name);
    if (node.needs.has_soname && node.needs.soname != name) node.names.push_back(node.needs.soname);
    node.inherited = Handed(n);
    nodes_.push_back(std::move(node));
    return ReadOwnList(nodes_.size() - 1, why);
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

  // Whether the loader takes an object of the tree for `name` without looking: one it knows by
  // that path, or by a name it gives itself or was found by.
  bool Taken(const std::string& name) const {
    return std::any_of(nodes_.begin(), nodes_.end(), [&name](const Node& node) {
      return node.file->Path() == name ||
             std::find(node.names.begin(), node.names.end(), name) != node.names.end();
    });
  }

  // Looks for `name`, needed by object `n`, where the loader looks, in its order: *found is the
  // library, and *where the folder it lies in.
  HRESULT Search(std::size_t n, const std::string& name, std::unique_ptr<CheckedFile>* found,
                 ListFolder* where, std::string* why) {
    const Node& node = nodes_[n];
    if (name.starts_with('/')) {
      *where = {FolderOf(name), Source::Own};
      if (HRESULT hr = LookAtFolder(n, name, where->path, *where, nullptr, why); FAILED(hr))
        return hr;
      if (HRESULT hr = Look(n, name, name, *where, found, why); FAILED(hr) || *found) return hr;
      return NotFound(n, name, why);
    }
    auto look_along = [&](const std::vector<ListFolder>& folders) {
      for (const ListFolder& folder : folders) {
        *where = folder;
        if (HRESULT hr = LookInFolder(n, name, folder, found, why); FAILED(hr) || *found) return hr;
      }
      return S_OK;
    };
    // Without a RUNPATH: its RPATH, those it inherits and the main program's, in that order.
    const bool runpath = node.needs.runpath;
    if (!runpath) {
      if (HRESULT hr = look_along(node.own); FAILED(hr) || *found) return hr;
      if (HRESULT hr = look_along(node.inherited); FAILED(hr) || *found) return hr;
    }
    // The loader's own lists are read where a search comes to them.
    if (std::string words; !ReadLoaderLists(&words))
      return Refuse(n,
                    "its library " + name +
                        " is looked for along the loader's own lists (the main program's RPATH "
                        "and LD_LIBRARY_PATH), which cannot be followed exactly: " +
                        words + kRuns,
                    why);
    if (!runpath) {
      if (HRESULT hr = look_along(program_); FAILED(hr) || *found) return hr;
    }
    if (HRESULT hr = look_along(library_path_); FAILED(hr) || *found) return hr;
    if (runpath) {
      if (HRESULT hr = look_along(node.own); FAILED(hr) || *found) return hr;
    }
    const bool defaults = !node.needs.no_default_folders;
    const CacheAnswer cached = cache_.Look(name);
    if (cached.is == CacheAnswer::Is::NotFollowed)
      return Refuse(n,
                    "its library " + name + ": " + cached.why + kRuns +
                        "; give the module its libraries in a folder of its own search list",
                    why);
    if (cached.is == CacheAnswer::Is::Named && (defaults || !InDefaultFolder(cached.path))) {
      *where = {FolderOf(cached.path), Source::Cache};
      if (!cached.path.starts_with('/'))
        return Refuse(n,
                      "its library " + name + Along(*where) + " as \"" + cached.path +
                          "\", a relative path, which the loader reads from whatever folder the "
                          "process runs in" +
                          kRuns,
                      why);
      if (HRESULT hr = LookAtFolder(n, name, where->path, *where, nullptr, why); FAILED(hr))
        return hr;
      if (HRESULT hr = Look(n, name, cached.path, *where, found, why); FAILED(hr) || *found)
        return hr;
    }
    if (defaults) {
      if (HRESULT hr = look_along(defaults_); FAILED(hr) || *found) return hr;
    }
    return NotFound(n, name, why);
  }

  HRESULT NotFound(std::size_t n, const std::string& name, std::string* why) const {
    if (name.starts_with('/'))
      return Refuse(n,
                    "it needs " + name +
                        ", which is not there, so the loader would refuse the module too; put the "
                        "library there",
                    why, CO_E_DLLNOTFOUND);
    const std::string where =
        nodes_[n].needs.no_default_folders
            ? "the search lists and LD_LIBRARY_PATH: it asks the loader to look in none of its "
              "default folders, nor at an entry of its cache that lies in one (DF_1_NODEFLIB)"
            : "the search lists, LD_LIBRARY_PATH, the loader's cache and its default folders";
    return Refuse(n,
                  "it needs " + name + ", which lies nowhere the loader looks for it (" + where +
                      "), so the loader would refuse the module too; put " + name +
                      " where its search list names",
                  why, CO_E_DLLNOTFOUND);
  }

  bool InDefaultFolder(const std::string& path) const {
    return std::any_of(defaults_.begin(), defaults_.end(), [&](const ListFolder& folder) {
      return path.starts_with(folder.path.ends_with('/') ? folder.path : folder.path + "/");
    });
  }

  // The loader's own folders, asked once: false, with why in *why, where they cannot be told.
  bool ReadLoaderLists(std::string* why) {
    if (asked_) return *why = unasked_, unasked_.empty();
    asked_ = true;
    LoaderFolders folders;
    if (!ReadLoaderFolders(&folders, &unasked_)) return *why = unasked_, false;
    auto add = [this](const std::vector<std::string>& entries,
                      const std::vector<std::string>& given, Source source,
                      std::vector<ListFolder>* into) {
      for (std::size_t i = 0; i < entries.size(); ++i) {
        // Entries the loader has already read: what is left of each must be an absolute path
        // to be followed. A line names the entry as it was written.
        const std::string& written = i < given.size() ? given[i] : entries[i];
        const SearchEntry read = ReadSearchEntry(entries[i], true, "", secure_);
        into->push_back({read.folder,
                         source,
                         {},
                         written,
                         read.followed ? "" : ReadSearchEntry(written, true, "", secure_).why});
      }
    };
    add(folders.program, {}, Source::Program, &program_);
    add(folders.library_path, folders.library_path_given, Source::LibraryPath, &library_path_);
    add(folders.defaults, {}, Source::Default, &defaults_);
    return true;
  }

  // `name` in `folder`, at the files the loader tries there: the processor level subfolders it
  // searches, the older hardware capability subfolders (where a library refuses the load), the
  // folder itself.
  HRESULT LookInFolder(std::size_t n, const std::string& name, const ListFolder& folder,
                       std::unique_ptr<CheckedFile>* found, std::string* why) {
    if (!folder.unfollowed.empty()) {
      // An empty entry of LD_LIBRARY_PATH is mostly a stray separator.
      const bool stray = folder.source == Source::LibraryPath && folder.entry.empty();
      return Refuse(n,
                    "its library " + name + Along(folder) + ": that list names \"" + folder.entry +
                        "\", " + folder.unfollowed +
                        "; so the loader could take a library from there that no check saw" +
                        kRuns + "; " +
                        (stray ? "leave the empty entry out of LD_LIBRARY_PATH: a \":\" at its "
                                 "start or end, or two together, make one, as "
                                 "\"$LD_LIBRARY_PATH:/opt/lib\" does where it was unset"
                               : SubjectOf(folder.source).own_folder),
                    why);
    }
    if (!LevelsKnown()) {
      if (HRESULT hr = RefuseUnknownLevels(n, folder.path, name, why); FAILED(hr)) return hr;
    }
    const std::vector<std::string> candidates = LibraryCandidates(folder.path, name);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      const bool itself = i + 1 == candidates.size();
      // The older subfolders come between the levels' and the folder itself.
      if (itself) {
        if (HRESULT hr = RefuseInLegacy(n, folder, folder.path, name, {}, why); FAILED(hr))
          return hr;
      }
      const std::string sub =
          itself ? folder.path : candidates[i].substr(0, candidates[i].size() - name.size() - 1);
      FolderLook look = FolderLook::There;
      if (HRESULT hr = LookAtFolder(n, name, sub, folder, &look, why); FAILED(hr)) return hr;
      if (look == FolderLook::Missing) continue;
      if (HRESULT hr = Look(n, name, candidates[i], folder, found, why); FAILED(hr) || *found)
        return hr;
    }
    return S_OK;
  }

  // A folder the loader looks in, `path`: walked under the rule, and held, or the nearest folder
  // above it that is there, to SearchFolderMayBeUsed. *look (when given) tells whether
  // it is there.
  HRESULT LookAtFolder(std::size_t n, const std::string& name, const std::string& path,
                       const ListFolder& folder, FolderLook* look, std::string* why) {
    if (const auto seen = seen_.find(path); seen != seen_.end()) {
      if (look) *look = seen->second;
      return S_OK;
    }
    // The line is the library's: a part of the way to a folder is named by its path.
    auto refuse = [&](Refusal refusal) {
      refusal.named = false;
      return Refuse(n,
                    "its library " + name + Along(folder) + ": " +
                        RefusalWords(refusal, SubjectOf(folder.source)),
                    why);
    };
    WalkedPath walked;
    const Walk walk = walked.Go(InFolder(path, ""), {.same_in_every_process = true});
    if (walk == Walk::Refused) return refuse(walked.Refused());
    if (walk == Walk::Failed) {
      // Neither can the loader look there; the files it tries say what it cannot read.
      if (look) *look = FolderLook::Unreadable;
      return S_OK;
    }
    const bool there = walk == Walk::Found;
    const int fd = there ? walked.Folder() : walked.Reached();
    const std::string& at = there ? walked.FolderPath() : walked.ReachedPath();
    struct stat status {};
    if (fd < 0 || fstat(fd, &status) != 0) {
      if (look) *look = FolderLook::Unreadable;
      return S_OK;
    }
    if (Refusal refusal; !SearchFolderMayBeUsed(fd, status, at, &refusal)) return refuse(refusal);
    seen_[path] = there ? FolderLook::There : FolderLook::Missing;
    if (look) *look = seen_[path];
    return S_OK;
  }

  // The library `name` at `path`, one of the files the loader tries: *found stays empty where
  // nothing is there; else it is the file checked there, or the load is refused, the library
  // named.
  HRESULT Look(std::size_t n, const std::string& name, const std::string& path,
               const ListFolder& folder, std::unique_ptr<CheckedFile>* found, std::string* why) {
    auto there = std::make_unique<CheckedFile>();
    bool missing = false;
    std::string words;
    AddOnce(tree_->paths, path);
    const HRESULT hr = OpenChecked(path, there.get(), &words, kLibrarySubject, &missing);
    if (missing) return S_OK;
    // A refused part on the way is named in the words; the file itself is named here.
    const bool way = hr == E_ACCESSDENIED && !there->walked.Refused().named;
    if (FAILED(hr))
      return Refuse(
          n, "its library " + name + (way ? "" : " at " + path) + Along(folder) + ": " + words, why,
          hr);
    *found = std::move(there);
    return S_OK;
  }

  // Where the processor levels are not known, a folder's "glibc-hwcaps" subfolder that is there
  // may hold libraries that the loader takes first, which are not followed.
  HRESULT RefuseUnknownLevels(std::size_t n, const std::string& folder, const std::string& name,
                              std::string* why) const {
    const std::string levels = InFolder(folder, "glibc-hwcaps");
    WalkedPath walked;
    if (walked.Go(levels, {.same_in_every_process = true}) == Walk::Missing) return S_OK;
    return Refuse(n,
                  "its library " + name + ": the folder " + levels +
                      " may hold libraries for this machine's processor, which the loader takes "
                      "before " +
                      InFolder(folder, name) +
                      " and which are not followed here, and their code would run as you; move "
                      "the libraries to " +
                      folder,
                  why);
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
      if (HRESULT hr = LookAtFolder(n, name, inner, folder, &look, why); FAILED(hr)) return hr;
      if (look == FolderLook::Missing) continue;
      // A subfolder there, or one that cannot be read: the file in it says which.
      std::unique_ptr<CheckedFile> there;
      if (HRESULT hr = Look(n, name, InFolder(inner, name), folder, &there, why); FAILED(hr))
        return hr;
      if (there)
        return Refuse(n,
                      "its library " + name + " at " + there->Path() +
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
  const bool secure_;
  std::vector<Node> nodes_;
  std::map<std::string, FolderLook> seen_;  // the folders looked at, by path
  LoaderCache cache_;
  bool asked_ = false;
  std::string unasked_;  // why the loader's folders cannot be told, where they cannot
  std::vector<ListFolder> program_, library_path_, defaults_;
};

}  // namespace

HRESULT FindLibraryTree(const CheckedFile& module, LibraryTree* tree, std::string* why) {
  *tree = {};
  Finder finder(tree);
  return finder.Find(module, why);
}

}  // namespace platform
