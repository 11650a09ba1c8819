// A library that the tests preload into ddhost, to see how its watch copes where the system or
// the process is not as usual, as the environment variable DD_PRELOAD says:
//   no-pidfd        pidfd_open through syscall() fails with ENOSYS, as on a kernel without
//                   process descriptors; each refusal creates the file DD_PRELOAD_MARK names,
//                   so that a test knows the watch went without them
//   fault-at-exit   SIGSEGV when the process ends normally, after its command has finished
//   slow-fsync      every fsync() takes DD_SLOW_FSYNC_MS milliseconds (80 when not set) longer:
//                   a change of the registration store flushes its new store while it holds
//                   the store's lock, so each change then holds the lock that much longer
//   swap-at-open    an open() or openat() for reading of the file DD_SWAP_PATH names (an
//                   openat() in a folder named by its descriptor; one that opens a path only,
//                   O_PATH, as a look does, is none) first renames the file DD_SWAP_WITH names
//                   over it (the first time only, as that file is gone then): another file, or
//                   a link, put in the place of one after a look at its path
// Every other system call passes on to the C library's syscall(), every fsync() to its fsync(),
// every open() to its open(), every openat() to its openat().
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

bool Is(const char* behaviour) {
  const char* chosen = std::getenv("DD_PRELOAD");
  return chosen && std::strcmp(chosen, behaviour) == 0;
}

void Mark() {
  const char* file = std::getenv("DD_PRELOAD_MARK");
  if (!file) return;
  const int fd = ::open(file, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
}

__attribute__((destructor)) void AtExit() {
  if (Is("fault-at-exit")) ::raise(SIGSEGV);
}

}  // namespace

// A system call takes at most six arguments, each a register's width: all six are passed on,
// as the C library's own wrapper does.
extern "C" __attribute__((visibility("default"))) long syscall(long number, ...) noexcept {
  va_list list;
  va_start(list, number);
  long arguments[6];
  for (long& argument : arguments) argument = va_arg(list, long);
  va_end(list);
  if (number == SYS_pidfd_open && Is("no-pidfd")) {
    Mark();
    errno = ENOSYS;
    return -1;
  }
  // Looked up at each call: a lock for keeping it would itself wait through syscall().
  using Syscall = long (*)(long, ...);
  const auto next = reinterpret_cast<Syscall>(::dlsym(RTLD_NEXT, "syscall"));
  if (!next) {
    errno = ENOSYS;
    return -1;
  }
  return next(number, arguments[0], arguments[1], arguments[2], arguments[3], arguments[4],
              arguments[5]);
}

extern "C" __attribute__((visibility("default"))) int fsync(int fd) {
  using Fsync = int (*)(int);
  static const Fsync next = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
  if (Is("slow-fsync")) {
    const char* set = std::getenv("DD_SLOW_FSYNC_MS");
    std::this_thread::sleep_for(
        std::chrono::milliseconds(set ? std::strtol(set, nullptr, 10) : 80));
  }
  return next ? next(fd) : 0;
}

namespace {

// The mode that open() and openat() take with O_CREAT or O_TMPFILE.
mode_t ModeOf(int flags, va_list list) {
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE)
    return static_cast<mode_t>(va_arg(list, unsigned));
  return 0;
}

// Swaps the file DD_SWAP_WITH names in at DD_SWAP_PATH when `path`, in the folder open at
// `folder` (AT_FDCWD: the current folder), names it and is opened for reading (swap-at-open).
void SwapIfNamed(int folder, const char* path, int flags) {
  if (!Is("swap-at-open") || (flags & O_PATH) != 0) return;
  const char* at = std::getenv("DD_SWAP_PATH");
  const char* with = std::getenv("DD_SWAP_WITH");
  if (!at || !with) return;
  std::string full = path;
  if (path[0] != '/' && folder != AT_FDCWD) {
    char where[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(folder);
    const ssize_t n = ::readlink(link.c_str(), where, sizeof where);
    if (n < 0) return;
    full = std::string(where, static_cast<std::size_t>(n)) + "/" + path;
  }
  if (full == at) ::rename(with, at);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int open(const char* path, int flags, ...) {
  va_list list;
  va_start(list, flags);
  const mode_t mode = ModeOf(flags, list);
  va_end(list);
  SwapIfNamed(AT_FDCWD, path, flags);
  using Open = int (*)(const char*, int, ...);
  static const Open next = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "open"));
  if (!next) {
    errno = ENOSYS;
    return -1;
  }
  return next(path, flags, mode);
}

extern "C" __attribute__((visibility("default"))) int openat(int folder, const char* path,
                                                             int flags, ...) {
  va_list list;
  va_start(list, flags);
  const mode_t mode = ModeOf(flags, list);
  va_end(list);
  SwapIfNamed(folder, path, flags);
  using OpenAt = int (*)(int, const char*, int, ...);
  static const OpenAt next = reinterpret_cast<OpenAt>(::dlsym(RTLD_NEXT, "openat"));
  if (!next) {
    errno = ENOSYS;
    return -1;
  }
  return next(folder, path, flags, mode);
}
