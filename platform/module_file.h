// Module files as the system loader takes them. The loader trusts a file's headers and maps its
// segments straight from it: a file cut short makes it touch pages past the end (the process
// dies of SIGBUS), and opening a FIFO waits for a writer for ever. So every module is looked at
// before it is handed over, and refused in a few words when the loader could not take it.
#pragma once
#include <string>

#include "platform/hresult.h"

namespace platform {

// S_OK when `path` names a file that the loader can take as a module of this process: a
// regular file that can be read, an ELF shared object of this machine (its class, byte order
// and machine), whose program header table and loadable segments all lie within the file.
// Otherwise CO_E_DLLNOTFOUND (no path, no such file, one that cannot be opened, or something
// that is not a regular file) or CO_E_ERRORINDLL (a file that is no module of this machine, or
// one cut short or damaged), and in *why (when given) what is wrong, in words for a user:
// "a directory", "a 32-bit ELF file; this host loads 64-bit modules", "cut short: a segment ends
// at byte 905536 of 1024". Nothing is opened that could block: only a regular file is opened at
// all, and without waiting.
HRESULT CheckModuleFile(const std::string& path, std::string* why);

// Loads the module at `path` (RTLD_NOW | RTLD_LOCAL) once CheckModuleFile lets it pass; a path
// without a slash is a file in the current folder, never one looked for on the library path.
// *handle is the loader's handle, or null on failure: the code of CheckModuleFile, or
// CO_E_DLLNOTFOUND when the loader refuses the file, with its words in *why.
HRESULT OpenModule(const std::string& path, void** handle, std::string* why);

// Why the module of a class could not be loaded: its path as registered and the reason.
struct ModuleLoadError {
  std::string module;
  std::string reason;
};

}  // namespace platform
