// Changes of the registration store in processes of their own, started together: forked
// children that call the store's functions, and ddhost commands in the background.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "child_process.h"
#include "ddhost_process.h"
#include "other_user.h"
#include "platform/hresult.h"
#include "platform/trust/path_walk.h"
#include "store_fixture.h"

namespace testing_support {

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
  std::chrono::milliseconds took{0};  // how long the change took, as the child measured it
};

// A change in a forked child, once `gate` opens: the child writes the change's code, how long
// it took and why into a pipe and ends with exit status 0 when the change succeeded, 1 when it
// failed. It is waited for until kChildBound after its start: one that has not ended by then is
// killed, and the wait ends the test.
class ChangeInChild {
 public:
  ChangeInChild(const std::function<HRESULT(std::string*)>& change, Gate& gate) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
    pid_ = ForkAlone();
    if (pid_ == 0) {
      close(fds[0]);
      gate.Pass();
      std::string why;
      const auto started = std::chrono::steady_clock::now();
      const HRESULT hr = change(&why);
      const std::int64_t took = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - started)
                                    .count();
      const std::string report = std::string(reinterpret_cast<const char*>(&hr), sizeof hr) +
                                 std::string(reinterpret_cast<const char*>(&took), sizeof took) +
                                 why;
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
    std::string report;
    // Read to its end, what is past the bound dropped, so that a child with more to say than
    // the bound never waits on a full pipe for a parent that waits for it.
    ReadToEndBy(from_, until_, 1 << 16, &report);
    const int status = EndedOrStopped(std::exchange(pid_, -1), until_, "a change in a child");
    c.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    c.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    std::int64_t took = 0;
    if (report.size() >= sizeof c.hr + sizeof took) {
      std::memcpy(&c.hr, report.data(), sizeof c.hr);
      std::memcpy(&took, report.data() + sizeof c.hr, sizeof took);
      c.took = std::chrono::milliseconds(took);
      c.why = report.substr(sizeof c.hr + sizeof took);
    }
    return c;
  }

 private:
  pid_t pid_ = -1;
  int from_ = -1;
  Deadline until_ = Within(kChildBound);
};

// A change in a forked child, started at once, as `user` when given (which the child becomes
// first: one that cannot fails with E_FAIL); how it ended.
inline ChildChange ChangeAs(const std::optional<OtherUser>& user,
                            const std::function<HRESULT(std::string*)>& change) {
  Gate gate;
  ChangeInChild child(
      [&user, &change](std::string* why) -> HRESULT {
        if (user && !Become(*user)) {
          *why = "cannot become the other user";
          return E_FAIL;
        }
        return change(why);
      },
      gate);
  gate.Open();
  return child.Wait();
}

// Puts a lock file of `owner`'s, of mode `mode`, in the place of the store's lock file `lock`
// (whatever stood there), and holds its lock through *held, as its owner would.
inline void PlantHeldLockFile(const OtherUser& owner, mode_t mode,
                              const std::filesystem::path& lock, platform::Descriptor* held) {
  std::filesystem::remove(lock);
  std::ofstream(lock).close();
  ASSERT_EQ(chown(lock.c_str(), owner.uid, owner.gid), 0);
  ASSERT_EQ(chmod(lock.c_str(), mode), 0);
  *held = platform::Descriptor(open(lock.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(*held);
  ASSERT_EQ(flock(held->Get(), LOCK_EX), 0);
}

// How many processes other than this one have `file` open, as /proc shows them (a process
// that ends while it is looked at counts or not).
inline int ProcessesWithOpen(const std::filesystem::path& file) {
  const std::string own = std::to_string(getpid());
  std::error_code ec;
  const std::filesystem::path named = std::filesystem::canonical(file, ec);
  int count = 0;
  for (const auto& process : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = process.path().filename().string();
    if (name == own || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code gone;
    for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", gone))
      if (std::filesystem::read_symlink(fd.path(), gone) == named) {
        ++count;
        break;
      }
  }
  return count;
}

// Waits until `count` processes other than this one have `file` open, for at most `bound`;
// whether they did.
inline bool AwaitOpenedBy(const std::filesystem::path& file, int count,
                          std::chrono::milliseconds bound) {
  const auto until = std::chrono::steady_clock::now() + bound;
  for (;;) {
    if (ProcessesWithOpen(file) >= count) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// `ddhost ARGS` started in the background, its outputs in files of `folder`, through the
// words `launcher` when given (as StartDdhost takes them).
class DdhostInBackground {
 public:
  DdhostInBackground(const std::vector<std::string>& args, const std::filesystem::path& folder,
                     const std::vector<std::string>& launcher = {})
      : out_(folder / ("out" + std::to_string(++runs_))),
        err_(folder / ("err" + std::to_string(runs_))) {
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (in >= 0 && out >= 0 && err >= 0)
      pid_ = testing_support::StartDdhost(args, in, out, err, launcher);
    for (int fd : {in, out, err})
      if (fd >= 0) close(fd);
    if (pid_ < 0) throw std::runtime_error("cannot start ddhost");
  }
  // One not waited for (a test that ended early) is given the rest of its time.
  ~DdhostInBackground() {
    if (pid_ > 0) EndedBy(pid_, until_);
  }
  // Waits for it, until kChildBound after its start: one that has not ended by then is killed,
  // and the wait ends the test.
  testing_support::Result Wait() {
    testing_support::Result r;
    const int status = EndedOrStopped(std::exchange(pid_, -1), until_, "ddhost in the background");
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadFile(out_);
    r.err = ReadFile(err_);
    return r;
  }

 private:
  static inline int runs_ = 0;
  std::filesystem::path out_, err_;
  pid_t pid_ = -1;
  Deadline until_ = Within(kChildBound);
};

}  // namespace testing_support
