// The libraries that a module needs from the folders of its own search lists, found as the
// system loader finds them and checked before anything is loaded.
//
// For an object (the module, or such a library), the loader looks for a needed name without a
// "/", when it holds no object that it takes for that name, first along the object's DT_RPATH
// and then along the DT_RPATH of each object that needed it, up the chain (an object with
// DT_RUNPATH has no DT_RPATH of its own and looks along no other's); then LD_LIBRARY_PATH; then
// along the object's own DT_RUNPATH; then in its cache and its default folders. In each folder
// of a list it tries the processor level subfolders that it searches on this machine, then the
// older hardware capability subfolders, then the folder itself. The platform follows the
// object's own list and what it inherits exactly, entry by entry and file by file, where it can
// (platform/trust/search_list.h), and refuses the object where it cannot: a smaller set followed
// exactly rather than a larger one followed nearly. What no folder of those lists holds stays
// the loader's: its default folders, its cache, LD_LIBRARY_PATH, LD_PRELOAD, and the host's own
// lists.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/hresult.h"
#include "platform/trust/module_load.h"

namespace platform {

// How many libraries a module may need from its own search lists in all, and how deep: a
// library of the module's own is 1 deep, one that it needs 2, and so on. Far more than any
// module has, few enough that a loop of libraries ends soon.
inline constexpr std::size_t kMostLibraries = 64;
inline constexpr int kMostLibraryDepth = 8;

// A library that a module needs: the name it is needed by, and the file found and checked.
struct OwnLibrary {
  std::string needed;
  std::unique_ptr<CheckedFile> file;
};

// A folder, by the file system's numbers for it.
struct FolderId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FolderId&) const = default;
};

struct OwnLibraries {
  // In the order they are to be loaded: each after the libraries it needs.
  std::vector<OwnLibrary> libraries;
  // Every folder that the search looked in: those that the lists name, and the subfolders of
  // them that the loader tries and that are there. A file that the loader takes from one of
  // them, other than one found here, is one that no check saw.
  std::vector<FolderId> folders;
};

// Finds the libraries that `module` (opened and checked by OpenChecked) needs along its own
// search lists, and theirs, as the loader would find them, each walked, opened and checked as
// the module is, before anything is loaded. For each name an object needs:
// - a name the loader takes an object it holds for (LoaderTakes), or a library found here that
//   names itself so, is the loader's: nothing is looked for;
// - a name with "/" is a path that the loader opens itself: an absolute one is walked to and
//   checked as a library; one with "$", or a relative one, is refused;
// - else each folder of the list, in order, is looked in, at the files the loader tries there
//   (LibraryCandidates): nothing there goes on to the next; the first file there is the
//   library, which ends the search, and must pass the checks; a file of that name in one of the
//   older hardware capability subfolders refuses the load (they are not followed);
// - a name that no folder holds is the loader's.
// S_OK with the libraries (none, for a module that needs none from its folders) in *own.
// E_ACCESSDENIED, with why in *why (naming the object, the entry, the library and the part
// refused), for: an entry that cannot be followed (search_list.h), several DT_RPATH or DT_RUNPATH
// tags, a filter (DT_FILTER, DT_AUXILIARY), a needed path that holds "$" or is relative, a way
// or a file that may not be used, something other than a loadable library where the loader
// would look, a library in an older hardware capability subfolder, a library that needs itself
// through others, and a library found through a list that its needer inherited that does not
// name itself by the needed name (the libraries are loaded one by one, so the loader would look
// for that name elsewhere). CO_E_ERRORINDLL for an image that does not hold together, and for
// more libraries, or deeper, than kMostLibraries and kMostLibraryDepth.
HRESULT FindOwnLibraries(const CheckedFile& module, OwnLibraries* own, std::string* why);

}  // namespace platform
