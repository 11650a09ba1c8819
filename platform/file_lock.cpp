#include "platform/file_lock.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <tuple>

#include "platform/regular_file.h"
#include "platform/unique_file.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Whether the group or others have any right to a file of this mode.
bool OpenToOthers(mode_t mode) {
  return (mode & 077) != 0;
}

// What shows that the lock changed hands: the lock file's stamp, and the guarded file's numbers.
using TurnMark = std::tuple<time_t, long, dev_t, ino_t, off_t, time_t, long, time_t, long>;

TurnMark MarkNow(int lock_fd, int folder, const std::string& guarded) {
  struct stat lock {};
  struct stat file {};
  if (fstat(lock_fd, &lock) != 0) lock = {};
  if (guarded.empty() || fstatat(folder, guarded.c_str(), &file, AT_SYMLINK_NOFOLLOW) != 0)
    file = {};
  return TurnMark(lock.st_mtim.tv_sec, lock.st_mtim.tv_nsec, file.st_dev, file.st_ino, file.st_size,
                  file.st_mtim.tv_sec, file.st_mtim.tv_nsec, file.st_ctim.tv_sec,
                  file.st_ctim.tv_nsec);
}

// How long a waiter pauses between two tries, doubling: short, as whoever tries first takes it.
constexpr std::chrono::milliseconds kFirstPause{1};
constexpr std::chrono::milliseconds kLongestPause{4};

// How often in a row a Take looks at the lock file anew without a turn between: another writer's
// doing, which settles at once.
constexpr int kMostLooks = 64;

}  // namespace

// Where a waiter stands: since when it has seen no turn, and the last mark it saw.
struct FileLock::Waiting {
  std::chrono::milliseconds bound;
  Clock::time_point since;
  std::chrono::milliseconds pause = kFirstPause;
  TurnMark seen = {};
};

void FileLock::Close() {
  // The turn file goes first, while its lock is held: a writer waiting for it then finds its
  // name gone and makes its own.
  if (turn_fd_ && NameLeadsTo(folder_.Get(), turn_, turn_fd_.Get()))
    unlinkat(folder_.Get(), turn_.c_str(), 0);
  turn_fd_ = Descriptor();
  folder_ = Descriptor();
  fd_ = Descriptor();
  turn_.clear();
}

FileLock::Turn FileLock::Fail(Step step, int error) {
  step_ = step;
  error_ = error != 0 ? error : EIO;
  return Turn::Failed;
}

bool FileLock::OthersMayOpen() const {
  return OpenToOthers(mode_);
}

// Opens the lock or turn file `name` in the folder open at `folder`: Taken with it open in *fd;
// Again when it is to be looked at anew; Failed with kind_, owner_, size_, or step_ and error_ set.
FileLock::Turn FileLock::Open(int folder, const std::string& name, Descriptor* fd) {
  file_ = name;
  struct stat status {};
  if (fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return Fail(Step::Open, errno);
    *fd = Descriptor(MakePrivateFile(folder, name, O_RDONLY));
    if (*fd) return Turn::Taken;
    return errno == EEXIST ? Turn::Again : Fail(Step::Make, errno);
  }
  if (!S_ISREG(status.st_mode)) {
    kind_ = FileKind(status.st_mode);
    return Turn::Failed;
  }
  if (status.st_uid != geteuid()) {
    owner_ = status.st_uid;
    return Turn::Failed;
  }
  *fd = Descriptor(
      openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!*fd) return errno == ENOENT || errno == ELOOP ? Turn::Again : Fail(Step::Open, errno);
  // What was looked at may have been swapped before the open.
  struct stat open {};
  if (fstat(fd->Get(), &open) != 0 || !SameFile(open, status) || !S_ISREG(open.st_mode) ||
      open.st_uid != geteuid())
    return Turn::Again;
  if (open.st_size != 0) {
    size_ = open.st_size;
    return Turn::Failed;
  }
  mode_ = open.st_mode & 07777;
  return Turn::Taken;
}

