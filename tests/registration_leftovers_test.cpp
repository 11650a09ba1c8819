// What writers of the registration store that were killed midway leave beside it, and what the
// next change removes of that: only files of the store's drawn names that a writer can have left
// (regular files of the caller's that no other name leads to; lock and turn files only where they
// are empty and no one holds their lock), whatever their mode. A replacement of a lock file
// removes no file but the one it holds, whether the file system exchanges two names or not.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ddhost_process.h"
#include "other_user.h"
#include "platform/file_lock.h"
#include "platform/registration_store.h"
#include "platform/trust/path_walk.h"
#include "platform/trust/words.h"
#include "platform/unique_file.h"
#include "store_fixture.h"
#include "store_processes.h"
#include "store_trust.h"

namespace {

namespace fs = std::filesystem;
using platform::ClassRegistration;
using testing_support::ReadFile;

const ClassRegistration kFirst = testing_support::TestClass("left-overs", "first");
const ClassRegistration kSecond = testing_support::TestClass("left-overs", "second");

// The prefixes of the drawn names of the files that writers of the store `registrations` make.
const char* const kDrawnPrefixes[] = {"registrations.new-", "registrations.lock-",
                                      "registrations.lock.turn-"};

// What a user may keep under any name: a file of their own that holds bytes.
const std::string kUsersBytes = "a file of the user's own\n";

using StoreLeftOversTest = testing_support::StoreTest;

// In a process of its own: has the system end it (SIGSYS) at its first call of the system call
// `call` (SYS_renameat2, say). False when the system would not.
bool EndAtTheFirst(long call) {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call), 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  const rlimit none{0, 0};
  return setrlimit(RLIMIT_CORE, &none) == 0 && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Waits until the child `pid`, sent SIGSTOP, has stopped, until `until`: whether it did. The stop
// is looked at and left to be waited for, as is an end, so that the child is reaped only where it
// is killed.
bool StoppedBy(pid_t pid, testing_support::Deadline until) {
  for (;;) {
    siginfo_t info{};
    if (waitid(P_PID, pid, &info, WSTOPPED | WEXITED | WNOWAIT | WNOHANG) != 0) {
      if (errno != EINTR) return false;
    } else if (info.si_pid == pid) {
      return info.si_code == CLD_STOPPED;
    }
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
}

// Makes the regular file `at`, holding `text`, of mode `mode` (whatever the umask).
void MakeFile(const fs::path& at, const std::string& text, mode_t mode) {
  std::ofstream(at) << text;
  ASSERT_EQ(chmod(at.c_str(), mode), 0);
}

// Files of every kind beside the store, each under a name of its own: the next change removes
// those that a killed writer can have left, whatever their mode (a new lock or turn file made
// before the exchange, 0600; an old one that the exchange replaced, 0644 as others could open
// it; a temporary file, of the store's mode), and leaves every other one as it is: a file of a
// drawn lock or turn name that holds bytes (a user's own, 0600 as their files may be), one whose
// lock someone holds, one that the lock file's or the store's name leads to as well, one that a
// name of the user's own leads to as well (a hard link), a link, a folder, another user's file,
// names of no drawn form, and names of the older drawn form (eight letters and digits), empty or
// not, which earlier versions made.
TEST_F(StoreLeftOversTest, TheNextChangeRemovesOnlyWhatAKilledWriterCanHaveLeft) {
  ASSERT_EQ(platform::RegisterClasses(std::span(&kFirst, 1)), S_OK);
  const fs::path folder = store_.parent_path();
  const fs::path lock = platform::RegistrationLockPath();
  const auto bytes = [](mode_t mode) {
    return [mode](const fs::path& at) { MakeFile(at, kUsersBytes, mode); };
  };
  const auto empty = [](mode_t mode) {
    return [mode](const fs::path& at) { MakeFile(at, "", mode); };
  };
  // A file of the caller's, empty or not, with a second name of the user's own beside it.
  const auto linked = [&folder](const std::string& text) {
    return [&folder, text](const fs::path& at) {
      MakeFile(at, text, 0600);
      fs::create_hard_link(at, folder / ("kept-" + at.filename().string()));
    };
  };
  const std::string lock_ = "registrations.lock-", turn_ = "registrations.lock.turn-";
  const std::string new_ = "registrations.new-";
  const auto drawn = testing_support::DrawnName;
  std::vector<platform::Descriptor> held;
  struct Row {
    std::string name;
    std::function<void(const fs::path& at)> make;
    bool removed;
  };
  std::vector<Row> rows = {
      {drawn(lock_, "Backup0001"), bytes(0600), false},
      {drawn(turn_, "Backup0002"), bytes(0600), false},
      {drawn(lock_, "Bytes00644"), bytes(0644), false},
      {drawn(lock_, "Made000600"), empty(0600), true},
      {drawn(lock_, "Old0000644"), empty(0644), true},
      {drawn(lock_, "Old0000640"), empty(0640), true},
      {drawn(turn_, "Made000600"), empty(0600), true},
      {drawn(turn_, "Old0000644"), empty(0644), true},
      {drawn(new_, "Written001"), bytes(0644), true},
      {drawn(new_, "Private001"), bytes(0600), true},
      {drawn(new_, "ReadOnly01"), bytes(0444), true},
      {drawn(lock_, "HeldLock01"),
       [&held](const fs::path& at) {
         MakeFile(at, "", 0644);
         held.emplace_back(open(at.c_str(), O_RDONLY | O_CLOEXEC));
         ASSERT_TRUE(held.back());
         ASSERT_EQ(flock(held.back().Get(), LOCK_EX), 0);
       },
       false},
      {drawn(lock_, "SameLock01"), [&lock](const fs::path& at) { fs::create_hard_link(lock, at); },
       false},
      {drawn(new_, "SameStore1"), [this](const fs::path& at) { fs::create_hard_link(store_, at); },
       false},
      {drawn(new_, "Linked0001"), linked(kUsersBytes), false},
      {drawn(lock_, "Linked0002"), linked(""), false},
      {drawn(lock_, "Link000001"),
       [](const fs::path& at) { fs::create_symlink("registrations.new-backup01", at); }, false},
      {drawn(lock_, "Folder0001"), [](const fs::path& at) { fs::create_directory(at); }, false},
      {lock_ + "backup", empty(0600), false},
      {lock_ + "backup01", empty(0600), false},
      {new_ + "backup01", bytes(0444), false},
      {new_ + "20261215", bytes(0644), false},
      {lock_ + "tooLong123", empty(0600), false},
      {"registrations.lockAbcd1234", empty(0600), false},
      {"registrations.new", bytes(0644), false},
      // The older drawn form, and the drawn form with a check character changed.
      {lock_ + "Made0600", empty(0600), false},
      {turn_ + "Old00644", empty(0644), false},
      {new_ + "Written1", bytes(0644), false},
      {drawn(new_, "Altered001").substr(0, new_.size() + platform::kUniqueNameLetters - 1) +
           (drawn(new_, "Altered001").back() == 'x' ? "y" : "x"),
       bytes(0644), false},
  };
  if (const std::optional<testing_support::OtherUser> nobody = testing_support::Nobody())
    rows.push_back({drawn(lock_, "Nobody0001"),
                    [nobody](const fs::path& at) {
                      MakeFile(at, "", 0600);
                      ASSERT_EQ(chown(at.c_str(), nobody->uid, nobody->gid), 0);
                    },
                    false});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_NO_FATAL_FAILURE(row.make(folder / row.name));
  }
  // What a file is, but for its times (a second name of the lock file is stamped with it): ""
  // where nothing is there.
  const auto what = [&folder](const std::string& name) {
    struct stat status {};
    if (lstat((folder / name).c_str(), &status) != 0) return std::string();
    return std::to_string(status.st_ino) + " " + std::to_string(status.st_mode) + " " +
           std::to_string(status.st_uid) + " " + std::to_string(status.st_size);
  };
  std::vector<std::string> before;
  for (const Row& row : rows) before.push_back(what(row.name));

  ASSERT_EQ(platform::RegisterClasses(std::span(&kSecond, 1)), S_OK)
      << platform::LastStoreChangeFailure();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(what(rows[i].name), rows[i].removed ? std::string() : before[i])
        << (rows[i].removed ? "left" : "removed or changed");
  }
  EXPECT_EQ(testing_support::ById(Entries()), testing_support::ById({kFirst, kSecond}));
}

