// ddhost carries out each command in a child process that it watches: the process that a shell
// sees ends as the command said it ended, or with one line that says what ended it otherwise;
// the command's process is not left behind, and holds ddhost no longer than it runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "child_process.h"
#include "ddhost_process.h"
#include "module_copy.h"
#include "platform/regular_file.h"
#include "refhost/message.h"
#include "standin/numbered.h"

namespace {

using testing_support::Ddhost;
using testing_support::ExpectDeathLine;
using testing_support::ExpectOneLine;
using testing_support::Holds;
using testing_support::kFaultsThrough;
using testing_support::Result;
using testing_support::Setting;
using testing_support::ShellWord;
using testing_support::StartDdhost;
using testing_support::TempFolder;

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
  return testing_support::EndedBy(pid, testing_support::Within(std::chrono::seconds(seconds)))
      .value_or(-1);
}

// What the file `path` of /proc holds; "" when it cannot be read, as when its process has ended
// meanwhile (the file streams would throw then).
std::string ProcFile(const std::filesystem::path& path) {
  std::string text, why;
  if (platform::ReadFileWhole(path.string(), 1 << 16, &text, &why) != platform::WholeRead::Read)
    return {};
  return text;
}

// The first process found whose parent is `parent`, within `seconds`; -1 when none appears.
pid_t ChildOf(pid_t parent, int seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  do {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      const std::string stat = ProcFile(entry.path() / "stat");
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
  ASSERT_TRUE(testing_support::ReadableBy(out.read_end.get(),
                                          testing_support::Within(testing_support::kChildBound)))
      << "ddhost wrote nothing";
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

// Reads `file` from its start.
std::string Contents(std::FILE* file) {
  std::string text;
  std::rewind(file);
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  return text;
}

// The module built beside the tests that misbehaves as DD_STANDIN says.
std::string StandIn() {
  return std::string(DD_BIN_DIR) + "/" + DD_STANDIN_FILE;
}

// Each outcome of a command (done, a name that names nothing, a module that crashes) ends ddhost
// as the command said or with the one line of a crash, also when its caller ignores SIGCHLD,
// which ddhost's process would otherwise inherit and lose its child's status by.
TEST(DdhostWatch, EachCommandEndsAsItSaidWhateverTheCallerSet) {
  const TempFolder folder;
  const std::filesystem::path crashing = folder.Path() / "crashes.so";
  ASSERT_NO_THROW(testing_support::MakeModuleThatCrashes(crashing));
  struct Outcome {
    std::string args;
    int status;
    std::string out, err;
    bool death = false;
  };
  const Outcome outcomes[] = {
      {"invoke KernelInformation ManufacturerName", 0, "KORVANTH\n", ""},
      {"show nope", 2, "", "ddhost: no item named \"nope\""},
      {"--module " + ShellWord(crashing) + " invoke KernelInformation ManufacturerName", 1, "",
       "ddhost: module " + testing_support::ShownPath(crashing) +
           " crashed the command's process (SIGSEGV) before the command finished",
       true},
  };
  for (const std::string& launcher : {std::string(), testing_support::kIgnoringSigchld}) {
    for (const Outcome& outcome : outcomes) {
      SCOPED_TRACE(launcher + outcome.args);
      const Result r = Ddhost(outcome.args, {}, {}, kFaultsThrough, launcher);
      EXPECT_EQ(r.status, outcome.status) << r.err;
      EXPECT_EQ(r.out, outcome.out);
      if (outcome.err.empty())
        EXPECT_EQ(r.err, "");
      else if (outcome.death)
        ASSERT_NO_FATAL_FAILURE(ExpectDeathLine(r.err, outcome.err, Holds::Whole));
      else
        ASSERT_NO_FATAL_FAILURE(ExpectOneLine(r.err, outcome.err, Holds::Start));
    }
  }
}

// The stand-in's first call, `ServerName` of KernelInformation, fails as usual unless DD_STANDIN
// says otherwise.
std::string StandInCall() {
  return "--module " + ShellWord(StandIn()) + " invoke KernelInformation ServerName";
}

// What a sanitizer writes when it finds a fault, in whichever process: no such words may come
// from ddhost's own code, whatever its child did.
bool HoldsASanitizersReport(const std::string& err) {
  return err.find("runtime error") != std::string::npos ||
         err.find("Sanitizer") != std::string::npos;
}

// A module that ends the process on its own, while it is loaded or at a call, is said to have
// done so, whatever status it ends with and whatever it wrote; one that crashes or exits after
// the command finished is said to have done so then, with the command's status, never taken
// for the command's own end. Where the process writes nothing itself (it exits through exit()
// before the command wrote its line), ddhost's line is all there is, in either build: nothing
// of ddhost's own that the process still uses at exit is gone by then.
TEST(DdhostWatch, AModuleThatEndsTheProcessIsSaidSo) {
  const std::string module = StandIn();
  const std::string ended =
      "ddhost: module " + testing_support::ShownPath(module) + " ended the command's process";
  const std::string after = " after the command finished with exit status 1";
  const struct {
    std::string behaviour, line;
    bool alone = false;  // the line is the whole of standard error in either build
  } rows[] = {
      {"exit-at-load",
       "ddhost: cannot load module " + testing_support::ShownPath(module) +
           ": loading it ended the command's process (exit status 0) before the command finished",
       true},
      {"exit-at-call", ended + " (exit status 0) before the command finished", true},
      {"line-then-exit", ended + " (exit status 5) before the command finished"},
      {"fault-at-unload", "ddhost: module " + testing_support::ShownPath(module) +
                              " crashed the command's process (SIGSEGV)" + after},
      {"exit-at-unload", "ddhost: the command's process ended (exit status 7)" + after},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.behaviour);
    const Result r = Ddhost(StandInCall(), {}, {},
                            "export DD_STANDIN=" + row.behaviour + " && " + kFaultsThrough);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "");
    if (row.alone)
      ASSERT_NO_FATAL_FAILURE(ExpectOneLine(r.err, row.line, Holds::Whole));
    else
      ASSERT_NO_FATAL_FAILURE(ExpectDeathLine(r.err, row.line, Holds::Whole));
  }
}

