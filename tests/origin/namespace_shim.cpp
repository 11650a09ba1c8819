// The platform's load of a registered module, called across namespaces of the loader
// (namespace_open.cpp): plain C types only, as each namespace has a C library of its own.
#include <cstring>
#include <string>

#include "platform/trust/module_file.h"

extern "C" __attribute__((visibility("default"))) int dd_namespace_open(const char* path, char* why,
                                                                        unsigned long size) {
  void* handle = nullptr;
  std::string words;
  const HRESULT hr = platform::OpenRegisteredModule(path, &handle, &words);
  if (size > 0) {
    const std::size_t length = std::min<std::size_t>(words.size(), size - 1);
    std::memcpy(why, words.data(), length);
    why[length] = '\0';
  }
  return hr == S_OK ? 0 : hr == E_ACCESSDENIED ? 1 : 2;
}
