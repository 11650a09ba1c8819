// Changes of the registration store from many processes at once: no class is lost, and no
// change said done is missing, whatever is done to the lock file meanwhile; an unregister that
// found nothing under the lock says so and leaves nothing it made; a writer that cannot take
// the store's lock changes nothing and says why, and one that holds it keeps its turn; what a
// killed writer left is removed by the next one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <latch>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "ddhost_process.h"
#include "host/component_ids.h"
#include "platform/registration_store.h"
#include "store_fixture.h"
#include "store_module/classes.h"
#include "store_processes.h"
#include "store_trust.h"

namespace {

using platform::ClassRegistration;
using platform::Guid;
using testing_support::ById;
using testing_support::ChangeInChild;
using testing_support::ChildChange;
using testing_support::DdhostInBackground;
using testing_support::Gate;
using testing_support::IdsOf;
using testing_support::ReadFile;

// How many processes change the store at once: enough that, with nothing to keep them apart,
// classes are lost on every run.
constexpr int kWriters = 40;

// The two classes that writer `n` registers.
std::vector<ClassRegistration> ClassesOf(int n) {
  std::vector<ClassRegistration> classes;
  for (const char* which : {"first", "second"})
    classes.push_back({Guid::FromName("writer " + std::to_string(n) + " " + which), "Writer.Class",
                       "/writers/" + std::to_string(n) + ".so", "Both", Guid{}, "1.0"});
  return classes;
}

using StoreLockTest = testing_support::StoreTest;

// Who changes the store at once: processes, or threads of this process.
enum class Writers { Processes, Threads };
void PrintTo(Writers writers, std::ostream* os) {
  *os << (writers == Writers::Processes ? "Processes" : "Threads");
}

// What runs on a thread of its own while the writers change the store, until it is asked to stop.
using Meanwhile = std::function<void(const std::stop_token&)>;

// Every writer `n` of `writers` changes the store as `change` says, each in a process or
// thread of its own, all at once, while `meanwhile` runs when given: it starts once every writer
// is there (every process forked, as no fork may come while another thread runs) and before any
// goes on, and is stopped once all are done. How each change ended.
std::vector<ChildChange> ChangesAtOnce(Writers writers,
                                       const std::function<HRESULT(int, std::string*)>& change,
                                       const Meanwhile& meanwhile = {}) {
  std::vector<ChildChange> changes(kWriters);
  std::jthread side;
  const auto startMeanwhile = [&side, &meanwhile] {
    if (meanwhile) side = std::jthread(meanwhile);
  };
  if (writers == Writers::Processes) {
    std::vector<std::unique_ptr<ChangeInChild>> children;
    Gate gate;
    for (int n = 0; n < kWriters; ++n)
      children.push_back(std::make_unique<ChangeInChild>(
          [&change, n](std::string* why) { return change(n, why); }, gate));
    startMeanwhile();
    gate.Open();
    for (int n = 0; n < kWriters; ++n) changes[n] = children[n]->Wait();
  } else {
    std::latch gate(1);
    std::vector<std::jthread> threads;
    for (int n = 0; n < kWriters; ++n)
      threads.emplace_back([&, n] {
        gate.wait();
        changes[n].hr = change(n, &changes[n].why);
        changes[n].exit = SUCCEEDED(changes[n].hr) ? 0 : 1;
      });
    startMeanwhile();
    gate.count_down();
    threads.clear();
  }
  return changes;
}

// As ChangesAtOnce, and every change succeeds.
void ChangeAtOnce(Writers writers, const std::function<HRESULT(int, std::string*)>& change) {
  const std::vector<ChildChange> changes = ChangesAtOnce(writers, change);
  for (int n = 0; n < kWriters; ++n) {
    EXPECT_EQ(changes[n].exit, 0) << "writer " << n << ": " << changes[n].why;
    EXPECT_EQ(changes[n].hr, S_OK) << "writer " << n << ": " << changes[n].why;
  }
}

const ClassRegistration kOther{
    Guid::FromName("a class nobody changes"), "Other.Class", "/opt/other.so", "Both", {}, "2.0"};

class StoreChangesAtOnce : public testing_support::StoreTest,
                           public ::testing::WithParamInterface<Writers> {
 protected:
  void ExpectHeld(const std::vector<ClassRegistration>& expected) {
    const std::vector<ClassRegistration> held = Entries();
    EXPECT_EQ(held.size(), expected.size()) << "classes held";
    EXPECT_EQ(ById(held), ById(expected));
    EXPECT_EQ(Strays(), std::vector<std::string>{});
  }
};

TEST_P(StoreChangesAtOnce, RegistersLoseNoClass) {
  ASSERT_EQ(platform::RegisterClasses(std::span(&kOther, 1)), S_OK);
  ASSERT_NO_FATAL_FAILURE(ChangeAtOnce(GetParam(), [](int n, std::string* why) {
    return platform::RegisterClasses(ClassesOf(n), why);
  }));
  std::vector<ClassRegistration> expected{kOther};
  for (int n = 0; n < kWriters; ++n) std::ranges::copy(ClassesOf(n), std::back_inserter(expected));
  ExpectHeld(expected);
}

TEST_P(StoreChangesAtOnce, UnregistersRemoveTheirsAndKeepTheOthers) {
  std::vector<ClassRegistration> all{kOther};
  for (int n = 0; n <= kWriters; ++n) std::ranges::copy(ClassesOf(n), std::back_inserter(all));
  ASSERT_EQ(platform::RegisterClasses(all), S_OK);
  ASSERT_NO_FATAL_FAILURE(ChangeAtOnce(GetParam(), [](int n, std::string* why) {
    return platform::UnregisterClasses(IdsOf(ClassesOf(n)), why);
  }));
  // Writer kWriters's classes were registered, and nobody removed them.
  std::vector<ClassRegistration> expected{kOther};
  std::ranges::copy(ClassesOf(kWriters), std::back_inserter(expected));
  ExpectHeld(expected);
}

// Every writer removes the same classes at once, round after round: the one that found them
// under the lock gets S_OK and a record of what it removed (the path the store held them
// under), every other one S_FALSE and no record, whatever it read before it took the lock.
TEST_P(StoreChangesAtOnce, UnregistersOfTheSameClassesRemoveThemOnce) {
  std::vector<ClassRegistration> classes = ClassesOf(0);
  for (ClassRegistration& c : classes) c.module = "/moved/writer.so";
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(platform::RegisterClasses(classes), S_OK);
    // A writer that removed anything tells what, as "module of each removed class".
    const std::vector<ChildChange> changes =
        ChangesAtOnce(GetParam(), [&classes](int, std::string* why) {
          const HRESULT hr = platform::UnregisterClasses(IdsOf(classes), why);
          if (SUCCEEDED(hr))
            for (const ClassRegistration& c : platform::LastStoreChangeRemoved())
              *why += c.module + ";";
          return hr;
        });
    int removed = 0;
    for (int n = 0; n < kWriters; ++n) {
      SCOPED_TRACE("writer " + std::to_string(n));
      EXPECT_EQ(changes[n].exit, 0) << changes[n].why;
      if (changes[n].hr == S_OK) {
        ++removed;
        EXPECT_EQ(changes[n].why, "/moved/writer.so;/moved/writer.so;");
      } else {
        EXPECT_EQ(changes[n].hr, S_FALSE);
        EXPECT_EQ(changes[n].why, "");
      }
    }
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(Entries(), std::vector<ClassRegistration>{});
  }
}

