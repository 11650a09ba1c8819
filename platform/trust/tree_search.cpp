#include "platform/trust/tree_search.h"

#include <dirent.h>

#include <deque>
#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/trust/held_descriptors.h"
#include "platform/trust/loader_cache.h"
#include "platform/trust/loader_folders.h"
#include "platform/trust/search_folders.h"
#include "platform/trust/search_list.h"
#include "platform/trust/search_words.h"
#include "platform/trust/tree_files.h"

namespace platform {
namespace {

// How many descriptors the process has open, as /proc/self/fd lists them (the one that reads
// the list not counted); 0 where it cannot be read.
std::size_t OpenDescriptors() {
  DIR* listed = opendir("/proc/self/fd");
  if (!listed) return 0;
  std::size_t open = 0;
  // Far more than a process may open; the count stops there.
  constexpr std::size_t kMostCounted = std::size_t{1} << 20;
  while (const dirent* entry = readdir(listed)) {
    if (entry->d_name[0] != '.') ++open;
    if (open >= kMostCounted) break;
  }
  closedir(listed);
  return open > 0 ? open - 1 : 0;
}

// Folders in order, each path once.
class FolderList {
 public:
  // Adds `folder` where no folder of its path is there yet; whether it did.
  bool Add(const ListFolder& folder) {
    if (!paths_.insert(folder.path).second) return false;
    folders_.push_back(folder);
    return true;
  }
  void Add(const FolderList& folders) {
    for (const ListFolder& folder : folders.folders_) Add(folder);
  }
  std::vector<ListFolder>::const_iterator begin() const { return folders_.begin(); }
  std::vector<ListFolder>::const_iterator end() const { return folders_.end(); }

 private:
  std::vector<ListFolder> folders_;
  std::set<std::string> paths_;
};

// A file of the tree as the search follows it: how a line names it, the folders it was found in
// (its $ORIGIN, one for each), the folders of its own list for each, the DT_RPATH folders it
// inherits along every way it is reached, the folders its needs were looked for in, and the files
// found for them.
struct Followed {
  std::string it;    // "its library libdep.so at /opt/dd/libdep.so"; "" for the module
  std::string name;  // the name it was first found by; "" for the module
  std::vector<std::string> origins;
  std::size_t origins_read = 0;
  FolderList own, inherited;
  std::set<std::string> looked;
  std::vector<std::size_t> children;
  bool followed = false, queued = false;
};

// What the search found for a name, wherever it looked for it.
struct NameFound {
  bool held = false;
  std::vector<std::size_t> files;        // the files of the tree
  std::vector<std::string> passed_over;  // "PATH (why)"
  bool stops = false;                    // a file at which the loader stops
};

// A file found at a path.
using Found = std::pair<std::string, Candidate>;

// Finds the tree of one module (FindLibraryTree): each file of the tree followed (Follow) with
// the union of the folders its needs may be looked for in, each need (Need) looked for in each
// folder once (LookIn), at each file the loader tries there (Try).
class Finder {
 public:
  explicit Finder(LibraryTree* tree)
      : tree_(tree),
        held_([this] {
          files_.LetGo();
          folders_.LetGo();
        }),
        folders_(&held_),
        files_(tree, &folders_, &held_),
        secure_(SecureProcess()) {}

  HRESULT Find(const CheckedFile& module, std::string* why) {
    open_ = OpenDescriptors();
    if (HRESULT hr = files_.AddModule(module, why); FAILED(hr)) return hr;
    ReadLoaderList();
    Reach(0, module.walked.FolderPath(), {}, "", "");
    while (!queue_.empty()) {
      const std::size_t file = queue_.front();
      queue_.pop_front();
      followed_[file].queued = false;
      if (HRESULT hr = Follow(file, why); FAILED(hr)) return held_.Hopeless() ? RanOut(why) : hr;
    }
    if (held_.Short()) return RanOut(why);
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
    *why = DescriptorWords(held_.Files(), held_.Folders(), open_);
    return CO_E_ERRORINDLL;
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
      loader_.Add(listed);
    }
  }

  // File `file` reached in `origin`, needed by an object that hands it `handed`: followed (again)
  // where its union of folders grew.
  void Reach(std::size_t file, const std::string& origin, const FolderList& handed,
             const std::string& it, const std::string& name) {
    if (followed_.size() < files_.size()) followed_.resize(files_.size());
    Followed& reached = followed_[file];
    if (file != 0 && reached.it.empty()) reached.it = it, reached.name = name;
    bool grew = AddOnce(reached.origins, origin);
    for (const ListFolder& folder : handed) grew = reached.inherited.Add(folder) || grew;
    if (grew && !reached.queued) {
      reached.queued = true;
      queue_.push_back(file);
    }
  }

