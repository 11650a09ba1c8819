#include "platform/trust/file_lock.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <thread>

#include "platform/regular_file.h"
#include "platform/trust/unique_file.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `name` in the folder open at `folder` leads to the file open at `fd` (its own name,
// no link followed).
bool NameLeadsTo(int folder, const std::string& name, int fd) {
  struct stat named {
  }, open{};
  return fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && fstat(fd, &open) == 0 &&
         SameFile(named, open);
}

// A lock file of the caller's: one that no one else may open (`private_only`), or one that
// others may.
bool Callers(const struct stat& status, bool private_only) {
  return S_ISREG(status.st_mode) && status.st_uid == geteuid() &&
         ((status.st_mode & 077) == 0) == private_only;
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

// How often a Take looks at the lock file anew: when another writer made or replaced it between
// two steps, or it came to lead to another file while this one waited. Each is another writer's
// doing, which settles at once.
constexpr int kMostLooks = 64;

// Puts the file that a replacement took from the lock file's name back there, by exchanging the
// names again, and removes the replacement `fresh` (open at that descriptor) when it is what
// came back under `temp`.
void PutBack(int folder, const std::string& temp, const std::string& name, int fresh) {
  renameat2(folder, temp.c_str(), folder, name.c_str(), RENAME_EXCHANGE);
  if (NameLeadsTo(folder, temp, fresh)) unlinkat(folder, temp.c_str(), 0);
}

}  // namespace

// A lock file as Open leaves it.
struct FileLock::Opened {
  int fd = -1;  // the lock file, open for reading; locked already when it replaced another
  // A lock file of the caller's that a replacement took from the name, lying under
  // `replaced_name` now, whose holder may be in its turn (-1: none).
  int replaced = -1;
  std::string replaced_name;
  bool again = false;  // the name changed while it was looked at: look again
};

// Where a waiter stands: since when it has seen no turn, and the last mark it saw.
struct FileLock::Waiting {
  std::chrono::milliseconds bound;
  Clock::time_point since;
  std::chrono::milliseconds pause = kFirstPause;
  TurnMark seen = {};
};

FileLock::~FileLock() {
  Close();
}

void FileLock::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool FileLock::Fail(Step step, int error) {
  step_ = step;
  error_ = error != 0 ? error : EIO;
  return false;
}

// Opens the lock file `name` in the folder open at `folder` for reading, as the header says.
// True with the descriptor in *opened, or with opened->again when it is to be looked at anew;
// false with what is there instead in kind_, its owner in owner_, or the step that the system
// refused in step_ and error_.
bool FileLock::Open(int folder, const std::string& name, Opened* opened) {
  struct stat status {};
  if (fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return Fail(Step::Open, errno);
    const int made = MakePrivateFile(folder, name, O_RDONLY);
    if (made < 0 && errno == EEXIST) return opened->again = true;
    if (made < 0) return Fail(Step::Make, errno);
    opened->fd = made;
    return true;
  }
  if (!S_ISREG(status.st_mode)) {
    kind_ = FileKind(status.st_mode);
    return false;
  }
  if (status.st_uid != geteuid()) {
    owner_ = status.st_uid;
    return false;
  }
  if (!Callers(status, true)) return Replace(folder, name, opened);
  const int fd =
      openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0 && (errno == ENOENT || errno == ELOOP)) return opened->again = true;
  if (fd < 0) return Fail(Step::Open, errno);
  // What was looked at may have been swapped before the open: only the file looked at is kept,
  // as it is now.
  struct stat open {};
  if (fstat(fd, &open) != 0 || !SameFile(open, status) || !Callers(open, true)) {
    close(fd);
    return opened->again = true;
  }
  opened->fd = fd;
  return true;
}

