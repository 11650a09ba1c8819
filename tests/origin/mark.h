// The mark that the tests' modules and libraries leave when they are loaded: one line appended to
// the file that an environment variable names, so that a test sees what was loaded, and in which
// order. Nothing where the variable is not set or the file cannot be written. It needs nothing
// but the C library, so that the objects that leave it need no other library.
#pragma once
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

inline void AppendMark(const char* variable, const char* line) {
  const char* mark = std::getenv(variable);
  if (!mark) return;
  const int fd = open(mark, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  char end[] = "\n";
  iovec parts[] = {{const_cast<char*>(line), std::strlen(line)}, {end, 1}};
  if (writev(fd, parts, 2) < 0) {
  }
  close(fd);
}
