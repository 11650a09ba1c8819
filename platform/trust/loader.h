// Handing a file to the system loader, and the one observer of every such hand-over: a host
// that loads modules in a process it can lose learns from it what was being loaded there when
// that process died.
#pragma once
#include <link.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/hresult.h"

namespace platform {

// Hands `target` to the system loader (RTLD_NOW | RTLD_LOCAL, into the loader's namespace of the
// platform's own object, as loaded by no object: so the libraries it needs are looked for along
// its own lists and the main program's, as the platform follows them, never along a list of
// whichever object calls the loader), telling the observer that ObserveModuleLoads set of each
// step by `told`: S_OK with the loader's handle in *handle, or CO_E_DLLNOTFOUND with the loader's
// words, without the name it puts in front of them. It hands the path over as it is, unchecked:
// the module calls (platform/trust/module_file.h) check a file first and refuse a path that holds
// "$", which the loader would read as another.
// `last_look`, when given, is the last look before the hand-over, made after the observer was
// told that the files were checked and before it is told of the load: a failure of it is
// handed on, with its words, and the observer told that the module was refused, without
// anything being loaded.
HRESULT HandToLoader(const std::string& target, const std::string& told, void** handle,
                     std::string* why,
                     const std::function<HRESULT(std::string* why)>& last_look = {});

// A reference of the platform's own on an object that the loader holds: the loader keeps the
// object until the reference is let go, when it is destroyed.
struct LetGoReference {
  void operator()(void* held) const;
};
using HeldReference = std::unique_ptr<void, LetGoReference>;

// A reference on the object that the loader holds by the name `name`, in the platform's namespace:
// a path it lists an object by, or a needed name, which it matches as it matches one that an
// object of that namespace needs (the path it opened an object at, a name it found or opened one
// by, the name one gives itself). Nothing is loaded (RTLD_NOLOAD): where no object goes by the
// name, the loader looks for the file it names (at the path, or along the lists of the platform's
// own object, which has none, and its own folders) only to compare it with the objects it holds.
// Null where it holds none.
HeldReference HoldLoaded(const std::string& name);

// Whether the object that the loader's record `object` stands for is in the loader's namespace of
// the platform's own object, where HandToLoader loads: the only one whose objects the loader takes
// for the names that a module loaded there needs.
bool InOwnNamespace(const link_map* object);

// A reference on the object that the loader holds for the needed name `name` in the namespace of
// the object that the loader's handle `module` stands for, which is the object it binds that name
// to there: the one it opened by that name, found by it, or that gives itself that name
// (DT_SONAME). Nothing is loaded (RTLD_NOLOAD): for a name it never matched, it looks for a file
// by that name only to compare it with the objects it holds. Null where it holds none.
HeldReference HoldBound(void* module, const std::string& name);

// The steps of a load that OpenModule tells an observer of: the module and the libraries it
// needs passed the checks, and the last look that each is still the file checked comes next
// (for a module of the registration store; other loads skip this step); the file is handed to
// the system loader now; the loader took it; the loader refused it, or the last look did.
enum class ModuleLoad { Checked, Loading, Loaded, Refused };

// Told of each step with the path as OpenModule was given it. It runs on the loading thread,
// just before and just after the loader's call, so it must not load a module itself.
using ModuleLoadObserver = void (*)(ModuleLoad step, const std::string& path);

// Sets the one observer of every load (nullptr: none, as at the start). Nothing else changes:
// the platform itself never starts a process, and a host that sets no observer loads as
// before.
void ObserveModuleLoads(ModuleLoadObserver observer);

}  // namespace platform
