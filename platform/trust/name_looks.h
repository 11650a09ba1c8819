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
// tree asks its sets a million times, so each is one flat table (open addressing), no node per
// pair.
class PairSet {
 public:
  static std::uint64_t PairKey(SearchId first, SearchId second) {
    return std::uint64_t{first} << 32 | second;
  }
  // Adds the pair; whether it was not there yet.
  bool Insert(SearchId first, SearchId second) { return Insert(PairKey(first, second)); }
  bool Insert(std::uint64_t key);

 private:
  // No pair is this: no search numbers as many as 2^32 - 1 paths or names.
  static constexpr std::uint64_t kFree = ~std::uint64_t{0};
  std::vector<std::uint64_t> slots_;
  std::size_t size_ = 0;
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

  SearchId AddWay(const ListFolder& folder);
  const SearchWay& operator[](SearchId way) const { return ways_[way]; }

  // The entries of an object's own search list `list`, each as written and its way, read at its
  // origin `origin` (ReadSearchEntry), but those whose folder was found missing: each list read
  // once at each origin, as every object with that list in that folder reads it alike (TreeFiles
  // keeps one text for all that have it).
  using OwnEntries = std::vector<std::pair<std::string, SearchId>>;
  const OwnEntries& OwnList(const std::shared_ptr<const std::string>& list,
                            const std::string& origin);

  // One more step of the search (`name` in `folder`): refused past kMostSteps.
  HRESULT CountStep(const std::string& name, const std::string& folder, std::string* why);
  bool StepsSpent() const { return steps_ > kMostSteps; }
  // Whether the looks from here on are steps of the search (else those of a question).
  void Counting(bool steps) { counting_ = steps; }

  // Whether the folder of the search's number `path` was looked at and found missing; how many
  // such folders there are.
  bool FoundMissing(SearchId path) const;
  std::size_t MissingFound() const { return missing_; }

  // Where `name`, needed by `by`, itself leads, looked at once: a path, else the file that the
  // loader's cache names. The files found, into *found, along *folder.
  HRESULT LookDirectly(const NeedingFile& by, NameRecord& named, const std::string& name,
                       const std::vector<FoundAt>** found, const ListFolder** folder,
                       std::string* why);

  // `name`, needed by `by`, along `way`, one step of the search: every file the loader tries there
  // (processor level subfolders, older hardware capability subfolders, where a library refuses
  // the load, and the folder itself), into *found (null where none). Each look is kept.
  HRESULT LookIn(const NeedingFile& by, NameRecord& named, const std::string& name,
                 const SearchWay& way, const std::vector<FoundAt>** found, std::string* why);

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
  SeenFolder SeenOf(FolderLook look, const std::string& folder);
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
  std::vector<SearchWay> ways_;
  // The own lists read, by the text each is read from and origin.
  std::map<std::pair<std::shared_ptr<const std::string>, std::string>, OwnEntries> own_lists_;
  // The folders looked in, by the search's number of their path.
  std::vector<std::optional<SeenFolder>> seen_;
  // The looks made (folder as walked, name) and what they found; the other paths of a folder whose
  // files were recorded.
  PairSet looked_in_, named_;
  std::unordered_set<std::uint64_t> refused_;  // looks that refused, made again when asked again
  std::unordered_map<std::uint64_t, std::vector<FoundAt>> looks_;
  std::unordered_map<std::string, Direct> direct_;
};

}  // namespace platform
