// A stand-in for a component module that misbehaves as the environment variable DD_STANDIN
// says, for the tests of how ddhost ends when a module ends its process or leaves it running
// on. It exports the four entry points of a component; the class factory serves no class.
//   exit-at-load     exit(0) while it is being loaded
//   exit-at-call     exit(0) at the first call
//   line-then-exit   a "ddhost:" line on standard error, then _exit(5), at the first call
//   megabytes        5 MiB of numbered lines (numbered.h) on standard error at the first call,
//                    which then fails as usual
//   line-then-wait   at the first call, a line on standard error, then reads standard input to
//                    its end before it fails as usual: a process that waits, for a signal
//   grandchild       at the first call, starts a process that holds standard error open until
//                    it is killed (its id in the file DD_STANDIN_PIDFILE names), then fails
//   fault-at-unload  the first call fails as usual; the module stays loaded and crashes
//                    (SIGSEGV) when the process ends
//   exit-at-unload   the first call fails as usual; the module stays loaded and ends the
//                    process with _exit(7) when it ends
//   leak-at-call     the first call loses 4 KiB it allocated, then fails as usual (a leak that a
//                    build with sanitizers reports when the process ends)
//   scribble-exit, scribble-crash, scribble-on
//                    at the first call, fills every shared writable mapping of the process with
//                    the byte DD_STANDIN_BYTE gives in hex (ff when not given), as a stray write
//                    might, then exit(3), SIGSEGV, or fails as usual
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "numbered.h"

namespace {

using Result = std::int32_t;
constexpr Result kClassNotAvailable = static_cast<Result>(0x80040111);
constexpr Result kFalse = 1;

// What leak-at-call allocated, kept where no leak checker can see it is a pointer.
std::uintptr_t lost = 0;

bool Is(const char* behaviour) {
  const char* chosen = std::getenv("DD_STANDIN");
  return chosen && std::strcmp(chosen, behaviour) == 0;
}

void WriteError(const std::string& text) {
  for (std::size_t at = 0; at < text.size();) {
    const ssize_t wrote = ::write(STDERR_FILENO, text.data() + at, text.size() - at);
    if (wrote <= 0) return;
    at += static_cast<std::size_t>(wrote);
  }
}

void StartHolder() {
  const pid_t holder = ::fork();
  if (holder != 0) return;
  if (const char* file = std::getenv("DD_STANDIN_PIDFILE")) {
    const std::string id = std::to_string(::getpid());
    const std::string part = std::string(file) + ".part";
    if (std::FILE* out = std::fopen(part.c_str(), "w")) {
      std::fputs(id.c_str(), out);
      std::fclose(out);
      std::rename(part.c_str(), file);
    }
  }
  for (int i = 0; i < 600; ++i) ::sleep(1);  // killed by the test long before
  ::_exit(0);
}

// Fills each mapping that /proc/self/maps shows as shared and writable ("rw-s") with the byte
// DD_STANDIN_BYTE names: the memory the process shares with another is no safer from a stray
// write than its own.
void Scribble() {
  const char* given = std::getenv("DD_STANDIN_BYTE");
  const int byte = static_cast<int>(std::strtoul(given ? given : "ff", nullptr, 16) & 0xff);
  struct Range {
    unsigned long start, end;
  };
  std::vector<Range> shared;
  std::FILE* maps = std::fopen("/proc/self/maps", "r");
  if (!maps) return;
  char line[4096];
  while (std::fgets(line, sizeof line, maps)) {
    Range range{};
    char permissions[5] = {};
    if (std::sscanf(line, "%lx-%lx %4s", &range.start, &range.end, permissions) == 3 &&
        std::strcmp(permissions, "rw-s") == 0)
      shared.push_back(range);
  }
  std::fclose(maps);
  for (const Range& range : shared)
    std::memset(reinterpret_cast<void*>(range.start), byte, range.end - range.start);
}

// Reads standard input to its end.
void ReadToTheEnd() {
  char buffer[256];
  while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
  }
}

__attribute__((constructor)) void AtLoad() {
  if (Is("exit-at-load")) std::exit(0);
}

__attribute__((destructor)) void AtUnload() {
  if (Is("fault-at-unload")) ::raise(SIGSEGV);
  if (Is("exit-at-unload")) ::_exit(7);
}

// The behaviours whose module stays loaded until the process ends.
bool StaysLoaded() {
  return Is("fault-at-unload") || Is("exit-at-unload");
}

}  // namespace

extern "C" __attribute__((visibility("default"))) Result DllGetClassObject(const void*, const void*,
                                                                           void** out) {
  if (out) *out = nullptr;
  if (Is("exit-at-call")) std::exit(0);
  if (Is("line-then-exit")) {
    WriteError("ddhost: from the module\n");
    ::_exit(5);
  }
  if (Is("megabytes"))
    WriteError(standin::NumberedLines((std::size_t{5} << 20) / standin::kNumberedLine));
  if (Is("line-then-wait")) {
    WriteError("from the module\n");
    ReadToTheEnd();
  }
  if (Is("grandchild")) StartHolder();
  if (Is("scribble-exit") || Is("scribble-crash") || Is("scribble-on")) Scribble();
  if (Is("scribble-exit")) std::exit(3);
  if (Is("scribble-crash")) ::raise(SIGSEGV);
  if (Is("leak-at-call")) {
    void* block = std::malloc(4096);
    asm volatile("" : "+r"(block));  // used, as far as the compiler knows: it stays allocated
    lost = reinterpret_cast<std::uintptr_t>(block) ^ ~std::uintptr_t{0};
  }
  return kClassNotAvailable;
}

extern "C" __attribute__((visibility("default"))) Result DllCanUnloadNow() {
  return StaysLoaded() ? kFalse : 0;
}

extern "C" __attribute__((visibility("default"))) Result DllRegisterServer() {
  return kClassNotAvailable;
}

extern "C" __attribute__((visibility("default"))) Result DllUnregisterServer() {
  return kClassNotAvailable;
}
