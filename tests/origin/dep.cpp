// The library that the origin test modules need (module.cpp): one built to lie beside them,
// and others of the same name built to lie elsewhere (on LD_LIBRARY_PATH, say). Each copy says
// which it is, at DD_ORIGIN_KIND's value as it was built, in the file DD_ORIGIN_MARK names when
// it is loaded, one line per load, so that a test sees which of them a module got.
#include <cstring>

#include "mark.h"

#define ORIGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

__attribute__((constructor)) void LeaveMark() {
  AppendMark("DD_ORIGIN_MARK", DD_ORIGIN_KIND);
}

}  // namespace

// Whether this is the library meant to lie beside the module.
ORIGIN_EXPORT bool OriginDepBeside() {
  return std::strcmp(DD_ORIGIN_KIND, "beside") == 0;
}
