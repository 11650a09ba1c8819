// The folders along which the system loader looks for a module's libraries, as the search of
// platform/trust/library_tree.h holds them: where each comes from (which says how a line names
// it and what to do about it), the rule that no one but the caller and root may add a name to
// one, and the loader's own lists, read once for a search.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/hresult.h"
#include "platform/trust/path_walk.h"
#include "platform/trust/words.h"

namespace platform {

struct LibraryTree;

// Why a refusal matters, after what is refused.
inline constexpr char kRuns[] = ", and its code would run as you";

// The name of a search list in a line: "RUNPATH (DT_RUNPATH)" or "RPATH (DT_RPATH)".
std::string ListName(bool runpath);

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
std::string Along(const ListFolder& folder);

// The loader's own lists, as ListFolders.
struct LoaderLists {
  std::vector<ListFolder> program, library_path, defaults;
};

// What a look at a folder found.
enum class FolderLook { There, Missing, Unreadable };

// The folders of one search.
class SearchFolders {
 public:
  explicit SearchFolders(LibraryTree* tree) : tree_(tree) {}

  // Whether `name` may be looked for in `folder` at all: S_OK, or E_ACCESSDENIED with why in
  // *why ("its library NAME, looked for along ...: ...") for an entry of the loader's own lists
  // that cannot be followed, and for a folder whose "glibc-hwcaps" subfolder may hold libraries
  // for levels of a processor that are not known here.
  HRESULT MayBeSearched(const std::string& name, const ListFolder& folder, std::string* why) const;

  // A folder the loader looks in for `name`, `path` (`folder` or a subfolder of it): walked under
  // the rule and held, or the nearest folder above it that is there, to SearchFolderMayBeUsed.
  // *look (when given) tells whether it is there. Each path is looked at once; one whose parent
  // was looked at and found there, and holds no such name, is missing without a walk, its parent
  // being the nearest folder above it, held already.
  HRESULT HoldToRule(const std::string& name, const std::string& path, const ListFolder& folder,
                     FolderLook* look, std::string* why);

  // Whether the file at `path` is surely not there: a folder above it was looked at and found
  // missing, or found there without the next part of the way. No one but the caller and root may
  // add one to it. *gone (when given) is set to the path found missing, `path` or one above it.
  bool Absent(const std::string& path, std::string* gone = nullptr) const;

  // The folder at `path`, where it was looked at and found there: its device and inode, which
  // tell one folder reached along two paths (/lib and /usr/lib, where one is a link to the other).
  std::optional<std::pair<dev_t, ino_t>> FolderId(const std::string& path) const;

  // The loader's own folders, asked once: false, with why in *why, where they cannot be told.
  bool LoaderOwn(const LoaderLists** lists, std::string* why);

  // Whether `path` lies in one of the loader's default folders (read by LoaderOwn before).
  bool InDefaultFolder(const std::string& path) const;

 private:
  // A folder looked at: what was found, and where it is there, its descriptor (opened as a path
  // only) and its numbers.
  struct Seen {
    FolderLook look = FolderLook::Missing;
    Descriptor folder = {};
    dev_t device = 0;
    ino_t inode = 0;
  };
  LibraryTree* tree_;
  std::map<std::string, Seen> seen_;  // the folders looked at, by path
  bool asked_ = false;
  std::string unasked_;  // why the loader's folders cannot be told, where they cannot
  LoaderLists lists_;
};

}  // namespace platform
