#include "tools/streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <utility>

namespace ddhost {

namespace {

// What std::cout is given while it is held; what is printed after a text that PrintWhole moved
// in goes after it. It lives as long as the process, never destroyed: std::cout may still be
// flushed at exit, from wherever the process ends (a module that calls exit() included).
std::stringbuf& held = *new std::stringbuf(std::ios::out | std::ios::ate);
std::streambuf* standard = nullptr;  // std::cout's own buffer meanwhile

}  // namespace

void HoldStandardStreams() {
  // open() takes the lowest free descriptor: the closed one, as those below it are open.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      const int null = open("/dev/null", O_RDONLY);
      if (null >= 0 && null != fd) close(null);
    }
  standard = std::cout.rdbuf(&held);
}

void PrintWhole(std::string text) {
  if (standard && held.view().empty())
    held.str(std::move(text));
  else
    std::cout << text;
}

std::string WriteOutput() {
  if (standard) std::cout.rdbuf(std::exchange(standard, nullptr));
  const std::string text = std::move(held).str();
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0)
    return {};
  return std::strerror(errno != 0 ? errno : EIO);
}

}  // namespace ddhost
