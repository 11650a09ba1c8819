// The looks of the search of a module's tree (platform/trust/tree_search.h) for the names that its
// files need: each folder along the lists looked in once for each name, and where a name leads.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/hresult.h"
#include "platform/trust/loader_cache.h"
#include "platform/trust/search_folders.h"
#include "platform/trust/search_words.h"
#include "platform/trust/tree_files.h"

namespace platform {

// The search's numbers for paths, ways and names.
using SearchId = std::uint32_t;

// A set of pairs of numbers, each once: which file took which folder, say. A search asks its sets a
// million times, mostly for one first number after another: the second numbers of each are a flat
// table at hand (four times as fast as one of all pairs, a quarter of a std::unordered_set's size).
class PairSet {
 public:
  // Adds the pair; whether it was not there yet.
  bool Insert(SearchId first, SearchId second);

 private:
  // For each first number, the slots of its second numbers (kFree: none; no search numbers as many
  // as 2^32 - 1 paths or names), and how many are taken.
  static constexpr SearchId kFree = ~SearchId{0};
  std::vector<std::pair<std::vector<SearchId>, std::size_t>> tables_;
};

// A file found at a path, and what is there.
struct FoundAt {
  std::string path;
  AtPath at;
  std::string origin = {};  // Library: the folder the loader opens it in, as walked
};

// What the search found for a name, wherever it looked for it.
struct NameRecord {
  SearchId id = 0;
  std::uint64_t bit = 0;  // a bit of its hash (NameBit, name_looks.cpp), once it was looked for
  bool held = false;
  std::vector<std::size_t> files = {};  // the files of the tree
  NotLibraries not_libraries = {};      // files there that are no libraries
};

// A file of the tree that needs a name: how a line names it ("" for the module), and its name.
struct NeedingFile {
  std::size_t file;
  const std::string& it;
  const std::string& name;

  // Words about it: "it ..." for the module, "its library ...: it ..." for a library.
  HRESULT Say(const std::string& words, std::string* why, HRESULT hr = E_ACCESSDENIED) const {
    *why = (it.empty() ? "" : it + ": ") + words;
    return hr;
  }
};

class NameLooks {
 public:
  NameLooks(SearchFolders* folders, TreeFiles* files) : folders_(folders), files_(files) {}

  // Reads the folders the loader searches for every library (loader_folders.h): their ways, and
  // why the loader did not say them ("" where it did).
  void ReadLoaderFolders();
  const std::vector<SearchId>& LoaderWays() const { return loader_; }
  // Reads the folders the loader searches for a name that the platform's own object asks it for
  // (PlatformSearchFolders) into *ways; false where it does not say them.
  bool ReadPlatformFolders(std::vector<SearchId>* ways);
  const std::string& LoaderUnanswered() const { return loader_unanswered_; }

  // The folders as lists of the tree name them (ways), and the search's number of each one's path.
  SearchId AddWay(const ListFolder& folder);
  const ListFolder& operator[](SearchId way) const { return ways_[way]; }
  SearchId PathOf(SearchId way) const { return way_paths_[way]; }

  // The entries of an object's own search list `list`, each as written and its way, read at its
  // origin `origin` (ReadSearchEntry), but those whose folder was found missing: each list read
  // once at each origin, as every object with that list in that folder reads it alike (TreeFiles
  // keeps one text for all that have it).
  using OwnEntries = std::vector<std::pair<std::string, SearchId>>;
  const OwnEntries& OwnList(const std::shared_ptr<const std::string>& list,
                            const std::string& origin);

  // One more step of the search (`name` in `folder`): refused past kMostSteps.
  HRESULT CountStep(const std::string& name, const std::string& folder, std::string* why) {
    if (!counting_ || ++steps_ <= kMostSteps) return S_OK;
    *why = TooManyStepsWords(name, folder);
    return CO_E_ERRORINDLL;
  }
  bool StepsSpent() const { return steps_ > kMostSteps; }
  // Whether the looks from here on are steps of the search (else those of a question).
  void Counting(bool steps) { counting_ = steps; }

  // Whether the folder of `way` was looked at and found missing; how many such folders there are.
  bool FoundMissing(SearchId way) const {
    const SearchId path = way_paths_[way];
    return path < seen_.size() && seen_[path] && seen_[path]->look == FolderLook::Missing;
  }
  std::size_t MissingFound() const { return missing_; }

  // Where `name`, needed by `by`, itself leads, looked at once: a path, else the file that the
  // loader's cache names. The files found, into *found, along *folder.
  HRESULT LookDirectly(const NeedingFile& by, NameRecord& named, const std::string& name,
                       const std::vector<FoundAt>** found, const ListFolder** folder,
                       std::string* why);

  // `name`, needed by `by`, along `way`, one step of the search: every file the loader tries there
  // (processor level subfolders, older hardware capability subfolders, where a library refuses
  // the load, and the folder itself), into *found (null where none). Each look is kept.
  HRESULT LookIn(const NeedingFile& by, NameRecord& named, const std::string& name, SearchId way,
                 const std::vector<FoundAt>** found, std::string* why);

 private:
  // What a name itself leads to: the files found there, and the folder they were found along.
  struct Direct {
    std::vector<FoundAt> found;
    ListFolder folder;
  };

  HRESULT LookAt(const NeedingFile& by, NameRecord& named, const std::string& name,
                 const std::string& path, const ListFolder& folder, std::vector<FoundAt>* found,
                 std::string* why, FolderLook* look = nullptr);
  // `path`, found in the folder `listed` as walked (`walked`), as the loader opens it: in `listed`.
  static std::string OpenedAt(const std::string& path, const std::string& listed,
                              const std::string& walked);
  // The search's number for `path`, or for an entry that cannot be followed.
  SearchId PathId(const std::string& path, bool entry);
  // A folder looked in, in the few bytes each look along a path to it needs: what was found, its
  // record (SearchFolders::There), its path's number as walked, whether it may hold the subfolders
  // the loader tries first, and where its names were read whole (`listed`), a bit of each one's
  // hash.
  struct Glance {
    FolderLook look = FolderLook::Missing;
    bool levels = false, legacy = false, listed = false;
    SearchId walked = 0;
    std::uint64_t bits = 0;
    const SeenFolder* record = nullptr;
  };
  Glance GlanceOf(FolderLook look, const std::string& folder);
  std::string EntryWords(std::size_t file, const std::string& name, const ListFolder& folder) const;
  HRESULT RefuseInLegacy(const NeedingFile& by, NameRecord& named, const ListFolder& folder,
                         const std::string& path, const std::string& name,
                         std::vector<std::string> used, std::string* why);

  SearchFolders* folders_;
  TreeFiles* files_;
  std::size_t steps_ = 0, missing_ = 0;
  bool counting_ = true;
  LoaderCache cache_;
  std::vector<SearchId> loader_;
  std::string loader_unanswered_;
  std::unordered_map<std::string, SearchId> path_ids_;
  std::vector<ListFolder> ways_;
  std::vector<SearchId> way_paths_;
  // The own lists read, by the text each is read from and origin.
  std::map<std::pair<std::shared_ptr<const std::string>, std::string>, OwnEntries> own_lists_;
  // The folders looked in, by the search's number of their path.
  std::vector<std::optional<Glance>> seen_;
  // The other paths of a folder whose files were recorded (name, path); the looks made where the
  // folder may hold the name, and what they found, by the folder as walked and the name.
  PairSet named_;
  std::unordered_map<std::uint64_t, std::vector<FoundAt>> looks_;
  std::unordered_map<std::string, Direct> direct_;
};

}  // namespace platform
