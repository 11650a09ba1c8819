// What the tests of whose registration store, and whose module, is used share: a store
// planted in a test's folder that names the store's test module (which leaves a mark when it is
// loaded), every command's refusal of a store, and ddhost run with the test library preloaded.
#pragma once
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ddhost_process.h"
#include "host/component_ids.h"
#include "other_user.h"
#include "platform/registration_store.h"
#include "store_fixture.h"

namespace testing_support {

namespace fs = std::filesystem;

// How a store that is not used goes on after the store's path, in every command's line.
inline const std::string kRunsAsYou = ", and the modules a store names would run as you; ";

class StoreTrustTest : public testing_support::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    OpenToOthers();
    module_ = testing_support::StoreModuleCopy(temp_.Path() / "module");
  }

  // Writes at `store` a store that names the test module (or `module`), which leaves a mark
  // when it is loaded, for the component's KernelInformation class: what a store planted by
  // someone else could hold.
  void Plant(const fs::path& store,
             fs::perms perms = fs::perms::owner_read | fs::perms::owner_write |
                               fs::perms::group_read | fs::perms::others_read,
             const std::string& module = {}) {
    fs::create_directories(store.parent_path());
    std::ofstream(store) << StoreText({{host::CLSID_KernelInformation,
                                        "Planted.KernelInformation",
                                        module.empty() ? module_.string() : module,
                                        "Apartment",
                                        {},
                                        "1.0"}});
    fs::permissions(store, perms);
  }

  // Plants a store at `store` as Plant does, and makes it `owner`'s; `store`.
  fs::path PlantOf(const OtherUser& owner, const fs::path& store) {
    Plant(store);
    EXPECT_EQ(chown(store.c_str(), owner.uid, owner.gid), 0);
    return store;
  }

  // Every command that uses the store refuses the one at `store`: exit status 1, the line that
  // says `why`, no module loaded and nothing below `folder` made or changed.
  void ExpectRefusedByEveryCommand(const fs::path& store, const std::string& why,
                                   const fs::path& folder) {
    UseStore(store);
    const testing_support::Setting mark("DD_STORE_MODULE_MARK", mark_.string());
    for (const char* command :
         {"registrations", "create KernelInformation", "register", "unregister"}) {
      SCOPED_TRACE(command);
      const std::vector<std::string> before = Tree(folder);
      const Result r = Ddhost(command);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "ddhost: will not use the registration store " +
                           testing_support::ShownPath(store) + ": " + why + "\n");
      EXPECT_FALSE(fs::exists(mark_)) << "the module the store names was loaded";
      EXPECT_EQ(Tree(folder), before);
    }
  }

  fs::path module_;
  fs::path mark_ = temp_.Path() / "mark";
};

// The same, for tests that need another user, which skip themselves where there is none.
class StoreWithOtherUserTest : public StoreTrustTest {
 protected:
  void SetUp() override {
    StoreTrustTest::SetUp();
    nobody_ = Nobody();
    if (!nobody_) GTEST_SKIP() << kNoOtherUser;
  }
  std::optional<OtherUser> nobody_;
};

// A folder that every user may write and only owners remove from, as /tmp.
inline fs::path SharedFolder(const fs::path& path) {
  fs::create_directories(path);
  fs::permissions(path, fs::perms::all | fs::perms::sticky_bit);
  return path;
}

inline std::string GroupOf(const fs::path& file) {
  struct stat status {};
  const group* named = stat(file.c_str(), &status) == 0 ? getgrgid(status.st_gid) : nullptr;
  return named ? named->gr_name : "?";
}

// The test library preloaded into the processes a test starts while it lives, to behave as
// `mode` says (DD_PRELOAD), with the settings `more` of that mode.
class Preloaded {
 public:
  Preloaded(const std::string& mode, const std::vector<std::pair<const char*, std::string>>& more) {
    const char* options = std::getenv("ASAN_OPTIONS");
    settings_.push_back(std::make_unique<Setting>("LD_PRELOAD", PreloadLibrary()));
    settings_.push_back(std::make_unique<Setting>("DD_PRELOAD", mode));
    settings_.push_back(std::make_unique<Setting>(
        "ASAN_OPTIONS", std::string(options ? options : "") + kPreloadedOptions));
    for (const auto& [name, value] : more)
      settings_.push_back(std::make_unique<Setting>(name, value));
  }

 private:
  std::vector<std::unique_ptr<Setting>> settings_;
};

}  // namespace testing_support
