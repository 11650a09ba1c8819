// Handing a file to the system loader, and the one observer of every such hand-over.
#pragma once
#include <link.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/hresult.h"

namespace platform {

// Hands `target`, unchecked, to the system loader (RTLD_NOW | RTLD_LOCAL, into the namespace of
// the platform's own object, as loaded by no object), telling the observer of each step by `told`:
// S_OK with the loader's handle in *handle, or CO_E_DLLNOTFOUND with the loader's words.
// `last_look`, when given, runs just before the load; its failure refuses the module.
HRESULT HandToLoader(const std::string& target, const std::string& told, void** handle,
                     std::string* why,
                     const std::function<HRESULT(std::string* why)>& last_look = {});

// A reference of the platform's own on an object that the loader holds, let go when destroyed.
struct LetGoReference {
  void operator()(void* held) const;
};
using HeldReference = std::unique_ptr<void, LetGoReference>;

// A reference on the object that the loader holds by the name `name` (a path, or a needed name) in
// the platform's namespace, without loading anything (RTLD_NOLOAD). Null where it holds none.
HeldReference HoldLoaded(const std::string& name);

// The loader's namespace of the platform's own object, which its hosts load modules in.
Lmid_t PlatformNamespace();

// The loader's record of the platform's own object, which asks it for the objects it holds
// (HoldLoaded), and of the loader's own object; null where it does not say.
link_map* PlatformObject();
link_map* LoaderObject();

// The loader's record of the object that the loader's handle `handle` stands for; null when the
// loader does not say.
const link_map* LinkMapOfHandle(void* handle);

// An address inside the image of the object that the loader's handle `handle` stands for (its
// dynamic section), which names that module wherever the platform takes a loaded module by an
// address (platform/resources.h); null when the loader does not say.
const void* ModuleOfHandle(void* handle);

// The steps of a load that OpenModule tells an observer of: checked (the last look comes next),
// handed to the loader, loaded, refused.
enum class ModuleLoad { Checked, Loading, Loaded, Refused };

// Told of each step with the path as OpenModule was given it, on the loading thread: it must not
// load a module itself.
using ModuleLoadObserver = void (*)(ModuleLoad step, const std::string& path);

// Sets the one observer of every load (nullptr: none, as at the start).
void ObserveModuleLoads(ModuleLoadObserver observer);

}  // namespace platform
