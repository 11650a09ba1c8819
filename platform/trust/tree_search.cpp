#include "platform/trust/tree_search.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <ranges>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/trust/held_descriptors.h"
#include "platform/trust/loader_cache.h"
#include "platform/trust/loader_folders.h"
#include "platform/trust/path_text.h"
#include "platform/trust/search_folders.h"
#include "platform/trust/search_list.h"
#include "platform/trust/search_words.h"
#include "platform/trust/tree_files.h"

namespace platform {
namespace {

// The search's numbers for the folders it takes, the ways to them, and the names it looks for.
using Id = std::uint32_t;

// A pair of numbers as one key.
std::uint64_t PairKey(Id first, Id second) {
  return std::uint64_t{first} << 32 | second;
}

// A set of pairs of numbers, each once: which file took which folder, say.
struct PairSet : std::unordered_set<std::uint64_t> {
  // Adds the pair; whether it was not there yet.
  bool Insert(Id first, Id second) { return insert(PairKey(first, second)).second; }
};

// A folder as a list of the tree names it, with where it comes from, as a line says it: its path
// (for an entry that cannot be followed, the entry) by the search's number.
struct Way {
  Id path;
  ListFolder folder;
};

// A file found at a path, and what is there.
struct FoundAt {
  std::string path;
  AtPath at;
  std::string origin = {};  // Library: the folder the loader opens it in, as walked
};

// What the search found for a name, wherever it looked for it.
struct NameRecord {
  Id id = 0;
  bool held = false;
  std::vector<std::size_t> files = {};  // the files of the tree
  NotLibraries not_libraries = {};      // files there that are no libraries
};

// A file of the tree as the search follows it: how a line names it, the folders it was found in
// (its $ORIGIN, one for each), the ways that reach it from the lists above it and that it hands
// down, and the files found for its needs.
struct Followed {
  std::string it;  // "its library libdep.so at /opt/dd/libdep.so"; "" for the module
  std::string name;
  std::vector<std::string> origins;
  std::size_t origins_read = 0;
  // The DT_RPATH ways it inherits, in order; from `inherited_read` on, new since its last follow.
  std::vector<Id> inherited;
  std::size_t inherited_read = 0;
  // What it hands down to the files it needs, in order: its own DT_RPATH, then what it inherited.
  std::vector<Id> handed;
  std::vector<std::size_t> children;
  bool followed = false, queued = false, searches = false;
};

// Finds the tree of one module (FindLibraryTree): each file of the tree followed (Follow) with
// what is new of the folders its needs may be looked for in, each need (Need) looked for in each
// folder once (LookIn), at each file the loader tries there (LookAt).
class Finder {
 public:
  explicit Finder(LibraryTree* tree)
      : held_([this] {
          files_.LetGo();
          folders_.LetGo();
        }),
        folders_(&held_),
        files_(tree, &folders_, &held_),
        tree_(tree),
        secure_(SecureProcess()) {}

  HRESULT Find(const CheckedFile& module, std::string* why) {
    tree_->held.Begin();
    open_ = OpenDescriptors();
    if (HRESULT hr = files_.AddModule(module, why); FAILED(hr)) return hr;
    ReadLoaderList();
    Reach(0, module.walked.FolderPath());
    for (; !queue_.empty(); queue_.pop_front()) {
      const std::size_t file = queue_.front();
      followed_[file].queued = false;
      if (HRESULT hr = Follow(file, why); FAILED(hr)) return held_.Partial() ? RanOut(why) : hr;
    }
    if (held_.Short()) return RanOut(why);
    tree_->names = names_.size();
    return RefuseNamesFoundNowhere(why);
  }

 private:
  // Words about a file: "it ..." for the module, "its library ...: it ..." for a library.
  HRESULT Refuse(std::size_t file, const std::string& words, std::string* why,
                 HRESULT hr = E_ACCESSDENIED) const {
    const std::string& it = followed_[file].it;
    *why = (it.empty() ? "" : it + ": ") + words;
    return hr;
  }

