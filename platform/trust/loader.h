// Handing a file to the system loader, and the one observer of every such hand-over: a host
// that loads modules in a process it can lose learns from it what was being loaded there when
// that process died.
#pragma once
#include <string>

#include "platform/hresult.h"

namespace platform {

// Hands `target` to the system loader (RTLD_NOW | RTLD_LOCAL, into the loader's namespace of the
// platform's own object, as loaded by no object: so the libraries it needs are looked for along
// its own lists and the main program's, never along a list of whichever object calls the
// loader), telling the observer that
// ObserveModuleLoads set of each step by `told`: S_OK with the loader's handle in *handle, or
// CO_E_DLLNOTFOUND with the loader's words, without the name it puts in front of them. It hands
// the path over as it is, unchecked: the module calls (platform/trust/module_file.h) check a
// file first and refuse a path that holds "$", which the loader would read as another.
HRESULT HandToLoader(const std::string& target, const std::string& told, void** handle,
                     std::string* why);

// The steps of a load that OpenModule tells an observer of: the file passed the checks and is
// handed to the system loader now; the loader took it; the loader refused it.
enum class ModuleLoad { Loading, Loaded, Refused };

// Told of each step with the path as OpenModule was given it. It runs on the loading thread,
// just before and just after the loader's call, so it must not load a module itself.
using ModuleLoadObserver = void (*)(ModuleLoad step, const std::string& path);

// Sets the one observer of every load (nullptr: none, as at the start). Nothing else changes:
// the platform itself never starts a process, and a host that sets no observer loads as
// before.
void ObserveModuleLoads(ModuleLoadObserver observer);

}  // namespace platform
