// The way to the registration store, as ddhost's commands walk it: a link put in the store's
// place between the look and the open, root run with
// another user's home folder, the folders and the store that a change makes under any umask, a
// change that fails after making folders, and the unregister's first look. Each is refused, or
// made, as the walk's rule says, and nothing is changed or made where another user chose.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/trust/words.h"
#include "store_processes.h"
#include "store_trust.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Ddhost;
using testing_support::kRunsAsYou;
using testing_support::OtherUser;
using testing_support::Result;
using testing_support::Tree;

// What a line says of a link of `user`'s at `link` that is refused on the way to a store.
std::string LinkRefused(const std::string& link, const OtherUser& user) {
  return link + " is a symbolic link that user nobody (uid " + std::to_string(user.uid) +
         ") owns, not root, which could lead anywhere" + kRunsAsYou +
         "use a store in a folder of your own";
}

// The mode of `path` itself (a link's own), or -1 when nothing is there.
int ModeOf(const fs::path& path) {
  struct stat status {};
  return lstat(path.c_str(), &status) == 0 ? static_cast<int>(status.st_mode & 07777) : -1;
}

using StoreWayTest = testing_support::StoreWithOtherUserTest;

// A link put in the store's place after the walk looked at it, just before the store is opened
// (by the preloaded library), is looked at in turn: another user's is refused, and no module of
// the store it leads to is loaded; root's is followed, to the store it leads to, which is read,
// whose module is loaded, and which is changed.
TEST_F(StoreWayTest, ALinkThatAppearsBetweenTheLookAndTheOpenIsLookedAtInTurn) {
  const fs::path other = temp_.Path() / "other" / "registrations";
  Plant(other);
  for (const bool nobodys : {true, false}) {
    for (const char* command : {"registrations", "create KernelInformation", "register"}) {
      SCOPED_TRACE(std::string(command) + (nobodys ? ", nobody's link" : ", root's link"));
      const fs::path folder = temp_.Path() / (nobodys ? "nobody" : "root") / command;
      const fs::path store = folder / "registrations", planted = folder / "planted";
      UseStore(store);
      ASSERT_EQ(Ddhost("register").status, 0);
      fs::create_symlink(other, planted);
      if (nobodys) {
        ASSERT_EQ(lchown(planted.c_str(), nobody_->uid, nobody_->gid), 0);
      }
      const testing_support::Preloaded swap("swap-at-open",
                                            {{"DD_SWAP_PATH", store.string()},
                                             {"DD_SWAP_WITH", planted.string()},
                                             {"DD_STORE_MODULE_MARK", mark_.string()}});
      const Result r = Ddhost(command);
      ASSERT_TRUE(fs::is_symlink(store)) << "the link was not put in place";
      if (nobodys) {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "ddhost: will not use the registration store " +
                             testing_support::ShownPath(store) + ": " +
                             LinkRefused("it", *nobody_) + "\n");
        EXPECT_FALSE(fs::exists(mark_)) << "the module the store names was loaded";
      } else if (std::string(command) == "registrations") {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("Planted.KernelInformation"), std::string::npos) << r.out;
      } else if (std::string(command) == "create KernelInformation") {
        // The store the link leads to names the test module, which serves no class.
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(fs::exists(mark_))
            << "the module of the store the link leads to was not loaded";
        fs::remove(mark_);
      } else {
        // The change went where the link leads (its class replaces the planted one of the same
        // id), and the link stayed.
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string there = testing_support::ReadFile(other);
        EXPECT_NE(there.find("ZUZEVER26190401.KernelInformation"), std::string::npos) << there;
      }
    }
  }
}

