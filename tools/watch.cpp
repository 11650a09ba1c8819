#include "tools/watch.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <new>
#include <string>
#include <string_view>

#include "platform/trust/module_file.h"
#include "tools/errors.h"
#include "tools/watch_record.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace ddhost {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// The record in the memory shared between the command's process and the watching one.
ProcessRecord* record = nullptr;

void Record(platform::ModuleLoad step, const std::string& path) {
  switch (step) {
    case platform::ModuleLoad::Checked:
      break;
    case platform::ModuleLoad::Loading:
      record->current.Keep(path);
      record->loading = kYes;
      break;
    case platform::ModuleLoad::Loaded:
      record->last.Keep(path);
      record->loaded = kYes;
      record->loading = kNo;
      break;
    case platform::ModuleLoad::Refused:
      record->loading = kNo;
      break;
  }
}

#if defined(__SANITIZE_ADDRESS__)
void SanitizerStops() {
  record->sanitizer_stopped = kYes;
}
#endif

// The child's standard error, held until it has ended: its start and its end, so that neither
// the first words of a loader that died nor the command's own line, which comes last, is lost
// to what a module wrote in between. A command writes one line there, a sanitizer's report
// some kilobytes.
class HeldError {
 public:
  void Append(std::string_view bytes) {
    const std::size_t first = std::min(bytes.size(), kStart - std::min(kStart, start_.size()));
    start_.append(bytes.substr(0, first));
    end_.append(bytes.substr(first));
    if (end_.size() > 2 * kEnd) end_.erase(0, end_.size() - kEnd);
  }
  std::string Text() const {
    return start_ + end_.substr(end_.size() > kEnd ? end_.size() - kEnd : 0);
  }

 private:
  static constexpr std::size_t kStart = std::size_t{64} << 10, kEnd = std::size_t{1} << 20;
  std::string start_, end_;
};

// Reads once from `fd` into `held`: false at its end, or when nothing is there (a descriptor
// that does not wait), or when reading fails.
bool ReadSome(int fd, HeldError& held) {
  char buffer[64 * 1024];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) < 0 && errno == EINTR) {
  }
  if (got <= 0) return false;
  held.Append(std::string_view(buffer, static_cast<std::size_t>(got)));
  return true;
}

// The faults a process dies of; any other signal was done to it from outside, or comes from a
// limit set outside (SIGXFSZ, SIGXCPU).
constexpr int kFaults[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};

bool IsFault(int signal) {
  return std::find(std::begin(kFaults), std::end(kFaults), signal) != std::end(kFaults);
}

std::string SignalName(int signal) {
  const char* abbreviation = sigabbrev_np(signal);
  return abbreviation ? "SIG" + std::string(abbreviation) : "signal " + std::to_string(signal);
}

// The first line of `text` that holds anything, for a message.
std::string FirstWords(std::string_view text) {
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    if (end > start) return ForMessage(text.substr(start, end - start));
    start = end + 1;
  }
  return {};
}

// The one line for a child that ended otherwise than its command said, without "ddhost: ": what
// ended the process, how, and when.
std::string DeathLine(int status, const Account& account, std::string_view error) {
  const bool crashed = WIFSIGNALED(status);
  const std::string how = " (" +
                          (crashed ? SignalName(WTERMSIG(status))
                                   : "exit status " + std::to_string(WEXITSTATUS(status))) +
                          ")";
  const std::string when = account.finished ? " after the command finished with exit status " +
                                                  std::to_string(account.status)
                                            : " before the command finished";
  const std::string process = "the command's process";
  if (account.sanitizer_stopped) return "the sanitizer stopped " + process + how + when;
  if (account.loading && !account.finished) {
    const std::string loading = "cannot load module " + PathForMessage(account.current) + ": ";
    if (crashed) return loading + "the system loader crashed " + process + how + when;
    const std::string words = FirstWords(error);
    return loading + "loading it ended " + process + how + when +
           (words.empty() ? "" : ": " + words);
  }
  // An exit after the command finished is the process's own (at exit), whichever module was
  // loaded.
  if (account.loaded && (crashed || !account.finished))
    return "module " + PathForMessage(account.last) + (crashed ? " crashed " : " ended ") +
           process + how + when;
  return process + (crashed ? " crashed" : " ended") + how + when;
}

// Ends this process of `signal`, as the child ended.
[[noreturn]] void EndOf(int signal) {
  ::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  _exit(128 + signal);  // a signal that cannot end a process: what a shell shows for it
}

// Ends this process at once with 1, after one line: `what` failed, and the system's reason.
[[noreturn]] void Fail(std::string_view what, std::string_view part = {}) {
  const int error = errno;
  std::cerr << "ddhost: " << what << part << ": " << std::strerror(error) << std::endl;
  ::_exit(kFailed);
}

