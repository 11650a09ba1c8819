// The folders in which the system loader looks for a module's libraries, as the search of
// platform/trust/tree_search.h looks at them: each held to the one rule of a folder that the
// loader searches, looked at once, and held open until the load is over.
#pragma once
#include <sys/types.h>

#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/hresult.h"
#include "platform/trust/held_descriptors.h"
#include "platform/trust/path_walk.h"
#include "platform/trust/search_words.h"

namespace platform {

// What a look at a folder found.
enum class FolderLook { There, Missing, Unreadable };

class SearchFolders {
 public:
  explicit SearchFolders(HeldDescriptors* held) : held_(held) {}

  // The rule of a folder in which the loader looks for `name`, for `path`: `folder` itself (of a
  // list, named in a line as `folder` says) or a subfolder of it that the loader tries. The way to
  // it may be used (path_walk.h), and no one but the caller and root may add a name to it
  // (SearchFolderMayBeUsed), or to the nearest folder above it that is there, where it is not; and
  // where the processor levels are not known here, `folder` has no "glibc-hwcaps" subfolder,
  // which could hold libraries that the loader takes first. S_OK, with whether it is there in
  // *look; E_ACCESSDENIED with why in *why ("its library NAME, looked for ...: ..."). Each path is
  // looked at once; one whose parent was looked at and found there, and holds no such name, is
  // missing without a walk, its parent being the nearest folder above it, held already.
  HRESULT Look(const std::string& name, const std::string& path, const ListFolder& folder,
               FolderLook* look, std::string* why);

  // Whether the file at `path` is surely not there: the nearest folder above it that was looked at
  // was found missing, or found there without the next part of the way. No one but the caller and
  // root may add one to it, so a folder asked for many names is read whole once, and its names
  // kept. *gone (when given) is set to the path found missing, `path` or one above it.
  bool Absent(const std::string& path, std::string* gone = nullptr);

  // The folder at `path`, where it was looked at and found there: its device and inode, which
  // tell one folder reached along two paths (/lib and /usr/lib, where one is a link to the other).
  std::optional<std::pair<dev_t, ino_t>> FolderId(const std::string& path) const;

  // The names that the folder at `path` holds, where it was looked at, found there and read whole
  // (it is read once it was asked for many names); null where not.
  const std::unordered_set<std::string>* Names(const std::string& path) const;

  // The folder at `path` as the system reaches it: its path as walked (the links on the way
  // replaced by their ends, no ".."), where it was looked at and found there; else `path` itself.
  std::string Resolved(const std::string& path) const;

  // Lets go of the folders held open: the process ran out of descriptors.
  void LetGo();

 private:
  // A folder looked at: what was found, and where it is there, its descriptor (opened as a path
  // only, while the descriptors are held) and its numbers.
  struct Seen {
    FolderLook look = FolderLook::Missing;
    Descriptor folder = {};
    std::pair<dev_t, ino_t> id = {};
    std::string walked = {};
    // How many names it was asked for, and, once it was read whole, the names it holds.
    std::size_t asked = 0;
    std::optional<std::unordered_set<std::string>> names = {};
  };
  // Whether the folder seen (there) may hold `name`: true where that cannot be told.
  bool Holds(Seen& seen, const std::string& name);
  // Reads the folder's names whole, within a bound; false where it cannot.
  bool List(Seen& seen);
  // Adds a folder looked at, by `path`; its number.
  std::size_t Add(const std::string& path, Seen seen);
  // The folder at `path`, where it was looked at and found there; null where not.
  const Seen* There(const std::string& path) const;
  HeldDescriptors* held_;
  // The folders looked at, each once, and their numbers by each path looked at and by the path
  // as walked of each that is there.
  std::deque<Seen> records_;
  std::unordered_map<std::string, std::size_t> seen_;
};

}  // namespace platform
