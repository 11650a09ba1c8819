// Preloaded into a process (LD_PRELOAD), makes every fsync take longer: DD_SLOW_FSYNC_MS
// milliseconds (80 when it is not set). A change of the registration store flushes its new
// store to disk while it holds the store's lock, so each change then holds the lock that much
// longer: for the tests of writers that take turns for longer in all than a writer waits for
// one holder.
#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <thread>

extern "C" __attribute__((visibility("default"))) int fsync(int fd) {
  using Fsync = int (*)(int);
  static const Fsync next = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
  static const long added = [] {
    const char* set = std::getenv("DD_SLOW_FSYNC_MS");
    return set ? std::strtol(set, nullptr, 10) : 80L;
  }();
  std::this_thread::sleep_for(std::chrono::milliseconds(added));
  return next ? next(fd) : 0;
}
