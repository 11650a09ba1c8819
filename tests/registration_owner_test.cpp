// Whose changes a registration store takes: only its owner's. Another user who may read it (as
// every user reads a store of root's), or who could even replace it (a member of a group that
// may write its folder), is refused before anything is made or locked, and again under the lock
// on the store read there. The files beside the store that a change uses are held to the same
// rule: a lock file that another user may open or owns, and another user's temporary file, are
// never what keeps a change out or what it writes through.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "platform/registration_store.h"
#include "platform/trust/path_walk.h"
#include "platform/trust/words.h"
#include "store_fixture.h"
#include "store_processes.h"
#include "store_trust.h"
#include "user_database.h"

namespace {

namespace fs = std::filesystem;
using platform::ClassRegistration;
using platform::Guid;
using testing_support::ChildChange;
using testing_support::Ddhost;
using testing_support::kRunsAsYou;
using testing_support::OtherUser;
using testing_support::ReadFile;
using testing_support::Result;
using testing_support::Tree;

const ClassRegistration kFirst = testing_support::TestClass("owner", "first");
const ClassRegistration kSecond = testing_support::TestClass("owner", "second");
const ClassRegistration kThird = testing_support::TestClass("owner", "third");

// Registers `c` in a process of its own, as `user` when given; how that change ended.
ChildChange RegisterAs(const std::optional<OtherUser>& user, const ClassRegistration& c) {
  return testing_support::ChangeAs(
      user, [&c](std::string* why) { return platform::RegisterClasses(std::span(&c, 1), why); });
}

// The ids of the classes the store holds, in order, read in a process of its own as `user` when
// given, who may be its owner; a failure as an id that no class has.
std::vector<Guid> IdsHeldAs(const std::optional<OtherUser>& user) {
  std::vector<Guid> ids;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {Guid::FromName("no pipe")};
  const ChildChange c = testing_support::ChangeAs(user, [&fds](std::string* why) {
    std::vector<ClassRegistration> classes;
    const HRESULT hr = platform::ReadRegistrations(&classes, why);
    for (const ClassRegistration& r : classes)
      if (write(fds[1], &r.clsid, sizeof r.clsid) != sizeof r.clsid) return E_FAIL;
    return hr;
  });
  close(fds[1]);
  Guid id;
  while (read(fds[0], &id, sizeof id) == sizeof id) ids.push_back(id);
  close(fds[0]);
  if (c.hr != S_OK) ids.push_back(Guid::FromName("read failed: " + c.why));
  std::sort(ids.begin(), ids.end());
  return ids;
}

// What the line says of a store of `owner`'s that another user may not change.
std::string OwnersAlone(const std::string& owner, const std::string& name) {
  return owner + " owns it, and only " + name +
         " may change it: such a store is shared as it is, every user creating its classes, and "
         "registering into it is " +
         name +
         "'s to do (\"A store for a team\" in docs/ddhost.md); use its classes as they are, or "
         "register into a store of your own (DD_REGISTRATION_STORE=$HOME/dd-try/registrations)";
}

// A lock on `file` that `user` holds from a process of its own, which opened the file while
// it could, until the helper ends.
class HeldBy {
 public:
  HeldBy(const OtherUser& user, const fs::path& file) {
    int ready[2], release[2];
    if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(release, O_CLOEXEC) != 0)
      throw std::runtime_error("cannot make a pipe");
    pid_ = testing_support::ForkAlone();
    if (pid_ == 0) {
      close(ready[0]);
      close(release[1]);
      const int fd = testing_support::Become(user) ? open(file.c_str(), O_RDONLY | O_CLOEXEC) : -1;
      const char held = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 1 : 0;
      if (write(ready[1], &held, 1) != 1) _exit(1);
      char byte;
      while (read(release[0], &byte, 1) > 0) {
      }
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char held = 0;
    held_ = pid_ > 0 && testing_support::ReadableBy(ready[0], until_) &&
            read(ready[0], &held, 1) == 1 && held == 1;
    close(ready[0]);
  }
  ~HeldBy() {
    close(release_);
    if (pid_ > 0) testing_support::EndedBy(pid_, until_);
  }
  HeldBy(const HeldBy&) = delete;
  HeldBy& operator=(const HeldBy&) = delete;
  bool Held() const { return held_; }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool held_ = false;
  testing_support::Deadline until_ = testing_support::Within(testing_support::kChildBound);
};

using StoreOwnerTest = testing_support::StoreWithOtherUserTest;

// Root's store in a folder of root's, which every user reads: the team store of docs/ddhost.md
// (its folder of mode 0755), and one whose folder root's group may write (mode 0775), changed
// by the user nobody with root's group as its own and as a supplementary one, who could rename
// a file of its own over the store. The commands read the test's user database, where root's
// group is root's own, so that the walk takes that folder. `register`, and `unregister` of classes
// the store holds as of classes it does not hold, are refused before anything is made or locked,
// with the line that says whose the store is and how to go on; nothing in its folder changes, and
// its classes serve that user as they are. The platform says the same to a module that registers
// itself.
TEST_F(StoreOwnerTest, OnlyTheOwnerChangesAStore) {
  const std::string uid = std::to_string(nobody_->uid);
  struct Row {
    const char* what;
    fs::perms folder;
    std::string launcher;
  };
  const fs::perms shared =
      fs::perms::owner_all | fs::perms::group_all | fs::perms::others_read | fs::perms::others_exec;
  const Row rows[] = {
      {"the team store",
       fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
           fs::perms::others_read | fs::perms::others_exec,
       testing_support::AsUserInShell(*nobody_)},
      {"root's group as nobody's own", shared,
       "/usr/bin/setpriv --reuid=" + uid + " --regid=0 --clear-groups "},
      {"root's group beside nobody's own", shared,
       "/usr/bin/setpriv --reuid=" + uid + " --regid=" + std::to_string(nobody_->gid) +
           " --groups=0 "},
  };
  const fs::path other = testing_support::StoreModuleCopy(temp_.Path() / "other module");
  const fs::path database = temp_.Path() / "database";
  testing_support::WriteUserDatabase(database);
  if (!testing_support::CanUseUserDatabase(database))
    GTEST_SKIP() << "needs a mount namespace of a child's own, which the system does not give";
  const std::string in_database = testing_support::InUserDatabase(database);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const fs::path folder = temp_.Path() / row.what;
    const fs::path store = folder / "registrations";
    fs::create_directories(folder);
    fs::permissions(folder, row.folder);
    UseStore(store);
    ASSERT_EQ(Ddhost("register", {}, {}, {}, in_database).status, 0);
    const std::string before = ReadFile(store);
    const std::vector<std::string> tree = Tree(folder);
    const std::string line = "ddhost: will not change the registration store " +
                             testing_support::ShownPath(store) + ": " +
                             OwnersAlone("user root (uid 0)", "root") + "\n";
    for (const std::string& command :
         std::vector<std::string>{"register", "unregister",
                                  "unregister " + testing_support::ShellWord(other.string())}) {
      SCOPED_TRACE(command);
      const Result r = Ddhost(command, {}, {}, {}, in_database + row.launcher);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, line);
      EXPECT_EQ(ReadFile(store), before);
      EXPECT_EQ(Tree(folder), tree);
    }
    const Result created =
        Ddhost("create KernelInformation", {}, {}, {}, in_database + row.launcher);
    EXPECT_EQ(created.status, 0) << created.err;
  }
  const ChildChange c =
      testing_support::ChangeAs(std::nullopt, [&database, this](std::string* why) -> HRESULT {
        if (!testing_support::UseUserDatabase(database) || !testing_support::Become(*nobody_))
          return *why = "cannot use the test's user database as nobody", E_UNEXPECTED;
        const HRESULT hr = platform::UnregisterClasses(std::span(&kFirst.clsid, 1), why);
        return platform::LastStoreChangeNotOwner() ? hr : E_UNEXPECTED;
      });
  EXPECT_EQ(c.hr, E_ACCESSDENIED);
  EXPECT_EQ(c.why, OwnersAlone("user root (uid 0)", "root"));
}