// Whether the store holds every one of `classes`, as registered.
bool HoldsAll(const std::vector<ClassRegistration>& held,
              const std::vector<ClassRegistration>& classes) {
  return std::ranges::all_of(
      classes, [&held](const ClassRegistration& c) { return std::ranges::count(held, c) == 1; });
}

// The lock file made open to others again and again (as its owner's chmod of the folder would)
// while every writer registers classes of its own: each writer that found it so replaces it
// once it holds its lock, and none changes the store out of turn. Every change said done is in
// the store, and none said failed is; none fails.
TEST_P(StoreChangesAtOnce, EveryChangeSaidDoneIsInTheStoreWhileTheLockFileIsMadeOpenToOthers) {
  ASSERT_EQ(platform::RegisterClasses(std::span(&kOther, 1)), S_OK);
  const std::filesystem::path lock = platform::RegistrationLockPath();
  const std::vector<ChildChange> changes = ChangesAtOnce(
      GetParam(),
      [](int n, std::string* why) { return platform::RegisterClasses(ClassesOf(n), why); },
      [&lock](const std::stop_token& stop) {
        while (!stop.stop_requested()) {
          chmod(lock.c_str(), 0644);
          std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
      });
  const std::vector<ClassRegistration> held = Entries();
  for (int n = 0; n < kWriters; ++n) {
    SCOPED_TRACE("writer " + std::to_string(n) + ": " + changes[n].why);
    EXPECT_EQ(changes[n].hr, S_OK);
    EXPECT_EQ(HoldsAll(held, ClassesOf(n)), changes[n].hr == S_OK)
        << (changes[n].hr == S_OK ? "said done, and is not in the store"
                                  : "said failed, and is in the store");
  }
  EXPECT_TRUE(HoldsAll(held, {kOther}));
  EXPECT_EQ(held.size(), 1 + 2 * kWriters);
  EXPECT_EQ(Strays(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Writers, StoreChangesAtOnce,
                         ::testing::Values(Writers::Processes, Writers::Threads),
                         [](const ::testing::TestParamInfo<Writers>& info) {
                           return ::testing::PrintToString(info.param);
                         });

// ddhost register, from many processes at once, each of a copy of the store's test module
// that registers classes of its own: every copy's classes are held afterwards, under the
// copy's path.
TEST_F(StoreLockTest, DdhostRegistersAtOnceLoseNoClass) {
  constexpr int kCopies = 16;
  std::vector<std::filesystem::path> copies;
  for (int n = 0; n < kCopies; ++n)
    copies.push_back(testing_support::StoreModuleCopy(temp_.Path() / ("copy" + std::to_string(n))));
  std::vector<std::unique_ptr<DdhostInBackground>> runs;
  for (int n = 0; n < kCopies; ++n)
    runs.push_back(std::make_unique<DdhostInBackground>(
        std::vector<std::string>{"register", copies[n].string()}, copies[n].parent_path()));
  std::vector<ClassRegistration> expected;
  for (int n = 0; n < kCopies; ++n) {
    const testing_support::Result r = runs[n]->Wait();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::ranges::copy(store_module::ClassesOf(copies[n].string()), std::back_inserter(expected));
  }
  EXPECT_EQ(ById(Entries()), ById(expected));
}

// A copy of the store's test module in `folder` whose classes the store is to hold under another
// path; and the lines of ddhost's unregister of it, with the store at `store`, when it removes
// them and when it finds none.
struct Moved {
  std::filesystem::path module;
  std::vector<ClassRegistration> classes;
  std::string removed, nothing;
};
Moved MovedModule(const std::filesystem::path& folder, const std::string& store) {
  Moved moved{testing_support::StoreModuleCopy(folder), {}, {}, {}};
  moved.classes = store_module::ClassesOf(moved.module.string());
  for (ClassRegistration& c : moved.classes) c.module = "/moved/store_module.so";
  moved.removed = "unregistered /moved/store_module.so from " + store + "\n";
  moved.nothing = "ddhost: the classes of " + testing_support::ShownPath(moved.module) +
                  " are not registered in " + testing_support::ShownPath(store) +
                  "; nothing removed\n";
  return moved;
}

// ddhost unregister, from many processes at once, of one module whose classes the store holds
// under another path, round after round: one removes them and names that path, every other
// one says that nothing was removed and fails.
TEST_F(StoreLockTest, DdhostUnregistersAtOnceRemoveOnce) {
  constexpr int kRuns = 12;
  const auto [module, classes, removed, nothing] =
      MovedModule(temp_.Path() / "module", store_.string());
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(platform::RegisterClasses(classes), S_OK);
    std::vector<std::unique_ptr<DdhostInBackground>> runs;
    for (int n = 0; n < kRuns; ++n)
      runs.push_back(std::make_unique<DdhostInBackground>(
          std::vector<std::string>{"unregister", module.string()}, temp_.Path()));
    int succeeded = 0;
    for (int n = 0; n < kRuns; ++n) {
      const testing_support::Result r = runs[n]->Wait();
      if (r.status == 0) {
        ++succeeded;
        EXPECT_EQ(r.out, removed);
        EXPECT_EQ(r.err, "");
      } else {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, nothing);
      }
    }
    EXPECT_EQ(succeeded, 1);
    EXPECT_EQ(Entries(), std::vector<ClassRegistration>{});
  }
}

// ddhost unregister names the module path the store held the classes under, each path once,
// as many classes as it held under it.
TEST_F(StoreLockTest, DdhostUnregisterNamesEachHeldPathOnce) {
  const std::filesystem::path module = testing_support::StoreModuleCopy(temp_.Path() / "module");
  struct Row {
    const char* what;
    std::vector<std::string> held;  // the path of each of the module's two classes
    std::string named;
  };
  const Row rows[] = {
      {"one path", {"/a/store_module.so", "/a/store_module.so"}, "/a/store_module.so"},
      {"two paths",
       {"/a/store_module.so", "/b/store_module.so"},
       "/a/store_module.so and /b/store_module.so"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<ClassRegistration> classes = store_module::ClassesOf(module.string());
    for (std::size_t i = 0; i < classes.size(); ++i) classes[i].module = row.held[i];
    ASSERT_EQ(platform::RegisterClasses(classes), S_OK);
    const testing_support::Result r =
        testing_support::Ddhost("unregister " + testing_support::ShellWord(module.string()));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "unregistered " + row.named + " from " + store_.string() + "\n");
  }
}

// What keeps a writer from the store's lock, set up at the lock file's path; a descriptor the
// test keeps open while the writers try (-1 for none).
struct Blocker {
  const char* what;
  int (*block)(const std::filesystem::path& lock);
  std::string why;
  std::chrono::milliseconds waits;  // the least a writer waits before it gives up
};

int HoldLock(const std::filesystem::path& lock) {
  const int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0 || flock(fd, LOCK_EX) != 0) throw std::runtime_error("cannot take the lock");
  return fd;
}