[[noreturn]] void CannotStart(std::string_view part) {
  Fail("cannot start the process that carries out the command: ", part);
}

// Reads what `child` writes to `error` into `held` until the child has ended, then what is left
// in the pipe without waiting: a process that the child started and that holds the pipe open
// does not hold this one. The child's wait status.
int WaitWhileReading(pid_t child, int error, HeldError& held) {
  const int process = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
  if (process >= 0) {
    pollfd watched[] = {{process, POLLIN, 0}, {error, POLLIN, 0}};
    nfds_t count = 2;
    while (true) {
      if (::poll(watched, count, -1) < 0) {
        if (errno == EINTR) continue;
        Fail("cannot wait for the process that carries out the command");
      }
      if (watched[0].revents != 0) break;
      if (watched[1].revents != 0 && !ReadSome(error, held)) count = 1;  // the end: the child
    }
    ::close(process);
    // What the child wrote before it ended fits in the pipe; past that, another process writes.
    const int room = ::fcntl(error, F_GETPIPE_SZ);
    ::fcntl(error, F_SETFL, O_NONBLOCK);
    for (int reads = std::max(room, 0) / (64 * 1024) + 1; reads > 0 && ReadSome(error, held);)
      --reads;
  } else {
    while (ReadSome(error, held)) {  // no process descriptors here: to the end of the pipe
    }
  }
  int status = 0;
  while (::waitpid(child, &status, 0) == -1)
    if (errno != EINTR) Fail("cannot wait for the process that carries out the command");
  return status;
}

// The parent's part: ends as RunCommandInChild says, at once (_exit): it has written nothing to
// standard output, and nothing else is left to do.
[[noreturn]] void Watch(pid_t child, int error) {
  HeldError held;
  const int status = WaitWhileReading(child, error, held);
  ::close(error);
  const std::string text = held.Text();
  if (WIFSIGNALED(status) && !IsFault(WTERMSIG(status))) {
    std::cerr << text << std::flush;
    EndOf(WTERMSIG(status));
  }
  const Account account = ReadRecord(*record);
  if (account.finished && !account.sanitizer_stopped && WIFEXITED(status) &&
      WEXITSTATUS(status) == account.status) {
    std::cerr << text << std::flush;
    ::_exit(account.status);
  }
  std::cerr << "ddhost: " << OneLine(DeathLine(status, account, text)) << "\n";
  if (kSanitized) std::cerr << text;  // the sanitizer's report, for the developer
  std::cerr << std::flush;
  ::_exit(kFailed);
}

// The processors this process may run on, while it keeps to the one it runs on: the child
// that it starts then runs there as soon as this one waits, and this one wakes there when the
// child has ended, with no idle processor to wake for either (which costs each process start
// about a millisecond in a virtual machine). The child takes the whole set back at once.
class OneProcessor {
 public:
  OneProcessor() {
    const int here = ::sched_getcpu();
    if (here < 0 || ::sched_getaffinity(0, sizeof all_, &all_) != 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(here, &one);
    kept_ = ::sched_setaffinity(0, sizeof one, &one) == 0;
  }
  // In the child: the processors the parent had.
  void Release() {
    if (kept_) ::sched_setaffinity(0, sizeof all_, &all_);
  }

 private:
  cpu_set_t all_;
  bool kept_ = false;
};

}  // namespace

void RunCommandInChild() {
  void* shared = ::mmap(nullptr, sizeof(ProcessRecord), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) CannotStart("memory shared with it");
  record = new (shared) ProcessRecord();
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) CannotStart("a pipe for its standard error");
  // The parent gets its child's status only while SIGCHLD is not ignored (an ignored SIGCHLD
  // is inherited from the caller); the child gets back what the caller set.
  struct sigaction given {
  }, standard{};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  ::sigaction(SIGCHLD, &standard, &given);
  std::cout.flush();
  const pid_t parent = ::getpid();
  OneProcessor processor;
  const pid_t child = ::fork();
  if (child == -1) CannotStart("fork");
  if (child > 0) {
    ::close(ends[1]);
    Watch(child, ends[0]);
  }
  // The child: on any processor, with the caller's SIGCHLD, and killed when the parent dies (at
  // once should it have died already).
  processor.Release();
  ::sigaction(SIGCHLD, &given, nullptr);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(kFailed);
  ::dup2(ends[1], STDERR_FILENO);
  ::close(ends[0]);
  ::close(ends[1]);
  platform::ObserveModuleLoads(Record);
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_set_death_callback(SanitizerStops);
#endif
}

void CommandFinished(int status) {
  if (!record) return;
  record->status = status;
  record->finished = kYes;
}

}  // namespace ddhost