// Waits for the lock of the file open at `fd`: Taken when it is taken and `name` still leads to
// that file; Passed when the name came to lead to another file while another held the lock (a
// turn), Again when it did once the lock was taken at the first try.
FileLock::Turn FileLock::WaitTurn(int fd, int folder, const std::string& name,
                                  const std::string& guarded, Waiting& waiting) {
  for (bool waited = false;; waited = true) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      if (NameLeadsTo(folder, name, fd)) return Turn::Taken;
      return waited ? Turn::Passed : Turn::Again;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) return Fail(Step::Lock, errno);
    if (!NameLeadsTo(folder, name, fd)) return Turn::Passed;
    const Clock::time_point now = Clock::now();
    if (const TurnMark mark = MarkNow(fd, folder, guarded); mark != waiting.seen) {
      waiting.seen = mark;
      waiting.since = now;
    }
    if (now - waiting.since >= waiting.bound) {
      // Whether others may open it now counts as much as whether they could when it was opened.
      if (struct stat status{}; fstat(fd, &status) == 0 && OpenToOthers(status.st_mode))
        mode_ = status.st_mode & 07777;
      return Turn::Held;
    }
    std::this_thread::sleep_for(
        std::min<Clock::duration>(waiting.pause, waiting.since + waiting.bound - now));
    waiting.pause = std::min(waiting.pause * 2, kLongestPause);
  }
}

// Replaces the file `name`, whose lock this FileLock holds on *held, by a new one of mode 0600, as
// the header says. Taken with the new file, locked, in *held, the old one removed; Again when the
// name came to lead to another file meanwhile (put back), or to nothing; Failed when a step failed.
FileLock::Turn FileLock::Replace(int folder, const std::string& name, Descriptor* held) {
  std::string temp;
  Descriptor fresh(MakeUniqueFile(folder, name + "-", O_RDONLY, &temp));
  if (!fresh) return Fail(Step::Make, errno);
  Turn turn = Turn::Again;
  // Locked before it is put in place, so that a writer that opens it by the name waits.
  if (flock(fresh.Get(), LOCK_EX | LOCK_NB) != 0) {
    turn = Fail(Step::Lock, errno);
  } else if (renameat2(folder, temp.c_str(), folder, name.c_str(), RENAME_EXCHANGE) == 0) {
    if (NameLeadsTo(folder, temp, held->Get())) {
      unlinkat(folder, temp.c_str(), 0);
      *held = std::move(fresh);
      return Turn::Taken;
    }
    // Someone else changed the name since the lock was taken: the exchange is undone.
    renameat2(folder, temp.c_str(), folder, name.c_str(), RENAME_EXCHANGE);
  } else if (errno == EINVAL || errno == ENOSYS) {
    turn = ReplaceApart(folder, name, temp, held);
  } else if (errno != ENOENT) {
    turn = Fail(Step::Make, errno);
  }
  if (NameLeadsTo(folder, temp, fresh.Get())) unlinkat(folder, temp.c_str(), 0);
  return turn;
}

// Replace's way on a file system that cannot exchange two names: what `name` leads to is moved over
// the name drawn, `aside`. Taken with the new file in *held; else as Replace.
FileLock::Turn FileLock::ReplaceApart(int folder, const std::string& name, const std::string& aside,
                                      Descriptor* held) {
  if (renameat(folder, name.c_str(), folder, aside.c_str()) != 0)
    return errno == ENOENT ? Turn::Again : Fail(Step::Make, errno);
  if (!NameLeadsTo(folder, aside, held->Get())) {
    if (linkat(folder, aside.c_str(), folder, name.c_str(), 0) == 0)
      unlinkat(folder, aside.c_str(), 0);
    return Turn::Again;
  }
  Turn turn = Turn::Again;
  Descriptor made(MakePrivateFile(folder, name, O_RDONLY));
  if (!made && errno != EEXIST)
    turn = Fail(Step::Make, errno);
  else if (made && flock(made.Get(), LOCK_EX | LOCK_NB) == 0 &&
           NameLeadsTo(folder, name, made.Get()))
    turn = Turn::Taken;
  if (NameLeadsTo(folder, aside, held->Get())) unlinkat(folder, aside.c_str(), 0);
  // A file made whose lock another waiter took first is that one's: it is only closed.
  if (turn == Turn::Taken) *held = std::move(made);
  return turn;
}

