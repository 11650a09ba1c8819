#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <thread>

#include "platform/regular_file.h"

namespace platform {
namespace {

// Opens the lock file at `path` for reading: a regular file only, never through a symbolic
// link, created (mode 0644, whatever the umask, so that other writers may read it) when nothing
// is there. The descriptor; or -1, with what is there instead in *kind, or the system's error
// number in *error. Nothing but a regular file is opened at all, and the open does not wait, so
// a FIFO or device put there in between holds nothing up and is refused when it is looked at
// again.
int OpenLockFile(const std::string& path, std::string* kind, int* error) {
  auto refuse = [kind](mode_t mode) {
    *kind = FileKind(mode);
    return -1;
  };
  // Another writer may create the file, or remove what was there, between two steps: a few
  // tries settle it.
  for (int tries = 0; tries < 3; ++tries) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) {
      if (errno != ENOENT) break;
      const int made =
          open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
      if (made >= 0) {
        fchmod(made, 0644);
        return made;
      }
      if (errno == EEXIST) continue;
      break;
    }
    if (!S_ISREG(status.st_mode)) return refuse(status.st_mode);
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0 && errno == ENOENT) continue;
    if (fd < 0 && errno == ELOOP) return refuse(S_IFLNK);
    if (fd < 0) break;
    // What was looked at may have been swapped before the open: what is open counts.
    struct stat opened {};
    const bool regular = fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode);
    const int failed = errno;
    if (regular) return fd;
    close(fd);
    if (opened.st_mode != 0) return refuse(opened.st_mode);
    errno = failed;
    break;
  }
  *error = errno != 0 ? errno : EIO;
  return -1;
}

// What shows that the lock changed hands, seen without holding it: the lock file's
// modification time, which each holder stamps, and who and what the guarded file is, which
// most holders replace.
using Turn = std::array<std::int64_t, 9>;

Turn TurnMark(int lock_fd, const std::string& guarded) {
  Turn mark{};
  struct stat status {};
  if (fstat(lock_fd, &status) == 0) {
    mark[0] = status.st_mtim.tv_sec;
    mark[1] = status.st_mtim.tv_nsec;
  }
  if (!guarded.empty() && stat(guarded.c_str(), &status) == 0) {
    mark[2] = static_cast<std::int64_t>(status.st_dev);
    mark[3] = static_cast<std::int64_t>(status.st_ino);
    mark[4] = status.st_size;
    mark[5] = status.st_mtim.tv_sec;
    mark[6] = status.st_mtim.tv_nsec;
    mark[7] = status.st_ctim.tv_sec;
    mark[8] = status.st_ctim.tv_nsec;
  }
  return mark;
}

// How long a waiter pauses between two tries: short, as a freed lock goes to whoever tries
// first, and the same for every waiter once it has waited a little, so that no waiter loses
// the lock to the others again and again.
constexpr std::chrono::milliseconds kFirstPause{1};
constexpr std::chrono::milliseconds kLongestPause{4};

}  // namespace

FileLock::~FileLock() {
  if (fd_ >= 0) close(fd_);
}

FileLock::Outcome FileLock::Take(const std::string& path, std::chrono::milliseconds bound,
                                 const std::string& guarded) {
  if (fd_ >= 0) close(fd_);
  kind_.clear();
  error_ = 0;
  fd_ = OpenLockFile(path, &kind_, &error_);
  if (fd_ < 0) return Outcome::Unusable;
  using Clock = std::chrono::steady_clock;
  Turn seen = TurnMark(fd_, guarded);
  Clock::time_point since = Clock::now();  // when a turn was last seen
  std::chrono::milliseconds pause = kFirstPause;
  for (;;) {
    if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
      // The turn is this writer's now, for the waiters to see. A lock file of another user
      // may not take the stamp; the guarded file's replacement shows the turn then.
      futimens(fd_, nullptr);
      return Outcome::Taken;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      error_ = errno;
      break;
    }
    const Clock::time_point now = Clock::now();
    if (const Turn mark = TurnMark(fd_, guarded); mark != seen) {
      seen = mark;
      since = now;
    }
    if (now - since >= bound) {
      close(fd_);
      fd_ = -1;
      return Outcome::Held;
    }
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, since + bound - now));
    pause = std::min(pause * 2, kLongestPause);
  }
  close(fd_);
  fd_ = -1;
  return Outcome::Unusable;
}

}  // namespace platform
