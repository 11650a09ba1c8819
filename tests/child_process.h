// Processes that a test forks, and how it waits for them. A child forked while another thread of
// the test's process runs holds a copy of every lock that thread held at that moment (the
// allocator's, the sanitizer's, the C library's), taken for good: it waits for it for ever the
// first time it needs it. So a test forks only while its thread is the process's only one (fork
// first, then start the threads, or let a process of its own do that work); ForkAlone refuses
// otherwise. A child is waited for within a bound, past which it is killed and its test fails,
// so that a stuck child fails its test instead of holding up the suite.
#pragma once
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

using Deadline = std::chrono::steady_clock::time_point;

// How long a forked child may take, from its start to its end: far more than any takes, on a
// busy machine and in the sanitizer build, and well within a test's own limit in CTest (see
// tests/CMakeLists.txt).
inline constexpr std::chrono::seconds kChildBound{120};

// The moment `bound` from now.
inline Deadline Within(std::chrono::steady_clock::duration bound) {
  return std::chrono::steady_clock::now() + bound;
}

// The threads of this process other than the calling one, each as "TID (NAME)", as
// /proc/self/task lists them.
inline std::vector<std::string> OtherThreads() {
  const std::string self = std::to_string(gettid());
  std::vector<std::string> others;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    const std::string tid = task.path().filename().string();
    if (tid == self) continue;
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    others.push_back(tid + " (" + name.substr(0, 64) + ")");
  }
  return others;
}

// fork(), made only while the calling thread is the only one of this process: a thread that was
// joined a moment ago may still be listed while it ends, so it is given a little while to go.
// Otherwise no child is made, and a std::runtime_error that names the threads ends the test. The
// child is killed when this process ends, so that none is left behind by a test that was
// stopped.
inline pid_t ForkAlone() {
  const Deadline until = Within(std::chrono::seconds(5));
  std::vector<std::string> others = OtherThreads();
  while (!others.empty() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    others = OtherThreads();
  }
  if (!others.empty()) {
    std::string names;
    for (const std::string& other : others) names += (names.empty() ? "" : ", ") + other;
    throw std::runtime_error(
        "a test forks while " + std::to_string(others.size()) +
        " other thread(s) of its process run (" + names +
        "): the child could wait for ever for a lock that one of them held at the fork. Fork "
        "first and start the threads after, or let a process of its own do the work");
  }
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0 && (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent)) _exit(127);
  return pid;
}

// Waits for the child `pid` to end, until `until`: its wait status. A child that has not ended
// by then is killed and reaped, and gives std::nullopt, as does a process that is no child of
// this one.
inline std::optional<int> EndedBy(pid_t pid, Deadline until) {
  std::chrono::microseconds pause(100);
  for (;;) {
    int status = 0;
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid) return status;
    if (ended < 0 && errno != EINTR) return std::nullopt;
    if (std::chrono::steady_clock::now() >= until) {
      kill(pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return std::nullopt;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min<std::chrono::microseconds>(2 * pause, std::chrono::milliseconds(10));
  }
}

// As EndedBy, and a child that did not end by then ends the test: a std::runtime_error that
// says `what` it was.
inline int EndedOrStopped(pid_t pid, Deadline until, const std::string& what) {
  const std::optional<int> status = EndedBy(pid, until);
  if (!status)
    throw std::runtime_error(what + " (process " + std::to_string(pid) +
                             ") did not end in time, and was killed: it may wait for ever");
  return *status;
}

// Whether a read of `fd` would not wait (something to read, its end, or a fault to report) by
// `until`.
inline bool ReadableBy(int fd, Deadline until) {
  for (;;) {
    // Rounded up, so that a wait that comes back empty ends only once the moment has passed.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now())
            .count();
    pollfd polled{fd, POLLIN, 0};
    const int ready = poll(&polled, 1, static_cast<int>(std::clamp<long long>(left, 0, INT_MAX)));
    if (ready != 0 && !(ready < 0 && errno == EINTR)) return true;
    if (ready == 0 && left <= 0) return false;
  }
}

// Reads `fd` to its end by `until`, keeping the first `limit` bytes in *text: what is past them
// is read and dropped, so that a writer is never left waiting on a full pipe. Whether the end
// came by then (a fault of the read ends it too).
inline bool ReadToEndBy(int fd, Deadline until, std::size_t limit, std::string* text) {
  char buffer[4096];
  while (ReadableBy(fd, until)) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0 || (n < 0 && errno != EINTR)) return true;
    if (n > 0 && text->size() < limit)
      text->append(buffer, std::min(static_cast<std::size_t>(n), limit - text->size()));
  }
  return false;
}

}  // namespace testing_support
