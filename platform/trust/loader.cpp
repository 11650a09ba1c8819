#include "platform/trust/loader.h"

#include <dlfcn.h>

#include <atomic>

namespace platform {
namespace {

// The loader's words without the module's name, which it puts in front of most of them
// ("./top.so: undefined symbol: ...").
std::string LoaderWords(const char* words, const std::string& target) {
  if (!words) return "the loader refused it";
  std::string text = words;
  const std::string name = target + ": ";
  return text.starts_with(name) && text.size() > name.size() ? text.substr(name.size()) : text;
}

std::atomic<ModuleLoadObserver> observer{nullptr};

void Tell(ModuleLoad step, const std::string& path) {
  if (const ModuleLoadObserver tell = observer.load(std::memory_order_acquire)) tell(step, path);
}

}  // namespace

void ObserveModuleLoads(ModuleLoadObserver tell) {
  observer.store(tell, std::memory_order_release);
}

HRESULT HandToLoader(const std::string& target, const std::string& told, void** handle,
                     std::string* why) {
  dlerror();
  Tell(ModuleLoad::Loading, told);
  *handle = dlopen(target.c_str(), RTLD_NOW | RTLD_LOCAL);
  Tell(*handle ? ModuleLoad::Loaded : ModuleLoad::Refused, told);
  if (*handle) return S_OK;
  *why = LoaderWords(dlerror(), target);
  return CO_E_DLLNOTFOUND;
}

}  // namespace platform
