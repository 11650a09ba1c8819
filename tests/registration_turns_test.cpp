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

#include "platform/registration_store.h"
#include "store_fixture.h"
#include "store_module/classes.h"
#include "store_processes.h"

namespace {

using platform::ClassRegistration;

// Sets an environment variable for the processes started while it lives, and puts back what
// was there before.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* was = std::getenv(name)) was_ = was;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (was_)
      setenv(name_, was_->c_str(), 1);
    else
      unsetenv(name_);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> was_;
};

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
    const ScopedVariable preload("LD_PRELOAD", std::string(DD_BIN_DIR) + "/" DD_PRELOAD_STORE_FILE);
    const ScopedVariable hold("DD_SLOW_FSYNC_MS", std::to_string(kHold.count()));
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's runtime insists on coming first among the libraries a process loads; a
    // preloaded one comes before it, harmlessly here.
    const char* options = std::getenv("ASAN_OPTIONS");
    const ScopedVariable asan("ASAN_OPTIONS",
                              std::string(options ? options : "") + ":verify_asan_link_order=0");
#endif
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
