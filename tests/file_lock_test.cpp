// The platform's file lock waits while the lock changes hands, however long the turns take in
// all, and gives up only on one holder that keeps it for the whole bound; a lock file that
// others may open is replaced before it is used, and writers stay exclusive across the
// replacements. The bound is the caller's, so these use a short one.
#include "platform/trust/file_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "module_copy.h"
#include "platform/trust/path_walk.h"

namespace {

using platform::FileLock;
using namespace std::chrono_literals;

// How long a waiter below waits for one holder, and how long the holders go on taking turns:
// three times that.
constexpr std::chrono::milliseconds kBound = 1000ms;
constexpr std::chrono::milliseconds kTurns = 3 * kBound;
constexpr std::chrono::milliseconds kTurn = 50ms;

// A lock file, and the file it guards, in a folder of the test's own.
class FileLockTest : public ::testing::Test {
 protected:
  void SetUp() override { std::ofstream(guarded_) << "guarded\n"; }

  // Takes the lock as a waiter does while `hold` runs on a thread of its own, once it says it
  // holds the lock (`holding`); how the waiter's Take ended. `over` tells `hold` that the
  // waiter is done.
  using Holder = std::function<void(std::atomic<bool>& holding, const std::atomic<bool>& over)>;
  FileLock::Outcome WaitWhile(const Holder& hold) {
    std::atomic<bool> holding = false, over = false;
    std::jthread holder([&] { hold(holding, over); });
    for (int waited = 0; !holding && waited < 10000; ++waited) std::this_thread::sleep_for(1ms);
    FileLock::Outcome outcome = FileLock::Outcome::Unusable;
    if (holding) {
      FileLock waiter;
      outcome = waiter.Take(folder_.Get(), "file.lock", kBound, "file");
    } else {
      ADD_FAILURE() << "the holder did not take the lock";
    }
    over = true;
    return outcome;
  }

