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
// The libraries that a module finds along its own search lists (platform/trust/library_tree.h)
// are held to the same rule and loaded the same way, before the module, so that the loader takes
// them for the module by their names (their DT_SONAME), as it takes a library already loaded,
// and none of that name from elsewhere (LD_LIBRARY_PATH, which the loader searches before
// RUNPATH) takes their place; their own such libraries first.
#pragma once
#include <string>

#include "platform/hresult.h"
#include "platform/trust/checked_file.h"
#include "platform/trust/loader.h"

namespace platform {

// Loads `module`, opened and checked by OpenChecked, by its walked path, after the libraries
// that it finds along its own search lists (FindLibraryTree: all of them found and checked
// before anything is loaded), telling the observer of the module's load by `told`. S_OK with
// the loader's handle only when the loader mapped the file checked, for the module and for each
// such library, and took no other file for it from a folder of those lists, nor a library of
// such a name from another folder. Else *handle is null and *why says what happened:
// E_ACCESSDENIED for a search list or a library that cannot be followed or may not be used
// (then nothing is loaded), for a file replaced after it was checked (before the load, then
// nothing is loaded; or while it was loaded, or since this process loaded it by that path,
// which the loader keeps: the module stays loaded, and its code may have run), for a library
// taken from elsewhere, and where /proc/self/maps cannot tell; CO_E_DLLNOTFOUND or
// CO_E_ERRORINDLL for a library that cannot be loaded, as for the module itself, and for more
// libraries than a module may need.
HRESULT LoadChecked(const CheckedFile& module, const std::string& told, void** handle,
                    std::string* why);

}  // namespace platform
