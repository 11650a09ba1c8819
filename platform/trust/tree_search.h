// The search for the libraries that a module needs, and theirs, before anything is loaded: every
// file that the system loader could take for a name of the module's tree, wherever it lies along
// the loader's order, found and checked. The platform then hands the loader the module alone
// (module_load.h), and the loader finds the libraries itself, in the same folders.
//
// The loader maps an object's needs breadth first; a name it holds an object for (by the path it
// opened it at, the name it was found by, or the name it gives itself, DT_SONAME) is that object,
// without a look. For any other name without a "/", it looks, for the object X that needs it
// (ld.so(8), "Search order"):
// 1. where X has no DT_RUNPATH: along X's DT_RPATH, then along the DT_RPATH of the object that
//    needed X, and up that chain, then along the main program's DT_RPATH;
// 2. along LD_LIBRARY_PATH, as it read it at the program's start;
// 3. along X's DT_RUNPATH (which it never hands down);
// 4. unless X asks for none (DF_1_NODEFLIB): in its cache (/etc/ld.so.cache, loader_cache.h),
//    then in its default folders.
// In each folder it tries the processor level subfolders that it searches on this machine, then
// the older hardware capability subfolders, then the folder itself (search_list.h), and takes
// the first file there that it does not pass over.
//
// Which of those files it takes depends on what it holds and remembers when it loads (the
// objects other threads hold meanwhile, the folders it once found missing), so the check needs
// no order: it looks at every file the loader could take, a superset, and so follows each file
// of the tree with the union of the folders that every way to it may search. For a file X that
// union is: X's own list, for every path X was found at; where X has no DT_RUNPATH, the DT_RPATH
// folders it inherits along every way it is reached; and, for every object, whatever its lists
// and DF_1_NODEFLIB say, every folder that the loader's own answer names (loader_folders.h: the
// main program's DT_RPATH, LD_LIBRARY_PATH and its default folders, which it does not tell apart)
// and every file its cache names. X's $ORIGIN is the folder of the path at which the loader opens
// it, as the system reaches it: the folder looked in (or its processor level subfolder), the
// folder of a needed path or of a cache entry, never the folder that a link there leads to; one
// file found at several paths has each of their folders for its $ORIGIN.
//
// The search is incremental: a file is followed again only with what is new to it (an origin,
// inherited folders), hands down only what is new of its own (all of it to a file it finds for
// the first time), and each folder is looked in once for each name, so that its work grows with
// the loader's. That work is counted in steps (kMostSteps, library_tree.h), and a search past the
// bound is refused at once, naming the step.
//
// Each folder looked in is held to the rule that no one but the caller and root may add a name to
// it (SearchFolders::Look), as the loader looks there again when it loads; a file there that the
// loader passes over or stops at before it maps anything must still be one that no one else may
// change. A name that the process holds an object for, which the loader takes without a search,
// is not searched: the platform holds the object from the check on (HeldObjects), so that the
// loader still takes it at the hand-over, where its file is one that no one but the caller and
// root may change; else the module is refused before anything is loaded.
#pragma once
#include <string>

#include "platform/hresult.h"
#include "platform/trust/checked_file.h"
#include "platform/trust/library_tree.h"

namespace platform {

// Finds every library that `module` (opened and checked by OpenChecked) needs, and theirs, as the
// loader could find them when it loads the module now, each walked, opened and checked as the
// module is, before anything is loaded; and holds the objects the process holds for those names.
// For each name an object needs:
// - a name with "/" is a path that the loader opens itself: an absolute one is walked to and
//   checked as a library; one with "$", or a relative one, is refused;
// - else every file the loader could try for it is looked at: nothing there, or a file it passes
//   over or stops at, is no library; any other file must pass the checks, and is one the loader
//   could take; a file of that name in one of the older hardware capability subfolders refuses
//   the load (they are not followed);
// - a name for which the search finds no library anywhere, that no object the process holds goes
//   by and no object of the tree gives itself, refuses the load where an object that the loader is
//   sure to take needs it (the module, or a library that is the only file found for a name such an
//   object needs), as the loader would fail.
// S_OK with the tree in *tree. E_ACCESSDENIED, with why in *why (naming the object, the library,
// where it was looked for, and the part refused), for: an entry of a list that cannot be followed
// (search_list.h) where a search goes along it (for a name that the process does not hold),
// several DT_RPATH or DT_RUNPATH tags where a search goes along them, a filter (DT_FILTER,
// DT_AUXILIARY), a needed path that holds "$" or is relative, an object that the process holds
// for a name of the tree whose file others may change (or cannot be told), a folder looked in
// that others may
// add names to, a way or a file that may not be used, a file that the loader could map and that
// cannot be read or checked, a library in an older hardware capability subfolder, and a cache
// entry that cannot be followed. CO_E_DLLNOTFOUND for a name found nowhere, or only in files that
// are no libraries (above, each named with what it is and along which list it was found);
// CO_E_ERRORINDLL for an image that does not hold together, for more names than kMostLibraries
// or steps than kMostSteps, and where the process may not have as many files open as the check
// holds (ulimit -n).
HRESULT FindLibraryTree(const CheckedFile& module, LibraryTree* tree, std::string* why);

}  // namespace platform