// Replaces the lock file `name`, of the caller's, that others may open (as it was looked at),
// as the header says. True with the new lock file (locked) in *opened, and the file that the
// exchange took from the name in opened->replaced when a writer may hold it; true with
// opened->again when the name led to no lock file of the caller's by then; false when a step
// failed.
bool FileLock::Replace(int folder, const std::string& name, Opened* opened) {
  std::string temp;
  const int fresh = MakeUniqueFile(folder, name + "-", O_RDONLY, &temp);
  if (fresh < 0) return Fail(Step::Make, errno);
  // No one else knows its name yet, so its lock is free: it is taken before the file is put in
  // place, so that a writer that opens it by the lock file's name waits for this one.
  if (flock(fresh, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    unlinkat(folder, temp.c_str(), 0);
    close(fresh);
    return Fail(Step::Lock, error);
  }
  if (renameat2(folder, temp.c_str(), folder, name.c_str(), RENAME_EXCHANGE) != 0) {
    int error = errno;
    // A file system that cannot exchange two names: one rename puts the new file in place,
    // and what it replaced is gone with it.
    if (error == EINVAL || error == ENOSYS) {
      if (renameat(folder, temp.c_str(), folder, name.c_str()) == 0) {
        opened->fd = fresh;
        return true;
      }
      error = errno;
    }
    unlinkat(folder, temp.c_str(), 0);
    close(fresh);
    if (error == ENOENT) return opened->again = true;
    return Fail(Step::Make, error);
  }
  opened->fd = fresh;
  struct stat was {};
  if (fstatat(folder, temp.c_str(), &was, AT_SYMLINK_NOFOLLOW) != 0) return true;
  // A lock file that others may open, the one looked at or another: no writer takes its turn
  // on one. (Which file it is does not tell: the one looked at may be gone by now, and its
  // number given to a new file.)
  if (Callers(was, false)) {
    unlinkat(folder, temp.c_str(), 0);
    return true;
  }
  // Another writer's lock file, put in place since the look: its holder may be in its turn.
  if (Callers(was, true)) {
    const int fd =
        openat(folder, temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat open {};
    if (fd >= 0 && fstat(fd, &open) == 0 && SameFile(open, was)) {
      opened->replaced = fd;
      opened->replaced_name = temp;
      return true;
    }
    if (fd >= 0) close(fd);
  }
  // Another user's file, or no regular file: not the caller's to take or remove.
  PutBack(folder, temp, name, fresh);
  close(fresh);
  opened->fd = -1;
  return opened->again = true;
}

// Waits for the lock of the file open at `fd`, as the header says: Taken, or Again when `name`
// (unless "") does not lead to that file, checked once it is taken and while it is waited for.
FileLock::Turn FileLock::WaitTurn(int fd, int folder, const std::string& name,
                                  const std::string& guarded, Waiting& waiting) {
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
      return name.empty() || NameLeadsTo(folder, name, fd) ? Turn::Taken : Turn::Again;
    if (errno != EWOULDBLOCK && errno != EINTR) {
      Fail(Step::Lock, errno);
      return Turn::Failed;
    }
    if (!name.empty() && !NameLeadsTo(folder, name, fd)) return Turn::Again;
    const Clock::time_point now = Clock::now();
    if (const TurnMark mark = MarkNow(fd, folder, guarded); mark != waiting.seen) {
      waiting.seen = mark;
      waiting.since = now;
    }
    if (now - waiting.since >= waiting.bound) return Turn::Held;
    std::this_thread::sleep_for(
        std::min<Clock::duration>(waiting.pause, waiting.since + waiting.bound - now));
    waiting.pause = std::min(waiting.pause * 2, kLongestPause);
  }
}

FileLock::Outcome FileLock::Take(int folder, const std::string& name,
                                 std::chrono::milliseconds bound, const std::string& guarded) {
  Close();
  kind_.clear();
  error_ = 0;
  owner_ = static_cast<uid_t>(-1);
  Waiting waiting{.bound = bound, .since = Clock::now()};
  for (int look = 0; look < kMostLooks; ++look) {
    Opened opened;
    if (!Open(folder, name, &opened))
      return owner_ != static_cast<uid_t>(-1) ? Outcome::Foreign : Outcome::Unusable;
    if (opened.again) continue;
    fd_ = opened.fd;
    Turn turn = Turn::Taken;
    if (opened.replaced >= 0) {
      // Its holder's turn ends first; a holder that keeps it keeps the lock file's name too.
      turn = WaitTurn(opened.replaced, folder, {}, guarded, waiting);
      if (turn == Turn::Taken)
        unlinkat(folder, opened.replaced_name.c_str(), 0);
      else
        PutBack(folder, opened.replaced_name, name, fd_);
      close(opened.replaced);
    }
    if (turn == Turn::Taken) turn = WaitTurn(fd_, folder, name, guarded, waiting);
    switch (turn) {
      case Turn::Taken:
        // The turn is this writer's now, for the waiters to see.
        futimens(fd_, nullptr);
        return Outcome::Taken;
      case Turn::Held:
        Close();
        return Outcome::Held;
      case Turn::Failed:
        Close();
        return Outcome::Unusable;
      case Turn::Again:
        Close();
        break;
    }
  }
  Fail(Step::Open, EAGAIN);
  return Outcome::Unusable;
}

}  // namespace platform