// Another user's `register` and `unregister` of a store that user may not change run nothing of
// that user's: the store is looked at before the module is loaded, and refused with the line a
// change gives. The module is nobody's own, in a folder of nobody's, and leaves a mark where it
// is loaded; the stores are root's, in folders of root's: the team store, one that root's group
// may write, a FIFO in the store's place, and a store that nobody cannot read, its folder closed
// to others.
TEST_F(StoreOwnerTest, AChangeThatTheStoreRefusesRunsNoModule) {
  const fs::path theirs = temp_.Path() / "nobody's";
  const fs::path module = testing_support::StoreModuleCopy(theirs);
  const fs::path mark = theirs / "mark";
  for (const fs::path& part : {theirs, module}) {
    ASSERT_EQ(chown(part.c_str(), nobody_->uid, nobody_->gid), 0);
  }
  struct Row {
    const char* what;
    std::function<void(const fs::path& store)> make;
    std::string why;  // the line after "ddhost: ", "%" for the store's path (first as ddhost
                      // names the store, then whole as the reason gives it)
  };
  const Row rows[] = {
      {"the team store", [](const fs::path&) { ASSERT_EQ(Ddhost("register").status, 0); },
       "will not change the registration store %: " + OwnersAlone("user root (uid 0)", "root")},
      {"a store that root's group may write",
       [this](const fs::path& store) {
         Plant(store, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                          fs::perms::group_write | fs::perms::others_read);
         ASSERT_EQ(chown(store.c_str(), 0, 0), 0);
       },
       "will not use the registration store %: its group (root) may write it (mode 0664)" +
           kRunsAsYou +
           "ask user root (uid 0), its owner, to take that right away (chmod go-w %), or use a "
           "store of your own"},
      {"a FIFO", [](const fs::path& store) { ASSERT_EQ(mkfifo(store.c_str(), 0644), 0); },
       "cannot read the registration store %: a FIFO"},
      {"a store in a folder that nobody may not enter",
       [this](const fs::path& store) {
         Plant(store);
         fs::permissions(store.parent_path(), fs::perms::owner_all);
       },
       "cannot read the registration store %: Permission denied"},
  };
  const testing_support::Setting marked("DD_STORE_MODULE_MARK", mark.string());
  int made = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const fs::path folder = temp_.Path() / ("store" + std::to_string(++made));
    fs::create_directories(folder);
    UseStore(folder / "registrations");
    ASSERT_NO_FATAL_FAILURE(row.make(store_));
    std::string line = "ddhost: " + row.why + "\n";
    line.replace(line.find('%'), 1, testing_support::ShownPath(store_));
    for (std::size_t at; (at = line.find('%')) != std::string::npos;)
      line.replace(at, 1, store_.string());
    const std::vector<std::string> tree = Tree(folder);
    for (const char* command : {"register", "unregister"}) {
      SCOPED_TRACE(command);
      fs::remove(mark);
      const Result r =
          Ddhost(std::string(command) + " " + testing_support::ShellWord(module.string()), {}, {},
                 {}, testing_support::AsUserInShell(*nobody_));
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, line);
      EXPECT_FALSE(fs::exists(mark)) << "nobody's module was loaded";
      EXPECT_EQ(Tree(folder), tree);
    }
  }
}

