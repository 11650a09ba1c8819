// Preloaded into a process (LD_PRELOAD), makes every fsync take 80 milliseconds longer. A
// change of the registration store flushes its new store to disk while it holds the store's
// lock, so each change then holds the lock that long: for the tests of writers that take turns
// for longer in all than a writer waits for one holder.
#include <dlfcn.h>

#include <chrono>
#include <thread>

extern "C" __attribute__((visibility("default"))) int fsync(int fd) {
  using Fsync = int (*)(int);
  static const Fsync next = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  return next ? next(fd) : 0;
}
