// A program that loads one module as a host does, in the loader's first namespace (dlopen) or in
// a namespace of its own (dlmopen, LM_ID_NEWLM), as a host that keeps its modules apart does:
// `namespace_open alone base|own MODULE` hands it to the loader alone;
// `namespace_open platform base|own SHIM MODULE` loads the platform there too, through the shim
// library namespace_shim.cpp, which calls platform::OpenRegisteredModule. It says by its exit
// status what came of it: 0 loaded, 1 refused, 2 anything else; the reason on standard error.
// Linked with a DT_RPATH of its own, which the loader searches for the libraries of every object
// without DT_RUNPATH, in every namespace.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

namespace {

void* Load(bool own, const char* path) {
  return own ? dlmopen(LM_ID_NEWLM, path, RTLD_NOW | RTLD_LOCAL)
             : dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

int Refused(const char* what) {
  const char* words = dlerror();
  std::fprintf(stderr, "%s%s\n", what, words ? words : "the loader refused it");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const bool own = std::strcmp(argv[2], "own") == 0;
  if (argc == 4 && std::strcmp(argv[1], "alone") == 0) return Load(own, argv[3]) ? 0 : Refused("");
  if (argc != 5 || std::strcmp(argv[1], "platform") != 0) return 2;
  void* shim = Load(own, argv[3]);
  if (!shim) return Refused("cannot load the shim: ") + 1;
  using Open = int (*)(const char*, char*, unsigned long);
  const auto open = reinterpret_cast<Open>(dlsym(shim, "dd_namespace_open"));
  if (!open) return 2;
  char why[8192] = {};
  const int status = open(argv[4], why, sizeof why);
  if (why[0]) std::fprintf(stderr, "%s\n", why);
  return status;
}
