// The platform's file lock waits while the lock changes hands, however long the turns take in
// all, and gives up only on one holder that keeps it for the whole bound. The bound is the
// caller's, so these use a short one.
#include "platform/file_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "module_copy.h"
#include "platform/path_walk.h"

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

// A holder that may not stamp the lock file (another user's) but replaces the guarded file, as
// a writer of the store does: its replacements show the turns as well.
TEST_F(FileLockTest, AReplacedGuardedFileIsATurn) {
  EXPECT_EQ(WaitWhile([this](std::atomic<bool>& holding, const std::atomic<bool>& over) {
              const int fd = open(lock_.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
              ASSERT_GE(fd, 0);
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

}  // namespace
