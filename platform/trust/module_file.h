// Module files as the system loader takes them. The loader trusts a file's headers and maps its
// segments straight from it (a file cut short kills the process with SIGBUS), so every module
// file's headers and segment table are looked at before it is handed over. No path that holds "$"
// is handed over: the loader reads $ORIGIN, $LIB and $PLATFORM in it as other folders.
//
// Each call's *why holds words only when the call fails: a success leaves it empty.
#pragma once
#include <string>

#include "platform/hresult.h"
#include "platform/trust/loader.h"

namespace platform {

// Loads the module at `path` (RTLD_NOW | RTLD_LOCAL), whoever owns the file, as a program run by
// its path is, when it is a regular file that can be read (opened without waiting) and an ELF
// shared object of this machine whose tables hold together:
// - its program header table lies within the file;
// - no segment is larger in the file than in memory, and each ends within 64 bits;
// - its loadable segments come in ascending order of address, do not overlap, and lie within the
//   file;
// - its note and dynamic segments lie within a loadable segment, at the same place in the file;
// - its section header table, where it has one, ends within the file.
// A path without a slash is a file in the current folder. A path that holds "$" is refused before
// anything is opened: E_ACCESSDENIED, with why in *why (RefuseDollar, checked_file.h).
// *handle is the loader's handle, or null on failure: CO_E_DLLNOTFOUND (no such regular file that
// can be read, or the loader's own refusal) or CO_E_ERRORINDLL (no module of this machine, or one
// cut short or damaged), with what is wrong in *why in words for a user.
// A file that passes can still crash the process that loads it: a host that must outlive it loads
// it in a process it can lose (ObserveModuleLoads).
HRESULT OpenModule(const std::string& path, void** handle, std::string* why);

// Loads the module that a registration names, which runs as whoever creates the class: only by an
// absolute path whose way and file may be used (platform/trust/path_walk.h), checked as OpenModule
// checks a file on the descriptor walked to, its libraries found and checked before anything is
// loaded (library_tree.h), and what the loader mapped must be the files checked (module_load.h).
// A module loaded by that path before is not loaded again. S_OK with the loader's handle, and the
// walked path in *loaded_by (when given); E_ACCESSDENIED, with what is refused and how to go on in
// *why, for a path that may not be used and for a file other than the one checked; else as
// OpenModule.
HRESULT OpenRegisteredModule(const std::string& path, void** handle, std::string* why,
                             std::string* loaded_by = nullptr);

// Whether a module at `path` may be registered: E_ACCESSDENIED, with why in *why, for what
// OpenRegisteredModule refuses for its way; S_OK otherwise, a file not there (yet) included.
HRESULT CheckRegisteredModulePath(const std::string& path, std::string* why);

// The path by which the loaded module that holds `module` (any address in its image) may be
// registered: the name the loader was given for it, walked as OpenRegisteredModule walks it, when
// the file there is the very file the loader mapped. S_OK with that walked path in *path;
// E_ACCESSDENIED with why in *why for a way that may not be used and for another file there;
// CO_E_DLLNOTFOUND or CO_E_ERRORINDLL when no module file can be read there; E_INVALIDARG for an
// address that lies in no loaded object.
HRESULT RegistrableModulePath(const void* module, std::string* path, std::string* why = nullptr);

}  // namespace platform