// A writer killed while it replaced a lock or turn file that others may open (0644, as earlier
// versions made lock files, or as a chmod leaves them): at the exchange of the two names, which
// leaves the new file (0600) under its drawn name, or right after it, before it removed the old
// file, which it leaves under that name (0644). The next change removes it, holding the lock,
// takes its turn as any other, and leaves nothing beside the store but its lock file, of mode
// 0600.
TEST_F(StoreLeftOversTest, WhatAWriterKilledInAReplacementLeftIsRemovedByTheNextChange) {
  struct Row {
    const char* what;
    bool turn;    // the turn file is replaced; else the lock file
    long call;    // the system call the writer is killed at
    mode_t left;  // the mode of the file it leaves under the drawn name
  };
  const Row rows[] = {
      {"the lock file, killed at the exchange", false, SYS_renameat2, 0600},
      {"the lock file, killed after the exchange", false, SYS_unlinkat, 0644},
      {"the turn file, killed at the exchange", true, SYS_renameat2, 0600},
      {"the turn file, killed after the exchange", true, SYS_unlinkat, 0644},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    UseStore(temp_.Path() / row.what / "registrations");
    ASSERT_EQ(platform::RegisterClasses(std::span(&kFirst, 1)), S_OK);
    const fs::path lock = platform::RegistrationLockPath();
    const std::string replaced = lock.filename().string() + (row.turn ? platform::kTurnSuffix : "");
    if (row.turn) {
      // A turn file that a writer killed in its turn left, which a chmod opened to others.
      ASSERT_NO_FATAL_FAILURE(MakeFile(lock.parent_path() / replaced, "", 0644));
    } else {
      ASSERT_EQ(chmod(lock.c_str(), 0644), 0);
    }
    const std::string before = ReadFile(store_);

    const long call = row.call;
    const testing_support::ChildChange killed =
        testing_support::ChangeAs({}, [call](std::string* why) -> HRESULT {
          if (!EndAtTheFirst(call)) {
            *why = "cannot have the system end this process";
            return E_FAIL;
          }
          return platform::RegisterClasses(std::span(&kSecond, 1), why);
        });
    ASSERT_EQ(killed.signal, SIGSYS) << "exit status " << killed.exit << ": " << killed.why;
    std::vector<std::string> drawn = Strays();
    std::erase_if(drawn, [&replaced](const std::string& name) {
      return !platform::IsUniqueName(name, replaced + "-");
    });
    ASSERT_EQ(drawn.size(), 1u) << "the killed writer left no file of a drawn name";
    struct stat left {};
    ASSERT_EQ(stat((store_.parent_path() / drawn[0]).c_str(), &left), 0);
    EXPECT_EQ(left.st_mode & 07777, row.left);
    EXPECT_EQ(left.st_size, 0);
    ASSERT_EQ(ReadFile(store_), before);

    EXPECT_EQ(platform::RegisterClasses(std::span(&kSecond, 1)), S_OK)
        << platform::LastStoreChangeFailure();
    EXPECT_EQ(Strays(), std::vector<std::string>{});
    struct stat now {};
    ASSERT_EQ(stat(lock.c_str(), &now), 0);
    EXPECT_EQ(now.st_mode & 07777, 0600u);
    EXPECT_EQ(testing_support::ById(Entries()), testing_support::ById({kFirst, kSecond}));
  }
}