// The owner is the effective user, as whom the change writes, not the real one: a program that
// is set-uid to another user, run by root, changes no store of root's, and one set-uid to root,
// run by another user, changes root's store as root.
TEST_F(StoreOwnerTest, TheOwnerIsTheEffectiveUser) {
  ASSERT_EQ(Ddhost("register").status, 0);
  const std::string before = ReadFile(store_);
  const uid_t other = nobody_->uid;
  struct Row {
    const char* what;
    uid_t real, effective;
    bool changes;
  };
  for (const Row& row : {Row{"root runs a program set-uid to nobody", 0, other, false},
                         Row{"nobody runs a program set-uid to root", other, 0, true}}) {
    SCOPED_TRACE(row.what);
    const ChildChange c = testing_support::ChangeAs({}, [&row](std::string* why) -> HRESULT {
      if (setresuid(row.real, row.effective, 0) != 0) {
        *why = "cannot take the row's user ids";
        return E_UNEXPECTED;
      }
      const HRESULT hr = platform::RegisterClasses(std::span(&kFirst, 1), why);
      return platform::LastStoreChangeNotOwner() == FAILED(hr) ? hr : E_UNEXPECTED;
    });
    if (row.changes) {
      ASSERT_EQ(c.hr, S_OK) << c.why;
      EXPECT_NE(ReadFile(store_), before);
    } else {
      ASSERT_EQ(c.hr, E_ACCESSDENIED) << c.why;
      EXPECT_EQ(c.why, OwnersAlone("user root (uid 0)", "root"));
      EXPECT_EQ(ReadFile(store_), before);
    }
  }
}