  // The process ran out of descriptors: the check could not hold all it checked (or, with none
  // held, not even go on), and the module as a whole is refused.
  HRESULT RanOut(std::string* why) const {
    *why = DescriptorWords(held_, open_);
    return CO_E_ERRORINDLL;
  }

  // One more step of the search (`name` in `folder`): refused past kMostSteps.
  HRESULT Step(const std::string& name, const std::string& folder, std::string* why) {
    if (++steps_ <= kMostSteps) return S_OK;
    *why = TooManyStepsWords(name, folder);
    return CO_E_ERRORINDLL;
  }

  // The search's number for `path`, each once; for an entry that cannot be followed, its text,
  // which names no path.
  Id PathId(const std::string& path, bool entry) {
    return path_ids_.try_emplace(entry ? std::string(1, '\0') + path : path, path_ids_.size())
        .first->second;
  }

  // A way to `folder`, by the search's number.
  Id AddWay(const ListFolder& folder) {
    ways_.push_back({PathId(folder.path, !folder.unfollowed.empty()), folder});
    return static_cast<Id>(ways_.size() - 1);
  }

  // The folders the loader searches for every library, as it says them: where one is not an
  // absolute path, the folder that the process runs in now decides what it names.
  void ReadLoaderList() {
    std::vector<std::string> folders;
    if (!LoaderSearchFolders(&folders, &loader_unanswered_)) return;
    for (const std::string& folder : folders) {
      ListFolder listed{Trimmed(folder), Source::Loader};
      if (folder == ".")
        listed.unfollowed = "whatever folder the process runs in";
      else if (!folder.starts_with('/'))
        listed.unfollowed =
            "a relative path, which the loader reads from whatever folder the process runs in";
      loader_.push_back(AddWay(listed));
    }
  }

  void Queue(std::size_t file) {
    if (!std::exchange(followed_[file].queued, true)) queue_.push_back(file);
  }

  // File `file` reached at a path in `origin` (the folder the loader opens it in, as walked).
  void Reach(std::size_t file, const std::string& origin) {
    if (followed_.size() < files_.size()) followed_.resize(files_.size());
    if (AddOnce(followed_[file].origins, origin) || !followed_[file].followed) Queue(file);
  }

  // The ways `ways` that `file` hands down, from `from` on, given to `child`, each folder once.
  // A file that needs nothing looks nowhere and hands nothing down.
  HRESULT Inherit(std::size_t child, const std::vector<Id>& ways, std::size_t from,
                  std::string* why) {
    Followed& reached = followed_[child];
    if (files_[child].needed.empty() || (reached.followed && !reached.searches)) return S_OK;
    const std::size_t before = reached.inherited.size();
    for (const Id way : std::views::drop(ways, from)) {
      if (FoundMissing(ways_[way].path)) continue;
      if (HRESULT hr = Step(reached.name, ways_[way].folder.path, why); FAILED(hr)) return hr;
      if (handed_.Insert(static_cast<Id>(child), ways_[way].path)) reached.inherited.push_back(way);
    }
    if (reached.inherited.size() > before) Queue(child);
    return S_OK;
  }

  // The ways of `file`'s own list for each folder it was found in that was not read yet, into
  // *own, each entry a step. An entry that cannot be followed is a way too, refused where a search
  // goes along it.
  HRESULT ReadOwnList(std::size_t file, const LibraryNeeds& needs, std::vector<Id>* own,
                      std::string* why) {
    Followed& followed = followed_[file];
    for (; followed.origins_read < followed.origins.size(); ++followed.origins_read)
      for (std::size_t i = 0; i < needs.search.size(); ++i) {
        const std::string& entry = needs.search[i];
        if (HRESULT hr = Step(followed.name, entry, why); FAILED(hr)) return hr;
        const SearchEntry read =
            ReadSearchEntry(entry, i == 0, followed.origins[followed.origins_read], secure_);
        const ListFolder folder{read.followed ? read.folder : entry, Source::Own, {}, read.why};
        const Id path = PathId(folder.path, !read.followed);
        // A folder of a DT_RPATH is handed down, and searched, once, whether its own or
        // inherited; a DT_RUNPATH is only searched, after the loader's own list.
        if ((needs.runpath ? searched_ : handed_).Insert(static_cast<Id>(file), path))
          own->push_back(AddWay(folder));
      }
    return S_OK;
  }

