// The files of a module's tree that its search finds (platform/trust/tree_search.h): each path
// looked at once, and each file that the loader could map checked once and held open.
#pragma once
#include <sys/types.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/hresult.h"
#include "platform/trust/checked_file.h"
#include "platform/trust/elf_image.h"
#include "platform/trust/held_descriptors.h"
#include "platform/trust/library_tree.h"
#include "platform/trust/search_folders.h"

namespace platform {

// Adds `value` to `values` where it is not there yet; whether it did.
template <class T>
bool AddOnce(std::vector<T>& values, const T& value) {
  if (std::ranges::find(values, value) != values.end()) return false;
  values.push_back(value);
  return true;
}

struct AtPath {
  PathHolds holds = PathHolds::Nothing;
  std::size_t file = 0;  // Library: the file of the tree
  std::string words;     // PassedOver, Stops: what it is, as a line says it ("not an ELF file")
};

class TreeFiles {
 public:
  TreeFiles(LibraryTree* tree, SearchFolders* folders, HeldDescriptors* held)
      : tree_(tree), folders_(folders), held_(held) {}

  // The module, checked by OpenChecked: the first file, 0.
  HRESULT AddModule(const CheckedFile& module, std::string* why);

  // The file at `path`, where the loader tries `name` (along `folder`), into *at: nothing; a file
  // the loader passes over or stops at (HowTheLoaderReads); or a file of the tree checked there.
  // A file the loader could map that may not be used or cannot be checked refuses the load, with
  // why in *why. Each path is looked at once.
  HRESULT Try(const std::string& name, const std::string& path, const ListFolder& folder,
              AtPath* at, std::string* why);

  // Records what is at `path` for the loader's line after the load, where it stops at the file (a
  // file that Try found by another path).
  void Record(const std::string& path, const AtPath& at, const ListFolder& folder);

  // What a file of the tree needs: the module, or a library checked.
  const LibraryNeeds& operator[](std::size_t file) const { return files_[file]; }
  std::size_t size() const { return files_.size(); }

  // Whether a file of the tree other than `but` goes by `name`: one it was looked for by, or its
  // DT_SONAME.
  bool GivenBy(const std::string& name, std::size_t but = SIZE_MAX) const;

  // Lets go of the files held open: the process ran out of descriptors.
  void LetGo() { tree_->libraries.clear(); }

 private:
  HRESULT TryAt(const std::string& name, const std::string& path, const std::string& along,
                AtPath* at, std::string* why);
  // Adds a file of the tree, which goes by the name it gives itself (DT_SONAME); its number.
  std::size_t Add(LibraryNeeds needs);

  LibraryTree* tree_;
  SearchFolders* folders_;
  HeldDescriptors* held_;
  std::deque<LibraryNeeds> files_;  // each where it was put, as more are found
  // The files that go by each name; each search list, by its text.
  std::unordered_map<std::string, std::vector<std::size_t>> names_;
  std::unordered_map<std::string_view, std::shared_ptr<const std::string>> lists_;
  // The paths tried, each with what was found there.
  std::unordered_map<std::string, AtPath> tried_;
  std::unordered_map<std::string, std::string> normal_folders_;  // each without "." and ".."
  // Each file of the tree by its device and inode.
  std::map<std::pair<dev_t, ino_t>, std::size_t> by_numbers_;
  // The first path looked at for each name in a folder found there, by the folder's numbers.
  std::map<std::tuple<dev_t, ino_t, std::string>, std::string> in_folders_;
};

}  // namespace platform
