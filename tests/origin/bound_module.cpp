// Modules and libraries for the tests of how the loader binds a module and its libraries in one
// load, each built from this file by what it defines:
// - DD_BOUND_HOOK, libbound_hook.so: gives dd_bound_hook of its own, and dd_bound_call, which
//   calls dd_bound_hook; and dd_bound_sibling;
// - DD_BOUND_USES, libbound_uses.so: gives dd_bound_uses, which calls dd_bound_sibling, which
//   its sibling libbound_hook.so gives, without needing that library;
// - DD_BOUND_MODULE, a module that gives dd_bound_hook too and needs libbound_hook.so (and, with
//   DD_BOUND_USES_TOO, libbound_uses.so), found along its RUNPATH ($ORIGIN). Loaded, it writes to
//   the file that DD_BOUND_MARK names what dd_bound_call answered ("module" where the loader bound
//   the library's call to the module's dd_bound_hook, which comes first where the module is
//   loaded with its libraries; "library" where to the library's own), or what dd_bound_uses
//   answered ("sibling", where the loader found the sibling's function for it).
#include "mark.h"

#define BOUND_EXPORT extern "C" __attribute__((visibility("default")))

BOUND_EXPORT const char* dd_bound_hook();

#if defined(DD_BOUND_MODULE)
BOUND_EXPORT const char* dd_bound_call();
BOUND_EXPORT const char* dd_bound_uses();
#if defined(DD_BOUND_USES_TOO)
#define DD_BOUND_ANSWER dd_bound_uses()
#else
#define DD_BOUND_ANSWER dd_bound_call()
#endif

BOUND_EXPORT const char* dd_bound_hook() {
  return "module";
}

namespace {

__attribute__((constructor)) void LeaveMark() {
  AppendMark("DD_BOUND_MARK", DD_BOUND_ANSWER);
}

}  // namespace
#elif defined(DD_BOUND_HOOK)
BOUND_EXPORT const char* dd_bound_hook() {
  return "library";
}

BOUND_EXPORT const char* dd_bound_call() {
  return dd_bound_hook();
}

BOUND_EXPORT const char* dd_bound_sibling() {
  return "sibling";
}
#elif defined(DD_BOUND_USES)
BOUND_EXPORT const char* dd_bound_sibling();

BOUND_EXPORT const char* dd_bound_uses() {
  return dd_bound_sibling();
}
#endif
