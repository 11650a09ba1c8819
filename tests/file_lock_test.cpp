// The platform's file lock waits while the lock changes hands, however long the turns take in
// all, and gives up only on one holder that keeps it for the whole bound, saying whether others
// could open the file held; a lock file that others may open is waited for as any other and
// replaced by its next holder, and writers stay exclusive across the replacements. The bound is
// the caller's, so these use a short one.
#include "platform/file_lock.h"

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
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "module_copy.h"
#include "other_user.h"
#include "platform/trust/path_walk.h"
#include "platform/trust/words.h"
#include "store_fixture.h"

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

  // Makes the lock file (or the file at `at`) anew, of mode `mode` (whatever the umask).
  void MakeLockFile(mode_t mode, std::filesystem::path at = {}) {
    if (at.empty()) at = lock_;
    const platform::Descriptor made(
        open(at.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    ASSERT_TRUE(made);
    ASSERT_EQ(fchmod(made.Get(), mode), 0);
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

// One holder that keeps the lock, changing nothing (a stopped writer, or a process of another
// user's that opened the lock file while others could): the waiter gives up, after the whole
// bound, and says whether others could open the file it waited on (so that its holder may be
// another user's), with its mode. The file held is neither replaced nor changed.
TEST_F(FileLockTest, OneHolderForTheWholeBoundIsWaitedForNoLonger) {
  struct Row {
    const char* what;
    mode_t mode;
    bool others;  // whether others may open it
  };
  const Row rows[] = {
      {"a lock file of the owner's alone", 0600, false},
      {"one that others may open", 0644, true},
      {"one that its group may open", 0640, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::filesystem::remove(lock_);
    ASSERT_NO_FATAL_FAILURE(MakeLockFile(row.mode));
    const platform::Descriptor held(open(lock_.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(held);
    ASSERT_EQ(flock(held.Get(), LOCK_EX), 0);
    const std::vector<std::string> before = testing_support::Tree(temp_.Path());

    const auto started = std::chrono::steady_clock::now();
    FileLock waiter;
    EXPECT_EQ(waiter.Take(folder_.Get(), "file.lock", kBound, "file"), FileLock::Outcome::Held);
    EXPECT_GE(std::chrono::steady_clock::now() - started, kBound);
    EXPECT_EQ(waiter.OthersMayOpen(), row.others);
    if (row.others) {
      EXPECT_EQ(waiter.Mode(), row.mode);
    }
    EXPECT_EQ(testing_support::Tree(temp_.Path()), before);
  }
}

// How many descriptors of this process are open on `file` (which file it is: device and inode,
// whatever its name is now), as /proc/self/fd shows them.
int DescriptorsOn(const struct stat& file) {
  int count = 0;
  std::error_code ec;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    struct stat open {};
    if (stat(fd.path().c_str(), &open) == 0 && open.st_dev == file.st_dev &&
        open.st_ino == file.st_ino)
      ++count;
  }
  return count;
}

// Waits until `count` descriptors of this process are open on `file`, for at most `bound`;
// whether they were.
bool AwaitDescriptorsOn(const struct stat& file, int count, std::chrono::milliseconds bound) {
  const auto until = std::chrono::steady_clock::now() + bound;
  for (;;) {
    if (DescriptorsOn(file) >= count) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(1ms);
  }
}

// The files in the test's folder other than the lock file and the guarded file.
std::vector<std::string> Others(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename() != "file.lock" && entry.path().filename() != "file")
      names.push_back(entry.path().filename().string());
  return names;
}

// A lock file that others may open (mode 0644, as writers made it before, or as a chmod of its
// owner's leaves it; or its group alone, or others alone), whose lock another descriptor holds (a
// writer in its turn, or a process that opened it while it could): the waiter waits for that
// hold, and the file stays in place while it does. Once the holder lets go, the waiter takes its
// lock and only then replaces it, by a new one of mode 0600 that it holds; the old one is
// removed, and nothing else is left in the folder.
TEST_F(FileLockTest, ALockFileThatOthersMayOpenIsReplacedByItsNextHolder) {
  for (const mode_t mode : {0644, 0640, 0604}) {
    SCOPED_TRACE("mode " + platform::ModeInWords(mode));
    std::filesystem::remove(lock_);
    ASSERT_NO_FATAL_FAILURE(MakeLockFile(mode));
    platform::Descriptor old(open(lock_.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(old);
    ASSERT_EQ(flock(old.Get(), LOCK_EX), 0);
    struct stat held {};
    ASSERT_EQ(fstat(old.Get(), &held), 0);

    // The waiter's bound is far longer than the test holds the lock: it must not give up first.
    FileLock lock;
    std::future<FileLock::Outcome> taken = std::async(std::launch::async, [&] {
      return lock.Take(folder_.Get(), "file.lock", 10 * kBound, "file");
    });
    // The waiter waits on the file held once a second descriptor of it is open.
    const bool waits = AwaitDescriptorsOn(held, 2, 10 * kBound);
    struct stat during {};
    const bool looked = stat(lock_.c_str(), &during) == 0;
    ASSERT_EQ(flock(old.Get(), LOCK_UN), 0);
    ASSERT_TRUE(waits) << "the waiter does not wait on the file held";
    ASSERT_TRUE(looked);
    EXPECT_EQ(during.st_ino, held.st_ino) << "replaced while another held its lock";
    EXPECT_EQ(during.st_mode & 07777, mode);
    ASSERT_EQ(taken.get(), FileLock::Outcome::Taken);

    struct stat now {
    }, was{};
    ASSERT_EQ(stat(lock_.c_str(), &now), 0);
    EXPECT_EQ(now.st_mode & 07777, 0600u);
    EXPECT_NE(now.st_ino, held.st_ino);
    ASSERT_EQ(fstat(old.Get(), &was), 0);
    EXPECT_EQ(was.st_nlink, 0u) << "the old lock file is removed";
    // Nothing else but the turn file of the turn held.
    EXPECT_EQ(Others(temp_.Path()), std::vector<std::string>{"file.lock.turn"});
    // The new lock file is the one held: another descriptor of it cannot take its lock.
    const platform::Descriptor other(open(lock_.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(other);
    EXPECT_NE(flock(other.Get(), LOCK_EX | LOCK_NB), 0);
  }
}

// A waiter whose lock file is replaced by another (a writer's replacement) while it waits
// starts over on the file the name leads to now, and takes that one, while the file it waited
// on is still held.
TEST_F(FileLockTest, AWaiterStartsOverWhenTheNameLeadsToAnotherFile) {
  const std::filesystem::path next = temp_.Path() / "next";
  EXPECT_EQ(WaitWhile([&](std::atomic<bool>& holding, const std::atomic<bool>& over) {
              ASSERT_NO_FATAL_FAILURE(MakeLockFile(0600));
              const platform::Descriptor kept(open(lock_.c_str(), O_RDONLY | O_CLOEXEC));
              ASSERT_TRUE(kept);
              ASSERT_EQ(flock(kept.Get(), LOCK_EX), 0);
              struct stat held {};
              ASSERT_EQ(fstat(kept.Get(), &held), 0);
              holding = true;
              // The waiter has the held file open, beside the holder, once it waits.
              while (!over && DescriptorsOn(held) < 2) std::this_thread::sleep_for(1ms);
              const int fd = open(next.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
              ASSERT_GE(fd, 0);
              close(fd);
              std::filesystem::rename(next, lock_);
              while (!over) std::this_thread::sleep_for(1ms);
            }),
            FileLock::Outcome::Taken);
}

// A holder that replaces the lock file again and again while it holds it, each time by a new
// file that it locks first (as each writer that finds the lock file open to others replaces it,
// in its turn), far more often than a waiter looks anew for any other reason: the waiter starts
// over on each new file, as each replacement is a turn, and takes the lock once the holder lets
// go.
TEST_F(FileLockTest, AWaiterFollowsEveryReplacementThatAHolderMakes) {
  constexpr int kReplacements = 200;
  const std::filesystem::path next = temp_.Path() / "next";
  EXPECT_EQ(WaitWhile([&](std::atomic<bool>& holding, const std::atomic<bool>& over) {
              ASSERT_NO_FATAL_FAILURE(MakeLockFile(0600));
              platform::Descriptor held(open(lock_.c_str(), O_RDONLY | O_CLOEXEC));
              ASSERT_TRUE(held);
              ASSERT_EQ(flock(held.Get(), LOCK_EX), 0);
              holding = true;
              for (int n = 0; n < kReplacements && !over; ++n) {
                struct stat file {};
                ASSERT_EQ(fstat(held.Get(), &file), 0);
                // The waiter waits on the file held once it has it open too.
                while (!over && DescriptorsOn(file) < 2) std::this_thread::sleep_for(100us);
                platform::Descriptor fresh(
                    open(next.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
                ASSERT_TRUE(fresh);
                ASSERT_EQ(flock(fresh.Get(), LOCK_EX), 0);
                ASSERT_EQ(rename(next.c_str(), lock_.c_str()), 0);
                held = std::move(fresh);
              }
            }),
            FileLock::Outcome::Taken);
}

// Writers in processes of their own, all at once, each starting from a lock file that others
// may open, which the test makes open to others again and again while they go on (as its owner's
// chmod would), so that many replace it, each its turn's: each takes its turn alone, as a
// counter that each reads and writes back one higher shows, round after round. Nothing but the
// lock file and the counter is left.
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
      const pid_t pid = testing_support::ForkAlone();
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
        // The turn ends as a FileLock's end ends it (_exit runs no destructor).
        lock.Release();
        _exit(0);
      }
      ASSERT_GT(pid, 0);
      writers.push_back(pid);
    }
    // Started once every writer is forked, and stopped when it ends, however the round ends.
    std::jthread opener([this](const std::stop_token& stop) {
      while (!stop.stop_requested()) {
        chmod(lock_.c_str(), 0644);
        std::this_thread::sleep_for(100us);
      }
    });
    close(gate[0]);
    close(gate[1]);
    const testing_support::Deadline until = testing_support::Within(testing_support::kChildBound);
    for (const pid_t pid : writers) {
      const int status = testing_support::EndedOrStopped(pid, until, "a writer");
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer " << pid;
    }
    opener = std::jthread();
    int count = -1;
    std::ifstream(guarded_) >> count;
    EXPECT_EQ(count, kWriters);
    EXPECT_EQ(Others(temp_.Path()), std::vector<std::string>{});
  }
}

// A writer in its turn whose lock file is renamed away, removed, or replaced by another file of
// the owner's meanwhile (by a user, or a program that cleans up): it keeps its turn, and no
// other writer takes one until it ends, though the next writer finds a lock file free at the
// name, or makes one; then the next one takes its turn at once. A writer killed in its turn
// leaves its turn file, which the next writer removes.
TEST_F(FileLockTest, AHolderKeepsItsTurnWhateverHappensToItsLockFile) {
  struct Row {
    const char* what;
    std::function<void(const std::filesystem::path& lock)> change;
  };
  const Row rows[] = {
      {"renamed away",
       [](const std::filesystem::path& lock) {
         std::filesystem::rename(lock, lock.string() + ".moved");
       }},
      {"removed", [](const std::filesystem::path& lock) { std::filesystem::remove(lock); }},
      {"renamed away and back after another file took its name",
       [](const std::filesystem::path& lock) {
         std::filesystem::rename(lock, lock.string() + ".moved");
         std::ofstream(lock).close();
         std::filesystem::rename(lock.string() + ".moved", lock.string() + ".again");
       }},
      {"made open to others, then removed",
       [](const std::filesystem::path& lock) {
         ASSERT_EQ(chmod(lock.c_str(), 0644), 0);
         std::filesystem::remove(lock);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (const auto& entry : std::filesystem::directory_iterator(temp_.Path()))
      if (entry.path() != guarded_) std::filesystem::remove(entry.path());
    auto holder = std::make_unique<FileLock>();
    ASSERT_EQ(holder->Take(folder_.Get(), "file.lock", kBound), FileLock::Outcome::Taken);
    ASSERT_NO_FATAL_FAILURE(row.change(lock_));

    FileLock waiter;
    EXPECT_EQ(waiter.Take(folder_.Get(), "file.lock", kBound), FileLock::Outcome::Held)
        << "another writer took a turn while the holder held its own";
    EXPECT_EQ(waiter.File(), "file.lock" + std::string(platform::kTurnSuffix));
    holder.reset();
    EXPECT_EQ(waiter.Take(folder_.Get(), "file.lock", kBound), FileLock::Outcome::Taken);
    waiter.Release();
    EXPECT_FALSE(std::filesystem::exists(lock_.string() + platform::kTurnSuffix));
  }
}

// A writer killed in its turn leaves its turn file, whose lock is free then: the next writer
// takes its turn at once, removes that file and ends its own turn without leaving one.
TEST_F(FileLockTest, AKilledWritersTurnFileIsRemovedByTheNextWriter) {
  const pid_t child = testing_support::ForkAlone();
  if (child == 0) {
    FileLock lock;
    _exit(lock.Take(folder_.Get(), "file.lock", kBound) == FileLock::Outcome::Taken ? 0 : 1);
  }
  ASSERT_GT(child, 0);
  const int status = testing_support::EndedOrStopped(
      child, testing_support::Within(testing_support::kChildBound), "the writer");
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string turn = lock_.string() + platform::kTurnSuffix;
  ASSERT_TRUE(std::filesystem::exists(turn)) << "the killed writer left no turn file";

  FileLock next;
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(next.Take(folder_.Get(), "file.lock", kBound), FileLock::Outcome::Taken);
  EXPECT_LT(std::chrono::steady_clock::now() - started, kBound);
  next.Release();
  EXPECT_EQ(Others(temp_.Path()), std::vector<std::string>{});
}

// A writer that gave up waiting for a turn file, whose holder kept it for the whole bound (a
// writer stopped in its turn, whose lock file was removed meanwhile), leaves that file as it found
// it: the holder's turn goes on, so the next writer waits for it too, and gives up as well, rather
// than take a turn beside it.
TEST_F(FileLockTest, AWriterThatGaveUpOnATurnFileLeavesIt) {
  FileLock holder;
  ASSERT_EQ(holder.Take(folder_.Get(), "file.lock", kBound), FileLock::Outcome::Taken);
  ASSERT_TRUE(std::filesystem::remove(lock_));
  const std::filesystem::path turn = lock_.string() + platform::kTurnSuffix;
  struct stat held {};
  ASSERT_EQ(stat(turn.c_str(), &held), 0);
  for (const char* writer : {"the first writer", "the next writer"}) {
    SCOPED_TRACE(writer);
    FileLock waiter;
    EXPECT_EQ(waiter.Take(folder_.Get(), "file.lock", kBound), FileLock::Outcome::Held);
    EXPECT_EQ(waiter.File(), turn.filename().string());
    struct stat now {};
    ASSERT_EQ(stat(turn.c_str(), &now), 0) << "the holder's turn file is gone";
    EXPECT_EQ(now.st_ino, held.st_ino) << "the holder's turn file was replaced";
  }
}

// A holder ends its turn by removing its turn file only where the name still leads to the file
// whose lock it holds: a file that took that name meanwhile (another writer's turn file, held, as
// where both of the holder's files were changed) is left, and the next writer, though it finds
// the lock file free, waits for that file's holder.
TEST_F(FileLockTest, AHolderRemovesNoTurnFileButItsOwn) {
  const std::filesystem::path turn = lock_.string() + platform::kTurnSuffix;
  auto holder = std::make_unique<FileLock>();
  ASSERT_EQ(holder->Take(folder_.Get(), "file.lock", kBound), FileLock::Outcome::Taken);
  std::filesystem::rename(turn, temp_.Path() / "moved");
  ASSERT_NO_FATAL_FAILURE(MakeLockFile(0600, turn));
  const platform::Descriptor other(open(turn.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(other);
  ASSERT_EQ(flock(other.Get(), LOCK_EX), 0);
  holder.reset();
  ASSERT_TRUE(std::filesystem::exists(turn)) << "the holder removed a turn file not its own";

  FileLock next;
  EXPECT_EQ(next.Take(folder_.Get(), "file.lock", kBound), FileLock::Outcome::Held)
      << "the next writer took a turn beside the turn file's holder";
  EXPECT_EQ(next.File(), turn.filename().string());
}

// Where a waiter stands once its Take ended, as a test on another thread sees it.
struct Ended {
  FileLock::Outcome outcome = FileLock::Outcome::Unusable;
  std::string file;
  off_t size = 0;
  uid_t owner = static_cast<uid_t>(-1);
  std::chrono::steady_clock::duration took{};
};

// A waiter's Take in the test's folder, on a thread of its own, started at once, that ends its
// turn (when it took one) as soon as it has it.
std::future<Ended> TakeOnAThread(int folder, std::chrono::milliseconds bound) {
  return std::async(std::launch::async, [folder, bound] {
    FileLock lock;
    const auto started = std::chrono::steady_clock::now();
    Ended ended;
    ended.outcome = lock.Take(folder, "file.lock", bound, "file");
    ended.took = std::chrono::steady_clock::now() - started;
    ended.file = lock.File();
    ended.size = lock.Size();
    ended.owner = lock.Owner();
    return ended;
  });
}

// A lock or turn file that is written to, or given to another user, while a writer waits for its
// lock, is no longer a file that a writer made: once its holder ends (here a descriptor of the
// test's, as a writer killed in its turn ends), the waiter takes its lock and then looks at it
// anew, uses it not, says what it is (the bytes it holds, or its owner) and leaves it as it is.
TEST_F(FileLockTest, AFileWrittenToOrGivenAwayWhileWaitedForIsNotUsed) {
  const std::optional<testing_support::OtherUser> nobody = testing_support::Nobody();
  const std::string turn_name = "file.lock" + std::string(platform::kTurnSuffix);
  const std::string bytes = "a file of the user's own\n";
  struct Row {
    const char* what;
    bool turn;   // the turn file is waited for; else the lock file
    bool given;  // given to another user; else written to
  };
  std::vector<Row> rows = {
      {"the lock file, written to", false, false},
      {"the turn file, written to", true, false},
  };
  // Only root gives a file to another user, where there is one.
  if (nobody) {
    rows.push_back({"the lock file, given to another user", false, true});
    rows.push_back({"the turn file, given to another user", true, true});
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (const auto& entry : std::filesystem::directory_iterator(temp_.Path()))
      if (entry.path() != guarded_) std::filesystem::remove(entry.path());
    const std::filesystem::path held_at = row.turn ? temp_.Path() / turn_name : lock_;
    ASSERT_NO_FATAL_FAILURE(MakeLockFile(0600));
    if (row.turn) {
      ASSERT_NO_FATAL_FAILURE(MakeLockFile(0600, held_at));
    }
    platform::Descriptor holder(open(held_at.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(holder);
    ASSERT_EQ(flock(holder.Get(), LOCK_EX), 0);
    struct stat held {};
    ASSERT_EQ(fstat(holder.Get(), &held), 0);

    std::future<Ended> waiter = TakeOnAThread(folder_.Get(), 10 * kBound);
    const bool waits = AwaitDescriptorsOn(held, 2, 10 * kBound);
    if (row.given) {
      EXPECT_EQ(chown(held_at.c_str(), nobody->uid, nobody->gid), 0);
    } else {
      std::ofstream(held_at, std::ios::app) << bytes;
    }
    holder = platform::Descriptor();
    const Ended ended = waiter.get();
    ASSERT_TRUE(waits) << "the waiter does not wait on the file held";
    EXPECT_EQ(ended.outcome, row.given ? FileLock::Outcome::Foreign : FileLock::Outcome::NotEmpty);
    EXPECT_EQ(ended.file, held_at.filename().string());
    if (row.given) {
      EXPECT_EQ(ended.owner, nobody->uid);
    } else {
      EXPECT_EQ(ended.size, static_cast<off_t>(bytes.size()));
    }
    struct stat now {};
    ASSERT_EQ(stat(held_at.c_str(), &now), 0) << "the file is gone";
    EXPECT_EQ(now.st_ino, held.st_ino) << "the file was replaced";
    EXPECT_EQ(now.st_uid, row.given ? nobody->uid : geteuid());
    EXPECT_EQ(now.st_size, row.given ? 0 : static_cast<off_t>(bytes.size()));
  }
}

// A writer whose lock file's name comes to lead to another file while it waits for the turn file
// (the lock file was renamed away while another writer held its turn, and the one this writer
// made then replaced as well) starts over on the file the name leads to now, letting its turn
// file go as it does: it takes its turn at once when the turn file's holder ends its own. One that
// kept its turn file would wait for itself for the whole bound, and give up.
TEST_F(FileLockTest, AWriterThatStartsOverLetsItsTurnFileGo) {
  auto holder = std::make_unique<FileLock>();
  ASSERT_EQ(holder->Take(folder_.Get(), "file.lock", kBound), FileLock::Outcome::Taken);
  std::filesystem::rename(lock_, temp_.Path() / "moved");
  struct stat turn {};
  ASSERT_EQ(stat((lock_.string() + platform::kTurnSuffix).c_str(), &turn), 0);

  constexpr std::chrono::milliseconds kLongBound = 5 * kBound;
  std::future<Ended> waiter = TakeOnAThread(folder_.Get(), kLongBound);
  // The waiter made a lock file of its own, took its lock and waits for the turn file.
  const bool waits = AwaitDescriptorsOn(turn, 2, kLongBound);
  const std::filesystem::path next = temp_.Path() / "next";
  ASSERT_NO_FATAL_FAILURE(MakeLockFile(0600, next));
  std::filesystem::rename(next, lock_);
  holder.reset();
  const Ended ended = waiter.get();
  ASSERT_TRUE(waits) << "the waiter does not wait for the turn file";
  EXPECT_EQ(ended.outcome, FileLock::Outcome::Taken) << "on " << ended.file;
  EXPECT_LT(ended.took, kLongBound);
  EXPECT_EQ(Others(temp_.Path()), std::vector<std::string>{"moved"});
}

}  // namespace
