// The files a change of the registration store uses, and what it refuses before it makes
// anything: the lock file beside the store (a regular file of the caller's only, opened for
// reading, never through a link, made when missing with mode 0600; another user's neither used
// nor removed), a store path that is a link (changed where it leads, under one lock for every
// name), and a store path that names something other than a regular file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "other_user.h"
#include "platform/registration_store.h"
#include "platform/trust/path_walk.h"
#include "platform/trust/words.h"
#include "store_fixture.h"
#include "store_processes.h"

namespace {

using platform::ClassRegistration;
using platform::Guid;
using testing_support::ById;
using testing_support::ReadFile;
using testing_support::Tree;
namespace fs = std::filesystem;

const ClassRegistration kFirst = testing_support::TestClass("files", "first");
const ClassRegistration kSecond = testing_support::TestClass("files", "second");

HRESULT Register(const ClassRegistration& c, std::string* why = nullptr) {
  return platform::RegisterClasses(std::span(&c, 1), why);
}

// Registers `c` in a process of its own, as `user` when given; how that change ended.
testing_support::ChildChange RegisterAs(const std::optional<testing_support::OtherUser>& user,
                                        const ClassRegistration& c) {
  return testing_support::ChangeAs(user, [&c](std::string* why) { return Register(c, why); });
}

using RegistrationFilesTest = testing_support::StoreTest;

// What stands where the lock file belongs, made at `lock`, with `elsewhere` a folder beside the
// store's for the files a link there leads to; and why a change then fails ("" when it
// succeeds). A change makes the lock file when nothing is there, as a regular file of mode
// 0600 whatever the umask, so that no one else may open it; anything but a regular file it refuses
// without making, opening or changing a thing: a link is not followed, whether or not the file it
// leads to is there.
TEST_F(RegistrationFilesTest, TheLockFileIsARegularFileOrTheChangeIsRefused) {
  struct Row {
    const char* what;
    std::function<void(const fs::path& lock, const fs::path& elsewhere)> make;
    std::string why;
  };
  const std::string refused = "its lock file registrations.lock is ";
  const Row rows[] = {
      {"nothing", [](const fs::path&, const fs::path&) {}, ""},
      {"a link to a file not there",
       [](const fs::path& lock, const fs::path& elsewhere) {
         fs::create_symlink(elsewhere / "made through the link", lock);
       },
       refused + "a symbolic link, not a regular file"},
      {"a link to a file",
       [](const fs::path& lock, const fs::path& elsewhere) {
         std::ofstream(elsewhere / "a file of its own") << "not to be opened\n";
         fs::create_symlink(elsewhere / "a file of its own", lock);
       },
       refused + "a symbolic link, not a regular file"},
      {"a folder", [](const fs::path& lock, const fs::path&) { fs::create_directory(lock); },
       refused + "a directory, not a regular file"},
      {"a FIFO",
       [](const fs::path& lock, const fs::path&) { ASSERT_EQ(mkfifo(lock.c_str(), 0644), 0); },
       refused + "a FIFO, not a regular file"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const fs::path folder = temp_.Path() / row.what;
    UseStore(folder / "store" / "registrations");
    ASSERT_EQ(Register(kFirst), S_OK);
    const fs::path lock = platform::RegistrationLockPath();
    ASSERT_TRUE(fs::remove(lock));
    fs::create_directories(folder / "elsewhere");
    ASSERT_NO_FATAL_FAILURE(row.make(lock, folder / "elsewhere"));
    const std::vector<std::string> before = Tree(folder);

    const mode_t umask_was = umask(077);
    std::string why;
    const HRESULT hr = Register(kSecond, &why);
    umask(umask_was);
    if (row.why.empty()) {
      ASSERT_EQ(hr, S_OK) << why;
      struct stat status {};
      ASSERT_EQ(lstat(lock.c_str(), &status), 0);
      EXPECT_TRUE(S_ISREG(status.st_mode));
      EXPECT_EQ(status.st_mode & 07777, 0600u);
      EXPECT_EQ(ById(Entries()), ById({kFirst, kSecond}));
    } else {
      EXPECT_EQ(hr, REGDB_E_WRITEREGDB);
      EXPECT_EQ(why, row.why);
      EXPECT_EQ(Tree(folder), before);
    }
  }
}

// A lock file that another user owns is neither used nor removed, as whoever may open it could
// hold its lock and keep every change out: the change is refused at once (it does not wait for
// the hold its owner keeps meanwhile), with the line that names the lock file and its owner,
// and everything in the store's folder stays as it was. Both ways: root beside a lock file of
// nobody's in a folder of root's, nobody beside one of root's in a folder of nobody's; each
// may remove it from its own folder, and the line says so.
TEST_F(RegistrationFilesTest, AnotherUsersLockFileIsNeitherUsedNorRemoved) {
  const std::optional<testing_support::OtherUser> nobody = testing_support::Nobody();
  if (!nobody) GTEST_SKIP() << testing_support::kNoOtherUser;
  OpenToOthers();
  const testing_support::OtherUser root{0, 0};
  for (const bool asNobody : {false, true}) {
    const std::optional<testing_support::OtherUser> caller =
        asNobody ? nobody : std::optional<testing_support::OtherUser>();
    const testing_support::OtherUser& owner = asNobody ? root : *nobody;
    SCOPED_TRACE(asNobody ? "nobody beside root's" : "root beside nobody's");
    UseStore(temp_.Path() / (asNobody ? "nobody" : "root") / "registrations");
    fs::create_directories(store_.parent_path());
    if (asNobody) {
      ASSERT_EQ(chown(store_.parent_path().c_str(), nobody->uid, nobody->gid), 0);
    }
    ASSERT_EQ(RegisterAs(caller, kFirst).hr, S_OK);
    const fs::path lock = store_.string() + platform::kRegistrationLockSuffix;
    platform::Descriptor held;
    ASSERT_NO_FATAL_FAILURE(testing_support::PlantHeldLockFile(owner, 0644, lock, &held));
    const std::vector<std::string> before = Tree(store_.parent_path());

    const testing_support::ChildChange c = RegisterAs(caller, kSecond);
    EXPECT_EQ(c.hr, REGDB_E_WRITEREGDB);
    EXPECT_EQ(c.why, "its lock file registrations.lock belongs to " +
                         platform::UserInWords(owner.uid) +
                         ", not you, who could hold its lock and keep every change out; remove "
                         "it (rm " +
                         lock.string() + "), or use a store in a folder of your own");
    EXPECT_EQ(Tree(store_.parent_path()), before);
  }
}

// A writer that may not make the lock file, or not open its own one there, changes nothing and
// gives the system's reason for the step that failed. Run as the user nobody: in a folder of
// root's with no store and no lock file yet, and in a folder of its own beside a lock file of
// its own that it gave itself no right to read (mode 0200, which no one else may open either).
TEST_F(RegistrationFilesTest, ALockFileThatCannotBeMadeOrOpenedIsSaidSo) {
  const std::optional<testing_support::OtherUser> nobody = testing_support::Nobody();
  if (!nobody) GTEST_SKIP() << testing_support::kNoOtherUser;
  struct Row {
    const char* what;
    bool own;  // a folder of nobody's with nobody's lock file in it; else a folder of root's
    std::string why;
  };
  const Row rows[] = {
      {"a folder of root's", false,
       "cannot make its lock file registrations.lock: Permission denied"},
      {"a lock file one may not read", true,
       "cannot open its lock file registrations.lock: Permission denied"},
  };
  OpenToOthers();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    UseStore(temp_.Path() / row.what / "registrations");
    fs::create_directories(store_.parent_path());
    fs::permissions(store_.parent_path(), fs::perms::owner_all | fs::perms::group_read |
                                              fs::perms::group_exec | fs::perms::others_read |
                                              fs::perms::others_exec);
    if (row.own) {
      const fs::path lock = store_.string() + platform::kRegistrationLockSuffix;
      std::ofstream(lock).close();
      ASSERT_EQ(chmod(lock.c_str(), 0200), 0);
      for (const fs::path& part : {store_.parent_path(), lock}) {
        ASSERT_EQ(chown(part.c_str(), nobody->uid, nobody->gid), 0);
      }
    }
    const std::vector<std::string> before = Tree(store_.parent_path());
    const testing_support::ChildChange c = RegisterAs(nobody, kSecond);
    EXPECT_EQ(c.hr, REGDB_E_WRITEREGDB);
    EXPECT_EQ(c.why, row.why);
    EXPECT_EQ(Tree(store_.parent_path()), before);
  }
}

// A store path that is a link is changed where it leads: a change through the link and one
// through the file it leads to are both seen through either name, the link stays a link, and
// one lock file, beside the file, serves both. A link to a store not there yet makes it there.
TEST_F(RegistrationFilesTest, AStoreThatIsALinkIsChangedWhereItLeads) {
  const fs::path target = temp_.Path() / "real" / "registrations";
  const fs::path link = temp_.Path() / "named" / "registrations";
  fs::create_directories(link.parent_path());
  fs::create_symlink("../real/registrations", link);

  UseStore(link);
  ASSERT_EQ(Register(kFirst), S_OK) << platform::LastStoreChangeFailure();
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target))) << "made where the link leads";
  UseStore(target);
  ASSERT_EQ(Register(kSecond), S_OK) << platform::LastStoreChangeFailure();
  for (const fs::path& name : {link, target}) {
    SCOPED_TRACE(name.string());
    UseStore(name);
    EXPECT_EQ(ById(Entries()), ById({kFirst, kSecond}));
    EXPECT_TRUE(fs::equivalent(platform::RegistrationLockPath(), target.string() + ".lock"));
  }
  UseStore(link);
  ASSERT_EQ(platform::UnregisterClasses(std::span(&kFirst.clsid, 1)), S_OK);
  UseStore(target);
  EXPECT_EQ(Entries(), std::vector<ClassRegistration>{kSecond});

  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Tree(link.parent_path()),
            std::vector<std::string>{"registrations " + std::to_string(S_IFLNK)});
  EXPECT_TRUE(fs::exists(target.string() + ".lock"));
}

