// An object for the tables of how a module's libraries are found: one file that a test copies
// and rewrites into each module and library it needs (tests/search_object_writer.h), giving each
// copy its own name (DT_SONAME), the names it needs (DT_NEEDED) and its search list (DT_RPATH or
// DT_RUNPATH). Built with a long placeholder search list, whose bytes hold the rewritten names,
// and twelve needed names of stub libraries, whose entries are pointed at them or left unused.
// Each copy, when it is loaded, writes the name the loader knows it by into the file that
// DD_ORIGIN_LOADED names, one line per load, so that a test sees which files were loaded; and,
// where DD_ORIGIN_OPENS names a library, has the loader load that one too, as a module whose own
// code loads a library of the system's as it starts.
#include <dlfcn.h>

#include <cstdlib>

#include "mark.h"

namespace {

__attribute__((constructor)) void LeaveMark() {
  static const char anchor = 0;
  Dl_info info{};
  if (dladdr(&anchor, &info) != 0 && info.dli_fname) AppendMark("DD_ORIGIN_LOADED", info.dli_fname);
  const char* opens = std::getenv("DD_ORIGIN_OPENS");
  if (opens && *opens) dlopen(opens, RTLD_NOW | RTLD_LOCAL);
}

}  // namespace