int PutFolder(const std::filesystem::path& lock) {
  std::filesystem::remove(lock);
  std::filesystem::create_directory(lock);
  return -1;
}

// A writer that cannot take the lock (one writer keeps it for the whole bound, as a stopped
// one would; a folder stands where the lock file belongs) changes nothing, and says why:
// through the store's functions as through ddhost's register and unregister, all four at once.
// Kept from the lock, each waits the whole bound first.
TEST_F(StoreLockTest, AWriterThatCannotTakeTheLockChangesNothingAndSaysWhy) {
  const Blocker blockers[] = {
      {"held", HoldLock,
       "one writer kept its lock file registrations.lock for 10 seconds on end without letting "
       "it go",
       platform::kRegistrationLockWait},
      {"a folder", PutFolder, "its lock file registrations.lock is a directory, not a regular file",
       std::chrono::milliseconds{0}},
  };
  for (const Blocker& blocker : blockers) {
    SCOPED_TRACE(blocker.what);
    UseStore(temp_.Path() / blocker.what / "registrations");
    // The store holds the module's classes under another path, and one other class: every
    // change below would change it.
    std::vector<ClassRegistration> held{kOther};
    for (const Guid& id : {host::CLSID_KernelInformation, host::CLSID_DDDataModel})
      held.push_back({id, "Elsewhere.Class", "/elsewhere/module.so", "Apartment", {}, "1.0"});
    ASSERT_EQ(platform::RegisterClasses(held), S_OK);
    const std::string before = ReadFile(store_);
    const int kept = blocker.block(platform::RegistrationLockPath());

    Gate gate;
    ChangeInChild add([](std::string* why) { return platform::RegisterClasses(ClassesOf(0), why); },
                      gate);
    ChangeInChild remove(
        [](std::string* why) { return platform::UnregisterClasses(IdsOf({kOther}), why); }, gate);
    gate.Open();
    // Each ddhost is waited for on a thread of its own, which sees when it ended.
    const auto started = std::chrono::steady_clock::now();
    DdhostInBackground reg({"register"}, temp_.Path()), unreg({"unregister"}, temp_.Path());
    using Ended = std::pair<testing_support::Result, std::chrono::steady_clock::duration>;
    auto ended = [started](DdhostInBackground* run) {
      testing_support::Result r = run->Wait();
      return Ended(r, std::chrono::steady_clock::now() - started);
    };
    std::future<Ended> runs[] = {std::async(std::launch::async, ended, &reg),
                                 std::async(std::launch::async, ended, &unreg)};
    for (ChangeInChild* change : {&add, &remove}) {
      const ChildChange c = change->Wait();
      EXPECT_EQ(c.exit, 1);
      EXPECT_EQ(c.hr, REGDB_E_WRITEREGDB);
      EXPECT_EQ(c.why, blocker.why);
      EXPECT_GE(c.took, blocker.waits);
    }
    for (auto& run : runs) {
      const auto [r, took] = run.get();
      EXPECT_GE(took, blocker.waits);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "ddhost: cannot change the registration store " +
                           testing_support::ShownPath(store_) + ": " + blocker.why + "\n");
    }
    if (kept >= 0) close(kept);
    EXPECT_EQ(ReadFile(store_), before);
    EXPECT_EQ(Strays(), std::vector<std::string>{});
  }
}