// A link is "it" in a line only where it is the store's path's own last part: another user's
// link that root's link at the store's place leads to is named by its own path, and another
// user's link at the store's place is "it" also where a link on the way led there.
TEST_F(StoreWayTest, ALinkIsItOnlyWhereThePathNamesIt) {
  const fs::path store = temp_.Path() / "roots" / "registrations";
  Plant(store);
  struct Row {
    const char* what;
    fs::path path;    // the store's path
    fs::path theirs;  // the other user's link
    std::string named;
  };
  const fs::path linked = temp_.Path() / "linked";
  const Row rows[] = {
      {"root's link to another user's link", linked / "registrations", linked / "theirs",
       (linked / "theirs").string()},
      {"another user's link, through root's link to its folder", linked / "via" / "registrations",
       linked / "real" / "registrations", "it"},
  };
  fs::create_directories(linked / "real");
  fs::create_directory_symlink(linked / "real", linked / "via");
  fs::create_symlink(linked / "theirs", linked / "registrations");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fs::create_symlink(store, row.theirs);
    ASSERT_EQ(lchown(row.theirs.c_str(), nobody_->uid, nobody_->gid), 0);
    ExpectRefusedByEveryCommand(row.path, LinkRefused(row.named, *nobody_), linked);
  }
}

// Root run with another user's home folder (as `sudo -E` leaves it), where that user put a link
// at the store's place: to a file of root's that reads as an empty store, or to a file not
// there. Root's register is refused, saying that HOME is that user's and how root uses a store of
// its own, and replaces, makes or stamps nothing there or where the link leads.
TEST_F(StoreWayTest, RootWithAnotherUsersHomeChangesNothingThere) {
  const fs::path home = temp_.Path() / "home";
  const fs::path rootsFile = temp_.Path() / "roots" / "file";
  fs::create_directories(rootsFile.parent_path());
  std::ofstream(rootsFile) << "# only a comment, as an empty store reads\n";
  struct Row {
    const char* what;
    fs::path target;
  };
  // Root's home folder, as the user database gives it.
  const passwd* root = getpwuid(0);
  ASSERT_NE(root, nullptr);
  const std::string roots = root->pw_dir;
  const Row rows[] = {{"a link to a file of root's", rootsFile},
                      {"a link to a file not there", temp_.Path() / "roots" / "made by root"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove_all(home);
    const fs::path store = home / ".config" / "ddplatform" / "registrations";
    fs::create_directories(store.parent_path());
    fs::create_symlink(row.target, store);
    for (const fs::path& part : {home, home / ".config", store.parent_path(), store}) {
      ASSERT_EQ(lchown(part.c_str(), nobody_->uid, nobody_->gid), 0);
    }
    const testing_support::Setting unset("DD_REGISTRATION_STORE", "");
    const testing_support::Setting noConfig("XDG_CONFIG_HOME", "");
    const testing_support::Setting theirs("HOME", home.string());
    const std::vector<std::string> before = Tree(temp_.Path());
    const Result r = Ddhost("register");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ddhost: will not use the registration store " +
                         testing_support::ShownPath(store) + ": the folder " + home.string() +
                         " is owned by user nobody (uid " + std::to_string(nobody_->uid) +
                         "), not root, who could put another store there" + kRunsAsYou + "HOME (" +
                         home.string() + ") is a folder of user nobody (uid " +
                         std::to_string(nobody_->uid) +
                         "), not yours, as sudo -E leaves it: use a store of root's, with sudo -H, "
                         "which sets HOME to root's home folder, or with DD_REGISTRATION_STORE=" +
                         platform::ShellWord(roots + "/.config/ddplatform/registrations") + "\n");
    EXPECT_EQ(Tree(temp_.Path()), before);
  }
}

