// Changes of the registration store from many processes at once: no class is lost, a writer
// that cannot take the store's lock changes nothing and says why, and the temporary file a
// killed writer left is removed by the next one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "ddhost_process.h"
#include "host/component_ids.h"
#include "module_copy.h"
#include "platform/registration_store.h"
#include "platform/regular_file.h"
#include "store_fixture.h"

namespace {

using platform::ClassRegistration;
using platform::Guid;
using testing_support::ReadAll;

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

std::vector<Guid> IdsOf(const std::vector<ClassRegistration>& classes) {
  std::vector<Guid> ids;
  for (const ClassRegistration& c : classes) ids.push_back(c.clsid);
  return ids;
}

// Classes in the order of their ids, to compare what a store holds whatever its order.
std::vector<ClassRegistration> ById(std::vector<ClassRegistration> classes) {
  std::sort(
      classes.begin(), classes.end(),
      [](const ClassRegistration& a, const ClassRegistration& b) { return a.clsid < b.clsid; });
  return classes;
}

// Holds processes back until it opens, so that they start together: each waits for the end of
// a pipe whose writing end only this process keeps.
class Gate {
 public:
  Gate() {
    if (pipe2(fds_, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
  }
  ~Gate() {
    Open();
    close(fds_[0]);
  }
  // In a child: waits until the gate opens.
  void Pass() {
    close(fds_[1]);
    char byte;
    while (read(fds_[0], &byte, 1) != 0) {
    }
  }
  void Open() {
    if (fds_[1] >= 0) close(fds_[1]);
    fds_[1] = -1;
  }

 private:
  int fds_[2] = {-1, -1};
};

// A change of the store made in a process of its own.
struct ChildChange {
  int exit = -1;   // its exit status; -1 when a signal ended it
  int signal = 0;  // the signal that ended it
  HRESULT hr = E_FAIL;
  std::string why;
};

// A change in a forked child, once `gate` opens: the child writes the change's code and why
// into a pipe and ends with exit status 0 when the change succeeded, 1 when it failed.
class ChangeInChild {
 public:
  ChangeInChild(const std::function<HRESULT(std::string*)>& change, Gate& gate) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      gate.Pass();
      std::string why;
      const HRESULT hr = change(&why);
      const std::string report = std::string(reinterpret_cast<const char*>(&hr), sizeof hr) + why;
      const bool told =
          write(fds[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
      _exit(told && SUCCEEDED(hr) ? 0 : 1);
    }
    close(fds[1]);
    from_ = fds[0];
    if (pid_ < 0) throw std::runtime_error("cannot start a process");
  }
  // A child not waited for (a test that ended early) is stopped, wherever it waits.
  ~ChangeInChild() {
    close(from_);
    if (pid_ > 0 && kill(pid_, SIGKILL) == 0) waitpid(pid_, nullptr, 0);
  }
  ChildChange Wait() {
    ChildChange c;
    std::string report, why;
    platform::ReadWhole(from_, 1 << 16, &report, &why);
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) throw std::runtime_error("cannot wait for a child");
    pid_ = -1;
    c.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    c.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    if (report.size() >= sizeof c.hr) {
      std::memcpy(&c.hr, report.data(), sizeof c.hr);
      c.why = report.substr(sizeof c.hr);
    }
    return c;
  }

 private:
  pid_t pid_ = -1;
  int from_ = -1;
};

// `ddhost ARGS` started in the background, its outputs in files of `folder`.
class DdhostInBackground {
 public:
  DdhostInBackground(const std::vector<std::string>& args, const std::filesystem::path& folder)
      : out_(folder / ("out" + std::to_string(++runs_))),
        err_(folder / ("err" + std::to_string(runs_))) {
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (in >= 0 && out >= 0 && err >= 0) pid_ = testing_support::StartDdhost(args, in, out, err);
    for (int fd : {in, out, err})
      if (fd >= 0) close(fd);
    if (pid_ < 0) throw std::runtime_error("cannot start ddhost");
  }
  ~DdhostInBackground() {
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  testing_support::Result Wait() {
    testing_support::Result r;
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) throw std::runtime_error("cannot wait for ddhost");
    pid_ = -1;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadAll(out_);
    r.err = ReadAll(err_);
    return r;
  }