// A lock file of the store's owner that others may open (mode 0644, as changes made it before),
// whose lock another user holds, having opened it while it could: that holder may be a writer
// in its turn for all the owner's change can tell, so the change waits the whole bound, through
// ddhost and through the store's functions alike, and then fails, changing nothing: its line
// names the lock file, says that other users could open it, and how to end it. Removing it while
// no change runs, as the line says, ends it: the next change makes one of the owner's alone.
TEST_F(StoreOwnerTest, AnotherUsersHoldOnALockFileOpenToOthersIsWaitedOutAndSaidSo) {
  ASSERT_EQ(Ddhost("register").status, 0);
  std::vector<ClassRegistration> held = Entries();
  const fs::path lock = platform::RegistrationLockPath();
  ASSERT_EQ(chmod(lock.c_str(), 0644), 0);
  const std::vector<std::string> before = Tree(store_.parent_path());
  const std::string why =
      "one writer kept its lock file registrations.lock for 10 seconds on end without letting it "
      "go, and other users could open that file (mode 0644), so one of them may hold its lock; "
      "remove it while no change runs (rm " +
      platform::ShellWord(lock.string()) + "), and the next change makes one that is yours alone";
  {
    const HeldBy holder(*nobody_, lock);
    ASSERT_TRUE(holder.Held()) << "nobody holds the lock file";
    testing_support::Gate gate;
    testing_support::ChangeInChild change(
        [](std::string* why) { return platform::RegisterClasses(std::span(&kFirst, 1), why); },
        gate);
    gate.Open();
    testing_support::DdhostInBackground unregister({"unregister"}, temp_.Path());
    const ChildChange c = change.Wait();
    EXPECT_EQ(c.hr, REGDB_E_WRITEREGDB);
    EXPECT_EQ(c.why, why);
    EXPECT_GE(c.took, platform::kRegistrationLockWait);
    const Result r = unregister.Wait();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ddhost: cannot change the registration store " +
                         testing_support::ShownPath(store_) + ": " + why + "\n");
    EXPECT_EQ(Tree(store_.parent_path()), before);

    ASSERT_TRUE(fs::remove(lock));
    std::string failed;
    EXPECT_EQ(platform::RegisterClasses(std::span(&kFirst, 1), &failed), S_OK) << failed;
  }
  held.push_back(kFirst);
  EXPECT_EQ(testing_support::ById(Entries()), testing_support::ById(held));
}

