// A program that hands one path to the system loader and says by its exit status whether the
// loader took it (0) or not (1, with the loader's words on standard error): for the tests that
// ask the loader itself where it looks (LD_DEBUG=libs), which it reads at a program's start.
//
//   origin_open PATH [--ask]
//
// With --ask it then asks the loader, for each name that the module and the libraries loaded with
// it need (each name once), which object it holds for that name, by a no-load open let go at
// once: the loader's own share of the look that the platform makes after a load, which
// bench/tree_times.sh times beside the loader alone and the platform.
#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace {

// Asks the loader for each name that the objects from `module` on need; false where it holds
// no object for one of them.
bool AskEachName(const link_map* module) {
  std::set<std::string> asked;
  for (const link_map* object = module; object; object = object->l_next) {
    const char* strings = nullptr;
    for (const ElfW(Dyn)* entry = object->l_ld; entry->d_tag != DT_NULL; ++entry)
      if (entry->d_tag == DT_STRTAB) strings = reinterpret_cast<const char*>(entry->d_un.d_ptr);
    if (!strings) continue;
    // The loader has moved the table's address by the object's base in a writable dynamic
    // section, which every library of the trees has.
    for (const ElfW(Dyn)* entry = object->l_ld; entry->d_tag != DT_NULL; ++entry) {
      if (entry->d_tag != DT_NEEDED || !asked.insert(strings + entry->d_un.d_val).second) continue;
      void* held = dlopen(strings + entry->d_un.d_val, RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
      if (!held) return false;
      dlclose(held);
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool ask = argc == 3 && std::strcmp(argv[2], "--ask") == 0;
  if (argc != 2 && !ask) return 2;
  void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* words = dlerror();
    std::fprintf(stderr, "%s\n", words ? words : "the loader refused it");
    return 1;
  }
  link_map* map = nullptr;
  if (ask && (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !AskEachName(map))) {
    std::fprintf(stderr, "the loader holds no object for a name that the tree needs\n");
    return 1;
  }
  return 0;
}
