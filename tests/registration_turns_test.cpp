// Writers of the registration store that take turns for longer in all than a writer waits for
// one holder: none of them gives up, as the lock keeps changing hands.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ddhost_process.h"
#include "platform/registration_store.h"
#include "store_fixture.h"
#include "store_module/classes.h"
#include "store_processes.h"

namespace {

using platform::ClassRegistration;
using testing_support::Setting;

using StoreTurnsTest = testing_support::StoreTest;

// 40 ddhost registers at once, each of a copy of the store's test module, each holding the
// lock 300 ms longer than it needs (its flush to disk slowed by a preloaded library): 12 s of
// turns in all, more than the 10 s a writer waits for one holder. Every one succeeds, and
// every copy's classes are held. (Fewer writers with longer turns than the 150 of 80 ms the
// docs tell of, so that a build with sanitizers starts fewer processes.)
TEST_F(StoreTurnsTest, WritersThatTakeTurnsNeverGiveUp) {
  constexpr int kWriters = 40;
  constexpr std::chrono::milliseconds kHold{300};  // what the preloaded library adds to a flush
  static_assert(kWriters * kHold > platform::kRegistrationLockWait);
  std::vector<std::filesystem::path> copies;
  for (int n = 0; n < kWriters; ++n)
    copies.push_back(testing_support::StoreModuleCopy(temp_.Path() / ("copy" + std::to_string(n))));

  const auto started = std::chrono::steady_clock::now();
  std::vector<std::unique_ptr<testing_support::DdhostInBackground>> runs;
  {
    const char* options = std::getenv("ASAN_OPTIONS");
    const Setting preload("LD_PRELOAD", testing_support::PreloadLibrary()),
        slow("DD_PRELOAD", "slow-fsync"), hold("DD_SLOW_FSYNC_MS", std::to_string(kHold.count())),
        asan("ASAN_OPTIONS",
             std::string(options ? options : "") + testing_support::kPreloadedOptions);
    for (int n = 0; n < kWriters; ++n)
      runs.push_back(std::make_unique<testing_support::DdhostInBackground>(
          std::vector<std::string>{"register", copies[n].string()}, copies[n].parent_path()));
  }
  std::vector<ClassRegistration> expected;
  for (int n = 0; n < kWriters; ++n) {
    SCOPED_TRACE("writer " + std::to_string(n));
    const testing_support::Result r = runs[n]->Wait();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::ranges::copy(store_module::ClassesOf(copies[n].string()), std::back_inserter(expected));
  }
  // The turns took as long as the library made them: else this showed nothing.
  EXPECT_GE(std::chrono::steady_clock::now() - started, kWriters * kHold);
  EXPECT_EQ(testing_support::ById(Entries()), testing_support::ById(expected));
}

}  // namespace