  testing_support::TempFolder temp_;
  std::filesystem::path lock_ = temp_.Path() / "file.lock";
  std::filesystem::path guarded_ = temp_.Path() / "file";
  platform::Descriptor folder_{open(temp_.Path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
};

// Holders that take the lock again and again, each for a short turn, taking it back at once,
// for longer in all than the bound: the waiter waits them out, whether it wins a turn between
// them or only the end. Each holder's stamp on the lock file shows the turns.
TEST_F(FileLockTest, AWaiterWaitsWhileTheLockChangesHands) {
  EXPECT_EQ(WaitWhile([this](std::atomic<bool>& holding, const std::atomic<bool>& over) {
              const auto until = std::chrono::steady_clock::now() + kTurns;
              while (!over && std::chrono::steady_clock::now() < until) {
                FileLock turn;
                ASSERT_EQ(turn.Take(folder_.Get(), "file.lock", kBound), FileLock::Outcome::Taken);
                holding = true;
                std::this_thread::sleep_for(kTurn);
              }
            }),
            FileLock::Outcome::Taken);
}

// A holder that does not stamp the lock file (one the system does not let stamp it) but
// replaces the guarded file, as a writer of the store does: its replacements show the turns as
// well. The lock file is a private one of the caller's, as a writer makes it, so that the waiter
// uses it as it is.
TEST_F(FileLockTest, AReplacedGuardedFileIsATurn) {
  EXPECT_EQ(WaitWhile([this](std::atomic<bool>& holding, const std::atomic<bool>& over) {
              const int fd = open(lock_.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
              ASSERT_GE(fd, 0);
              ASSERT_EQ(fchmod(fd, 0600), 0);
              ASSERT_EQ(flock(fd, LOCK_EX), 0);
              holding = true;
              const auto until = std::chrono::steady_clock::now() + kTurns;
              for (int n = 0; !over && std::chrono::steady_clock::now() < until; ++n) {
                const std::filesystem::path next = guarded_.string() + ".new";
                std::ofstream(next) << "turn " << n << "\n";
                std::filesystem::rename(next, guarded_);
                std::this_thread::sleep_for(kTurn);
              }
              close(fd);
            }),
            FileLock::Outcome::Taken);
}

// One holder that keeps the lock, changing nothing (a stopped writer): the waiter gives up,
// after the whole bound.
TEST_F(FileLockTest, OneHolderForTheWholeBoundIsWaitedForNoLonger) {
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitWhile([this](std::atomic<bool>& holding, const std::atomic<bool>& over) {
              FileLock kept;
              ASSERT_EQ(kept.Take(folder_.Get(), "file.lock", kBound), FileLock::Outcome::Taken);
              holding = true;
              while (!over) std::this_thread::sleep_for(1ms);
            }),
            FileLock::Outcome::Held);
  EXPECT_GE(std::chrono::steady_clock::now() - started, kBound);
}

// The files in the test's folder other than the lock file and the guarded file.
std::vector<std::string> Others(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename() != "file.lock" && entry.path().filename() != "file")
      names.push_back(entry.path().filename().string());
  return names;
}

// A lock file that others may open (mode 0644, as writers made it before), whose lock another
// descriptor holds, as one that another user opened while it could: the waiter does not wait
// for that hold. It replaces the lock file first, by a new one of mode 0600 that it holds, and
// leaves nothing else in the folder; the file held is gone from it.
TEST_F(FileLockTest, ALockFileThatOthersMayOpenIsReplacedFirst) {
  std::ofstream(lock_).close();
  std::filesystem::permissions(
      lock_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                 std::filesystem::perms::group_read | std::filesystem::perms::others_read);
  const platform::Descriptor old(open(lock_.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(old);
  ASSERT_EQ(flock(old.Get(), LOCK_EX), 0);
  struct stat held {};
  ASSERT_EQ(fstat(old.Get(), &held), 0);

  FileLock lock;
  ASSERT_EQ(lock.Take(folder_.Get(), "file.lock", kBound, "file"), FileLock::Outcome::Taken);
  struct stat now {
  }, was{};
  ASSERT_EQ(stat(lock_.c_str(), &now), 0);
  EXPECT_EQ(now.st_mode & 07777, 0600u);
  EXPECT_NE(now.st_ino, held.st_ino);
  ASSERT_EQ(fstat(old.Get(), &was), 0);
  EXPECT_EQ(was.st_nlink, 0u) << "the old lock file is removed";
  EXPECT_EQ(Others(temp_.Path()), std::vector<std::string>{});
  // The new lock file is the one held: another descriptor of it cannot take its lock.
  const platform::Descriptor other(open(lock_.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(other);
  EXPECT_NE(flock(other.Get(), LOCK_EX | LOCK_NB), 0);
}

// How many descriptors of this process are open on `file` (as /proc/self/fd shows them).
int DescriptorsOn(const std::filesystem::path& file) {
  int count = 0;
  std::error_code ec;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    std::error_code gone;
    if (std::filesystem::read_symlink(fd.path(), gone) == file) ++count;
  }
  return count;
}

// A waiter whose lock file is replaced by another (a writer's replacement) while it waits
// starts over on the file the name leads to now, and takes that one, while the file it waited
// on is still held.
TEST_F(FileLockTest, AWaiterStartsOverWhenTheNameLeadsToAnotherFile) {
  const std::filesystem::path next = temp_.Path() / "next";
  EXPECT_EQ(WaitWhile([&](std::atomic<bool>& holding, const std::atomic<bool>& over) {
              FileLock kept;
              ASSERT_EQ(kept.Take(folder_.Get(), "file.lock", kBound), FileLock::Outcome::Taken);
              holding = true;
              // The waiter has the held file open, beside the holder, once it waits.
              while (!over && DescriptorsOn(lock_) < 2) std::this_thread::sleep_for(1ms);
              const int fd = open(next.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
              ASSERT_GE(fd, 0);
              close(fd);
              std::filesystem::rename(next, lock_);
              while (!over) std::this_thread::sleep_for(1ms);
            }),
            FileLock::Outcome::Taken);
}

// Writers in processes of their own, all at once, each starting from a lock file that others
// may open, so that each replaces it (and most replace another's replacement): each takes its
// turn alone, as a counter that each reads and writes back one higher shows, round after round.
// Nothing but the lock file and the counter is left.
TEST_F(FileLockTest, WritersStayExclusiveAcrossReplacements) {
  constexpr int kWriters = 24;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::filesystem::remove(lock_);
    std::ofstream(lock_).close();
    std::filesystem::permissions(lock_, std::filesystem::perms::owner_read |
                                            std::filesystem::perms::owner_write |
                                            std::filesystem::perms::others_read);
    std::ofstream(guarded_) << 0;
    std::vector<pid_t> writers;
    int gate[2];
    ASSERT_EQ(pipe2(gate, O_CLOEXEC), 0);
    for (int n = 0; n < kWriters; ++n) {
      const pid_t pid = fork();
      if (pid == 0) {
        close(gate[1]);
        char byte;
        while (read(gate[0], &byte, 1) > 0) {
        }
        FileLock lock;
        if (lock.Take(folder_.Get(), "file.lock", 10 * kBound, "file") != FileLock::Outcome::Taken)
          _exit(2);
        int count = -1;
        std::ifstream(guarded_) >> count;
        std::this_thread::sleep_for(1ms);
        std::ofstream(guarded_) << count + 1;
        _exit(0);
      }
      writers.push_back(pid);
    }
    close(gate[0]);
    close(gate[1]);
    for (const pid_t pid : writers) {
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer " << pid;
    }
    int count = -1;
    std::ifstream(guarded_) >> count;
    EXPECT_EQ(count, kWriters);
    EXPECT_EQ(Others(temp_.Path()), std::vector<std::string>{});
  }
}

}  // namespace
