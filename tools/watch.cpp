#include "tools/watch.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <new>
#include <string>
#include <string_view>

#include "platform/module_file.h"
#include "platform/regular_file.h"
#include "refhost/refhost.h"
#include "tools/errors.h"

namespace ddhost {
namespace {

// A path that the loader was handed: the file was opened by it before, so it is shorter than
// PATH_MAX.
struct RecordedPath {
  std::size_t length = 0;
  char bytes[PATH_MAX];

  void Keep(const std::string& path) {
    length = std::min(path.size(), sizeof bytes);
    std::memcpy(bytes, path.data(), length);
  }
  std::string Text() const { return std::string(bytes, length); }
};

// What the child's loads have come to, in memory it shares with the parent. The child writes
// it before and after each call to the loader, with no system call, so that it holds whatever
// the child dies of; the parent reads it once the child has ended.
struct LoadRecord {
  bool loading = false;  // `current` is in the loader's hands
  RecordedPath current;
  bool loaded = false;  // `last` is the module the loader took last
  RecordedPath last;
};

LoadRecord* record = nullptr;

void Record(platform::ModuleLoad step, const std::string& path) {
  switch (step) {
    case platform::ModuleLoad::Loading:
      record->current.Keep(path);
      record->loading = true;
      break;
    case platform::ModuleLoad::Loaded:
      record->last.Keep(path);
      record->loaded = true;
      record->loading = false;
      break;
    case platform::ModuleLoad::Refused:
      record->loading = false;
      break;
  }
}

// Standard error of the child is read whole within this; past it, read on and dropped. A
// command writes one line there, a sanitizer's report some kilobytes.
constexpr std::size_t kErrorLimit = std::size_t{1} << 20;

// The faults a process dies of; any other signal was done to it from outside.
constexpr int kFaults[] = {SIGSEGV, SIGBUS, SIGILL,  SIGFPE, SIGABRT,
                           SIGTRAP, SIGSYS, SIGXCPU, SIGXFSZ};

bool IsFault(int signal) {
  return std::find(std::begin(kFaults), std::end(kFaults), signal) != std::end(kFaults);
}

std::string SignalName(int signal) {
  const char* abbreviation = sigabbrev_np(signal);
  return abbreviation ? "SIG" + std::string(abbreviation) : "signal " + std::to_string(signal);
}

// Each line of `text` in turn, until `take` says it found what it looked for.
template <class Take>
void EachLine(std::string_view text, Take take) {
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    if (take(text.substr(start, end - start))) return;
    start = end + 1;
  }
}

bool HasToolLine(std::string_view text) {
  bool found = false;
  EachLine(text, [&](std::string_view line) { return found = line.starts_with("ddhost: "); });
  return found;
}

// How the child died, in the words of the message: " (SIGSEGV)", or ": " and the words it left.
// A sanitizer reports a fault ("==7==ERROR: AddressSanitizer: SEGV on unknown address ...") and
// exits with a status; that names the fault's signal, as the process would have died of it.
// Other words are its report's first line up to the address it names, else the first line the
// child wrote (the loader's "Inconsistency detected by ld.so: ..."), else the exit status.
std::string HowItDied(int status, std::string_view error) {
  if (WIFSIGNALED(status)) return " (" + SignalName(WTERMSIG(status)) + ")";
  constexpr std::string_view kReport = "==ERROR: ", kSanitizer = "Sanitizer: ";
  std::string words;
  EachLine(error, [&](std::string_view line) {
    const std::size_t at = line.find(kReport);
    if (at == std::string_view::npos) return false;
    words = line.substr(at + kReport.size());
    words = words.substr(0, words.find(" on "));
    return true;
  });
  if (const std::size_t kind = words.find(kSanitizer); kind != std::string::npos)
    for (const int fault : kFaults)
      if (words.substr(kind + kSanitizer.size()) == sigabbrev_np(fault))
        return " (" + SignalName(fault) + ")";
  if (words.empty())
    EachLine(error, [&](std::string_view line) { return !(words = line).empty(); });
  if (words.empty()) return " (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
  return ": " + ForMessage(words);
}

// The one line for a child that died, without "ddhost: ".
std::string DeathLine(int status, std::string_view error) {
  const std::string how = HowItDied(status, error);
  if (record->loading)
    return refhost::CannotLoadModule(record->current.Text(), "the system loader died on it") + how;
  if (record->loaded) return "module " + ForMessage(record->last.Text()) + " crashed" + how;
  return "the command crashed" + how;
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

// The parent's part: reads what `child` writes to standard error from `error`, and ends as
// RunCommandInChild says, at once (_exit): it has written nothing to standard output, and
// nothing else is left to do.
[[noreturn]] void Watch(pid_t child, int error) {
  std::string text, why;
  platform::ReadWhole(error, kErrorLimit, &text, &why, platform::PastLimit::Drain);
  ::close(error);
  int status = 0;
  while (::waitpid(child, &status, 0) == -1)
    if (errno != EINTR) Fail("cannot wait for the process that carries out the command");
  if (WIFEXITED(status) && (WEXITSTATUS(status) == 0 || HasToolLine(text))) {
    std::cerr << text << std::flush;
    ::_exit(WEXITSTATUS(status));
  }
  if (WIFSIGNALED(status) && !IsFault(WTERMSIG(status))) {
    std::cerr << text << std::flush;
    EndOf(WTERMSIG(status));
  }
  std::cerr << "ddhost: " << DeathLine(status, text) << std::endl;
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
  void* shared = ::mmap(nullptr, sizeof(LoadRecord), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) CannotStart("memory shared with it");
  record = new (shared) LoadRecord();
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) CannotStart("a pipe for its standard error");
  std::cout.flush();
  const pid_t parent = ::getpid();
  OneProcessor processor;
  const pid_t child = ::fork();
  if (child == -1) CannotStart("fork");
  if (child > 0) {
    ::close(ends[1]);
    Watch(child, ends[0]);
  }
  // The child: on any processor, and killed when the parent dies (at once should it have died
  // already).
  processor.Release();
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(kFailed);
  ::dup2(ends[1], STDERR_FILENO);
  ::close(ends[0]);
  ::close(ends[1]);
  platform::ObserveModuleLoads(Record);
}

}  // namespace ddhost