  // The folders that the files `file` needs inherit from it: its DT_RPATH before what it
  // inherited. A file with DT_RUNPATH has no DT_RPATH of its own, and hands down only what it
  // inherited.
  FolderList Handed(std::size_t file) const {
    const Followed& followed = followed_[file];
    FolderList handed;
    if (!files_[file].needs.runpath)
      for (const ListFolder& folder : followed.own)
        handed.Add({folder.path, Source::Inherited,
                    file == 0 ? "the module" : "its library " + followed.name});
    handed.Add(followed.inherited);
    return handed;
  }

  // Follows `file`: its needs looked for in the folders of its union not looked in for it yet,
  // and what it hands down given to every file found for them.
  HRESULT Follow(std::size_t file, std::string* why) {
    const LibraryNeeds needs = files_[file].needs;  // a copy: more files may be found
    if (HRESULT hr = ReadOwnList(file, needs, why); FAILED(hr)) return hr;
    Followed& followed = followed_[file];
    FolderList order;
    if (!needs.runpath) {
      order.Add(followed.own);
      order.Add(followed.inherited);
    }
    order.Add(loader_);
    if (needs.runpath) order.Add(followed.own);
    std::vector<ListFolder> fresh;
    for (const ListFolder& folder : order)
      if (followed.looked.insert(folder.path).second) fresh.push_back(folder);
    const bool first = !followed.followed;
    followed.followed = true;
    for (const std::string& name : needs.needed)
      if (HRESULT hr = Need(file, name, fresh, first, why); FAILED(hr)) return hr;
    const FolderList handed = Handed(file);
    for (const std::size_t child : followed.children)
      Reach(child, followed_[child].origins.front(), handed, "", "");
    return S_OK;
  }

  // Reads the entries of `file`'s own list for each folder it was found in that was not read yet,
  // refusing what cannot be followed: where it needs no library, its list leads nowhere.
  HRESULT ReadOwnList(std::size_t file, const LibraryNeeds& needs, std::string* why) {
    Followed& followed = followed_[file];
    const bool module = file == 0;
    if (!followed.followed && needs.filter) return Refuse(file, FilterWords(module), why);
    if (needs.needed.empty()) return S_OK;
    for (const auto& [tags, runpath] :
         {std::pair{needs.rpath_tags, false}, std::pair{needs.runpath_tags, true}})
      if (tags > 1) return Refuse(file, ListTagsWords(tags, runpath, module), why);
    for (; followed.origins_read < followed.origins.size(); ++followed.origins_read)
      for (std::size_t i = 0; i < needs.search.size(); ++i) {
        const std::string& entry = needs.search[i];
        const SearchEntry read =
            ReadSearchEntry(entry, i == 0, followed_[file].origins[followed.origins_read], secure_);
        if (!read.followed)
          return Refuse(file, OwnEntryWords(needs.runpath, entry, read.why, module), why);
        followed.own.Add({read.folder, Source::Own});
      }
    return S_OK;
  }

  // One need of `file`, looked for in the folders `fresh`; at its first follow, also where the
  // name itself leads: a path, or the file the loader's cache names.
  HRESULT Need(std::size_t file, const std::string& name, const std::vector<ListFolder>& fresh,
               bool first, std::string* why) {
    if (first) {
      if (const std::string words = NeededPathWords(name); !words.empty())
        return Refuse(file, words, why);
      if (HRESULT hr = Register(name, why); FAILED(hr)) return hr;
    }
    if (names_[name].held) return S_OK;
    if (first) {
      if (!name.starts_with('/') && !loader_unanswered_.empty())
        return Refuse(file, LoaderUnansweredWords(name, loader_unanswered_), why);
      std::vector<Found> direct;
      ListFolder along;
      if (HRESULT hr = LookDirectly(file, name, &direct, &along, why); FAILED(hr)) return hr;
      Link(file, name, direct, along);
    }
    if (name.starts_with('/')) return S_OK;
    for (const ListFolder& folder : fresh) {
      std::vector<Found> found;
      if (HRESULT hr = LookIn(file, name, folder, &found, why); FAILED(hr)) return hr;
      Link(file, name, found, folder);
    }
    return S_OK;
  }

