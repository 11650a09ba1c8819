#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace platform {

FileLock::~FileLock() {
  if (fd_ >= 0) close(fd_);
}

FileLock::Outcome FileLock::Take(const std::string& path, std::chrono::milliseconds bound) {
  if (fd_ >= 0) close(fd_);
  error_ = 0;
  // O_NONBLOCK: a FIFO put where the lock file belongs does not hold the open up.
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd_ < 0) {
    error_ = errno;
    return Outcome::Unusable;
  }
  // Short pauses first, as a holder keeps the lock for a few milliseconds; longer ones later,
  // so that many waiting writers do not keep the processors busy.
  const auto until = std::chrono::steady_clock::now() + bound;
  std::chrono::milliseconds pause{1};
  for (;;) {
    if (flock(fd_, LOCK_EX | LOCK_NB) == 0) return Outcome::Taken;
    if (errno != EWOULDBLOCK && errno != EINTR) {
      error_ = errno;
      close(fd_);
      fd_ = -1;
      return Outcome::Unusable;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) break;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, until - now));
    pause = std::min(pause * 2, std::chrono::milliseconds{32});
  }
  close(fd_);
  fd_ = -1;
  return Outcome::Held;
}

}  // namespace platform