// Waits until a process other than this one has the file open at `fd` open too (which file it
// is: device and inode, whatever its name), for at most `bound`; whether one did.
bool AwaitOpenedElsewhere(int fd, std::chrono::milliseconds bound) {
  struct stat file {};
  if (fstat(fd, &file) != 0) return false;
  const std::string own = std::to_string(getpid());
  const auto until = std::chrono::steady_clock::now() + bound;
  for (;;) {
    std::error_code ec;
    for (const auto& process : std::filesystem::directory_iterator("/proc", ec)) {
      const std::string name = process.path().filename().string();
      if (name == own || name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::error_code gone;
      for (const auto& open : std::filesystem::directory_iterator(process.path() / "fd", gone))
        if (struct stat status{}; stat(open.path().c_str(), &status) == 0 &&
                                  status.st_dev == file.st_dev && status.st_ino == file.st_ino)
          return true;
    }
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// A process of an earlier version, which made lock files that others may open (mode 0644) and
// took its turn by opening the lock file and locking it, nothing more, holds the lock: a change
// now waits on that very file (which stays in place, the store unchanged, while it is held), and
// lands once the holder lets go, the lock file replaced by one that is the owner's alone.
TEST_F(StoreLockTest, AChangeWaitsForAnEarlierVersionsHoldOnALockFileOpenToOthers) {
  ASSERT_EQ(platform::RegisterClasses(std::span(&kOther, 1)), S_OK);
  const std::filesystem::path lock = platform::RegistrationLockPath();
  ASSERT_EQ(chmod(lock.c_str(), 0644), 0);
  const std::string before = ReadFile(store_);
  // Forked before the lock is taken, so that it does not share the hold.
  Gate gate;
  ChangeInChild change(
      [](std::string* why) { return platform::RegisterClasses(ClassesOf(0), why); }, gate);
  platform::Descriptor held(HoldLock(lock));
  struct stat old {};
  ASSERT_EQ(fstat(held.Get(), &old), 0);
  gate.Open();
  const bool waits = AwaitOpenedElsewhere(held.Get(), std::chrono::seconds(10));
  const std::string during = ReadFile(store_);
  struct stat named {};
  const bool looked = stat(lock.c_str(), &named) == 0;
  held = platform::Descriptor();
  ASSERT_TRUE(waits) << "the change does not wait on the file held";
  ASSERT_TRUE(looked);
  EXPECT_EQ(during, before);
  EXPECT_EQ(named.st_ino, old.st_ino) << "replaced while its lock was held";

  const ChildChange c = change.Wait();
  EXPECT_EQ(c.hr, S_OK) << c.why;
  std::vector<ClassRegistration> expected = ClassesOf(0);
  expected.push_back(kOther);
  EXPECT_EQ(ById(Entries()), ById(expected));
  struct stat now {};
  ASSERT_EQ(stat(lock.c_str(), &now), 0);
  EXPECT_EQ(now.st_mode & 07777, 0600u);
  EXPECT_NE(now.st_ino, old.st_ino);
  EXPECT_EQ(Strays(), std::vector<std::string>{});
}

// Two unregisters of the same classes that both found them before either took the lock: the
// test holds the store's lock while they start, and lets it go once both wait for it (both
// have the lock file open). The one that takes it first removes the classes and says so; the
// other finds none under the lock and says that, through the store's functions (S_FALSE) as
// through ddhost (nothing removed, exit status 1).
TEST_F(StoreLockTest, OfTwoUnregistersThatWaitedForTheLockOneRemoves) {
  const auto [module, classes, removed, nothing] =
      MovedModule(temp_.Path() / "module", store_.string());
  for (const bool through_ddhost : {false, true}) {
    SCOPED_TRACE(through_ddhost ? "ddhost" : "the store's functions");
    ASSERT_EQ(platform::RegisterClasses(classes), S_OK);
    // Children are forked before the lock is taken, so that none of them shares its hold.
    Gate gate;
    std::vector<std::unique_ptr<ChangeInChild>> children;
    for (int n = 0; n < 2 && !through_ddhost; ++n)
      children.push_back(std::make_unique<ChangeInChild>(
          [&classes](std::string* why) { return platform::UnregisterClasses(IdsOf(classes), why); },
          gate));
    const int held = HoldLock(platform::RegistrationLockPath());
    std::vector<std::unique_ptr<DdhostInBackground>> runs;
    for (int n = 0; n < 2 && through_ddhost; ++n)
      runs.push_back(std::make_unique<DdhostInBackground>(
          std::vector<std::string>{"unregister", module.string()}, temp_.Path()));
    gate.Open();
    const bool waiting = testing_support::AwaitOpenedBy(platform::RegistrationLockPath(), 2,
                                                        std::chrono::seconds(5));
    close(held);
    ASSERT_TRUE(waiting) << "both unregisters wait for the lock";
    int removals = 0;
    for (auto& child : children) {
      const ChildChange c = child->Wait();
      EXPECT_EQ(c.exit, 0) << c.why;
      removals += c.hr == S_OK;
      EXPECT_TRUE(c.hr == S_OK || c.hr == S_FALSE) << platform::DescribeResult(c.hr);
    }
    for (auto& run : runs) {
      const testing_support::Result r = run->Wait();
      if (r.status == 0) {
        ++removals;
        EXPECT_EQ(r.out, removed);
      } else {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, nothing);
      }
    }
    EXPECT_EQ(removals, 1);
    EXPECT_EQ(Entries(), std::vector<ClassRegistration>{});
  }
}

// A writer killed while it writes (here by the file size limit) leaves its temporary file
// beside the store; the next change, a register as an unregister, removes it, and nothing else
// that lies beside the store: not even a copy of the store made as "registrations.new", the
// name of the temporary file of earlier versions.
TEST_F(StoreLockTest, TheNextWriterRemovesWhatAKilledWriterLeft) {
  struct Next {
    const char* what;
    HRESULT (*change)();
    std::vector<ClassRegistration> held;  // by the store afterwards
  };
  std::vector<ClassRegistration> registered = ClassesOf(2);
  registered.push_back(kOther);
  const Next nexts[] = {
      {"register", [] { return platform::RegisterClasses(ClassesOf(2)); }, registered},
      {"unregister", [] { return platform::UnregisterClasses(IdsOf({kOther})); }, {}},
  };
  // Names that may be a user's own: a backup, a name such as a temporary file of another
  // program takes, and a copy under the name that earlier versions wrote their temporary file to.
  const std::vector<std::string> others = {"registrations.backup", "registrations.new",
                                           "registrations.tmp"};
  for (const Next& next : nexts) {
    SCOPED_TRACE(next.what);
    UseStore(temp_.Path() / next.what / "registrations");
    ASSERT_EQ(platform::RegisterClasses(std::span(&kOther, 1)), S_OK);
    for (const std::string& name : others) std::ofstream(store_.parent_path() / name) << name;
    const std::string before = ReadFile(store_);

    Gate gate;
    ChangeInChild killed(
        [](std::string* why) {
          const rlimit none{0, 0}, small{16, 16};
          setrlimit(RLIMIT_CORE, &none);
          setrlimit(RLIMIT_FSIZE, &small);
          std::signal(SIGXFSZ, SIG_DFL);
          return platform::RegisterClasses(ClassesOf(1), why);
        },
        gate);
    gate.Open();
    const ChildChange c = killed.Wait();
    ASSERT_EQ(c.signal, SIGXFSZ) << "exit status " << c.exit << ": " << c.why;
    // The killed writer leaves its temporary file and the turn file it held.
    ASSERT_EQ(Strays().size(), others.size() + 2) << "the killed writer's temporary and turn files";
    ASSERT_EQ(ReadFile(store_), before);

    EXPECT_EQ(next.change(), S_OK) << platform::LastStoreChangeFailure();
    EXPECT_EQ(Strays(), others);
    EXPECT_EQ(ById(Entries()), ById(next.held));
  }
}

// An unregister whose store is gone from where it was once it looked (a library preloaded into
// ddhost puts a link to a place whose folders are not there in the store's place, once the
// unregister's own first look has the store open: the second open of the store, the first being
// the look before the module is loaded): its change makes those folders and a lock file in them,
// finds none of the classes under the lock, and says so; and it removes what it made, as a change
// that fails does.
TEST_F(StoreLockTest, AnUnregisterThatFindsNothingUnderTheLockLeavesNothingItMade) {
  const auto [module, classes, removed, nothing] =
      MovedModule(temp_.Path() / "module", store_.string());
  ASSERT_EQ(platform::RegisterClasses(classes), S_OK);
  const std::filesystem::path gone = temp_.Path() / "gone";
  const std::filesystem::path link = temp_.Path() / "link";
  std::filesystem::create_symlink(gone / "deeper" / "registrations", link);
  testing_support::Result r;
  {
    const testing_support::Preloaded swap(
        "swap-at-open",
        {{"DD_SWAP_PATH", store_.string()}, {"DD_SWAP_AFTER", link.string()}, {"DD_SWAP_AT", "2"}});
    r = testing_support::Ddhost("unregister " + testing_support::ShellWord(module.string()));
  }
  ASSERT_TRUE(std::filesystem::is_symlink(store_)) << "the link was not put in the store's place";
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, nothing);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(gone)));
}

// A change in a child that has more to say than its parent reads ends all the same: what is past
// the bound is dropped, so that neither waits for the other on a full pipe.
TEST(ChildChangeTest, AChildWithMoreToSayThanTheParentReadsIsWaitedFor) {
  const testing_support::ChildChange told =
      testing_support::ChangeAs(std::nullopt, [](std::string* why) {
        *why = std::string(std::size_t{1} << 20, 'x');
        return E_FAIL;
      });
  EXPECT_EQ(told.exit, 1);
  EXPECT_EQ(told.hr, E_FAIL);
  EXPECT_FALSE(told.why.empty());
}

}  // namespace