  // The checks of `file` at its first follow: a filter refuses; several lists of a kind refuse
  // where a search goes along them (a name not held); each name needed is counted. Whether it
  // needs a name that the process does not hold, in its `searches`.
  HRESULT FirstFollow(std::size_t file, const LibraryNeeds& needs, std::string* why) {
    const bool module = file == 0;
    if (needs.filter) return Refuse(file, FilterWords(module), why);
    bool& searches = followed_[file].searches;
    tree_->needs += needs.needed.size();
    for (const std::string& name : needs.needed) {
      if (const std::string words = NeededPathWords(name); !words.empty())
        return Refuse(file, words, why);
      if (HRESULT hr = Register(file, name, why); FAILED(hr)) return hr;
      searches = searches || !names_.at(name).held;
    }
    if (!searches) return S_OK;
    for (const auto& [tags, runpath] :
         {std::pair{needs.rpath_tags, false}, std::pair{needs.runpath_tags, true}})
      if (tags > 1) return Refuse(file, ListTagsWords(tags, runpath, module), why);
    return S_OK;
  }

  // Follows `file`: its needs looked for in the folders new to it, in the loader's order, and
  // what it hands down that is new given to the files found for them (all of it to a file found
  // for the first time).
  HRESULT Follow(std::size_t file, std::string* why) {
    const LibraryNeeds& needs = files_[file];
    Followed& followed = followed_[file];
    const bool first = !std::exchange(followed.followed, true);
    if (HRESULT hr = first ? FirstFollow(file, needs, why) : S_OK; FAILED(hr)) return hr;
    if (!followed.searches) return S_OK;
    // A DT_RUNPATH folder that the loader's own list names is searched there, before.
    if (first && needs.runpath)
      for (const Id way : loader_) searched_.Insert(static_cast<Id>(file), ways_[way].path);
    std::vector<Id> own;
    if (HRESULT hr = ReadOwnList(file, needs, &own, why); FAILED(hr)) return hr;
    const std::vector<Id> inherited(followed.inherited.begin() + followed.inherited_read,
                                    followed.inherited.end());
    followed.inherited_read = followed.inherited.size();
    // The loader's order: a DT_RUNPATH after the loader's own list, which comes after the rest.
    std::vector<Id> order = own;
    if (!needs.runpath) order.insert(order.end(), inherited.begin(), inherited.end());
    if (first)
      order.insert(needs.runpath ? order.begin() : order.end(), loader_.begin(), loader_.end());
    const std::size_t children = followed.children.size();
    for (const std::string& name : needs.needed)
      if (HRESULT hr = Need(file, name, order, first, why); FAILED(hr)) return hr;
    return HandDown(file, needs.runpath, own, inherited, children, why);
  }

  // What `file` hands down that is new (its own DT_RPATH ways `own`, unless it has a DT_RUNPATH,
  // and the ways it newly inherited) given to the files found for its needs before this follow,
  // all it hands down to those found since (from `children` on).
  HRESULT HandDown(std::size_t file, bool runpath, const std::vector<Id>& own,
                   const std::vector<Id>& inherited, std::size_t children, std::string* why) {
    Followed& followed = followed_[file];
    const std::size_t before = followed.handed.size();
    if (!runpath)
      for (const Id way : own) {
        ListFolder folder = ways_[way].folder;
        folder.source = Source::Inherited;
        folder.whose = file == 0 ? "the module" : "its library " + followed.name;
        followed.handed.push_back(AddWay(folder));
      }
    followed.handed.insert(followed.handed.end(), inherited.begin(), inherited.end());
    for (std::size_t i = 0; i < followed.children.size(); ++i) {
      const std::size_t from = i < children ? before : 0;
      if (HRESULT hr = Inherit(followed.children[i], followed.handed, from, why); FAILED(hr))
        return hr;
    }
    return S_OK;
  }

