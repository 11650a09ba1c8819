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

// A folder looked at by a path: what was found; where it is there, its path as walked, numbers,
// descriptor (while they are held), how many names it was asked for and the names read whole.
struct SeenFolder {
  FolderLook look = FolderLook::Missing;
  std::string walked = {};
  std::pair<dev_t, ino_t> id = {};
  Descriptor folder = {};
  std::size_t asked = 0;
  std::optional<std::unordered_set<std::string>> names = {};
};

class SearchFolders {
 public:
  explicit SearchFolders(HeldDescriptors* held) : held_(held) {}

  // The rule of a folder in which the loader looks for `name`, for `path`: `folder` itself or a
  // subfolder of it. The way to it may be used (path_walk.h), and no one but the caller and root
  // may add a name to it (SearchFolderMayBeUsed), or to the nearest folder above it that is there;
  // where the processor levels are not known, `folder` has no "glibc-hwcaps" subfolder. S_OK, with
  // *look; E_ACCESSDENIED with why in *why. Each path is looked at once.
  HRESULT Look(const std::string& name, const std::string& path, const ListFolder& folder,
               FolderLook* look, std::string* why);

  // Whether the file at `path` is surely not there: the nearest folder above it that was looked at
  // was found missing, or there without the next part of the way (a folder asked is read whole
  // once). *gone (when given) is set to the path found missing.
  bool Absent(const std::string& path, std::string* gone = nullptr);

  // The device and inode of the folder at `path`, where it was looked at and found there.
  std::optional<std::pair<dev_t, ino_t>> FolderId(const std::string& path) const;

  // The folder at `path`, where it was looked at and found there (its names once read whole);
  // else null. It stays where it is while the search lasts.
  const SeenFolder* There(const std::string& path) const;

  // The path as walked of the folder at `path`, where it was looked at and found there; else
  // `path` itself.
  std::string Resolved(const std::string& path) const;

  // Lets go of the folders held open: the process ran out of descriptors.
  void LetGo();

 private:
  // Whether the folder seen (there) may hold `name`: true where that cannot be told.
  bool Holds(SeenFolder& seen, const std::string& name);
  // Reads the folder's names whole, within a bound; false where it cannot.
  bool List(SeenFolder& seen);
  // Adds a folder looked at, by `path`; its number.
  std::size_t Add(const std::string& path, SeenFolder seen);
  HeldDescriptors* held_;
  // The folders looked at, each once, and their numbers by each path looked at and by the path
  // as walked of each that is there.
  std::deque<SeenFolder> records_;
  std::unordered_map<std::string, std::size_t> seen_;
};

}  // namespace platform