  // A name needed for the first time: held where the process holds an object that the loader
  // takes for it, and counted where not.
  HRESULT Register(const std::string& name, std::string* why) {
    if (!AddOnce(tree_->needed, name)) return S_OK;
    NameFound& found = names_[name];
    found.held = tree_->held.Hold(name);
    if (found.held || ++unheld_ <= kMostLibraries) return S_OK;
    *why = TooManyNamesWords(name);
    return CO_E_ERRORINDLL;
  }

  // The files found for `name`, needed by `file`, at paths along `folder`: each that the loader
  // could take is a file that `file` hands down to.
  void Link(std::size_t file, const std::string& name, const std::vector<Found>& found,
            const ListFolder& folder) {
    const FolderList handed = Handed(file);
    for (const auto& [path, candidate] : found) {
      if (candidate.is != TriedPath::Found::Library) continue;
      AddOnce(followed_[file].children, candidate.file);
      Reach(candidate.file, candidate.origin, handed,
            "its library " + name + " at " + path + Along(folder), name);
    }
  }

  // Records what was found for `name` at `path`.
  void Record(const std::string& name, const std::string& path, const Candidate& candidate,
              std::vector<Found>* found) {
    NameFound& named = names_[name];
    if (candidate.is == TriedPath::Found::Library) AddOnce(named.files, candidate.file);
    if (candidate.is == TriedPath::Found::PassedOver)
      AddOnce(named.passed_over, path + " (" + candidate.words + ")");
    if (candidate.is == TriedPath::Found::Stops) named.stops = true;
    if (candidate.is != TriedPath::Found::Nothing) found->push_back({path, candidate});
  }

  // Where `name`, needed by `file`, itself leads, once: a path, which the loader opens as it is;
  // else the file that the loader's cache names for it, if any. *folder says which.
  HRESULT LookDirectly(std::size_t file, const std::string& name, std::vector<Found>* found,
                       ListFolder* along, std::string* why) {
    ListFolder& folder = *along = {FolderOf(name), Source::Own};
    if (const auto looked = direct_.find(name); looked != direct_.end()) {
      std::tie(*found, folder) = looked->second;
      return S_OK;
    }
    std::string path = name;
    if (!name.starts_with('/')) {
      const CacheAnswer cached = cache_.Look(name);
      if (cached.is == CacheAnswer::Is::NotFollowed)
        return Refuse(file, CacheWords(name, cached.why), why);
      if (cached.is != CacheAnswer::Is::Named) return direct_[name] = {}, S_OK;
      path = cached.path;
      folder = {FolderOf(path), Source::Cache};
      if (!path.starts_with('/')) return Refuse(file, CachePathWords(name, folder, path), why);
    }
    FolderLook look = FolderLook::There;
    if (HRESULT hr = folders_.Look(name, folder.path, folder, &look, why); FAILED(hr))
      return Refuse(file, *why, why, hr);
    Candidate candidate;
    if (HRESULT hr = files_.Try(name, path, Along(folder), &candidate, why); FAILED(hr))
      return Refuse(file, *why, why, hr);
    Record(name, path, candidate, found);
    direct_[name] = {*found, folder};
    return S_OK;
  }

  // `name`, needed by `file`, in `folder`, once for each name: every file the loader tries there,
  // in the processor level subfolders it searches, the older hardware capability subfolders (where
  // a library refuses the load), and the folder itself.
  HRESULT LookIn(std::size_t file, const std::string& name, const ListFolder& folder,
                 std::vector<Found>* found, std::string* why) {
    const auto key = std::pair{folder.path, name};
    if (const auto looked = looks_.find(key); looked != looks_.end()) {
      *found = looked->second;
      return S_OK;
    }
    if (!folder.unfollowed.empty()) return Refuse(file, LoaderEntryWords(name, folder), why);
    if (looked_in_.insert(folder.path).second && looked_in_.size() > kMostFolders)
      return Refuse(0, TooManyFoldersWords(folder.path), why, CO_E_ERRORINDLL);
    AddOnce(tree_->folders[folder.path], name);
    FolderLook look = FolderLook::There;
    // The folder itself first, so that its subfolders that are not there need no walk.
    if (HRESULT hr = folders_.Look(name, folder.path, folder, &look, why); FAILED(hr))
      return Refuse(file, *why, why, hr);
    AddOnce(tree_->folders[folders_.Resolved(folder.path)], name);
    if (look != FolderLook::Missing) {
      const std::vector<std::string> candidates = LibraryCandidates(folder.path, name);
      for (std::size_t i = 0; i < candidates.size(); ++i) {
        // The older subfolders come between the levels' and the folder itself.
        if (i + 1 == candidates.size()) {
          if (HRESULT hr = RefuseInLegacy(file, folder, folder.path, name, {}, why); FAILED(hr))
            return hr;
        }
        if (HRESULT hr = folders_.Look(name, FolderOf(candidates[i]), folder, &look, why);
            FAILED(hr))
          return Refuse(file, *why, why, hr);
        if (look == FolderLook::Missing) continue;
        Candidate candidate;
        if (HRESULT hr = files_.Try(name, candidates[i], Along(folder), &candidate, why);
            FAILED(hr))
          return Refuse(file, *why, why, hr);
        Record(name, candidates[i], candidate, found);
      }
    }
    looks_[key] = *found;
    return S_OK;
  }