// In a folder that every user may write and that is sticky (as /tmp), another user's files
// beside a user's store, at the names its changes use. A `.new` file is neither used nor
// removed: the change writes to a temporary file of a drawn name instead, of which nothing is
// left. A `.lock` file, held by its owner, refuses the change at once, with the line that names
// it and its owner (and says to remove it where the caller may: root may), and nothing changes.
// Run as root beside nobody's files, and as nobody beside root's.
TEST_F(StoreOwnerTest, AnotherUsersFilesBesideTheStoreInAStickyFolder) {
  const OtherUser root{0, 0};
  for (const bool asNobody : {false, true}) {
    SCOPED_TRACE(asNobody ? "nobody beside root's files" : "root beside nobody's files");
    const std::optional<OtherUser> caller = asNobody ? nobody_ : std::optional<OtherUser>();
    const OtherUser& other = asNobody ? root : *nobody_;
    const fs::path folder =
        testing_support::SharedFolder(temp_.Path() / (asNobody ? "nobody" : "root"));
    UseStore(folder / "registrations");
    ASSERT_EQ(RegisterAs(caller, kFirst).hr, S_OK);

    const fs::path temp = store_.string() + platform::kRegistrationTempSuffix;
    std::ofstream(temp) << "another user's\n";
    ASSERT_EQ(chown(temp.c_str(), other.uid, other.gid), 0);
    const ChildChange added = RegisterAs(caller, kSecond);
    EXPECT_EQ(added.hr, S_OK) << added.why;
    EXPECT_EQ(ReadFile(temp), "another user's\n");
    EXPECT_EQ(Strays(), std::vector<std::string>{"registrations.new"});
    EXPECT_EQ(IdsHeldAs(caller), testing_support::IdsOf(testing_support::ById({kFirst, kSecond})));
    ASSERT_TRUE(fs::remove(temp));

    const fs::path lock = store_.string() + platform::kRegistrationLockSuffix;
    platform::Descriptor held;
    ASSERT_NO_FATAL_FAILURE(testing_support::PlantHeldLockFile(other, 0600, lock, &held));
    const std::vector<std::string> before = Tree(folder);
    const ChildChange refused = RegisterAs(caller, kThird);
    EXPECT_EQ(refused.hr, REGDB_E_WRITEREGDB);
    EXPECT_EQ(refused.why, "its lock file registrations.lock belongs to " +
                               platform::UserInWords(other.uid) +
                               ", not you, who could hold its lock and keep every change out; " +
                               (asNobody ? "" : "remove it (rm " + lock.string() + "), or ") +
                               "use a store in a folder of your own");
    EXPECT_EQ(Tree(folder), before);
  }
}

// A writer killed while it wrote to a temporary file of a drawn name (another user's `.new`
// file stood at the usual name) leaves that file; the next change removes it, under the lock,
// and leaves what is not its own to remove: another user's file of that form, and the caller's
// files of other names.
TEST_F(StoreOwnerTest, TheNextWriterRemovesALeftOverOfADrawnName) {
  const fs::path folder = testing_support::SharedFolder(temp_.Path() / "shared");
  UseStore(folder / "registrations");
  ASSERT_EQ(platform::RegisterClasses(std::span(&kFirst, 1)), S_OK);
  const fs::path temp = store_.string() + platform::kRegistrationTempSuffix;
  std::ofstream(temp) << "nobody's\n";
  const fs::path theirs = testing_support::DrawnName(temp.string() + "-", "Nobody0001");
  std::ofstream(theirs) << "nobody's\n";
  for (const fs::path& file : {temp, theirs}) {
    ASSERT_EQ(chown(file.c_str(), nobody_->uid, nobody_->gid), 0);
  }
  const std::vector<std::string> others = {"registrations.new-backup", "registrations.new-short",
                                           "registrations.new-tooLong123",
                                           "registrations.new-k3Xq9ZbT"};
  for (const std::string& name : others) std::ofstream(folder / name) << name;

  const ChildChange killed = testing_support::ChangeAs({}, [](std::string* why) {
    const rlimit none{0, 0}, small{16, 16};
    setrlimit(RLIMIT_CORE, &none);
    setrlimit(RLIMIT_FSIZE, &small);
    std::signal(SIGXFSZ, SIG_DFL);
    return platform::RegisterClasses(std::span(&kSecond, 1), why);
  });
  ASSERT_EQ(killed.signal, SIGXFSZ) << "exit status " << killed.exit << ": " << killed.why;
  std::vector<std::string> expected = {"registrations.new", fs::path(theirs).filename().string()};
  expected.insert(expected.end(), others.begin(), others.end());
  std::sort(expected.begin(), expected.end());
  // The killed writer leaves its temporary file and the turn file it held.
  ASSERT_EQ(Strays().size(), expected.size() + 2) << "the killed writer's temporary and turn files";

  EXPECT_EQ(platform::RegisterClasses(std::span(&kSecond, 1)), S_OK)
      << platform::LastStoreChangeFailure();
  EXPECT_EQ(Strays(), expected);
  EXPECT_EQ(testing_support::ById(Entries()), testing_support::ById({kFirst, kSecond}));
}

