// Writers of the registration store that take turns for longer in all than a writer waits for
// one holder: none of them gives up, as the lock keeps changing hands. A writer keeps its turn
// whatever is done to its lock file meanwhile, and says done only of a change that is in the
// store.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "ddhost_process.h"
#include "other_user.h"
#include "platform/registration_store.h"
#include "store_fixture.h"
#include "store_module/classes.h"
#include "store_processes.h"

namespace {

using platform::ClassRegistration;

// The words that start ddhost through `launcher` (when given), with a library preloaded into it
// that makes each of its flushes to disk take `hold` longer, and behaves as `preload` says
// besides: a writer of the store flushes its new store while it holds the store's lock, so each
// then holds it that much longer. The library goes to ddhost alone, not to the launcher: env,
// after the launcher, sets it in the environment it hands to ddhost.
std::vector<std::string> Slowed(std::chrono::milliseconds hold,
                                const std::vector<std::string>& launcher = {},
                                const std::string& preload = "slow-fsync") {
  const char* options = std::getenv("ASAN_OPTIONS");
  std::vector<std::string> words = launcher;
  words.insert(
      words.end(),
      {"/usr/bin/env", "LD_PRELOAD=" + testing_support::PreloadLibrary(), "DD_PRELOAD=" + preload,
       "DD_SLOW_FSYNC_MS=" + std::to_string(hold.count()),
       "ASAN_OPTIONS=" + std::string(options ? options : "") + testing_support::kPreloadedOptions});
  return words;
}

class StoreTurnsTest : public testing_support::StoreTest {
 protected:
  // `writers` ddhost registers at once, each of a copy of the store's test module, each holding
  // the lock `hold` longer than it needs, each started through `launcher` when given (Slowed).
  // Every one succeeds, and every copy's classes are held afterwards under its path.
  void TakeTurns(int writers, std::chrono::milliseconds hold,
                 const std::vector<std::string>& launcher = {},
                 const std::string& preload = "slow-fsync") {
    std::vector<std::filesystem::path> copies;
    for (int n = 0; n < writers; ++n)
      copies.push_back(
          testing_support::StoreModuleCopy(temp_.Path() / ("copy" + std::to_string(n))));
    const std::vector<std::string> words = Slowed(hold, launcher, preload);

    const auto started = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<testing_support::DdhostInBackground>> runs;
    for (int n = 0; n < writers; ++n)
      runs.push_back(std::make_unique<testing_support::DdhostInBackground>(
          std::vector<std::string>{"register", copies[n].string()}, copies[n].parent_path(),
          words));
    std::vector<ClassRegistration> expected;
    for (int n = 0; n < writers; ++n) {
      SCOPED_TRACE("writer " + std::to_string(n));
      const testing_support::Result r = runs[n]->Wait();
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      std::ranges::copy(store_module::ClassesOf(copies[n].string()), std::back_inserter(expected));
    }
    // The turns took as long as the library made them: else this showed nothing.
    EXPECT_GE(std::chrono::steady_clock::now() - started, writers * hold);
    ExpectHeld(expected);
  }

