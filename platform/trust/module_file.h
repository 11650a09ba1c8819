// Module files as the system loader takes them. The loader trusts a file's headers and maps its
// segments straight from it: a file cut short makes it touch pages past the end (the process
// dies of SIGBUS), a segment table that points elsewhere sends a reader of the module's notes
// to memory that is not there, and opening a FIFO waits for a writer for ever. So every module
// file is looked at before it is handed over: its headers and segment table, not its code. And
// no path that holds "$" is handed over by any of these calls: the loader reads $ORIGIN, $LIB
// and $PLATFORM in it as other folders, so it would load another file than the one named, which
// another user may have put where the loader reads the word.
//
// Each call's *why holds words only when the call fails: a success leaves it empty.
#pragma once
#include <string>

#include "platform/hresult.h"
#include "platform/trust/loader.h"

namespace platform {

// Loads the module at `path` (RTLD_NOW | RTLD_LOCAL), the file it names whoever owns it, as a
// program run by its path is (a module that a user names on a command line, say), when it is a
// regular file that can be read (only such a file is opened at all, and without waiting) and an
// ELF shared object of this machine (its class, byte order and machine) whose tables hold together:
// - its program header table lies within the file;
// - no segment is larger in the file than in memory, and each ends within 64 bits;
// - its loadable segments come in ascending order of address and do not overlap, and all lie
//   within the file;
// - its note and dynamic segments lie within a loadable segment, at the same place in the file
//   as in memory;
// - its section header table, where it has one, ends within the file, so that a copy cut
//   short anywhere is refused.
// A path without a slash is a file in the current folder, never one looked for on the library
// path. A path that holds "$" is refused before anything is opened: E_ACCESSDENIED, with the
// part that holds it and how to go on in *why (RefuseDollar, platform/trust/checked_file.h).
// *handle is the loader's handle, or null on failure: CO_E_DLLNOTFOUND (no path, no such
// file, one that cannot be opened, something that is not a regular file) or CO_E_ERRORINDLL (a
// file that is no module of this machine, or one cut short or damaged), with what is wrong in
// *why, in words for a user ("a directory", "a 32-bit ELF file; this host loads 64-bit
// modules", "cut short: a segment ends at byte 905536 of 1024"); or CO_E_DLLNOTFOUND when the
// loader refuses the file, with its words in *why (without the path it puts in front of them).
// A file that passes is still code, and the loader believes the rest of its headers: a segment
// retyped, its flags or its place in the file changed, can make the loader crash the process
// that loads it, or leave code or data unmapped that the module then needs. So can a file
// damaged inside its code or relocations, and a file replaced between the check and the load
// is loaded unchecked. The checks keep none of that from the process that loads; a host that
// must outlive such a file loads it in a process it can lose, and learns from
// ObserveModuleLoads what was being loaded there when that process died.
HRESULT OpenModule(const std::string& path, void** handle, std::string* why);

// Loads the module that a registration names, for a class created through the registration
// store, where the module runs as whoever creates the class: so only by an absolute path (a
// relative one would be found from whatever folder the process runs in), and only when the way
// to it and the file itself may be used as platform/trust/path_walk.h says (no link, folder or file
// on it that another user may change, and no part of the process file system, where a path
// names another file in each process). The file is opened on that walk and checked on that
// very descriptor as OpenModule checks a file, and the libraries that the module finds along its
// own search lists are found and checked as the loader would find them, all before anything is
// loaded (platform/trust/library_tree.h); the loader then gets its walked path (the links on the
// way replaced by their targets, no ".."), and what it mapped must be the files checked
// (platform/trust/module_load.h), or the module's classes are not to be used. A module loaded by
// that path before is not loaded again. S_OK with the loader's handle, and the walked path in
// *loaded_by (when given); E_ACCESSDENIED, with what is refused and how to go on in *why, for a
// path that may not be used and for a file other than the one checked; else as OpenModule.
HRESULT OpenRegisteredModule(const std::string& path, void** handle, std::string* why,
                             std::string* loaded_by = nullptr);

// Whether a module at `path` may be registered: E_ACCESSDENIED, with why in *why, for what
// OpenRegisteredModule refuses for its way (a relative path, a path that holds "$", a part of the
// way or a file that another user may change, a way through the process file system); S_OK
// otherwise, a file not there (yet) included, as only loading it would tell more.
HRESULT CheckRegisteredModulePath(const std::string& path, std::string* why);

// The path by which the loaded module that holds `module` (any address in its image) may be
// registered: the name the loader was given for it (a relative one read from the current
// folder), walked as OpenRegisteredModule walks it, when the file there is the very file the
// loader mapped for the module. S_OK with that walked path in *path; E_ACCESSDENIED with why
// in *why for a way that may not be used and for another file there (one put in the module's
// place since it was loaded); CO_E_DLLNOTFOUND or CO_E_ERRORINDLL when no module file can be
// read there; E_INVALIDARG for an address that lies in no loaded object.
HRESULT RegistrableModulePath(const void* module, std::string* path, std::string* why = nullptr);

}  // namespace platform
