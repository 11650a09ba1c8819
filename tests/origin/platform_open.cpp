// A program that loads one module as a host loads a module that a registration store names
// (platform::OpenRegisteredModule), and says by its exit status what came of it: 0 loaded, 1
// refused (E_ACCESSDENIED), 2 not found (CO_E_DLLNOTFOUND), 3 anything else; the reason on
// standard error. For the tests that need the loader's own lists as it reads them at a program's
// start: LD_LIBRARY_PATH.
#include <cstdio>
#include <string>

#include "platform/trust/module_file.h"

int main(int argc, char** argv) {
  if (argc != 2) return 4;
  void* handle = nullptr;
  std::string why;
  const HRESULT hr = platform::OpenRegisteredModule(argv[1], &handle, &why);
  if (!why.empty()) std::fprintf(stderr, "%s\n", why.c_str());
  return hr == S_OK ? 0 : hr == E_ACCESSDENIED ? 1 : hr == CO_E_DLLNOTFOUND ? 2 : 3;
}