  // One need of `file`, looked for in the folders `order`; at its first follow, also where the
  // name itself leads: a path, or the file the loader's cache names.
  HRESULT Need(std::size_t file, const std::string& name, const std::vector<Id>& order, bool first,
               std::string* why) {
    const NameRecord& named = names_.at(name);
    if (named.held) return S_OK;
    if (first) {
      if (!name.starts_with('/') && !loader_unanswered_.empty())
        return Refuse(file, LoaderUnansweredWords(name, loader_unanswered_), why);
      if (HRESULT hr = LookDirectly(file, name, why); FAILED(hr)) return hr;
    }
    if (name.starts_with('/')) return S_OK;
    for (const Id way : order)
      if (HRESULT hr = LookIn(file, name, named.id, ways_[way], why); FAILED(hr)) return hr;
    return S_OK;
  }

  // A name that `file` needs, met for the first time: held where the process holds an object that
  // the loader takes for it, and counted where not.
  HRESULT Register(std::size_t file, const std::string& name, std::string* why) {
    const auto [at, added] = names_.try_emplace(name, NameRecord{static_cast<Id>(names_.size())});
    if (!added) return S_OK;
    bool& held = at->second.held;
    HRESULT hr = HoldFor(name, &held, why);
    // Out of descriptors: those held are let go, and counted from here on.
    if (FAILED(hr) && tree_->held.RanOut() && held_.RunOut()) hr = HoldFor(name, &held, why);
    if (FAILED(hr) && tree_->held.RanOut()) return held_.GiveUp(), CO_E_ERRORINDLL;
    if (FAILED(hr)) return Refuse(file, *why, why, hr);
    if (held || ++unheld_ <= kMostLibraries) return S_OK;
    *why = TooManyNamesWords(name);
    return CO_E_ERRORINDLL;
  }

  // Holds what the process holds for `name` (HeldObjects): an object listed by it, else the
  // loader's answer to a look by it. That look goes along the loader's own folders, where no
  // object goes by the name, so it is made only once they were found fit to be searched (those
  // that are not refuse the name's search); a path is looked at by the search itself.
  HRESULT HoldFor(const std::string& name, bool* held, std::string* why) {
    bool listed = false;
    if (HRESULT hr = tree_->held.HoldListed(name, &listed, held, why); FAILED(hr) || listed)
      return hr;
    if (name.starts_with('/') || !LoaderFoldersMayBeSearched(name)) return S_OK;
    return tree_->held.HoldAnswered(name, held, why);
  }

  // Whether every folder of the loader's own list may be searched (each looked at once, with
  // `name` for the first name that needs a look).
  bool LoaderFoldersMayBeSearched(const std::string& name) {
    if (loader_fit_) return *loader_fit_;
    loader_fit_ = loader_unanswered_.empty();
    for (const Id way : loader_) {
      const ListFolder& folder = ways_[way].folder;
      FolderLook look = FolderLook::There;
      std::string why;
      if (!folder.unfollowed.empty() ||
          FAILED(folders_.Look(name, folder.path, folder, &look, &why)))
        loader_fit_ = false;
    }
    return *loader_fit_;
  }

  // The files found for `name`, needed by `file`, at paths along `folder`: each library is a
  // file that `file` hands down to, with the folder it was opened in as its $ORIGIN.
  void Link(std::size_t file, const std::string& name, const std::vector<FoundAt>& found,
            const ListFolder& folder) {
    for (const auto& [path, at, origin] : found) {
      if (at.holds != PathHolds::Library) continue;
      if (children_.Insert(static_cast<Id>(file), static_cast<Id>(at.file)))
        followed_[file].children.push_back(at.file);
      Reach(at.file, origin);
      Followed& child = followed_[at.file];
      if (at.file != 0 && child.it.empty())
        child.it = LibraryAt(name, path) + Along(folder), child.name = name;
    }
  }

