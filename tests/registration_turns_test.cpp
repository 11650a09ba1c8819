// Writers of the registration store that take turns for longer in all than a writer waits for
// one holder: none of them gives up, as the lock keeps changing hands.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ddhost_process.h"
#include "other_user.h"
#include "platform/registration_store.h"
#include "store_fixture.h"
#include "store_module/classes.h"
#include "store_processes.h"

namespace {

using platform::ClassRegistration;

class StoreTurnsTest : public testing_support::StoreTest {
 protected:
  // `writers` ddhost registers at once, each of a copy of the store's test module, each holding
  // the lock `hold` longer than it needs (its flush to disk slowed by a preloaded library, which
  // behaves as `preload` says besides), each started through `launcher` when given. Every one
  // succeeds, and every copy's classes are held afterwards under its path.
  void TakeTurns(int writers, std::chrono::milliseconds hold,
                 const std::vector<std::string>& launcher = {},
                 const std::string& preload = "slow-fsync") {
    std::vector<std::filesystem::path> copies;
    for (int n = 0; n < writers; ++n)
      copies.push_back(
          testing_support::StoreModuleCopy(temp_.Path() / ("copy" + std::to_string(n))));

    // The preloaded library goes to ddhost alone, not to the launcher: env, after the
    // launcher, sets it in the environment it hands to ddhost.
    const char* options = std::getenv("ASAN_OPTIONS");
    std::vector<std::string> words = launcher;
    words.insert(words.end(),
                 {"/usr/bin/env", "LD_PRELOAD=" + testing_support::PreloadLibrary(),
                  "DD_PRELOAD=" + preload, "DD_SLOW_FSYNC_MS=" + std::to_string(hold.count()),
                  "ASAN_OPTIONS=" + std::string(options ? options : "") +
                      testing_support::kPreloadedOptions});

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

}  // namespace
