// Whose registration store is used: only one that the caller or root owns and that no one else
// may write, as the modules it names run as whoever creates their classes. Any other store is
// refused by every command, reading as changing, with one line that says what is wrong and how
// to go on; no module it names is loaded, and it is left as it was.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ddhost_process.h"
#include "host/component_ids.h"
#include "other_user.h"
#include "platform/registration_store.h"
#include "store_fixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Ddhost;
using testing_support::OtherUser;
using testing_support::Result;
using testing_support::Tree;

// How a store that is not used goes on after the store's path, in every command's line.
const std::string kRunsAsYou = ", and the modules a store names would run as you; ";

class StoreTrustTest : public testing_support::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    OpenToOthers();
    module_ = testing_support::StoreModuleCopy(temp_.Path() / "module");
  }

  // Writes at `store` a store that names the test module, which leaves a mark when it is
  // loaded, for the component's KernelInformation class: what a store planted by someone else
  // could hold.
  void Plant(const fs::path& store,
             fs::perms perms = fs::perms::owner_read | fs::perms::owner_write |
                               fs::perms::group_read | fs::perms::others_read) {
    fs::create_directories(store.parent_path());
    std::ofstream(store) << host::CLSID_KernelInformation.ToString()
                         << "\tPlanted.KernelInformation\t" << module_.string() << "\tApartment\t"
                         << platform::Guid{}.ToString() << "\t1.0\n";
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
      EXPECT_EQ(r.err, "ddhost: will not use the registration store " + store.string() + ": " +
                           why + "\n");
      EXPECT_FALSE(fs::exists(mark_)) << "the module the store names was loaded";
      EXPECT_EQ(Tree(folder), before);
    }
  }

  fs::path module_;
  fs::path mark_ = temp_.Path() / "mark";
};

// A folder that every user may write and only owners remove from, as /tmp.
fs::path SharedFolder(const fs::path& path) {
  fs::create_directories(path);
  fs::permissions(path, fs::perms::all | fs::perms::sticky_bit);
  return path;
}

std::string GroupOf(const fs::path& file) {
  struct stat status {};
  const group* named = stat(file.c_str(), &status) == 0 ? getgrgid(status.st_gid) : nullptr;
  return named ? named->gr_name : "?";
}