  // What the loader finds at `path`, where `file` needs `name`, along `folder`: the folder that
  // holds it is looked at (into *look, where given), then, where it is there or cannot be read,
  // the path itself. A file found there is recorded for the name, and added to *found.
  HRESULT LookAt(std::size_t file, const std::string& name, const std::string& path,
                 const ListFolder& folder, std::vector<FoundAt>* found, std::string* why,
                 FolderLook* look = nullptr) {
    FolderLook folder_look = FolderLook::There;
    if (!look) look = &folder_look;
    // A needed path is the one file that the loader opens for it: where a file is there that no
    // one else may change (as Try walks to it), no name that another adds beside it is taken, so
    // its folder is held to the rule of a folder looked in only where nothing is there.
    const bool needed_path = folder.source == Source::Path;
    auto look_at_folder = [&] {
      const HRESULT hr = folders_.Look(name, FolderOf(path), folder, look, why);
      return FAILED(hr) ? Refuse(file, *why, why, hr) : hr;
    };
    if (!needed_path)
      if (HRESULT hr = look_at_folder(); FAILED(hr)) return hr;
    if (*look == FolderLook::Missing) return S_OK;
    AtPath at;
    if (HRESULT hr = files_.Try(name, path, folder, &at, why); FAILED(hr))
      return Refuse(file, *why, why, hr);
    if (at.holds == PathHolds::Nothing) return needed_path ? look_at_folder() : S_OK;
    NameRecord& named = names_.at(name);
    if (at.holds == PathHolds::Library) {
      AddOnce(named.files, at.file);
      found->push_back({path, at, folders_.Resolved(FolderOf(path))});
      return S_OK;
    }
    const std::string whose = file == 0 ? "the module" : "the library " + followed_[file].name;
    AddOnce(
        at.holds == PathHolds::Stops ? named.not_libraries.stops : named.not_libraries.passed_over,
        OpenedAt(path, folder.path) + FoundAlong(folder, files_[file].runpath, whose) + " (" +
            at.words + ")");
    found->push_back({path, at});
    return S_OK;
  }

  // `path`, looked at in the folder `listed` as the system reaches it, as the loader opens it: in
  // `listed` as the list names it.
  std::string OpenedAt(const std::string& path, const std::string& listed) const {
    const std::string inside = InFolder(folders_.Resolved(listed), "");
    return path.starts_with(inside) ? InFolder(listed, path.substr(inside.size())) : path;
  }

  // What a name itself leads to: the files found there, and the folder they were found along.
  struct Direct {
    std::vector<FoundAt> found;
    ListFolder folder;
  };

  // Where `name`, needed by `file`, itself leads, looked at once and linked: a path, which the
  // loader opens as it is; else the file that the loader's cache names for it, if any.
  HRESULT LookDirectly(std::size_t file, const std::string& name, std::string* why) {
    auto looked = direct_.find(name);
    if (looked == direct_.end()) {
      std::string path = name;
      ListFolder folder{FolderOf(name), Source::Path};
      if (!name.starts_with('/')) {
        const CacheAnswer cached = cache_.Look(name);
        if (cached.is == CacheAnswer::Is::NotFollowed)
          return Refuse(file, CacheWords(name, cached.why), why);
        if (cached.is == CacheAnswer::Is::Named) {
          path = cached.path;
          folder = {FolderOf(path), Source::Cache};
          if (!path.starts_with('/')) return Refuse(file, CachePathWords(name, folder, path), why);
        }
      }
      looked = direct_.emplace(name, Direct{{}, folder}).first;
      if (path.starts_with('/'))
        if (HRESULT hr = LookAt(file, name, path, folder, &looked->second.found, why); FAILED(hr))
          return hr;
    }
    Link(file, name, looked->second.found, looked->second.folder);
    return S_OK;
  }

