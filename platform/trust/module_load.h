// Handing module files to the system loader. A module that a registration store names runs as
// whoever creates its classes, so it is loaded only as platform/trust/path_walk.h allows, and only
// the file that was checked: its way is walked and the file opened and checked on that walk (the
// descriptor is the file checked); then the loader gets its walked path (every part checked, no
// link, no ".."), which no one but the caller or root may change while the walk's rule holds,
// and what the loader mapped is compared with the checked descriptor before any of the
// module's classes is used. No descriptor is kept for a loaded module. A path that holds "$" is
// never handed over: the loader reads $ORIGIN, $LIB and $PLATFORM in it as other folders, so it
// would open another file than the one walked.
//
// The libraries that the module needs, and theirs, the whole tree that the loader loads with
// it, are found before the load wherever the loader could find them, and held to the same rule,
// every file and every folder looked in (platform/trust/tree_search.h); so is every object that the
// process holds under a name of the tree, which the loader takes without a search. Then the loader
// gets the module alone, and finds and binds its libraries itself, in one load, as it loads any
// module: in folders where no one but the caller and root may add a name, so it takes files that
// were checked. After the load, every object that the module and its libraries are bound to is a
// file checked or an object held since the check: the loader's list of the objects it holds tells
// that at once where it let none go since the check began and each object it added is mapped
// from a file checked, as the loader binds names only to objects it holds. Only where the list
// cannot tell (another thread of the host loaded or let go of libraries meanwhile) is the loader
// asked, name by name, which object it bound each name that the module and each library checked
// need to, in the module's namespace; each such object must be mapped from a file checked (and
// its own needs are followed the same way) or be one that the platform held from the check on.
// That look costs the loader work for each name that grows with the tree, so it is made only
// where that work is bounded, and the module is refused otherwise, to be tried again.
#pragma once
#include <string>

#include "platform/hresult.h"
#include "platform/trust/checked_file.h"
#include "platform/trust/loader.h"

namespace platform {

// Loads `module`, opened and checked by OpenChecked, by its walked path, once the libraries it
// needs were found and checked (FindLibraryTree: all of them before anything is loaded), telling
// the observer of the module's load by `told`. S_OK with the loader's handle only when the loader
// mapped the file checked for the module, and every object that the module and its libraries are
// bound to is a file checked or an object held since the check. Else *handle is null and *why says
// what happened: E_ACCESSDENIED for a search list or a library that cannot be followed or may not
// be used (then nothing is loaded), for a file replaced after it was checked (before the load,
// then nothing is loaded; or while it was loaded, or since this process loaded it by that path,
// which the loader keeps: the module stays loaded, and its code may have run), for an object that
// the loader bound a name of the tree to that is neither (the module stays loaded too: the line
// names the object, the file it was mapped from, the name and the object that needs it, and what
// the check found at that path), where the loader or /proc/self/maps cannot tell, and where
// another thread's loads meanwhile leave only a look by each name that would cost too much;
// CO_E_DLLNOTFOUND with the loader's words where it refuses the module, and for a library found
// nowhere; CO_E_ERRORINDLL for a library that no loader could take, and for more libraries than a
// module may need.
HRESULT LoadChecked(const CheckedFile& module, const std::string& told, void** handle,
                    std::string* why);

}  // namespace platform
