// The files of a module's tree that its search finds (platform/trust/library_tree.h): each path
// where the loader could take a library looked at once, each file found there checked once, and
// the libraries counted, and the descriptors that holding them open takes.
#pragma once
#include <sys/types.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/hresult.h"
#include "platform/trust/checked_file.h"
#include "platform/trust/elf_image.h"

namespace platform {

struct LibraryTree;
class SearchFolders;

// Adds `value` to `values` where it is not there yet.
template <class T>
void AddOnce(std::vector<T>& values, const T& value) {
  if (std::find(values.begin(), values.end(), value) == values.end()) values.push_back(value);
}

// A file of the tree: the module, or a library checked, and what it needs.
struct TreeFile {
  dev_t device = 0;
  ino_t inode = 0;
  LibraryNeeds needs;
  // Every name the loader takes it for once it holds it: those it was looked for by, and the one
  // it gives itself.
  std::vector<std::string> names = {};
};

// The descriptors that a search holds: two for each file checked (the file and its folder), held
// until the load is over. Where the process runs out of them (its limit, ulimit -n), the search
// lets the files checked go and only counts the rest, so that its line can say how many the
// module needs.
class DescriptorCount {
 public:
  // The process ran out with `held` files checked and held.
  void RunOut(std::size_t held) {
    short_ = true;
    counted_ = held;
  }
  // One more file checked, after the process ran out.
  void Count() { ++counted_; }
  bool Short() const { return short_; }
  // Why the module is not loaded: the limit, what the module needs, and how to go on.
  std::string Words() const;

 private:
  bool short_ = false;
  std::size_t counted_ = 0;
};

class TreeFiles {
 public:
  TreeFiles(LibraryTree* tree, const SearchFolders* folders) : tree_(tree), folders_(folders) {}

  // The module, checked by OpenChecked: the first file, 0.
  HRESULT AddModule(const CheckedFile& module, std::string* why);

  // The file at `path`, where the loader tries `name` (looked for as `along` says: ", looked for
  // along LD_LIBRARY_PATH"), for an object that the process holds none of that name for unless
  // `held`: *file stays empty where nothing is there, or a file that the loader passes over;
  // else it is the file of the tree checked there (one file reached by two paths, through a link
  // to a folder say, is one). A failure refuses the load, with why in *why: a file that cannot
  // be checked or may not be used, named ("its library libdep.so at PATH, ...: ..."); or, where
  // *of_module is set, the module as a whole (more libraries than kMostLibraries, more
  // descriptors than the process may have). Each path is looked at once.
  HRESULT Try(const std::string& name, const std::string& path, const std::string& along, bool held,
              std::optional<std::size_t>* file, std::string* why, bool* of_module);

  const TreeFile& operator[](std::size_t file) const { return files_[file]; }

  // Whether a file of the tree goes by `name`: one it was looked for by, or the one it gives
  // itself.
  bool GivenBy(const std::string& name) const;

  // After the search: a failure, with why in *why, where the process ran out of descriptors.
  HRESULT Done(std::string* why) const;

 private:
  // Refuses a module that needs more than kMostLibraries that the process does not hold.
  HRESULT Count(std::optional<std::size_t> file, bool held, const std::string& name,
                std::string* why, bool* of_module);

  LibraryTree* tree_;
  const SearchFolders* folders_;
  std::vector<TreeFile> files_;
  // The paths looked at, each with the file of the tree found there.
  std::map<std::string, std::optional<std::size_t>> looked_;
  // The first path looked at for each name in a folder found there, by the folder's numbers.
  using FolderEntry = std::tuple<dev_t, ino_t, std::string>;
  std::map<FolderEntry, std::string> in_folders_;
  // The files found for names that the process holds no object for.
  std::set<std::size_t> unheld_;
  DescriptorCount descriptors_;
};

}  // namespace platform