// Writers through a link and through the file it leads to, all at once, take one lock: no
// class is lost.
TEST_F(RegistrationFilesTest, WritersThroughEveryNameOfOneStoreTakeOneLock) {
  constexpr int kWriters = 24;
  const fs::path target = temp_.Path() / "real" / "registrations";
  const fs::path link = temp_.Path() / "named" / "registrations";
  fs::create_directories(link.parent_path());
  fs::create_symlink(target, link);
  auto classOf = [](int n) {
    return ClassRegistration{
        Guid::FromName("named " + std::to_string(n)), "Named.Class", "/n.so", "Both", {}, "1.0"};
  };
  std::vector<std::unique_ptr<testing_support::ChangeInChild>> children;
  testing_support::Gate gate;
  for (int n = 0; n < kWriters; ++n)
    children.push_back(std::make_unique<testing_support::ChangeInChild>(
        [&, n](std::string* why) {
          setenv("DD_REGISTRATION_STORE", (n % 2 ? link : target).c_str(), 1);
          return Register(classOf(n), why);
        },
        gate));
  gate.Open();
  std::vector<ClassRegistration> expected;
  for (int n = 0; n < kWriters; ++n) {
    const testing_support::ChildChange c = children[n]->Wait();
    EXPECT_EQ(c.hr, S_OK) << "writer " << n << ": " << c.why;
    expected.push_back(classOf(n));
  }
  UseStore(target);
  EXPECT_EQ(ById(Entries()), ById(expected));
  EXPECT_TRUE(fs::is_symlink(link));
}