  // The older hardware capability subfolders of `path` (within `folder`, a folder the loader
  // looks in), `used` the names that lead there: each that is there is held to the rule of a
  // folder looked in, and a library `name` in any of them refuses the load.
  HRESULT RefuseInLegacy(std::size_t file, const ListFolder& folder, const std::string& path,
                         const std::string& name, const std::vector<std::string>& used,
                         std::string* why) {
    if (static_cast<int>(used.size()) >= kLegacyDepth) return S_OK;
    for (const std::string& sub : LegacySubfolderNames()) {
      if (std::find(used.begin(), used.end(), sub) != used.end()) continue;
      const std::string inner = InFolder(path, sub);
      FolderLook look = FolderLook::There;
      if (HRESULT hr = folders_.Look(name, inner, folder, &look, why); FAILED(hr))
        return Refuse(file, *why, why, hr);
      if (look == FolderLook::Missing) continue;
      // A subfolder there, or one that cannot be read: the file in it says which.
      const std::string candidate = InFolder(inner, name);
      Candidate found;
      if (HRESULT hr = files_.Try(name, candidate, Along(folder), &found, why); FAILED(hr))
        return Refuse(file, *why, why, hr);
      if (found.is == TriedPath::Found::Library)
        return Refuse(file, LegacyWords(name, candidate, folder.path), why);
      if (look != FolderLook::There) continue;
      std::vector<std::string> deeper = used;
      deeper.push_back(sub);
      if (HRESULT hr = RefuseInLegacy(file, folder, inner, name, deeper, why); FAILED(hr))
        return hr;
    }
    return S_OK;
  }

  // After the search: a name found nowhere refuses the module where a file that the loader is
  // sure to take needs it (the loader would fail there): the module, and, needed by such a file,
  // the one file found for a name that no other file of the tree goes by. Where the only files
  // of the name are ones the loader stops at, it is left to say so.
  HRESULT RefuseNamesFoundNowhere(std::string* why) {
    std::vector<bool> sure(files_.size(), false);
    sure[0] = true;
    std::deque<std::size_t> next = {0};
    for (; !next.empty(); next.pop_front())
      for (const std::string& name : files_[next.front()].needs.needed) {
        const NameFound& found = names_[name];
        if (found.held || found.files.size() != 1 || sure[found.files[0]] ||
            files_.GivenBy(name, found.files[0]))
          continue;
        sure[found.files[0]] = true;
        next.push_back(found.files[0]);
      }
    for (std::size_t file = 0; file < files_.size(); ++file) {
      if (!sure[file]) continue;
      for (const std::string& name : files_[file].needs.needed) {
        const NameFound& found = names_[name];
        if (found.held || !found.files.empty() || found.stops || files_.GivenBy(name)) continue;
        return Refuse(file, NotFoundWords(name, found.passed_over), why, CO_E_DLLNOTFOUND);
      }
    }
    return S_OK;
  }

  LibraryTree* tree_;
  HeldDescriptors held_;
  SearchFolders folders_;
  TreeFiles files_;
  const bool secure_;
  std::size_t open_ = 0;
  LoaderCache cache_;
  FolderList loader_;
  std::string loader_unanswered_;
  std::deque<Followed> followed_;
  std::deque<std::size_t> queue_;
  std::map<std::string, NameFound> names_;
  std::size_t unheld_ = 0;
  std::map<std::pair<std::string, std::string>, std::vector<Found>> looks_;
  std::map<std::string, std::pair<std::vector<Found>, ListFolder>> direct_;
  std::set<std::string> looked_in_;
};

}  // namespace

HRESULT FindLibraryTree(const CheckedFile& module, LibraryTree* tree, std::string* why) {
  *tree = {};
  Finder finder(tree);
  return finder.Find(module, why);
}

}  // namespace platform