// The store read again under the lock, once a change has waited for it (the test holds it): a
// file put in the store's place meanwhile is held to the rule of every reader and to the
// owner's (another user's store, one of the caller's that others may write, a link), and is
// refused, not taken into a new store of the caller's; what was put there stays as it was.
TEST_F(StoreOwnerTest, TheStoreReadUnderTheLockIsCheckedAsTheFirstLook) {
  struct Row {
    const char* what;
    bool asNobody;  // the change is nobody's, of a store of its own
    std::function<void(const fs::path& planted)> plant;
    HRESULT hr;
    std::string why;  // with the store's path, as a command gives it, for "%"
  };
  const OtherUser root{0, 0};
  const auto owned = [this](const OtherUser& owner, mode_t mode) {
    return [this, owner, mode](const fs::path& planted) {
      Plant(planted);
      ASSERT_EQ(chown(planted.c_str(), owner.uid, owner.gid), 0);
      ASSERT_EQ(chmod(planted.c_str(), mode), 0);
    };
  };
  const Row rows[] = {
      {"another user's store", false, owned(*nobody_, 0644), E_ACCESSDENIED,
       platform::UserInWords(nobody_->uid) + " owns it, not root" + kRunsAsYou +
           "use a store of your own"},
      {"a store of one's own that others may write", false, owned(root, 0646), E_ACCESSDENIED,
       "every other user may write it (mode 0646)" + kRunsAsYou +
           "take that right away (chmod go-w %), or use a store of your own"},
      {"a link to a store of one's own", false,
       [this](const fs::path& planted) {
         const fs::path target = planted.parent_path().parent_path() / "linked" / "registrations";
         Plant(target);
         fs::create_symlink(target, planted);
       },
       REGDB_E_WRITEREGDB,
       "it was made a symbolic link while it was changed; run the change again"},
      {"root's store, changed by nobody", true, owned(root, 0644), E_ACCESSDENIED,
       OwnersAlone("user root (uid 0)", "root")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::optional<OtherUser> caller = row.asNobody ? nobody_ : std::optional<OtherUser>();
    const fs::path folder = temp_.Path() / row.what / "store";
    fs::create_directories(folder);
    if (row.asNobody) {
      ASSERT_EQ(chown(folder.c_str(), nobody_->uid, nobody_->gid), 0);
    }
    UseStore(folder / "registrations");
    ASSERT_EQ(RegisterAs(caller, kFirst).hr, S_OK);
    const fs::path planted = folder.parent_path() / "planted";
    ASSERT_NO_FATAL_FAILURE(row.plant(planted));
    const std::string text = ReadFile(planted);
    const fs::path lock = store_.string() + platform::kRegistrationLockSuffix;
    // The child is forked before the lock is taken, so that it does not share the hold.
    testing_support::Gate gate;
    testing_support::ChangeInChild change(
        [&caller](std::string* why) -> HRESULT {
          if (caller && !testing_support::Become(*caller)) return E_FAIL;
          return platform::RegisterClasses(std::span(&kSecond, 1), why);
        },
        gate);
    platform::Descriptor holder(open(lock.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(holder);
    ASSERT_EQ(flock(holder.Get(), LOCK_EX), 0);
    gate.Open();
    ASSERT_TRUE(testing_support::AwaitOpenedBy(lock, 1, std::chrono::seconds(10)))
        << "the change waits for the lock";
    fs::rename(planted, store_);
    holder = platform::Descriptor();
    const ChildChange c = change.Wait();
    std::string why = row.why;
    if (const std::size_t at = why.find('%'); at != std::string::npos)
      why.replace(at, 1, platform::ShellWord(store_.string()));
    EXPECT_EQ(c.hr, row.hr);
    EXPECT_EQ(c.why, why);
    EXPECT_EQ(ReadFile(store_), text);
    EXPECT_EQ(fs::is_symlink(store_), std::string(row.what).starts_with("a link"));
  }
}

}  // namespace
