// A program that hands one path to the system loader and says by its exit status whether the
// loader took it (0) or not (1, with the loader's words on standard error): for the tests that
// ask the loader itself where it looks (LD_DEBUG=libs), which it reads at a program's start, and
// for bench/tree_times.sh, which times it beside the platform.
//
//   origin_open PATH
#include <dlfcn.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  if (dlopen(argv[1], RTLD_NOW | RTLD_LOCAL)) return 0;
  const char* words = dlerror();
  std::fprintf(stderr, "%s\n", words ? words : "the loader refused it");
  return 1;
}
