// The libraries that a module needs, and theirs, found as the system loader finds them and
// checked before anything is loaded: the whole tree that the loader loads with the module, but
// for what it holds already. The platform then hands the loader the module alone
// (module_load.h), and the loader finds the same libraries itself, in the same folders.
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
// folder itself (search_list.h). The platform follows that order exactly, entry by entry and file
// by file, and refuses the module where it cannot: a smaller set followed exactly rather than a
// larger one followed nearly. Every library found is walked, opened and checked as the module is
// (path_walk.h), wherever the loader would take it from, its default folders and its cache
// included; and every folder looked in must let no one but the caller and root add a name to it
// (SearchFolderMayBeUsed), as the loader looks there again when it loads: a check that found
// nothing of a name there holds only so long.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/hresult.h"
#include "platform/trust/checked_file.h"

namespace platform {

// How many libraries a module may need, in all, that the loader does not hold already: far
// more than real modules need (one of a graphical toolkit, a network and an XML library needs
// some 80), few enough that the look ends soon.
inline constexpr std::size_t kMostLibraries = 1024;

// A library of the tree: the name it was first needed by, and the file found and checked.
struct TreeLibrary {
  std::string needed;
  std::unique_ptr<CheckedFile> file;
};

struct LibraryTree {
  // In the order the loader maps them.
  std::vector<TreeLibrary> libraries;
  // Every name that an object of the tree needs (the module's own included), each once.
  std::vector<std::string> needed;
  // Every path at which the search looked for a library (the files the loader tries), each once.
  std::vector<std::string> paths;
};

// Finds the libraries that `module` (opened and checked by OpenChecked) needs, and theirs, as the
// loader will find them when it loads the module now, each walked, opened and checked as the
// module is, before anything is loaded. For each name an object needs:
// - a name the loader takes an object it holds for (LoaderTakes), or a library found here for
//   it (by its path, the name it gives itself, or a name it was found by) is that one: nothing
//   is looked for;
// - a name with "/" is a path that the loader opens itself: an absolute one is walked to and
//   checked as a library; one with "$", or a relative one, is refused;
// - else it is looked for as the loader looks (above): nothing at a file it tries goes on to the
//   next; the first file there is the library, which ends the search, and must pass the checks;
//   a file of that name in one of the older hardware capability subfolders refuses the load
//   (they are not followed); a name found nowhere refuses it, as the loader would fail.
// S_OK with the tree in *tree. E_ACCESSDENIED, with why in *why (naming the object, the list,
// the library and the part refused), for: an entry of a list that cannot be followed
// (search_list.h) where the search reaches it (an object's own list, wherever it is), several
// DT_RPATH or DT_RUNPATH tags, a filter (DT_FILTER, DT_AUXILIARY), a needed path that holds "$"
// or is relative, a folder looked in that others may add names to, a way or a file that may not
// be used, something other than a loadable library where the loader would look, a library in an
// older hardware capability subfolder, and a cache entry that cannot be followed.
// CO_E_DLLNOTFOUND for a name found nowhere; CO_E_ERRORINDLL for an image that does not hold
// together, and for more libraries than kMostLibraries.
HRESULT FindLibraryTree(const CheckedFile& module, LibraryTree* tree, std::string* why);

}  // namespace platform