// In a folder that all may write and only owners remove from (as /tmp), a link that another
// user made is not followed, whatever the system's own setting for such links: a change and a
// read alike are refused, and nothing is made, read or changed where it leads.
TEST_F(RegistrationFilesTest, AnotherUsersLinkInASharedFolderIsNotFollowed) {
  const std::optional<testing_support::OtherUser> nobody = testing_support::Nobody();
  if (!nobody) GTEST_SKIP() << testing_support::kNoOtherUser;
  const fs::path shared = temp_.Path() / "shared";
  fs::create_directories(shared);
  fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
  const fs::path mine = temp_.Path() / "mine";
  fs::create_directories(mine);
  const fs::path link = shared / "registrations";
  fs::create_symlink(mine / "registrations", link);
  ASSERT_EQ(lchown(link.c_str(), nobody->uid, nobody->gid), 0);
  UseStore(link);
  const std::string refused =
      "it is a symbolic link that user nobody (uid " + std::to_string(nobody->uid) +
      ") owns, not root, which could lead anywhere, and the modules a store names would run as "
      "you; use a store in a folder of your own";
  std::string why;
  EXPECT_EQ(Register(kFirst, &why), E_ACCESSDENIED);
  EXPECT_EQ(why, refused);
  EXPECT_EQ(Tree(mine), std::vector<std::string>{});
  // A store there, the caller's own, is not read through the link either.
  UseStore(mine / "registrations");
  ASSERT_EQ(Register(kFirst), S_OK);
  UseStore(link);
  std::vector<ClassRegistration> read;
  why.clear();
  EXPECT_EQ(platform::ReadRegistrations(&read, &why), E_ACCESSDENIED);
  EXPECT_EQ(why, refused);
  EXPECT_EQ(read, std::vector<ClassRegistration>{});
  EXPECT_EQ(Tree(shared), std::vector<std::string>{"registrations " + std::to_string(S_IFLNK)});
}

// A store path that names something other than a regular file (or a folder, there or not) is
// refused as a reader refuses it, before any folder or lock file is made.
TEST_F(RegistrationFilesTest, AStorePathThatIsNoFileIsRefusedBeforeAnythingIsMade) {
  struct Row {
    const char* what;
    std::string path;
    std::string why;
  };
  const fs::path fifo = temp_.Path() / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  fs::create_directories(temp_.Path() / "folder");
  fs::create_symlink(fifo, temp_.Path() / "link to the fifo");
  const Row rows[] = {
      {"a FIFO", fifo.string(), "a FIFO"},
      {"a link to a FIFO", (temp_.Path() / "link to the fifo").string(), "a FIFO"},
      {"a folder", (temp_.Path() / "folder").string(), "a directory"},
      {"a folder in folders not there", (temp_.Path() / "new" / "folder").string() + "/",
       "its path ends in \"/\", which names a folder, not a file; name the store's file "
       "itself"},
      {"the root folder", "/", "a directory"},
      {"a device", "/dev/null", "a character device"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    UseStore(row.path);
    const std::vector<std::string> before = Tree(temp_.Path());
    const bool lock_was_there = fs::exists(fs::symlink_status(row.path + ".lock"));
    std::string why;
    EXPECT_EQ(Register(kFirst, &why), REGDB_E_READREGDB);
    EXPECT_EQ(why, row.why);
    EXPECT_EQ(platform::LastStoreChangeFailure(), row.why);
    EXPECT_EQ(Tree(temp_.Path()), before);
    EXPECT_EQ(fs::exists(fs::symlink_status(row.path + ".lock")), lock_was_there);
  }
}

}  // namespace
