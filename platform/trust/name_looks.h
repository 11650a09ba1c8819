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

// A set of pairs of numbers, each once: which file took which folder, say. The search of a large
// tree asks its sets a million times, mostly for one first number after another (the folders of
// one file), so the second numbers of each first one are a flat table of their own (open
// addressing, no node per pair, a few KiB that stay at hand while they are asked): four times as
// fast as one table of all pairs, and a quarter of the memory of a std::unordered_set each.
class PairSet {
 public:
  static std::uint64_t PairKey(SearchId first, SearchId second) {
    return std::uint64_t{first} << 32 | second;
  }
  // Adds the pair; whether it was not there yet.
  bool Insert(SearchId first, SearchId second);
  bool Has(SearchId first, SearchId second) const;

 private:
  // No number is this: no search numbers as many as 2^32 - 1 paths or names.
  static constexpr SearchId kFree = ~SearchId{0};
  struct Table {
    std::vector<SearchId> slots;
    std::size_t size = 0;
    // The slot that holds `second`, or the free one where it goes.
    std::size_t At(SearchId second) const;
  };
  std::vector<Table> tables_;
};

// A folder as a list of the tree names it, with where it comes from, and its path's number.
struct SearchWay {
  SearchId path;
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
  SearchId id = 0;
  std::uint64_t bit = 0;  // NameLooks::NameBit, once it was looked for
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
  const std::string& LoaderUnanswered() const { return loader_unanswered_; }

  SearchId AddWay(const ListFolder& folder);
  const SearchWay& operator[](SearchId way) const { return ways_[way]; }
  // The search's number of the path of `way` (that of ways_[way], kept apart, as the search asks
  // it for every folder of every list).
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
    if (++steps_ <= kMostSteps) return S_OK;
    *why = TooManyStepsWords(name, folder);
    return CO_E_ERRORINDLL;
  }

  // Whether the folder of `way` was looked at and found missing; how many such folders there are.
  bool FoundMissing(SearchId way) const {
    return way_paths_[way] < missing_paths_.size() && missing_paths_[way_paths_[way]];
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
  // A folder looked in, by the search's number of a path to it, as each look along that path needs
  // it: what the look found; where it is there, its record (SearchFolders::There), the search's
  // number of its path as walked, whether it may hold the subfolders that the loader tries first,
  // and, where its names were read whole when it was first looked in (`listed`), the bits of their
  // NameBit: a name whose bit is not among them is not there. A search asks one for each folder of
  // every list it follows, so each is a few bytes, which it finds at hand.
  struct Glance {
    FolderLook look = FolderLook::Missing;
    bool levels = false, legacy = false, listed = false;
    SearchId walked = 0;
    std::uint64_t bits = 0;
    const SeenFolder* record = nullptr;
  };
  Glance GlanceOf(FolderLook look, const std::string& folder);
  // One bit of 64 for a name, by its hash.
  static std::uint64_t NameBit(const std::string& name);
  std::string EntryWords(std::size_t file, const std::string& name, const ListFolder& folder) const;
  HRESULT RefuseInLegacy(const NeedingFile& by, NameRecord& named, const ListFolder& folder,
                         const std::string& path, const std::string& name,
                         std::vector<std::string> used, std::string* why);

  SearchFolders* folders_;
  TreeFiles* files_;
  std::size_t steps_ = 0, missing_ = 0;
  LoaderCache cache_;
  std::vector<SearchId> loader_;
  std::string loader_unanswered_;
  std::unordered_map<std::string, SearchId> path_ids_;
  std::vector<SearchWay> ways_;
  std::vector<SearchId> way_paths_;
  // The own lists read, by the text each is read from and origin.
  std::map<std::pair<std::shared_ptr<const std::string>, std::string>, OwnEntries> own_lists_;
  // The folders looked in, by the search's number of their path.
  std::vector<std::optional<Glance>> seen_;
  std::vector<bool> missing_paths_;  // by the search's number of the path: found missing
  // The looks made (name, folder as walked) where the folder may hold the name, and what they
  // found (by folder and name); the other paths of a folder whose files were recorded (name, path).
  PairSet looked_in_, named_;
  std::unordered_map<std::uint64_t, std::vector<FoundAt>> looks_;
  std::unordered_map<std::string, Direct> direct_;
};

}  // namespace platform