// A module that writes over the memory the command's process shares with ddhost (zeros, ones,
// 0xff), then exits, crashes or lets the command go on to fail as usual: the record it spoiled
// tells ddhost nothing, and ddhost says from the process's end alone what ended it, in one line,
// and exits with 1, with no fault of its own on the way (which the sanitizer build would report).
TEST(DdhostWatch, AModuleThatWritesOverTheSharedRecordIsNotBelieved) {
  const std::string before = " before the command finished";
  const struct {
    std::string behaviour, line;
  } rows[] = {
      {"scribble-exit", "ddhost: the command's process ended (exit status 3)" + before},
      {"scribble-crash", "ddhost: the command's process crashed (SIGSEGV)" + before},
      {"scribble-on", "ddhost: the command's process ended (exit status 1)" + before},
  };
  for (const char* byte : {"ff", "01", "00"}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(row.behaviour + " " + byte);
      const Result r = Ddhost(StandInCall(), {}, {},
                              "export DD_STANDIN=" + row.behaviour + " DD_STANDIN_BYTE=" + byte +
                                  " && " + kFaultsThrough);
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_EQ(r.out, "");
      EXPECT_FALSE(HoldsASanitizersReport(r.err)) << r.err;
      ASSERT_NO_FATAL_FAILURE(ExpectDeathLine(r.err, row.line, Holds::Whole));
    }
  }
}

// The launcher words that start ddhost with the test library preloaded, behaving as `behaviour`
// says (DD_PRELOAD), after the further variable settings `settings` when given. A build with
// sanitizers wants its runtime loaded first, and is told not to mind.
std::string Preloaded(const std::string& behaviour, const std::string& settings = {}) {
  return "env LD_PRELOAD=" + ShellWord(testing_support::PreloadLibrary()) +
         " DD_PRELOAD=" + behaviour + " " + settings + " ASAN_OPTIONS=\"$ASAN_OPTIONS" +
         testing_support::kPreloadedOptions + "\" ";
}

