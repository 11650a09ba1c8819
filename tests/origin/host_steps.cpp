// A host that takes steps one after another, as its arguments say, for the tests of what the
// loader holds and remembers while a module is checked and loaded: the loader's state that a
// program builds up as it runs (the folders it found missing along LD_LIBRARY_PATH, which it
// reads at the program's start, and the objects another thread holds for a moment), and what the
// program changes beside it (the environment it started with). Built a second time as
// host_steps_runpath, whose DT_RUNPATH a test writes: a library that `try` names without a "/" is
// looked for along it, as a host looks for its plug-ins along its own list.
//
//   host_steps STEP...
//     try PATH             the loader alone loads PATH (a path, or a name it looks for along the
//                          program's lists too); whether it can does not matter
//     mkdir PATH           makes the folder PATH
//     copy FROM TO         copies the file FROM to TO
//     move FROM TO         renames FROM to TO, over what is there, which keeps its owner (as
//                          `mv` by root does)
//     remove PATH          removes the file PATH
//     symlink TARGET LINK  makes LINK a symbolic link to TARGET, in place of what is there
//     cd PATH              makes PATH the folder the process runs in
//     platform PATH        loads PATH as a host loads a module that a registration store names
//     race FAILING PATH    as `platform PATH`, while another thread has the loader alone load
//                          FAILING again and again, which fails midway
//     at-hand-over load|cycle|apart PATH
//                          at the next hand-over of a module to the loader (of a `platform` or
//                          `race` step), another thread has the loader alone load PATH, and keep
//                          it (load) or let it go again (cycle), as a host thread that loads a
//                          plug-in of its own meanwhile, or load it in a namespace of its own
//                          (apart: dlmopen LM_ID_NEWLM), as a host that keeps its plug-ins apart
//     clear-environment    overwrites the environment the process started with, where it lies
//                          (what /proc/self/environ shows), as a program that sets its title does
//     cut-library-path     cuts LD_LIBRARY_PATH's value in the environment the process started
//                          with at its first ":", where it lies
//     memfd PATH           the loader alone loads a copy of PATH made in memory (memfd_create),
//                          through its descriptor, as a host that unpacks a plug-in in memory does
//     churn PATH           from here on, another thread has the loader alone load PATH and let
//                          it go again, again and again, as a host that opens a plug-in for each
//                          request does
//
// The exit status says what came of the last `platform` or `race` (0 where there is none): 0
// loaded, 1 refused (E_ACCESSDENIED), 2 not found (CO_E_DLLNOTFOUND), 3 anything else; the
// reason on standard error. 4 for arguments it cannot use, 5 for a step that failed.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

#include "platform/trust/module_file.h"

