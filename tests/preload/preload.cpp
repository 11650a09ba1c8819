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
//                   over it, and once it is open, the file DD_SWAP_AFTER names (each where
//                   given, and the first time only, as that file is gone then): another file,
//                   or a link, put in the place of one after a look at its path, and another
//                   put there once it is open. DD_SWAP_AT=N has the Nth such open swap instead
//                   of the first (the opens before it pass untouched)
//   swap-at-rename  a renameat() onto the file DD_SWAP_PATH names (its new name in a folder
//                   named by its descriptor), once done, renames the file DD_SWAP_AFTER names
//                   over it (the first time only, as that file is gone then): another file put
//                   in the place of one right after a rename put it there
//   swap-at-exchange  an exchange of two names (renameat2() with RENAME_EXCHANGE) whose second
//                   name is the file DD_SWAP_PATH names (in a folder named by its descriptor)
//                   first renames the file DD_SWAP_WITH names over it (the first time only, as
//                   that file is gone then): another file put in the place of one right before a
//                   writer that holds it replaces it
//   no-exchange     every exchange of two names fails with EINVAL, as on a file system that
//                   cannot exchange names (after the swap of swap-at-exchange, where both are
//                   chosen)
//   no-flock        every flock() fails with ENOLCK, as on a file system that keeps no locks
//   no-stamp        every futimens() fails with EPERM, as for a file that the process may not
//                   stamp: a writer of the registration store that takes the lock then leaves
//                   the lock file's modification time as it was
// Several behaviours may be chosen at once, separated by commas ("slow-fsync,no-stamp").
// Every other system call passes on to the C library's syscall(), every fsync() to its fsync(),
// every open() to its open(), every openat() to its openat(), every renameat() to its
// renameat(), every renameat2() to its renameat2(), every flock() to its flock(), every futimens()
// to its futimens().
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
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
  const std::size_t length = std::strlen(behaviour);
  for (const char* at = chosen; at && *at;) {
    const char* comma = std::strchr(at, ',');
    const std::size_t size = comma ? static_cast<std::size_t>(comma - at) : std::strlen(at);
    if (size == length && std::strncmp(at, behaviour, length) == 0) return true;
    at = comma ? comma + 1 : nullptr;
  }
  return false;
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

// Whether `path`, in the folder open at `folder` (AT_FDCWD: the current folder), is the file
// DD_SWAP_PATH names.
bool IsSwapPath(int folder, const char* path) {
  const char* at = std::getenv("DD_SWAP_PATH");
  if (!at) return false;
  std::string full = path;
  if (path[0] != '/' && folder != AT_FDCWD) {
    char where[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(folder);
    const ssize_t n = ::readlink(link.c_str(), where, sizeof where);
    if (n < 0) return false;
    full = std::string(where, static_cast<std::size_t>(n)) + "/" + path;
  }
  return full == at;
}

// Whether `path`, in the folder open at `folder`, opened with `flags`, is the open for reading
// of the file DD_SWAP_PATH names (swap-at-open) that swaps: the one DD_SWAP_AT counts to, or
// the first. Counted without a lock: the opens that a test counts are made one after another.
bool SwapsAt(int folder, const char* path, int flags) {
  if (!Is("swap-at-open") || (flags & O_PATH) != 0 || !IsSwapPath(folder, path)) return false;
  static long opens = 0;
  const char* at = std::getenv("DD_SWAP_AT");
  return ++opens >= (at ? std::strtol(at, nullptr, 10) : 1);
}

// Renames the file the environment variable `with` names over DD_SWAP_PATH, where it names one.
void SwapIn(const char* with) {
  const char* file = std::getenv(with);
  if (file) ::rename(file, std::getenv("DD_SWAP_PATH"));
}

// Opens as `open` does, with the swaps of swap-at-open around it when they are due.
template <class Open>
int Opened(int folder, const char* path, int flags, const Open& open) {
  const bool swaps = SwapsAt(folder, path, flags);
  if (swaps) SwapIn("DD_SWAP_WITH");
  const int fd = open();
  if (swaps) SwapIn("DD_SWAP_AFTER");
  return fd;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int open(const char* path, int flags, ...) {
  va_list list;
  va_start(list, flags);
  const mode_t mode = ModeOf(flags, list);
  va_end(list);
  using Open = int (*)(const char*, int, ...);
  static const Open next = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "open"));
  if (!next) {
    errno = ENOSYS;
    return -1;
  }
  return Opened(AT_FDCWD, path, flags, [&] { return next(path, flags, mode); });
}

extern "C" __attribute__((visibility("default"))) int openat(int folder, const char* path,
                                                             int flags, ...) {
  va_list list;
  va_start(list, flags);
  const mode_t mode = ModeOf(flags, list);
  va_end(list);
  using OpenAt = int (*)(int, const char*, int, ...);
  static const OpenAt next = reinterpret_cast<OpenAt>(::dlsym(RTLD_NEXT, "openat"));
  if (!next) {
    errno = ENOSYS;
    return -1;
  }
  return Opened(folder, path, flags, [&] { return next(folder, path, flags, mode); });
}

extern "C" __attribute__((visibility("default"))) int renameat(int old_folder, const char* old_path,
                                                               int new_folder,
                                                               const char* new_path) {
  using RenameAt = int (*)(int, const char*, int, const char*);
  static const RenameAt next = reinterpret_cast<RenameAt>(::dlsym(RTLD_NEXT, "renameat"));
  if (!next) {
    errno = ENOSYS;
    return -1;
  }
  const int renamed = next(old_folder, old_path, new_folder, new_path);
  if (renamed == 0 && Is("swap-at-rename") && IsSwapPath(new_folder, new_path))
    SwapIn("DD_SWAP_AFTER");
  return renamed;
}

extern "C" __attribute__((visibility("default"))) int renameat2(int old_folder,
                                                                const char* old_path,
                                                                int new_folder,
                                                                const char* new_path,
                                                                unsigned flags) noexcept {
  using RenameAt2 = int (*)(int, const char*, int, const char*, unsigned);
  static const RenameAt2 next = reinterpret_cast<RenameAt2>(::dlsym(RTLD_NEXT, "renameat2"));
  if (!next) {
    errno = ENOSYS;
    return -1;
  }
  if ((flags & RENAME_EXCHANGE) != 0) {
    if (Is("swap-at-exchange") && IsSwapPath(new_folder, new_path)) SwapIn("DD_SWAP_WITH");
    if (Is("no-exchange")) {
      errno = EINVAL;
      return -1;
    }
  }
  return next(old_folder, old_path, new_folder, new_path, flags);
}

extern "C" __attribute__((visibility("default"))) int flock(int fd, int operation) {
  if (Is("no-flock")) {
    errno = ENOLCK;
    return -1;
  }
  using Flock = int (*)(int, int);
  static const Flock next = reinterpret_cast<Flock>(::dlsym(RTLD_NEXT, "flock"));
  if (!next) {
    errno = ENOSYS;
    return -1;
  }
  return next(fd, operation);
}

extern "C" __attribute__((visibility("default"))) int futimens(int fd,
                                                               const struct timespec times[2]) {
  if (Is("no-stamp")) {
    errno = EPERM;
    return -1;
  }
  using Futimens = int (*)(int, const struct timespec*);
  static const Futimens next = reinterpret_cast<Futimens>(::dlsym(RTLD_NEXT, "futimens"));
  if (!next) {
    errno = ENOSYS;
    return -1;
  }
  return next(fd, times);
}