 private:
  static inline int runs_ = 0;
  std::filesystem::path out_, err_;
  pid_t pid_ = -1;
};

using StoreLockTest = testing_support::StoreTest;

// Who changes the store at once: processes, or threads of this process.
enum class Writers { Processes, Threads };
void PrintTo(Writers writers, std::ostream* os) {
  *os << (writers == Writers::Processes ? "Processes" : "Threads");
}

// Every writer `n` changes the store as `change` says, each in a process or thread of its own,
// all at once; every change succeeds.
void ChangeAtOnce(Writers writers, const std::function<HRESULT(int, std::string*)>& change) {
  std::vector<ChildChange> changes(kWriters);
  if (writers == Writers::Processes) {
    std::vector<std::unique_ptr<ChangeInChild>> children;
    Gate gate;
    for (int n = 0; n < kWriters; ++n)
      children.push_back(std::make_unique<ChangeInChild>(
          [&change, n](std::string* why) { return change(n, why); }, gate));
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
    gate.count_down();
    threads.clear();
  }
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

INSTANTIATE_TEST_SUITE_P(Writers, StoreChangesAtOnce,
                         ::testing::Values(Writers::Processes, Writers::Threads),
                         [](const ::testing::TestParamInfo<Writers>& info) {
                           return ::testing::PrintToString(info.param);
                         });

// The bytes of `id` as the module file holds them.
std::string BytesOf(const Guid& id) {
  static_assert(sizeof(Guid) == 16);
  return std::string(reinterpret_cast<const char*>(&id), sizeof id);
}

// A copy of the built module at `target` whose two class ids are `ids`, written over every
// place in the file that holds the module's own ids.
void WriteModuleWithIds(const std::filesystem::path& target, const std::vector<Guid>& ids) {
  std::string bytes = testing_support::BuiltModuleBytes();
  const Guid own[] = {host::CLSID_KernelInformation, host::CLSID_DDDataModel};
  for (int i = 0; i < 2; ++i) {
    const std::string from = BytesOf(own[i]), to = BytesOf(ids[i]);
    std::size_t places = 0;
    for (std::size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at)) {
      bytes.replace(at, from.size(), to);
      ++places;
    }
    ASSERT_GT(places, 0u) << "the module holds its class id " << own[i].ToString();
  }
  std::filesystem::create_directories(target.parent_path());
  std::ofstream(target, std::ios::binary) << bytes;
}

// ddhost register, from many processes at once, each of a copy of the module that carries
// class ids of its own: every copy's classes are held afterwards, under the copy's path.
TEST_F(StoreLockTest, DdhostRegistersAtOnceLoseNoClass) {
  constexpr int kCopies = 16;
  std::vector<std::filesystem::path> copies;
  for (int n = 0; n < kCopies; ++n) {
    copies.push_back(temp_.Path() / ("copy" + std::to_string(n)) / DD_COMPONENT_FILE);
    ASSERT_NO_FATAL_FAILURE(WriteModuleWithIds(copies[n], IdsOf(ClassesOf(n))));
  }
  std::vector<std::unique_ptr<DdhostInBackground>> runs;
  for (int n = 0; n < kCopies; ++n)
    runs.push_back(std::make_unique<DdhostInBackground>(
        std::vector<std::string>{"register", copies[n].string()}, copies[n].parent_path()));
  for (int n = 0; n < kCopies; ++n) {
    const testing_support::Result r = runs[n]->Wait();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
  }
  std::vector<ClassRegistration> held = Entries();
  ASSERT_EQ(held.size(), 2u * kCopies);
  for (int n = 0; n < kCopies; ++n) {
    const std::vector<Guid> ids = IdsOf(ClassesOf(n));
    const char* names[] = {"ZUZEVER26190401.KernelInformation", "ZUZEVER26190401.DDDataModel"};
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE("copy " + std::to_string(n) + ", " + names[i]);
      auto entry = std::find_if(held.begin(), held.end(),
                                [&](const ClassRegistration& c) { return c.clsid == ids[i]; });
      ASSERT_NE(entry, held.end());
      EXPECT_EQ(entry->name, names[i]);
      EXPECT_EQ(entry->module, copies[n].string());
    }
  }
}

// What keeps a writer from the store's lock, set up at the lock file's path; a descriptor the
// test keeps open while the writers try (-1 for none).
struct Blocker {
  const char* what;
  int (*block)(const std::filesystem::path& lock);
  std::string why;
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

// A writer that cannot take the lock (another writer keeps it past the bound; a folder stands
// where the lock file belongs) changes nothing, and says why: through the store's functions
// as through ddhost's register and unregister, all four at once.
TEST_F(StoreLockTest, AWriterThatCannotTakeTheLockChangesNothingAndSaysWhy) {
  const Blocker blockers[] = {
      {"held", HoldLock,
       "one writer kept its lock file registrations.lock for 10 seconds on end without letting "
       "it go"},
      {"a folder", PutFolder,
       "its lock file registrations.lock is a directory, not a regular file"},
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
    const std::string before = ReadAll(store_);
    const int kept = blocker.block(platform::RegistrationLockPath());

    Gate gate;
    ChangeInChild add([](std::string* why) { return platform::RegisterClasses(ClassesOf(0), why); },
                      gate);
    ChangeInChild remove(
        [](std::string* why) { return platform::UnregisterClasses(IdsOf({kOther}), why); }, gate);
    gate.Open();
    DdhostInBackground reg({"register"}, temp_.Path()), unreg({"unregister"}, temp_.Path());
    for (ChangeInChild* change : {&add, &remove}) {
      const ChildChange c = change->Wait();
      EXPECT_EQ(c.exit, 1);
      EXPECT_EQ(c.hr, REGDB_E_WRITEREGDB);
      EXPECT_EQ(c.why, blocker.why);
    }
    for (DdhostInBackground* run : {&reg, &unreg}) {
      const testing_support::Result r = run->Wait();
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "ddhost: cannot change the registration store " + store_.string() + ": " +
                           blocker.why + "\n");
    }
    if (kept >= 0) close(kept);
    EXPECT_EQ(ReadAll(store_), before);
    EXPECT_EQ(Strays(), std::vector<std::string>{});
  }
}

// A writer killed while it writes (here by the file size limit) leaves its temporary file
// beside the store; the next change, a register as an unregister, removes it, and nothing else
// that lies beside the store.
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
  // Names that may be a user's own: a backup, and a name such as a temporary file of another
  // program takes.
  const std::vector<std::string> others = {"registrations.backup", "registrations.tmp"};
  for (const Next& next : nexts) {
    SCOPED_TRACE(next.what);
    UseStore(temp_.Path() / next.what / "registrations");
    ASSERT_EQ(platform::RegisterClasses(std::span(&kOther, 1)), S_OK);
    for (const std::string& name : others) std::ofstream(store_.parent_path() / name) << name;
    const std::string before = ReadAll(store_);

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
    ASSERT_EQ(Strays().size(), others.size() + 1) << "the killed writer's temporary file";
    ASSERT_EQ(ReadAll(store_), before);

    EXPECT_EQ(next.change(), S_OK) << platform::LastStoreChangeFailure();
    EXPECT_EQ(Strays(), others);
    EXPECT_EQ(ById(Entries()), ById(next.held));
  }
}

}  // namespace
