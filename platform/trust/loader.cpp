/*
 * Hands modules to the system loader through dlmopen, in the namespace of the platform's own
 * object, and tells one process-wide observer of each step. HandToLoader runs the caller's last
 * look first, and a failure there returns before dlmopen is called. The other lookups ask for the
 * loader's records of objects by address, handle or name, and load nothing.
 */
#include "platform/trust/loader.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/auxv.h>

#include <atomic>

namespace platform {
namespace {

// The loader's words without the module's name in front ("./top.so: undefined symbol: ...").
std::string LoaderWords(const char* words, const std::string& target) {
  if (!words) return "the loader refused it";
  std::string text = words;
  const std::string name = target + ": ";
  return text.starts_with(name) && text.size() > name.size() ? text.substr(name.size()) : text;
}

std::atomic<ModuleLoadObserver> observer{nullptr};

// The loader's record of the object that holds `address`; null where it does not say.
link_map* ObjectAt(const void* address) {
  Dl_info info{};
  link_map* object = nullptr;
  if (!address || dladdr1(address, &info, reinterpret_cast<void**>(&object), RTLD_DL_LINKMAP) == 0)
    return nullptr;
  return object;
}

void Tell(ModuleLoad step, const std::string& path) {
  // Reads the pointer once, so that an observer set to null meanwhile cannot be called as null.
  if (const ModuleLoadObserver tell = observer.load(std::memory_order_acquire)) tell(step, path);
}

}  // namespace

link_map* PlatformObject() {
  return ObjectAt(reinterpret_cast<void*>(&HoldLoaded));
}

link_map* LoaderObject() {
  // AT_BASE is where the kernel mapped the loader; it is 0 for a program started without one, and
  // ObjectAt then gives null.
  return ObjectAt(reinterpret_cast<void*>(getauxval(AT_BASE)));
}

Lmid_t PlatformNamespace() {
  Lmid_t space = LM_ID_BASE;
  // Where the loader does not say, the base namespace stands.
  if (link_map* own = PlatformObject()) dlinfo(own, RTLD_DI_LMID, &space);
  return space;
}

const link_map* LinkMapOfHandle(void* handle) {
  link_map* map = nullptr;
  if (!handle || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0) return nullptr;
  return map;
}

const void* ModuleOfHandle(void* handle) {
  const link_map* map = LinkMapOfHandle(handle);
  return map ? map->l_ld : nullptr;
}

void ObserveModuleLoads(ModuleLoadObserver tell) {
  observer.store(tell, std::memory_order_release);
}

HRESULT HandToLoader(const std::string& target, const std::string& told, void** handle,
                     std::string* why, const std::function<HRESULT(std::string* why)>& last_look) {
  *handle = nullptr;
  if (last_look) {
    Tell(ModuleLoad::Checked, told);
    if (HRESULT hr = last_look(why); FAILED(hr)) {
      Tell(ModuleLoad::Refused, told);
      return hr;
    }
  }
  // Clears any older error, so that the words read after a failure are this load's.
  dlerror();
  Tell(ModuleLoad::Loading, told);
  // Into the namespace by its number, so that no object of the platform's loaded it (loader.h).
  *handle = dlmopen(PlatformNamespace(), target.c_str(), RTLD_NOW | RTLD_LOCAL);
  Tell(*handle ? ModuleLoad::Loaded : ModuleLoad::Refused, told);
  if (*handle) return S_OK;
  *why = LoaderWords(dlerror(), target);
  return CO_E_DLLNOTFOUND;
}

void LetGoReference::operator()(void* held) const {
  dlclose(held);
}

HeldReference HoldLoaded(const std::string& name) {
  HeldReference held(
      dlmopen(PlatformNamespace(), name.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD));
  // Takes the error of a miss, so that a later dlerror does not report it as its own.
  if (!held) dlerror();
  return held;
}

}  // namespace platform