// A store of one's own that others may write: its group, every other user, or both.
TEST_F(StoreTrustTest, AStoreThatOthersMayWriteIsRefused) {
  using fs::perms;
  const perms read =
      perms::owner_read | perms::owner_write | perms::group_read | perms::others_read;
  struct Row {
    const char* what;
    perms given;
    std::string who;  // who may write it, as the line says
    const char* mode;
  };
  const std::string group = "its group (" + GroupOf(temp_.Path()) + ")";
  const Row rows[] = {
      {"its group", read | perms::group_write, group, "0664"},
      {"every user", read | perms::others_write, "every other user", "0646"},
      {"its group and every user", read | perms::group_write | perms::others_write,
       group + " and every other user", "0666"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A folder whose name has a space: the command the line gives quotes the path.
    const fs::path store = temp_.Path() / row.what / "registrations";
    Plant(store, row.given);
    ExpectRefusedByEveryCommand(store,
                                row.who + " may write it (mode " + row.mode + ")" + kRunsAsYou +
                                    "take that right away (chmod go-w '" + store.string() +
                                    "'), or use a store of your own",
                                store.parent_path());
  }
}

// Another user's store, in a folder that all may write and in one of the caller's own, and
// another user's link in a folder that all may write, to a store of the caller's own.
TEST_F(StoreTrustTest, AnotherUsersStoreOrLinkIsRefused) {
  const std::optional<OtherUser> nobody = testing_support::Nobody();
  if (!nobody) GTEST_SKIP() << testing_support::kNoOtherUser;
  const std::string user = "user nobody (uid " + std::to_string(nobody->uid) + ")";
  const std::string owned = user + " owns it, not root" + kRunsAsYou + "use a store of your own";
  struct Row {
    const char* what;
    std::function<fs::path(const fs::path& folder)> make;  // the store path, below `folder`
    std::string why;
  };
  const Row rows[] = {
      {"another user's store in a shared folder",
       [&](const fs::path& folder) {
         return PlantOf(*nobody, SharedFolder(folder) / "registrations");
       },
       owned},
      {"another user's store in a folder of one's own",
       [&](const fs::path& folder) { return PlantOf(*nobody, folder / "registrations"); }, owned},
      {"another user's link in a shared folder",
       [&](const fs::path& folder) {
         const fs::path store = folder / "mine" / "registrations";
         Plant(store);
         const fs::path link = SharedFolder(folder / "shared") / "registrations";
         fs::create_symlink(store, link);
         EXPECT_EQ(lchown(link.c_str(), nobody->uid, nobody->gid), 0);
         return link;
       },
       "it is a symbolic link that " + user + " owns, not root, which could lead anywhere" +
           kRunsAsYou + "use a store in a folder of your own"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const fs::path folder = temp_.Path() / row.what;
    const fs::path store = row.make(folder);
    ASSERT_FALSE(HasFailure());
    ExpectRefusedByEveryCommand(store, row.why, folder);
  }
}

// Another user's store put in the place of one's own after the look at the store's path, just
// before it is opened (by a library preloaded into ddhost): the file that is read is the one
// whose owner counts, so it is refused all the same, and no module it names is loaded.
TEST_F(StoreTrustTest, AStorePutInPlaceAfterALookIsRefused) {
  const std::optional<OtherUser> nobody = testing_support::Nobody();
  if (!nobody) GTEST_SKIP() << testing_support::kNoOtherUser;
  for (const char* command : {"registrations", "create KernelInformation", "register"}) {
    SCOPED_TRACE(command);
    const fs::path folder = temp_.Path() / "swapped" / command;
    const fs::path store = folder / "registrations", planted = folder / "planted";
    UseStore(store);
    ASSERT_EQ(Ddhost("register").status, 0);
    PlantOf(*nobody, planted);
    ASSERT_FALSE(HasFailure());
    const char* options = std::getenv("ASAN_OPTIONS");
    const testing_support::Setting preload("LD_PRELOAD", testing_support::PreloadLibrary()),
        swap("DD_PRELOAD", "swap-at-open"), at("DD_SWAP_PATH", store.string()),
        with("DD_SWAP_WITH", planted.string()), mark("DD_STORE_MODULE_MARK", mark_.string()),
        asan("ASAN_OPTIONS",
             std::string(options ? options : "") + testing_support::kPreloadedOptions);
    const Result r = Ddhost(command);
    EXPECT_FALSE(fs::exists(planted)) << "the planted store was not put in place";
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ddhost: will not use the registration store " + store.string() +
                         ": user nobody (uid " + std::to_string(nobody->uid) +
                         ") owns it, not root" + kRunsAsYou + "use a store of your own\n");
    EXPECT_FALSE(fs::exists(mark_)) << "the module the store names was loaded";
  }
}

// A store of root's serves another user, and a user's own store serves that user: each lists
// its classes and creates one, and the user registers into a store of its own.
TEST_F(StoreTrustTest, RootsStoreAndOnesOwnServe) {
  const std::optional<OtherUser> nobody = testing_support::Nobody();
  if (!nobody) GTEST_SKIP() << testing_support::kNoOtherUser;
  const std::string as_nobody = testing_support::AsUserInShell(*nobody);
  const fs::path roots = temp_.Path() / "root" / "registrations";
  const fs::path own = temp_.Path() / "nobody" / "registrations";
  fs::create_directories(own.parent_path());
  ASSERT_EQ(chown(own.parent_path().c_str(), nobody->uid, nobody->gid), 0);
  UseStore(roots);
  ASSERT_EQ(Ddhost("register").status, 0);
  for (const fs::path& store : {roots, own}) {
    SCOPED_TRACE(store.string());
    UseStore(store);
    if (store == own) {
      const Result r = Ddhost("register", {}, {}, {}, as_nobody);
      ASSERT_EQ(r.status, 0) << r.err;
    }
    Result r = Ddhost("registrations", {}, {}, {}, as_nobody);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), store.string() + ": 2 classes");
    r = Ddhost("create KernelInformation", {}, {}, {}, as_nobody);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("created ZUZEVER26190401.KernelInformation from ", 0), 0u) << r.out;
  }
  struct stat status {};
  ASSERT_EQ(stat(own.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, nobody->uid) << "the store made by its first change is the user's own";
}

}  // namespace