namespace {

int Outcome(HRESULT hr, const std::string& why) {
  if (!why.empty()) std::fprintf(stderr, "%s\n", why.c_str());
  return hr == S_OK ? 0 : hr == E_ACCESSDENIED ? 1 : hr == CO_E_DLLNOTFOUND ? 2 : 3;
}

HRESULT Open(const char* path, std::string* why) {
  void* handle = nullptr;
  return platform::OpenRegisteredModule(path, &handle, why);
}

// Loads `path` while another thread loads `failing` over and over: each of those loads maps
// some of its libraries and then fails, so the loader holds them for a moment each time.
HRESULT Race(const char* failing, const char* path, std::string* why) {
  std::atomic<bool> done = false, started = false;
  std::thread other([&] {
    started.store(true);
    // Far more tries than one load takes; the thread ends when the load is over.
    // A pause between two loads lets the other thread have the loader's lock too.
    for (int i = 0; i < 100000 && !done.load(); ++i) {
      if (dlopen(failing, RTLD_NOW | RTLD_LOCAL)) return;
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
  });
  while (!started.load()) std::this_thread::yield();
  const HRESULT hr = Open(path, why);
  done.store(true);
  other.join();
  return hr;
}

// What another thread does at the next hand-over (the observer takes no context): has the loader
// alone load this library, and let it go again where `cycle`; nothing where it is empty.
std::string at_hand_over;
std::string_view how_at_hand_over;

void AtHandOver(platform::ModuleLoad step, const std::string&) {
  if (step != platform::ModuleLoad::Loading || at_hand_over.empty()) return;
  std::thread other([] {
    const bool apart = how_at_hand_over == "apart";
    void* loaded =
        dlmopen(apart ? LM_ID_NEWLM : LM_ID_BASE, at_hand_over.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (loaded && how_at_hand_over == "cycle") dlclose(loaded);
  });
  other.join();
  at_hand_over.clear();
}

// A copy of the file `path` made in memory, loaded through its descriptor (kept open).
bool LoadFromMemory(const char* path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  const int from = open(path, O_RDONLY | O_CLOEXEC);
  const int copy = memfd_create("plugin", 0);
  if (error || from < 0 || copy < 0) return false;
  std::string bytes(size, '\0');
  const bool copied = read(from, bytes.data(), size) == static_cast<ssize_t>(size) &&
                      write(copy, bytes.data(), size) == static_cast<ssize_t>(size);
  close(from);
  const std::string at = "/proc/self/fd/" + std::to_string(copy);
  return copied && dlmopen(LM_ID_BASE, at.c_str(), RTLD_NOW | RTLD_LOCAL);
}

// Has the loader alone load `path`, hold it a moment and let it go again, over and over, on a
// thread of its own, until the steps are over.
class Churn {
 public:
  // Returns once the library was loaded the first time.
  void Start(std::string path) {
    thread_ = std::thread([this, path = std::move(path)] {
      while (!done_.load()) {
        void* loaded = dlmopen(LM_ID_BASE, path.c_str(), RTLD_NOW | RTLD_LOCAL);
        first_.store(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (loaded) dlclose(loaded);
      }
    });
    while (!first_.load()) std::this_thread::yield();
  }
  ~Churn() {
    done_.store(true);
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<bool> done_ = false, first_ = false;
  std::thread thread_;
};

// Each string of the environment the process started with, where it lies.
template <class Change>
void InPlace(const Change& change) {
  for (char** entry = environ; entry && *entry; ++entry) change(*entry);
}

}  // namespace

int main(int argc, char** argv) {
  platform::ObserveModuleLoads(&AtHandOver);
  Churn churn;
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view step = argv[i];
    const int left = argc - i - 1;
    std::error_code error;
    std::string why;
    if (step == "try" && left >= 1) {
      // Into the first namespace by its number, which is the namespace of dlopen: the sanitizer's
      // runtime stands between the program and dlopen, so that the loader would count the runtime
      // as the object that opens the library, and look along its lists instead of the program's.
      dlmopen(LM_ID_BASE, argv[++i], RTLD_NOW | RTLD_LOCAL);
    } else if (step == "mkdir" && left >= 1) {
      if (!std::filesystem::create_directory(argv[++i], error)) return 5;
    } else if ((step == "copy" || step == "move") && left >= 2) {
      if (step == "copy")
        std::filesystem::copy_file(argv[i + 1], argv[i + 2], error);
      else
        std::filesystem::rename(argv[i + 1], argv[i + 2], error);
      if (error) return 5;
      i += 2;
    } else if (step == "remove" && left >= 1) {
      if (!std::filesystem::remove(argv[++i], error)) return 5;
    } else if (step == "symlink" && left >= 2) {
      std::filesystem::remove(argv[i + 2], error);
      std::filesystem::create_symlink(argv[i + 1], argv[i + 2], error);
      if (error) return 5;
      i += 2;
    } else if (step == "cd" && left >= 1) {
      if (chdir(argv[++i]) != 0) return 5;
    } else if (step == "platform" && left >= 1) {
      status = Outcome(Open(argv[++i], &why), why);
    } else if (step == "clear-environment") {
      InPlace([](char* entry) { std::memset(entry, 0, std::strlen(entry)); });
      clearenv();
    } else if (step == "cut-library-path") {
      InPlace([](char* entry) {
        if (std::string_view(entry).starts_with("LD_LIBRARY_PATH="))
          if (char* colon = std::strchr(entry, ':')) *colon = '\0';
      });
    } else if (step == "at-hand-over" && left >= 2 &&
               (std::string_view(argv[i + 1]) == "load" ||
                std::string_view(argv[i + 1]) == "cycle" ||
                std::string_view(argv[i + 1]) == "apart")) {
      how_at_hand_over = argv[i + 1];
      at_hand_over = argv[i + 2];
      i += 2;
    } else if (step == "memfd" && left >= 1) {
      if (!LoadFromMemory(argv[++i])) return 5;
    } else if (step == "churn" && left >= 1) {
      churn.Start(argv[++i]);
    } else if (step == "race" && left >= 2) {
      status = Outcome(Race(argv[i + 1], argv[i + 2], &why), why);
      i += 2;
    } else {
      return 4;
    }
  }
  return status;
}