  // `name`, needed by `file`, along `way`, one step of the search, linked to every file the loader
  // tries there: in the processor level subfolders it searches, the older hardware capability
  // subfolders (where a library refuses the load), and the folder itself. Each folder and each
  // path keeps what a look there found, so that a look again costs little.
  HRESULT LookIn(std::size_t file, const std::string& name, Id name_id, const Way& way,
                 std::string* why) {
    const ListFolder& folder = way.folder;
    // A folder found missing is missing for every name: only its first look is a step.
    if (FoundMissing(way.path)) return S_OK;
    if (HRESULT hr = Step(name, folder.path, why); FAILED(hr)) return hr;
    if (!folder.unfollowed.empty()) return Refuse(file, EntryWords(file, name, folder), why);
    // The folder itself first, so that its subfolders that are not there need no walk; one that
    // is missing is missing for every name, and one read whole says at once that it holds no
    // file and no subfolder that the loader tries for the name.
    if (seen_.size() <= way.path) seen_.resize(path_ids_.size());
    std::optional<SeenFolder>& seen = seen_[way.path];
    if (!seen) {
      FolderLook look = FolderLook::There;
      if (HRESULT hr = folders_.Look(name, folder.path, folder, &look, why); FAILED(hr))
        return Refuse(file, *why, why, hr);
      seen = SeenOf(look, folder.path);
    }
    if (seen->look == FolderLook::Missing) return S_OK;
    if (!seen->names) seen->names = folders_.Names(folder.path);
    const std::uint64_t key = PairKey(seen->walked_id, name_id);
    if (!seen->levels && !seen->legacy && seen->names && !seen->names->contains(name)) return S_OK;
    // A folder named along several paths is looked in once for each name, at its path as walked.
    if (looked_in_.Insert(seen->walked_id, name_id)) {
      std::vector<FoundAt> here;
      const std::vector<std::string> candidates = seen->levels
                                                      ? LibraryCandidates(seen->walked, name)
                                                      : std::vector{InFolder(seen->walked, name)};
      for (const std::string& candidate : candidates) {
        // The older subfolders come between the levels' and the folder itself.
        if (&candidate == &candidates.back() && seen->legacy)
          if (HRESULT hr = RefuseInLegacy(file, folder, seen->walked, name, {}, why); FAILED(hr))
            return hr;
        if (HRESULT hr = LookAt(file, name, candidate, folder, &here, why); FAILED(hr)) return hr;
      }
      if (!here.empty()) looks_[key] = std::move(here);
    }
    const auto looked = looks_.find(key);
    if (looked == looks_.end()) return S_OK;
    // The loader opens each by the path of the folder as the list names it.
    if (seen->walked != folder.path && named_.Insert(way.path, name_id))
      for (const FoundAt& one : looked->second)
        files_.Record(OpenedAt(one.path, folder.path), one.at, folder);
    Link(file, name, looked->second, folder);
    return S_OK;
  }

  // A folder looked in, by the search's number of its path: what its look found, its path as the
  // system reaches it (the files in it are tried there, so that a folder named along several
  // paths holds each file at one), which subfolders it may hold that the loader tries before the
  // folder itself (those that are surely not there need no look for each name), and its names
  // where it was read whole.
  struct SeenFolder {
    FolderLook look = FolderLook::There;
    std::string walked = {};
    Id walked_id = 0;
    bool levels = true, legacy = true;
    const std::unordered_set<std::string>* names = nullptr;
  };
  SeenFolder SeenOf(FolderLook look, const std::string& folder) {
    SeenFolder seen{look, folders_.Resolved(folder)};
    seen.walked_id = PathId(seen.walked, false);
    if (look == FolderLook::Missing) return seen;
    seen.levels = !LevelSubfolders().empty() && !folders_.Absent(InFolder(folder, "glibc-hwcaps"));
    seen.legacy = std::ranges::any_of(LegacySubfolderNames(), [&](const std::string& sub) {
      return !folders_.Absent(InFolder(folder, sub));
    });
    return seen;
  }

  // Whether the folder of the search's number `path` was looked at and found missing.
  bool FoundMissing(Id path) const {
    return path < seen_.size() && seen_[path] && seen_[path]->look == FolderLook::Missing;
  }

  // The words of a look along an entry that cannot be followed, by where it comes from.
  std::string EntryWords(std::size_t file, const std::string& name,
                         const ListFolder& folder) const {
    if (folder.source == Source::Inherited) return InheritedEntryWords(name, folder);
    if (folder.source == Source::Loader) return LoaderEntryWords(name, folder);
    return OwnEntryWords(files_[file].runpath, folder.path, folder.unfollowed, file == 0);
  }