// A file of the user's put at the lock file's name right before the writer that holds the lock
// file (one that others may open) replaces it (by a library preloaded into ddhost): the writer
// puts it back, whether the file system exchanges the two names or the writer moves the file
// aside, and fails, saying that its lock file holds bytes, which the user then finds as they were.
// On a file system that cannot exchange two names, and nothing put there, the replacement is made
// all the same, and nothing but the new lock file is left.
TEST_F(StoreLeftOversTest, AReplacementRemovesNoFileButTheOneItHolds) {
  struct Row {
    const char* what;
    std::string preload;
    bool put;  // a file of the user's is put at the lock file's name
  };
  const Row rows[] = {
      {"names exchanged, a file put there", "swap-at-exchange", true},
      {"no exchange, a file put there", "swap-at-exchange,no-exchange", true},
      {"no exchange, nothing put there", "no-exchange", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    UseStore(temp_.Path() / row.what / "registrations");
    ASSERT_EQ(platform::RegisterClasses(std::span(&kFirst, 1)), S_OK);
    const fs::path folder = store_.parent_path(), lock = platform::RegistrationLockPath();
    ASSERT_EQ(chmod(lock.c_str(), 0644), 0);
    struct stat old {};
    ASSERT_EQ(stat(lock.c_str(), &old), 0);
    const fs::path users = folder / "registrations-copy";
    if (row.put) {
      ASSERT_NO_FATAL_FAILURE(MakeFile(users, kUsersBytes, 0600));
    }
    const std::string before = ReadFile(store_);
    const fs::path module =
        testing_support::StoreModuleCopy(temp_.Path() / (row.what + std::string(" module")));

    testing_support::Result r;
    {
      const testing_support::Preloaded swap(
          row.preload, {{"DD_SWAP_PATH", lock.string()}, {"DD_SWAP_WITH", users.string()}});
      r = testing_support::Ddhost("register " + testing_support::ShellWord(module.string()));
    }
    EXPECT_EQ(Strays(), std::vector<std::string>{});
    if (!row.put) {
      EXPECT_EQ(r.status, 0) << r.err;
      struct stat now {};
      ASSERT_EQ(stat(lock.c_str(), &now), 0);
      EXPECT_EQ(now.st_mode & 07777, 0600u);
      EXPECT_NE(now.st_ino, old.st_ino) << "not replaced";
      continue;
    }
    ASSERT_FALSE(fs::exists(users)) << "nothing was put at the lock file's name";
    EXPECT_EQ(ReadFile(lock), kUsersBytes) << "the user's file is lost";
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "ddhost: cannot change the registration store " + testing_support::ShownPath(store_) +
                  ": its lock file registrations.lock holds " + std::to_string(kUsersBytes.size()) +
                  " bytes, and a lock file is always empty: it is another file under that "
                  "name (a store, say), which no change uses or removes; rename it (mv " +
                  platform::ShellWord(lock.string()) + " " +
                  platform::ShellWord((folder / "registrations-lock").string()) +
                  "), and the next change makes a lock file anew\n");
    EXPECT_EQ(ReadFile(store_), before);
  }
}

