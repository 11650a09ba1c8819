// ddhost carries out each command in a child process that it watches: the process that a shell
// sees ends as the command ended, and none is left behind it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "ddhost_process.h"

namespace {

using testing_support::StartDdhost;

// A descriptor that is closed with it.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { Reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

struct Pipe {
  Pipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    read_end.Reset(ends[0]);
    write_end.Reset(ends[1]);
  }
  Descriptor read_end, write_end;
};

// Waits up to `seconds` for `pid`, a child of this process, to end: its wait status, or -1 when
// it has not ended by then (it is killed then, so that no test leaves it behind).
int WaitFor(pid_t pid, int seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid) return status;
    if (ended == -1 && errno != EINTR) return -1;
    if (std::chrono::steady_clock::now() > until) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The first process found whose parent is `parent`, within `seconds`; -1 when none appears.
pid_t ChildOf(pid_t parent, int seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  do {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream in(entry.path() / "stat");
      std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // "PID (COMMAND) STATE PPID ...": the command may hold spaces and parentheses.
      const std::size_t after = stat.rfind(')');
      char state = 0;
      int ppid = 0;
      if (after != std::string::npos &&
          std::sscanf(stat.c_str() + after + 1, " %c %d", &state, &ppid) == 2 && ppid == parent)
        return std::stoi(name);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < until);
  return -1;
}

// A reader that goes away ends the command as it always did, of SIGPIPE and with nothing on
// standard error, as a shell expects of `ddhost dump | head -1`.
TEST(DdhostWatch, AReaderThatGoesAwayEndsTheCommandOfSigpipe) {
  Pipe out;
  ASSERT_GE(out.read_end.get(), 0);
  const Descriptor in(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  std::FILE* err = std::tmpfile();
  ASSERT_NE(err, nullptr);
  const pid_t pid = StartDdhost({"dump"}, in.get(), out.write_end.get(), ::fileno(err));
  ASSERT_GT(pid, 0);
  out.write_end.Reset();
  char first = 0;
  EXPECT_EQ(::read(out.read_end.get(), &first, 1), 1);
  EXPECT_EQ(first, '{');
  out.read_end.Reset();  // far more of the dump is still to come
  const int status = WaitFor(pid, testing_support::kRunSeconds);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << "wait status " << status;
  std::string said(4096, '\0');
  std::rewind(err);
  said.resize(std::fread(said.data(), 1, said.size(), err));
  std::fclose(err);
  EXPECT_EQ(said, "");
}

// ddhost killed at once (SIGKILL, which it cannot catch) takes the process that carries out its
// command with it: here a method run that waits for its script for ever.
TEST(DdhostWatch, NoProcessOutlivesDdhost) {
  // Orphans come to this process, so that it sees how the command's process ends.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  Pipe script;  // never written to
  ASSERT_GE(script.read_end.get(), 0);
  const Descriptor null(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  const pid_t pid = StartDdhost({"run", "dac_trim", "--script", "/dev/stdin"},
                                script.read_end.get(), null.get(), null.get());
  ASSERT_GT(pid, 0);
  const pid_t child = ChildOf(pid, 30);
  EXPECT_GT(child, 0) << "ddhost carries out the command in a process of its own";
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  const int killed = WaitFor(pid, 30);
  EXPECT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << "wait status " << killed;
  if (child > 0) {
    EXPECT_NE(WaitFor(child, 30), -1) << "the command's process is still there";
  }
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

}  // namespace
