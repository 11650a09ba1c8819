// An object for the tables of how a module's libraries are found: one file that a test copies
// and rewrites into each module and library it needs (tests/search_object.h), giving each copy
// its own name (DT_SONAME), the names it needs (DT_NEEDED) and its search list (DT_RPATH or
// DT_RUNPATH). Built with a long placeholder search list, whose bytes hold the rewritten names,
// and eight needed names of stub libraries, whose entries are pointed at them or left unused.
// Each copy, when it is loaded, writes the name the loader knows it by into the file that
// DD_ORIGIN_LOADED names, one line per load, so that a test sees which files were loaded.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

__attribute__((constructor)) void LeaveMark() {
  const char* mark = std::getenv("DD_ORIGIN_LOADED");
  static const char anchor = 0;
  Dl_info info{};
  if (!mark || dladdr(&anchor, &info) == 0 || !info.dli_fname) return;
  const int fd = open(mark, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::size_t length = std::strlen(info.dli_fname);
  char line[4097];
  if (length >= sizeof line - 1) return static_cast<void>(close(fd));
  std::memcpy(line, info.dli_fname, length);
  line[length] = '\n';
  if (write(fd, line, length + 1) < 0) {
  }
  close(fd);
}

}  // namespace