// The folders and the store that a change makes: no write permission for anyone but their
// owner, and readable by all, whatever the umask (000, 077, 777), as root and as another user
// in a folder of its own; root's new store serves another user. The lock file it makes is its
// owner's alone (mode 0600): no one else may open it, and so no one else may hold its lock.
TEST_F(StoreWayTest, WhatAChangeMakesIsItsOwnersToWriteWhateverTheUmask) {
  const std::string asNobody = testing_support::AsUserInShell(*nobody_);
  for (const char* mask : {"000", "077", "777"}) {
    for (const bool root : {true, false}) {
      SCOPED_TRACE(std::string("umask ") + mask + (root ? " as root" : " as nobody"));
      const fs::path top = temp_.Path() / (std::string(mask) + (root ? "root" : "nobody"));
      fs::create_directories(top);
      if (!root) {
        ASSERT_EQ(chown(top.c_str(), nobody_->uid, nobody_->gid), 0);
      }
      const fs::path store = top / "a" / "b" / "registrations";
      UseStore(store);
      const Result r =
          Ddhost("register", {}, {}, std::string("umask ") + mask, root ? "" : asNobody);
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(ModeOf(top / "a"), 0755);
      EXPECT_EQ(ModeOf(top / "a" / "b"), 0755);
      EXPECT_EQ(ModeOf(store), 0644);
      EXPECT_EQ(ModeOf(store.string() + platform::kRegistrationLockSuffix), 0600);
      if (root) {
        const Result listed = Ddhost("registrations", {}, {}, {}, asNobody);
        EXPECT_EQ(listed.status, 0) << listed.err;
      }
    }
  }
}

// A change that fails once it has made the folders of a new store (its lock refused, its write
// cut short) leaves none of them, nor the lock file it made in them.
TEST_F(StoreWayTest, AChangeThatFailsLeavesNoFolderItMade) {
  const fs::path top = temp_.Path() / "failing";
  fs::create_directories(top);
  const fs::path store = top / "new" / "store" / "registrations";
  UseStore(store);
  {
    const testing_support::Preloaded noLocks("no-flock", {});
    const Result r = Ddhost("register");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ddhost: cannot change the registration store " +
                         testing_support::ShownPath(store) +
                         ": cannot lock its lock file registrations.lock: No locks available\n");
  }
  EXPECT_EQ(Tree(top), std::vector<std::string>{});
  testing_support::Gate gate;
  testing_support::ChangeInChild cut(
      [](std::string* why) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit none{0, 0};
        setrlimit(RLIMIT_FSIZE, &none);
        const platform::ClassRegistration c{
            platform::Guid::FromName("cut"), "Cut.Class", "/cut.so", "Both", {}, "1.0"};
        return platform::RegisterClasses(std::span(&c, 1), why);
      },
      gate);
  gate.Open();
  const testing_support::ChildChange c = cut.Wait();
  EXPECT_EQ(c.hr, REGDB_E_WRITEREGDB);
  EXPECT_EQ(testing_support::WithDrawnLettersAsStar(c.why),
            "cannot write its temporary file registrations.new-*: File too large");
  EXPECT_EQ(Tree(top), std::vector<std::string>{});
}

// The unregister's first look, which decides whether there is anything to remove at all, walks
// as every command does: another user's link to a store that holds none of the module's classes
// is refused, not read as a store with nothing to remove.
TEST_F(StoreWayTest, TheUnregistersFirstLookIsRefusedAsEveryRead) {
  const fs::path store = temp_.Path() / "roots" / "registrations";
  fs::create_directories(store.parent_path());
  std::ofstream(store) << testing_support::StoreText({{platform::Guid::FromName("another class"),
                                                       "Another.Class",
                                                       "/another.so",
                                                       "Both",
                                                       {},
                                                       "1.0"}});
  const fs::path link = temp_.Path() / "linked" / "registrations";
  fs::create_directories(link.parent_path());
  fs::create_symlink(store, link);
  ASSERT_EQ(lchown(link.c_str(), nobody_->uid, nobody_->gid), 0);
  UseStore(link);
  const Result r = Ddhost("unregister");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ddhost: will not use the registration store " +
                       testing_support::ShownPath(link) + ": " + LinkRefused("it", *nobody_) +
                       "\n");
}

}  // namespace