// Takes the turn of the lock file or the turn file `name`: opened, waited for, looked at anew,
// replaced. Taken with the file, locked, in *held; Held when one holder kept it for the whole
// bound; Failed (as Open) when it cannot be used.
FileLock::Turn FileLock::Claim(int folder, const std::string& name, const std::string& guarded,
                               Waiting& waiting, Descriptor* held) {
  for (int look = 0; look < kMostLooks;) {
    Descriptor fd;
    Turn turn = Open(folder, name, &fd);
    if (turn == Turn::Taken) turn = WaitTurn(fd.Get(), folder, name, guarded, waiting);
    // One given to another user or written to meanwhile is looked at anew; one that others may
    // open is replaced.
    struct stat status {};
    if (turn == Turn::Taken &&
        (fstat(fd.Get(), &status) != 0 || status.st_uid != geteuid() || status.st_size != 0))
      turn = Turn::Again;
    else if (turn == Turn::Taken && OpenToOthers(status.st_mode))
      turn = Replace(folder, name, &fd);
    if (turn == Turn::Taken) *held = std::move(fd);
    if (turn == Turn::Taken || turn == Turn::Held || turn == Turn::Failed) return turn;
    look = turn == Turn::Passed ? 0 : look + 1;
  }
  return Fail(Step::Open, EAGAIN);
}

// Holding the lock file's lock (fd_), takes the turn file's. Again when the lock file's name no
// longer leads to fd_; else as Claim.
FileLock::Turn FileLock::ClaimTurn(int folder, const std::string& name, const std::string& guarded,
                                   Waiting& waiting) {
  folder_ = Descriptor(fcntl(folder, F_DUPFD_CLOEXEC, 0));
  if (!folder_) return Fail(Step::Make, errno);
  const std::string turn = name + kTurnSuffix;
  if (const Turn claimed = Claim(folder, turn, guarded, waiting, &turn_fd_); claimed != Turn::Taken)
    return claimed;
  turn_ = turn;
  file_ = name;
  // The lock file's name is looked at once more: a writer that finds it replaced starts over.
  return NameLeadsTo(folder, name, fd_.Get()) ? Turn::Taken : Turn::Again;
}

FileLock::Outcome FileLock::Take(int folder, const std::string& name,
                                 std::chrono::milliseconds bound, const std::string& guarded) {
  Close();
  kind_.clear();
  error_ = 0;
  owner_ = static_cast<uid_t>(-1);
  size_ = 0;
  mode_ = 0;
  Waiting waiting{.bound = bound, .since = Clock::now()};
  for (int look = 0; look < kMostLooks; ++look) {
    Turn turn = Claim(folder, name, guarded, waiting, &fd_);
    if (turn == Turn::Taken) turn = ClaimTurn(folder, name, guarded, waiting);
    if (turn == Turn::Taken) {
      // The turn is this writer's now, for the waiters to see.
      futimens(fd_.Get(), nullptr);
      return Outcome::Taken;
    }
    Close();
    if (turn == Turn::Held) return Outcome::Held;
    if (turn == Turn::Failed)
      return owner_ != static_cast<uid_t>(-1) ? Outcome::Foreign
             : size_ != 0                     ? Outcome::NotEmpty
                                              : Outcome::Unusable;
    // Else the lock file was replaced while the turn file was claimed: both are looked at anew.
  }
  Fail(Step::Open, EAGAIN);
  return Outcome::Unusable;
}

}  // namespace platform