  // The older hardware capability subfolders of `path` (within `folder`, a folder the loader
  // looks in), `used` the names that lead there: each that is there is held to the rule of a
  // folder looked in, and a library `name` in any of them refuses the load.
  HRESULT RefuseInLegacy(std::size_t file, const ListFolder& folder, const std::string& path,
                         const std::string& name, std::vector<std::string> used, std::string* why) {
    if (static_cast<int>(used.size()) >= kLegacyDepth) return S_OK;
    for (const std::string& sub : LegacySubfolderNames()) {
      if (std::ranges::find(used, sub) != used.end()) continue;
      const std::string inner = InFolder(path, sub);
      const std::string candidate = InFolder(inner, name);
      // A subfolder there, or one that cannot be read: the file in it says which.
      FolderLook look = FolderLook::There;
      std::vector<FoundAt> found;
      if (HRESULT hr = LookAt(file, name, candidate, folder, &found, why, &look); FAILED(hr))
        return hr;
      if (!found.empty() && found[0].at.holds == PathHolds::Library)
        return Refuse(file, LegacyWords(name, candidate, folder.path), why);
      if (look != FolderLook::There) continue;
      used.push_back(sub);
      if (HRESULT hr = RefuseInLegacy(file, folder, inner, name, used, why); FAILED(hr)) return hr;
      used.pop_back();
    }
    return S_OK;
  }

  // After the search: a name found nowhere refuses the module where a file that the loader is
  // sure to take needs it (the loader would fail there): the module, and, needed by such a file,
  // the one file found for a name that no other file of the tree goes by. Where some of the files
  // of the name are ones the loader stops at, and none a library, it says so in its own words.
  HRESULT RefuseNamesFoundNowhere(std::string* why) {
    std::vector<bool> sure(files_.size(), false);
    sure[0] = true;
    std::vector<std::size_t> next = {0};
    for (std::size_t i = 0; i < next.size(); ++i)
      for (const std::string& name : files_[next[i]].needed) {
        const NameRecord& found = names_.at(name);
        if (found.held || found.files.size() != 1 || sure[found.files[0]] ||
            files_.GivenBy(name, found.files[0]))
          continue;
        sure[found.files[0]] = true;
        next.push_back(found.files[0]);
      }
    // Each sure file in the order the search found them.
    std::ranges::sort(next);
    for (const std::size_t file : next)
      for (const std::string& name : files_[file].needed) {
        const NameRecord& found = names_.at(name);
        if (!found.held && found.files.empty() && !files_.GivenBy(name))
          return Refuse(file, NotFoundWords(name, found.not_libraries), why, CO_E_DLLNOTFOUND);
      }
    return S_OK;
  }

  HeldDescriptors held_;
  SearchFolders folders_;
  TreeFiles files_;
  LibraryTree* tree_;
  const bool secure_;
  std::size_t open_ = 0;
  std::size_t steps_ = 0;
  LoaderCache cache_;
  std::vector<Id> loader_;
  std::string loader_unanswered_;
  std::unordered_map<std::string, Id> path_ids_;
  std::vector<Way> ways_;
  std::deque<Followed> followed_;
  std::deque<std::size_t> queue_;
  // Which file took which folder: to hand down (and, but for a file with a DT_RUNPATH, to search),
  // to search (a file with a DT_RUNPATH); which file needs which.
  PairSet handed_, searched_, children_;
  std::unordered_map<std::string, NameRecord> names_;
  std::size_t unheld_ = 0;
  std::optional<bool> loader_fit_;
  std::vector<std::optional<SeenFolder>> seen_;
  // The looks made, each folder (at its path as walked) for each name, and what was found there
  // where something was; the paths of other names of the folder whose files were recorded.
  PairSet looked_in_, named_;
  std::unordered_map<std::uint64_t, std::vector<FoundAt>> looks_;
  std::unordered_map<std::string, Direct> direct_;
};

}  // namespace

HRESULT FindLibraryTree(const CheckedFile& module, LibraryTree* tree, std::string* why) {
  *tree = {};
  return Finder(tree).Find(module, why);
}

}  // namespace platform