// A user's copies beside the store, under names that look drawn (a date or a word with digits
// after ".new-", a copy made read-only, an empty file after ".lock-" or ".lock.turn-"), and files
// of the older drawn form that earlier versions made (eight letters and digits): every command
// leaves each as it was, and a change leaves nothing else of its own beside the store.
TEST_F(StoreLeftOversTest, AUsersCopiesSurviveEveryCommand) {
  const char* const commands[] = {"register", "unregister", "registrations",
                                  "create KernelInformation"};
  struct Copy {
    const char* name;
    bool copy;  // a copy of the store; else empty
    mode_t mode;
  };
  const Copy copies[] = {
      {"registrations.new-20261215", true, 0644},
      {"registrations.new-backup01", true, 0444},
      {"registrations.lock-backup01", false, 0600},
      {"registrations.lock.turn-backup01", false, 0600},
      {"registrations.new-k3Xq9ZbT", true, 0600},
      {"registrations.lock-k3Xq9ZbT", false, 0600},
  };
  for (const char* command : commands) {
    SCOPED_TRACE(command);
    UseStore(temp_.Path() / command / "registrations");
    const testing_support::Result registered = testing_support::Ddhost("register");
    ASSERT_EQ(registered.status, 0) << registered.err;
    const fs::path folder = store_.parent_path();
    std::vector<std::string> names;
    for (const Copy& copy : copies) {
      ASSERT_NO_FATAL_FAILURE(
          MakeFile(folder / copy.name, copy.copy ? ReadFile(store_) : "", copy.mode));
      names.push_back(copy.name);
    }
    std::sort(names.begin(), names.end());
    const std::vector<std::string> before = testing_support::Tree(folder);

    const testing_support::Result r = testing_support::Ddhost(command);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> after = testing_support::Tree(folder);
    for (const Copy& copy : copies) {
      SCOPED_TRACE(copy.name);
      const auto line = [&copy](const std::vector<std::string>& tree) {
        for (const std::string& entry : tree)
          if (entry.starts_with(std::string(copy.name) + " ")) return entry;
        return std::string();
      };
      EXPECT_EQ(line(after), line(before)) << "removed or changed";
    }
    EXPECT_EQ(Strays(), names);
  }
}

