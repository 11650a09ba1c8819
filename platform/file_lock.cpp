#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <thread>

#include "platform/regular_file.h"

namespace platform {
namespace {

// Opens the lock file `name` in the folder open at `folder` for reading, never through a
// symbolic link, creating it (mode 0644, whatever the umask, so that other writers may read it)
// when nothing is there. Only what looked like a regular file is opened, and without waiting;
// what was opened is kept only when it is a regular file itself, so a FIFO or device swapped in
// between holds nothing up and is closed again. The descriptor; or -1, with what is there
// instead in *kind, or the step that the system refused in *step and its error number in *error.
int OpenLockFile(int folder, const std::string& name, std::string* kind, FileLock::Step* step,
                 int* error) {
  auto refuse = [kind](mode_t mode) {
    *kind = FileKind(mode);
    return -1;
  };
  auto fail = [step, error](FileLock::Step failed, int number) {
    *step = failed;
    *error = number != 0 ? number : EIO;
    return -1;
  };
  // Another writer may create the file, or remove what was there, between two steps: a few
  // tries settle it.
  for (int tries = 0;; ++tries) {
    struct stat status {};
    if (fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return fail(FileLock::Step::Open, errno);
      const int made =
          openat(folder, name.c_str(),
                 O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
      if (made >= 0) {
        fchmod(made, 0644);
        return made;
      }
      if (errno != EEXIST || tries == 2) return fail(FileLock::Step::Make, errno);
      continue;
    }
    if (!S_ISREG(status.st_mode)) return refuse(status.st_mode);
    const int fd =
        openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0 && errno == ENOENT && tries < 2) continue;
    if (fd < 0 && errno == ELOOP) return refuse(S_IFLNK);
    if (fd < 0) return fail(FileLock::Step::Open, errno);
    // What was looked at may have been swapped before the open: what is open counts.
    struct stat opened {};
    if (fstat(fd, &opened) != 0) {
      const int failed = errno;
      close(fd);
      return fail(FileLock::Step::Open, failed);
    }
    if (S_ISREG(opened.st_mode)) return fd;
    close(fd);
    return refuse(opened.st_mode);
  }
}

// What shows that the lock changed hands, seen without holding it: the lock file's
// modification time, which each holder stamps, and who and what the guarded file is, which
// most holders replace.
struct TurnMark {
  std::int64_t lock_stamp_sec = 0, lock_stamp_nsec = 0;
  // The guarded file: which file it is, how large, and when it was last written and changed.
  std::int64_t guarded_device = 0, guarded_inode = 0, guarded_size = 0;
  std::int64_t guarded_written_sec = 0, guarded_written_nsec = 0;
  std::int64_t guarded_changed_sec = 0, guarded_changed_nsec = 0;
  bool operator==(const TurnMark&) const = default;
};

TurnMark MarkNow(int lock_fd, int folder, const std::string& guarded) {
  TurnMark mark;
  struct stat status {};
  if (fstat(lock_fd, &status) == 0) {
    mark.lock_stamp_sec = status.st_mtim.tv_sec;
    mark.lock_stamp_nsec = status.st_mtim.tv_nsec;
  }
  if (!guarded.empty() && fstatat(folder, guarded.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
    mark.guarded_device = static_cast<std::int64_t>(status.st_dev);
    mark.guarded_inode = static_cast<std::int64_t>(status.st_ino);
    mark.guarded_size = status.st_size;
    mark.guarded_written_sec = status.st_mtim.tv_sec;
    mark.guarded_written_nsec = status.st_mtim.tv_nsec;
    mark.guarded_changed_sec = status.st_ctim.tv_sec;
    mark.guarded_changed_nsec = status.st_ctim.tv_nsec;
  }
  return mark;
}

// How long a waiter pauses between two tries: short, as a freed lock goes to whoever tries
// first, doubling from the first pause to the longest, so that a waiter that has waited a while
// tries no less often than one that has just come.
constexpr std::chrono::milliseconds kFirstPause{1};
constexpr std::chrono::milliseconds kLongestPause{4};

}  // namespace

FileLock::~FileLock() {
  if (fd_ >= 0) close(fd_);
}

FileLock::Outcome FileLock::Take(int folder, const std::string& name,
                                 std::chrono::milliseconds bound, const std::string& guarded) {
  if (fd_ >= 0) close(fd_);
  kind_.clear();
  error_ = 0;
  fd_ = OpenLockFile(folder, name, &kind_, &step_, &error_);
  if (fd_ < 0) return Outcome::Unusable;
  using Clock = std::chrono::steady_clock;
  TurnMark seen = MarkNow(fd_, folder, guarded);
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
      step_ = Step::Lock;
      error_ = errno;
      break;
    }
    const Clock::time_point now = Clock::now();
    if (const TurnMark mark = MarkNow(fd_, folder, guarded); mark != seen) {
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
