// The libraries that a module needs, and theirs, found as the system loader finds them and
// checked before anything is loaded: every file that the loader could take for a name of the
// module's tree, wherever it lies along the loader's order. The platform then hands the loader the
// module alone (module_load.h), and the loader finds the libraries itself, in the same folders.
//
// The loader maps an object's needs breadth first: the module's, in their order, then those of
// its first library, and so on; a name it holds an object for (by the path it opened it at, the
// name it was found by, or the name it gives itself, DT_SONAME) is that object, without a look.
// For any other name without a "/", it looks, for the object X that needs it, in this order
// (ld.so(8), "Search order"; dl-load.c's _dl_map_object):
// 1. where X has no DT_RUNPATH: along X's DT_RPATH, then along the DT_RPATH of the object that
//    needed X, and up that chain to the module, then along the main program's DT_RPATH;
// 2. along LD_LIBRARY_PATH, as it read it at the program's start;
// 3. along X's DT_RUNPATH (which it never hands down);
// 4. unless X asks for none (DF_1_NODEFLIB): in its cache (/etc/ld.so.cache, loader_cache.h),
//    then in its default folders.
// In each folder of 1 to 3 and of its default folders it tries the processor level subfolders
// that it searches on this machine, then the older hardware capability subfolders, then the
// folder itself (search_list.h), and takes the first file there that it does not pass over.
//
// Which of those files the loader takes depends on what it holds and remembers when it loads:
// the objects other threads hold meanwhile, the folders it once found missing and passes over
// since, the cache it holds mapped. So the check counts on none of it. For every name that an
// object of the tree needs, every file that the loader could take along the whole order is
// found and checked, whether or not the process holds an object of that name now, not only the
// first: each folder of the order held to the rule that no one but the caller and root may add a
// name to it (SearchFolderMayBeUsed), as the loader looks there again when it loads; each file
// there walked, opened and checked as the module is (path_walk.h), but for a file the loader
// passes over too (LoaderPassesOver), and its needs followed the same way. An object that the
// process holds for a name is held by the platform from the check on (HeldObjects), so that the
// loader still takes it at the hand-over. The platform follows the loader's order exactly, entry
// by entry, and refuses the module where it cannot: a smaller set followed exactly rather than a
// larger one followed nearly.
#pragma once
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/hresult.h"
#include "platform/trust/checked_file.h"
#include "platform/trust/loaded_objects.h"

namespace platform {

// How many libraries a module may need, in all, that the loader does not hold already: far
// more than real modules need (one of a graphical toolkit, a network and an XML library needs
// some 80), few enough that the look ends soon.
inline constexpr std::size_t kMostLibraries = 1024;

// A file that the loader could take for a name of the tree: the name it was first looked for by,
// and the file found and checked at the path that the loader tries (one for each such path,
// though two paths may lead to one file).
struct TreeLibrary {
  std::string needed;
  std::unique_ptr<CheckedFile> file;
};

// What the check found at a path where the loader looks for a library.
struct TriedPath {
  enum class Found {
    Nothing,     // no file there, or no folder
    PassedOver,  // a file that the loader passes over (LoaderPassesOver)
    Library,     // a file checked: `library` in LibraryTree::libraries
  };
  Found found = Found::Nothing;
  std::string needed = {};  // the name it was looked for by
  std::size_t library = 0;
};

struct LibraryTree {
  // Every file checked that the loader could take, in the order the search found them.
  std::vector<TreeLibrary> libraries;
  // Every name that an object of the tree needs (the module's own included), each once.
  std::vector<std::string> needed;
  // Every path at which the loader could look for a library of the tree (ProducedBySearch), and
  // what the check found at those it looked at.
  std::map<std::string, TriedPath> tried;
  // The folders looked in, each with the names looked for there: the loader also tries a name
  // in the processor level and older subfolders of each, which are no less the search's.
  std::map<std::string, std::vector<std::string>> folders;
  // The objects the loader holds for names of the tree, held until the tree is let go.
  HeldObjects held;

  // Whether the loader could open `path` for a library of the tree: a path the check looked at,
  // or a name looked for in a folder searched, in that folder or in one of its processor level or
  // older hardware capability subfolders.
  bool ProducedBySearch(const std::string& path) const;
};

// Finds every library that `module` (opened and checked by OpenChecked) needs, and theirs, as the
// loader could find them when it loads the module now, each walked, opened and checked as the
// module is, before anything is loaded; and holds the objects the process holds for those names.
// For each name an object needs:
// - a name with "/" is a path that the loader opens itself: an absolute one is walked to and
//   checked as a library; one with "$", or a relative one, is refused;
// - else every file the loader tries along the order (above) is looked at: nothing there, or a
//   file it passes over, goes on to the next; any other file must pass the checks, and is one
//   the loader could take; a file of that name in one of the older hardware capability
//   subfolders refuses the load (they are not followed);
// - a name for which the search finds no file, that no object the process holds goes by and no
//   object of the tree gives itself, refuses the load, as the loader would fail.
// S_OK with the tree in *tree. E_ACCESSDENIED, with why in *why (naming the object, the list,
// the library and the part refused), for: an entry of a list that cannot be followed
// (search_list.h) where the search reaches it (an object's own list, wherever it is), several
// DT_RPATH or DT_RUNPATH tags, a filter (DT_FILTER, DT_AUXILIARY), a needed path that holds "$"
// or is relative, a folder looked in that others may add names to, a way or a file that may not
// be used, a file that cannot be read or checked where the loader looks, a library in an older
// hardware capability subfolder, and a cache entry that cannot be followed. CO_E_DLLNOTFOUND for
// a name found nowhere; CO_E_ERRORINDLL for an image that does not hold together, for more
// libraries than kMostLibraries, and where the process may not open as many files as the check
// holds open (ulimit -n).
HRESULT FindLibraryTree(const CheckedFile& module, LibraryTree* tree, std::string* why);

}  // namespace platform