// A command that succeeded, in a process that then crashes as it ends (here in a library
// preloaded into it): no success, but the line of a crash after the command finished with 0.
TEST(DdhostWatch, ACrashAfterTheCommandSucceededIsNoSuccess) {
  const Result r = Ddhost("invoke KernelInformation ManufacturerName", {}, {}, kFaultsThrough,
                          Preloaded("fault-at-exit"));
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "KORVANTH\n") << "what the command printed before";
  ASSERT_NO_FATAL_FAILURE(ExpectDeathLine(
      r.err,
      "ddhost: module " + testing_support::ShownPath(testing_support::BuiltModulePath()) +
          " crashed the command's process (SIGSEGV) after the command finished with exit status 0",
      Holds::Whole));
}

// What the stand-in's `megabytes` makes the command's process write on standard error, into
// `written`: its numbered lines, then the command's own line.
void MegabytesWritten(std::string& written) {
  const Result plain = Ddhost(StandInCall());
  ASSERT_EQ(plain.status, 1) << plain.err;
  ASSERT_NO_FATAL_FAILURE(ExpectOneLine(
      plain.err, "ddhost: creating KernelInformation failed: 0x80040111", Holds::Start));
  written = standin::NumberedLines((std::size_t{5} << 20) / standin::kNumberedLine) + plain.err;
}

// Standard error as ddhost passes on `written`: its first 64 KiB and its last MiB, with nothing
// of what lies between.
void ExpectKeptOf(const std::string& err, const std::string& written) {
  constexpr std::size_t start = std::size_t{64} << 10, end = std::size_t{1} << 20;
  ASSERT_GT(written.size(), start + end) << "more is written than ddhost keeps";
  const std::string kept = written.substr(0, start) + written.substr(written.size() - end);
  const auto differs = std::mismatch(err.begin(), err.end(), kept.begin(), kept.end());
  EXPECT_TRUE(err == kept) << err.size() << " bytes, not " << kept.size()
                           << "; the first that differs at " << (differs.first - err.begin())
                           << ": "
                           << err.substr(static_cast<std::size_t>(differs.first - err.begin()), 40);
}

// Megabytes that a module writes on standard error before the command fails as usual: the
// command's own line still comes last, with the command's status, after the first 64 KiB and
// the last MiB of what the module wrote, each where it stood.
TEST(DdhostWatch, TheCommandsLineComesAfterAllAModuleWrote) {
  std::string written;
  ASSERT_NO_FATAL_FAILURE(MegabytesWritten(written));
  const Result r = Ddhost(StandInCall(), {}, {}, "export DD_STANDIN=megabytes");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  ASSERT_NO_FATAL_FAILURE(ExpectKeptOf(r.err, written));
}

// Where the system has no process descriptors (pidfd_open fails), ddhost reads its child's
// standard error to its end before it waits for the child: a child that writes more than the
// pipe holds still ends, and the command's line still comes last. A ddhost that waited first
// would wait for ever; the run is stopped after 60 seconds (exit status 124) instead.
TEST(DdhostWatch, WithoutProcessDescriptorsAChildThatWritesMuchStillEnds) {
  std::string written;
  ASSERT_NO_FATAL_FAILURE(MegabytesWritten(written));
  const TempFolder folder;
  const std::filesystem::path refused = folder.Path() / "refused";
  const Result r = Ddhost(StandInCall(), {}, {}, "export DD_STANDIN=megabytes",
                          testing_support::StoppedAfter(60) +
                              Preloaded("no-pidfd", "DD_PRELOAD_MARK=" + ShellWord(refused)));
  ASSERT_TRUE(std::filesystem::exists(refused)) << "ddhost asked for a process descriptor";
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  ASSERT_NO_FATAL_FAILURE(ExpectKeptOf(r.err, written));
}