// Writers killed at random moments (within the first rounds of changes of each, as long as rounds
// take in this build), one after another, each changing the store over and over in a process of
// its own, on a lock file and a turn file that others may open, so that its changes
// replace those as well: wherever one was killed (writing its temporary file, replacing the lock
// file or the turn file, in its turn or waiting for it), the writers after it remove what it left.
// Among them, writers killed at moments known to matter: each is stopped (SIGSTOP) at a random
// moment, and again after a short run (SIGCONT) as often as it takes, until a file of a drawn name
// of its own lies beside the store, and killed there, so that some kills leave such files however
// the machine shares its time. After the last kill, one change that runs to its end leaves
// nothing beside the store but its lock file, and the store holds what that change wrote.
TEST_F(StoreLeftOversTest, NothingOfWritersKilledAtRandomIsLeftBehind) {
  // Writers killed at random moments, and writers killed at moments a file of a drawn name of
  // their own lay beside the store, one of those in every kEveryKnown writers; each of the latter
  // is stopped kStops times at most to find it at such a moment.
  constexpr int kKills = 300, kKnownKills = 60, kStops = 2000;
  constexpr int kEveryKnown = (kKills + kKnownKills) / kKnownKills;
  ASSERT_EQ(platform::RegisterClasses(std::span(&kFirst, 1)), S_OK);
  const fs::path lock = platform::RegistrationLockPath();
  const fs::path turn = lock.string() + platform::kTurnSuffix;
  const platform::Guid second = kSecond.clsid;
  // A writer's round: the lock file and the turn file opened to others, then two changes, each of
  // which replaces them.
  const auto round = [&lock, &turn, &second] {
    chmod(lock.c_str(), 0644);
    chmod(turn.c_str(), 0644);
    platform::RegisterClasses(std::span(&kSecond, 1));
    platform::UnregisterClasses(std::span(&second, 1));
  };
  // Each kill, and each first stop, comes at a moment drawn within the writer's first three
  // rounds, as long as rounds take in this build on this machine; a stopped writer runs again for
  // a moment drawn within one round before it is stopped again.
  const auto measured = std::chrono::steady_clock::now();
  for (int n = 0; n < 5; ++n) round();
  const auto one_round = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now() - measured) /
                         5;
  std::mt19937 random(20261215);
  std::uniform_int_distribution<std::int64_t> pause_us(0, 3 * one_round.count());
  std::uniform_int_distribution<std::int64_t> run_us(0, one_round.count());
  // The names of the files of drawn names beside the store.
  const auto drawn = [this] {
    std::vector<std::string> names = Strays();
    std::erase_if(names, [](const std::string& name) {
      return std::none_of(
          std::begin(kDrawnPrefixes), std::end(kDrawnPrefixes),
          [&name](const char* prefix) { return platform::IsUniqueName(name, prefix); });
    });
    return names;
  };
  // Each writer says through `started` that it has begun its rounds, and which process it is; the
  // moment of its kill is counted from then.
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  const platform::Descriptor started(fds[0]), starting(fds[1]);
  // Kills after which files of drawn names lay beside the store, and of those the kills at known
  // moments after which the files of the writer's own were still there.
  int left = 0, known_left = 0;
  for (int n = 0; n < kKills + kKnownKills; ++n) {
    SCOPED_TRACE("writer " + std::to_string(n));
    const bool known = n % kEveryKnown == kEveryKnown - 1;
    const std::vector<std::string> before = drawn();
    // The files of drawn names of the writer's own that lay beside the store when it was killed,
    // at a known moment.
    std::vector<std::string> own;
    {
      testing_support::Gate gate;
      const testing_support::ChangeInChild writer(
          [&round, &starting](std::string*) -> HRESULT {
            const pid_t self = getpid();
            if (write(starting.Get(), &self, sizeof self) != sizeof self) return E_FAIL;
            for (;;) round();
          },
          gate);
      gate.Open();
      pollfd begun{started.Get(), POLLIN, 0};
      pid_t pid = -1;
      ASSERT_EQ(poll(&begun, 1, 60'000), 1) << "the writer did not begin";
      ASSERT_EQ(read(started.Get(), &pid, sizeof pid), static_cast<ssize_t>(sizeof pid));
      ASSERT_GT(pid, 0);
      std::this_thread::sleep_for(std::chrono::microseconds(pause_us(random)));
      for (int stops = 0; known; ++stops) {
        ASSERT_LT(stops, kStops) << "the writer was stopped " << kStops
                                 << " times, and no file of a drawn name of its own lay beside "
                                    "the store at any of them";
        ASSERT_EQ(::kill(pid, SIGSTOP), 0);
        ASSERT_TRUE(StoppedBy(pid, testing_support::Within(std::chrono::seconds(60))))
            << "the writer did not stop";
        for (const std::string& name : drawn())
          if (std::find(before.begin(), before.end(), name) == before.end()) own.push_back(name);
        if (!own.empty()) break;
        ASSERT_EQ(::kill(pid, SIGCONT), 0);
        std::this_thread::sleep_for(std::chrono::microseconds(run_us(random)));
      }
      // The writer is killed (SIGKILL) and waited for as it goes, stopped or not.
    }
    const std::vector<std::string> after = drawn();
    if (!after.empty()) ++left;
    if (own.empty()) continue;
    for (const std::string& name : own)
      ASSERT_NE(std::find(after.begin(), after.end(), name), after.end())
          << name << ", which the writer made, was gone after it was killed";
    ++known_left;
  }
  EXPECT_EQ(known_left, kKnownKills)
      << "writers killed while a file of a drawn name of their own lay beside the store, which "
         "they left";

  ASSERT_EQ(platform::RegisterClasses(std::span(&kSecond, 1)), S_OK)
      << platform::LastStoreChangeFailure();
  EXPECT_EQ(Strays(), std::vector<std::string>{});
  EXPECT_EQ(testing_support::ById(Entries()), testing_support::ById({kFirst, kSecond}));
  std::cout << "[          ] " << left << " of " << kKills + kKnownKills
            << " kills left files of drawn names beside the store, " << known_left
            << " of them made at moments such files of the writer's own lay there\n";
}

}  // namespace
