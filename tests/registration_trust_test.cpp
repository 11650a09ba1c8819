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

#include "store_trust.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Ddhost;
using testing_support::GroupOf;
using testing_support::kRunsAsYou;
using testing_support::OtherUser;
using testing_support::Result;
using testing_support::SharedFolder;
using testing_support::StoreTrustTest;
using testing_support::Tree;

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
// whose owner counts, so it is refused all the same, and no module it names is loaded. So it is
// when the store as it was is put back once the other is open: what was opened counts, not what
// the path names afterwards.
TEST_F(StoreTrustTest, AStorePutInPlaceAfterALookIsRefused) {
  const std::optional<OtherUser> nobody = testing_support::Nobody();
  if (!nobody) GTEST_SKIP() << testing_support::kNoOtherUser;
  for (const bool putBack : {false, true}) {
    for (const char* command : {"registrations", "create KernelInformation", "register"}) {
      SCOPED_TRACE(std::string(command) + (putBack ? ", put back once open" : ""));
      const fs::path folder = temp_.Path() / (putBack ? "put back" : "swapped") / command;
      const fs::path store = folder / "registrations", planted = folder / "planted",
                     back = folder / "back";
      UseStore(store);
      ASSERT_EQ(Ddhost("register").status, 0);
      if (putBack) fs::copy_file(store, back);
      PlantOf(*nobody, planted);
      ASSERT_FALSE(HasFailure());
      std::vector<std::pair<const char*, std::string>> settings = {
          {"DD_SWAP_PATH", store.string()},
          {"DD_SWAP_WITH", planted.string()},
          {"DD_STORE_MODULE_MARK", mark_.string()}};
      if (putBack) settings.emplace_back("DD_SWAP_AFTER", back.string());
      const testing_support::Preloaded swap("swap-at-open", settings);
      const Result r = Ddhost(command);
      EXPECT_FALSE(fs::exists(planted)) << "the planted store was not put in place";
      EXPECT_FALSE(fs::exists(back)) << "the store was not put back";
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "ddhost: will not use the registration store " +
                           testing_support::ShownPath(store) + ": user nobody (uid " +
                           std::to_string(nobody->uid) + ") owns it, not root" + kRunsAsYou +
                           "use a store of your own\n");
      EXPECT_FALSE(fs::exists(mark_)) << "the module the store names was loaded";
    }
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
