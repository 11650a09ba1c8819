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
// every file and every folder looked in (platform/trust/tree_search.h). Then the loader gets the
// module alone, and finds and binds its libraries itself, in one load, as it loads any module: in
// folders where no one but the caller and root may add a name, so it takes files that were
// checked.
//
// The objects that the process holds already are held to one rule, before the load and after it
// (platform/trust/loaded_objects.h): each of the module's namespace must be mapped from a file
// that no one but the caller and root may change, judged by that file itself, whatever its names,
// as the loader may bind the module to any of them. Before the load, one that is not refuses
// every module, as long as the process holds it; after it, one that is not (another thread of the
// host loaded it meanwhile) leaves the module's classes unused.
#pragma once
#include <string>

#include "platform/hresult.h"
#include "platform/trust/checked_file.h"
#include "platform/trust/loader.h"

namespace platform {

// Loads `module`, opened and checked by OpenChecked, by its walked path, once the objects that the
// process holds passed the rule and the libraries it needs were found and checked
// (FindLibraryTree: all of them before anything is loaded), telling the observer of the module's
// load by `told`; where the loader holds the module already, it loads nothing more, and nothing
// is searched. S_OK with the loader's handle only when the loader mapped the file checked for the
// module, and every object of its namespace passes the rule after the load. Else *handle is null
// and *why says what happened: E_ACCESSDENIED for an object held that does not pass (before the
// load: then nothing is loaded; after it: the module stays loaded, and its code may have run),
// for a search list or a library that cannot be followed or may not be used (then nothing is
// loaded), for a file replaced after it was checked (before the load, then nothing is loaded; or
// while it was loaded), for a module that this process loaded from another file at that path
// (the loader keeps that one), and where the loader or /proc/self/maps cannot tell;
// CO_E_DLLNOTFOUND with the loader's words where it refuses the module, and for a library found
// nowhere; CO_E_ERRORINDLL for a library that no loader could take, and for more libraries than a
// module may need.
HRESULT LoadChecked(const CheckedFile& module, const std::string& told, void** handle,
                    std::string* why);

}  // namespace platform