// A fault that a sanitizer finds when the process ends, after the command finished (a leak), is
// said to have ended the process then, and the sanitizer's report follows the line for the
// developer. The normal build finds none: the command ends as it said.
TEST(DdhostWatch, ASanitizersFindingAfterTheCommandIsSaidAsSuch) {
  const Result r =
      Ddhost("--module " + ShellWord(StandIn()) + " invoke KernelInformation ServerName", {}, {},
             "export DD_STANDIN=leak-at-call ASAN_OPTIONS=detect_leaks=1");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
#if defined(__SANITIZE_ADDRESS__)
  ASSERT_NO_FATAL_FAILURE(ExpectDeathLine(
      r.err,
      "ddhost: the sanitizer stopped the command's process (exit status 1) after the command "
      "finished with exit status 1",
      Holds::Whole));
  EXPECT_NE(r.err.find("ERROR: LeakSanitizer: detected memory leaks"), std::string::npos) << r.err;
#else
  ASSERT_NO_FATAL_FAILURE(
      ExpectOneLine(r.err, "ddhost: creating KernelInformation failed: 0x80040111", Holds::Start));
#endif
}

// A process that a module starts and that holds standard error open does not hold ddhost up:
// ddhost ends when the command's process has ended.
TEST(DdhostWatch, DdhostEndsWithItsCommandNotWithWhatAModuleStarted) {
  const TempFolder folder;
  const std::string pidfile = (folder.Path() / "holder").string();
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ASSERT_TRUE(out && err);
  const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  pid_t pid = -1;
  {
    const Setting behaviour("DD_STANDIN", "grandchild"), file("DD_STANDIN_PIDFILE", pidfile);
    pid = StartDdhost({"--module", StandIn(), "invoke", "KernelInformation", "ServerName"}, null,
                      ::fileno(out), ::fileno(err));
  }
  ::close(null);
  ASSERT_GT(pid, 0);
  const int status = WaitFor(pid, 120);
  // The holder is killed whatever the outcome.
  pid_t holder = -1;
  for (int i = 0; i < 500 && holder <= 0; ++i) {
    std::ifstream(pidfile) >> holder;
    if (holder <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const bool held = holder > 0 && ::kill(holder, 0) == 0;
  if (holder > 0) ::kill(holder, SIGKILL);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "wait status " << status;
  EXPECT_TRUE(held) << "the process the module started was still there when ddhost ended";
  ASSERT_NO_FATAL_FAILURE(ExpectOneLine(
      Contents(err), "ddhost: creating KernelInformation failed: 0x80040111", Holds::Start));
  EXPECT_EQ(Contents(out), "");
  std::fclose(out);
  std::fclose(err);
}

// Waits up to 60 seconds until `pid` waits in a read of what its standard input is (the script
// /dev/stdin, opened anew); false when it does not by then.
bool ReadsStandardInput(pid_t pid) {
  const std::filesystem::path process = "/proc/" + std::to_string(pid);
  for (int i = 0; i < 6000; ++i) {
    std::string number, fd;
    std::istringstream(ProcFile(process / "syscall")) >> number >> fd;
    std::error_code ec, same;
    if (number == std::to_string(SYS_read) && fd.starts_with("0x")) {
      const std::string opened = std::to_string(std::stoul(fd, nullptr, 16));
      if (std::filesystem::read_symlink(process / "fd" / opened, ec) ==
              std::filesystem::read_symlink(process / "fd" / "0", same) &&
          !ec && !same)
        return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// ddhost started as Ddhost starts it (`args`, `before`, `launcher`), its standard input a pipe
// that the test holds open and never writes to, its standard error a file; Start finds the
// command's process waiting in a read of that input. It is let go at the latest when this ends.
class WaitingDdhost {
 public:
  WaitingDdhost() = default;
  ~WaitingDdhost() {
    if (ddhost_ > 0) End();
    if (err_) std::fclose(err_);
  }
  WaitingDdhost(const WaitingDdhost&) = delete;
  WaitingDdhost& operator=(const WaitingDdhost&) = delete;

  void Start(const std::string& args, const std::string& before = {},
             const std::string& launcher = {}) {
    ASSERT_GE(script_.read_end.get(), 0);
    ASSERT_NE(err_, nullptr);
    const Descriptor null(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    ddhost_ = testing_support::StartDdhostInShell(args, script_.read_end.get(), null.get(),
                                                  ::fileno(err_), before, launcher);
    ASSERT_GT(ddhost_, 0);
    child_ = ChildOf(ddhost_, 30);
    ASSERT_GT(child_, 0) << "ddhost carries out the command in a process of its own";
    ASSERT_TRUE(ReadsStandardInput(child_)) << "the command's process waits for its input";
  }
  pid_t Child() const { return child_; }
  // Closes the input and waits up to 60 seconds for ddhost to end: its wait status, or -1.
  int End() {
    script_.write_end.Reset();
    return WaitFor(std::exchange(ddhost_, -1), 60);
  }
  // What ddhost wrote on standard error.
  std::string Said() const { return err_ ? Contents(err_) : ""; }

 private:
  Pipe script_;
  std::FILE* err_ = std::tmpfile();
  pid_t ddhost_ = -1, child_ = -1;
};

// The value of the field `name` in /proc/PID/status ("SigIgn", "Cpus_allowed_list"); "" when
// there is none.
std::string StatusField(const std::string& pid, const std::string& name) {
  std::istringstream lines(ProcFile("/proc/" + pid + "/status"));
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with(name + ":")) {
      const std::size_t value = line.find_first_not_of(" \t", name.size() + 1);
      return value == std::string::npos ? "" : line.substr(value);
    }
  return "";
}

// A signal sent to the command's process while it waits for its script: a fault (SIGABRT,
// SIGBUS) ends ddhost with the line of a crash; a signal done from outside (SIGTERM, SIGINT) or
// a limit (SIGXFSZ) ends ddhost of the same signal, with nothing on standard error.
TEST(DdhostWatch, ASignalToTheCommandsProcessEndsDdhostAsItSays) {
  const struct {
    int signal;
    bool fault;
  } rows[] = {{SIGABRT, true}, {SIGBUS, true}, {SIGTERM, false}, {SIGINT, false}, {SIGXFSZ, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(sigabbrev_np(row.signal));
    WaitingDdhost ddhost;
    ASSERT_NO_FATAL_FAILURE(ddhost.Start("run dac_trim --script /dev/stdin", kFaultsThrough));
    ASSERT_EQ(::kill(ddhost.Child(), row.signal), 0);
    const int status = ddhost.End();
    const std::string said = ddhost.Said();
    if (row.fault) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "wait status " << status;
      ASSERT_NO_FATAL_FAILURE(ExpectDeathLine(
          said,
          "ddhost: module " + testing_support::ShownPath(testing_support::BuiltModulePath()) +
              " crashed the command's process (SIG" + sigabbrev_np(row.signal) +
              ") before the command finished",
          Holds::Whole));
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == row.signal)
          << "wait status " << status;
      EXPECT_EQ(said, "");
    }
  }
}

// What the command's process wrote on standard error before a signal from outside ended it
// passes on, before ddhost ends of the same signal.
TEST(DdhostWatch, WhatTheProcessWroteBeforeASignalPassesOn) {
  WaitingDdhost ddhost;
  ASSERT_NO_FATAL_FAILURE(ddhost.Start(StandInCall(), "export DD_STANDIN=line-then-wait"));
  ASSERT_EQ(::kill(ddhost.Child(), SIGTERM), 0);
  const int status = ddhost.End();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "wait status " << status;
  EXPECT_EQ(ddhost.Said(), "from the module\n");
}

// A caller that ignores SIGCHLD has the command's process ignore it too: ddhost takes the
// signal back only for its own wait.
TEST(DdhostWatch, TheCommandsProcessIgnoresSigchldAsTheCallerDid) {
  WaitingDdhost ddhost;
  ASSERT_NO_FATAL_FAILURE(
      ddhost.Start("run dac_trim --script /dev/stdin", {}, testing_support::kIgnoringSigchld));
  const std::string ignored = StatusField(std::to_string(ddhost.Child()), "SigIgn");
  ASSERT_FALSE(ignored.empty());
  EXPECT_NE(std::stoull(ignored, nullptr, 16) & (1ull << (SIGCHLD - 1)), 0u) << ignored;
}

// The command's process runs on every processor ddhost was given, not only on the one that
// ddhost keeps to while it starts the process.
TEST(DdhostWatch, TheCommandsProcessRunsOnEveryProcessorItWasGiven) {
  cpu_set_t own;
  ASSERT_EQ(::sched_getaffinity(0, sizeof own, &own), 0);
  if (CPU_COUNT(&own) < 2) GTEST_SKIP() << "this process runs on one processor only";
  WaitingDdhost ddhost;
  ASSERT_NO_FATAL_FAILURE(ddhost.Start("run dac_trim --script /dev/stdin"));
  const std::string given = StatusField("self", "Cpus_allowed_list");
  ASSERT_FALSE(given.empty());
  EXPECT_EQ(StatusField(std::to_string(ddhost.Child()), "Cpus_allowed_list"), given);
}

// A limit on the size of the files ddhost writes, set by its caller, ends ddhost of SIGXFSZ as
// it ends any program, with no word of a module.
TEST(DdhostWatch, AFileSizeLimitEndsDdhostOfItsSignal) {
  const TempFolder folder;
  const Result r =
      Ddhost("dump > " + ShellWord((folder.Path() / "dump.json").string()), {}, {}, "ulimit -f 4");
  EXPECT_EQ(r.status, 128 + SIGXFSZ) << r.err;
  EXPECT_EQ(r.err.find("ddhost"), std::string::npos) << r.err;
}

// What the system loader writes on the command's standard error (LD_DEBUG) passes on with the
// command's own line and status; more of it than ddhost holds loses nothing of the command's
// output.
TEST(DdhostWatch, TheLoadersLinesPassOnWithTheCommands) {
  Result r = Ddhost("show nope", {}, {}, "export LD_DEBUG=files");
  EXPECT_EQ(r.status, 2);
  const std::size_t at = r.err.find("\nddhost: no item named \"nope\";");
  EXPECT_NE(at, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("\nddhost:"), at) << "the command's line, and no other of ddhost's";
  EXPECT_EQ(r.err.rfind("\nddhost:"), at) << r.err;

  const Result plain = Ddhost("dump");
  ASSERT_EQ(plain.status, 0);
  r = Ddhost("dump", {}, {}, "export LD_DEBUG=bindings LD_BIND_NOT=1");
  EXPECT_EQ(r.status, 0);
  EXPECT_GT(r.err.size(), std::size_t{1} << 20) << "the loader wrote more than ddhost holds";
  EXPECT_TRUE(r.out == plain.out) << r.out.size() << " bytes, not " << plain.out.size();
}

// The line of a crash names a module whose path is long by its file name, as every line that
// names a path does.
TEST(DdhostWatch, ALongModulePathKeepsItsFileName) {
  const TempFolder folder;
  const std::filesystem::path module = folder.Path() / std::string(100, 'd') / "crashes.so";
  ASSERT_NO_THROW(testing_support::MakeModuleThatCrashes(module));
  const std::string shown = testing_support::ShownPath(module);
  ASSERT_NE(shown, module.string()) << "the path is long enough to be shortened";
  ASSERT_TRUE(shown.find("/crashes.so (") != std::string::npos) << shown;
  const Result r = Ddhost("--module " + ShellWord(module.string()), {}, {}, kFaultsThrough);
  EXPECT_EQ(r.status, 1);
  ASSERT_NO_FATAL_FAILURE(
      ExpectDeathLine(r.err,
                      "ddhost: module " + shown +
                          " crashed the command's process (SIGSEGV) before the command finished",
                      Holds::Whole));
}

}  // namespace