  // The store holds these classes. One another user wrote, in that user's folder, is that
  // user's, which this user does not read: both are handed to this user first.
  void ExpectHeld(const std::vector<ClassRegistration>& expected) {
    for (const std::filesystem::path& path : {store_.parent_path(), store_}) {
      struct stat status {};
      ASSERT_EQ(stat(path.c_str(), &status), 0);
      if (status.st_uid != geteuid()) {
        ASSERT_EQ(chown(path.c_str(), geteuid(), getegid()), 0);
      }
    }
    EXPECT_EQ(testing_support::ById(Entries()), testing_support::ById(expected));
  }
};

// 40 ddhost registers at once, each holding the lock 300 ms longer than it needs: 12 s of
// turns in all, more than the 10 s a writer waits for one holder. Every one succeeds. (Fewer
// writers with longer turns than the 150 of 80 ms the docs tell of, so that a build with
// sanitizers starts fewer processes.)
TEST_F(StoreTurnsTest, WritersThatTakeTurnsNeverGiveUp) {
  constexpr int kWriters = 40;
  constexpr std::chrono::milliseconds kHold{300};
  static_assert(kWriters * kHold > platform::kRegistrationLockWait);
  TakeTurns(kWriters, kHold);
}

// The same, run as another user in a folder of that user's, by writers that cannot stamp the
// lock file (the preloaded library refuses every stamp): each one's replacement of the store
// shows the turn. 16 writers of 1 s turns, 16 s in all.
TEST_F(StoreTurnsTest, WritersThatCannotStampTheLockFileSeeTheStoreReplaced) {
  const std::optional<testing_support::OtherUser> nobody = testing_support::Nobody();
  if (!nobody) GTEST_SKIP() << testing_support::kNoOtherUser;
  constexpr int kWriters = 16;
  constexpr std::chrono::milliseconds kHold{1000};
  static_assert(kWriters * kHold > platform::kRegistrationLockWait);
  OpenToOthers();
  std::filesystem::create_directories(store_.parent_path());
  ASSERT_EQ(chown(store_.parent_path().c_str(), nobody->uid, nobody->gid), 0);
  TakeTurns(kWriters, kHold, testing_support::AsUser(*nobody), "slow-fsync,no-stamp");
}

// How long a writer below holds the lock longer than it needs: far longer than the test takes to
// act while it does.
constexpr std::chrono::milliseconds kLongTurn{2000};

// A class that a writer in a process of its own registers while ddhost holds the lock.
const ClassRegistration kSecond{platform::Guid::FromName("turns: second writer"),
                                "Second.Class",
                                "/opt/second.so",
                                "Both",
                                {},
                                "1.0"};

// While a change holds the lock, its lock file is made open to others (as `chmod -R go+r
// ~/.config` does), renamed away or removed (by a user, or a program that cleans up), and a
// second writer starts: the second waits for the first's turn, although a lock file that others
// may open is one it replaces (only once it holds its lock), and a missing one is one it makes.
// Both say done, both changes are in the store, and the lock file is the owner's alone; nothing
// is left but what the user's own change left.
TEST_F(StoreTurnsTest, ALockFileChangedWhileAChangeHoldsItKeepsThatTurn) {
  struct Row {
    const char* what;
    std::function<void(const std::filesystem::path& lock)> change;
    std::vector<std::string> left;  // what the user's change leaves beside the store
  };
  const Row rows[] = {
      {"made open to others",
       [](const std::filesystem::path& lock) { ASSERT_EQ(chmod(lock.c_str(), 0644), 0); },
       {}},
      {"renamed away",
       [](const std::filesystem::path& lock) {
         std::filesystem::rename(lock, lock.parent_path() / "moved.lock");
       },
       {"moved.lock"}},
      {"removed", [](const std::filesystem::path& lock) { std::filesystem::remove(lock); }, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    UseStore(temp_.Path() / row.what / "registrations");
    const std::filesystem::path copy =
        testing_support::StoreModuleCopy(temp_.Path() / row.what / "m");
    testing_support::DdhostInBackground first({"register", copy.string()}, copy.parent_path(),
                                              Slowed(kLongTurn));
    // The first writes its temporary file only while it holds the lock.
    ASSERT_FALSE(testing_support::AwaitTemporaryFile(store_, 10 * kLongTurn).empty())
        << "the first writer does not take its turn";
    const std::filesystem::path lock = platform::RegistrationLockPath();
    ASSERT_NO_FATAL_FAILURE(row.change(lock));
    testing_support::Gate gate;
    testing_support::ChangeInChild second(
        [](std::string* why) { return platform::RegisterClasses(std::span(&kSecond, 1), why); },
        gate);
    gate.Open();

    const testing_support::Result r = first.Wait();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const testing_support::ChildChange c = second.Wait();
    EXPECT_EQ(c.hr, S_OK) << c.why;
    std::vector<ClassRegistration> expected = store_module::ClassesOf(copy.string());
    expected.push_back(kSecond);
    ExpectHeld(expected);
    struct stat status {};
    ASSERT_EQ(stat(lock.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    std::vector<std::string> left = row.left;
    left.push_back(copy.parent_path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(Strays(), left);
  }
}

// Another file put in the place of the writer's own while it holds the lock: of its temporary
// file, once written and before the rename (while it flushes it to disk, slowed), or of the
// store, right after the rename put the writer's file there (by a library preloaded into
// ddhost). The writer renames no file but its own over the store, removes no other, and fails,
// saying why: it never says done of a change that is not in the store.
TEST_F(StoreTurnsTest, AWritersFileReplacedUnderItFailsItsChange) {
  struct Row {
    const char* what;
    bool temporary;  // its temporary file is replaced; else the store
  };
  const Row rows[] = {
      {"the temporary file before the rename", true},
      {"the store after the rename", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    UseStore(temp_.Path() / row.what / "registrations");
    ASSERT_EQ(platform::RegisterClasses(std::span(&kSecond, 1)), S_OK);
    const std::string before = testing_support::ReadFile(store_);
    std::filesystem::path temp;
    const std::filesystem::path planted = store_.parent_path() / "planted";
    std::ofstream(planted) << "not the writer's\n";
    const std::filesystem::path copy = testing_support::StoreModuleCopy(store_.parent_path() / "m");
    std::vector<std::string> words =
        row.temporary ? Slowed(kLongTurn)
                      : Slowed(std::chrono::milliseconds(0), {}, "swap-at-rename");
    if (!row.temporary) {
      words.push_back("DD_SWAP_PATH=" + store_.string());
      words.push_back("DD_SWAP_AFTER=" + planted.string());
    }
    testing_support::DdhostInBackground writer({"register", copy.string()}, copy.parent_path(),
                                               words);
    if (row.temporary) {
      temp = testing_support::AwaitTemporaryFile(store_, 10 * kLongTurn);
      ASSERT_FALSE(temp.empty()) << "the writer does not take its turn";
      std::filesystem::rename(planted, temp);
    }

    const testing_support::Result r = writer.Wait();
    ASSERT_FALSE(std::filesystem::exists(planted)) << "nothing was put in the writer's place";
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ddhost: cannot change the registration store " +
                         testing_support::ShownPath(store_) +
                         ": another writer changed the store's files while this change held the "
                         "lock; run the change again\n");
    EXPECT_EQ(testing_support::ReadFile(row.temporary ? temp : store_), "not the writer's\n");
    if (row.temporary) {
      EXPECT_EQ(testing_support::ReadFile(store_), before);
    }
  }
}

}  // namespace
