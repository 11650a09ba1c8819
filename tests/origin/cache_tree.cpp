#include "origin/cache_tree.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "platform/regular_file.h"
#include "platform/trust/elf_image.h"
#include "platform/trust/loader_cache.h"

extern char** environ;

namespace testing_support {
namespace {

// The form of the cache that the loader reads (as platform/trust/loader_cache.cpp reads it): a
// header of 48 bytes, its magic first and then the count of entries, and a table of entries of 24
// bytes, each with the offset in the file of its name at byte 4.
constexpr char kMagic[] = "glibc-ld.so.cache1.1";
constexpr std::size_t kHeaderSize = 48, kEntrySize = 24, kCountAt = sizeof kMagic - 1;

// How long one load by the loader alone may take before it is taken as one that does not load.
constexpr auto kLoadLimit = std::chrono::seconds(60);

// Every name in the table of the cache at `path`, once each, in *names: "", or why it cannot.
std::string CacheNamesUnread(const std::string& path, std::set<std::string>* names) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < kHeaderSize || bytes.compare(0, kCountAt, kMagic) != 0)
    return "the loader's cache " + path + " is not of the form " + kMagic + " at its start";
  std::uint32_t count = 0;
  std::memcpy(&count, bytes.data() + kCountAt, sizeof count);
  if ((bytes.size() - kHeaderSize) / kEntrySize < count)
    return "the table of the loader's cache " + path + " runs past its end";
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t key = 0;
    std::memcpy(&key, bytes.data() + kHeaderSize + std::size_t{i} * kEntrySize + 4, sizeof key);
    const std::size_t end = key < bytes.size() ? bytes.find('\0', key) : std::string::npos;
    if (end != std::string::npos) names->insert(bytes.substr(key, end - key));
  }
  return "";
}

// A library that the cache names: the file the loader takes, the names that lead to it.
struct CachedLibrary {
  std::string path;
  std::vector<std::string> names;  // in the order of their text
};

// Loads by the loader alone, each of a module that needs some names, in child processes.
class Loads {
 public:
  Loads(std::filesystem::path scratch, std::filesystem::path origin_open)
      : scratch_(std::move(scratch)), origin_open_(std::move(origin_open)) {}

  // Whether the loader alone loads a module needing each of `sets`' names, each in a process of
  // its own, as many at a time as there are processors: *loaded[i] for sets[i]. "", or why a load
  // could not be tried.
  std::string Try(const std::vector<std::vector<std::string>>& sets, std::vector<bool>* loaded) {
    loaded->assign(sets.size(), false);
    const std::size_t at_once = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::pair<pid_t, std::size_t>> running;
    std::vector<std::chrono::steady_clock::time_point> started(sets.size());
    // Where a load cannot be tried: those running stopped, and why.
    auto stopped = [&running](std::string why) {
      for (const auto& [child, index] : running) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
      }
      return why;
    };
    std::size_t next = 0;
    while (next < sets.size() || !running.empty()) {
      while (next < sets.size() && running.size() < at_once) {
        const std::filesystem::path module = Folder(next) / "m.so";
        if (std::string why = SearchObjectUnwritten(module, {"m.so", sets[next]}); !why.empty())
          return stopped(why);
        pid_t child = 0;
        if (std::string why = Start(module, &child); !why.empty()) return stopped(why);
        started[next] = std::chrono::steady_clock::now();
        running.emplace_back(child, next++);
      }
      bool ended = false;
      for (auto it = running.begin(); it != running.end();) {
        int status = 0;
        const pid_t done = waitpid(it->first, &status, WNOHANG);
        if (done == 0 && std::chrono::steady_clock::now() - started[it->second] <= kLoadLimit) {
          ++it;
          continue;
        }
        if (done == 0) {  // past its time: a load that did not end well
          kill(it->first, SIGKILL);
          waitpid(it->first, &status, 0);
        }
        (*loaded)[it->second] = done == it->first && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        std::error_code ec;
        std::filesystem::remove_all(Folder(it->second), ec);
        it = running.erase(it);
        ended = true;
      }
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::error_code ec;
    std::filesystem::remove_all(scratch_, ec);
    return "";
  }

  // Whether the loader alone loads a module needing `names`: *loaded. "", or why it could not be
  // tried.
  std::string TryOne(const std::vector<std::string>& names, bool* loaded) {
    std::vector<bool> each;
    if (std::string why = Try({names}, &each); !why.empty()) return why;
    *loaded = each.front();
    return "";
  }

 private:
  // Starts origin_open on `module`, what it says sent to /dev/null: "", or why it cannot.
  std::string Start(const std::filesystem::path& module, pid_t* child) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string program = origin_open_.string(), path = module.string();
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(path.c_str()), nullptr};
    const int error = posix_spawn(child, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? "" : "cannot start " + program + ": " + std::strerror(error);
  }

  // The folder of the module of the load of sets[index].
  std::filesystem::path Folder(std::size_t index) const {
    return scratch_ / ("try" + std::to_string(index));
  }

  std::filesystem::path scratch_, origin_open_;
};

// The `kept` names, then `count` of `names` from `from` on.
std::vector<std::string> With(const std::vector<std::string>& kept,
                              const std::vector<std::string>& names, std::size_t from,
                              std::size_t count) {
  std::vector<std::string> all = kept;
  all.insert(all.end(), names.begin() + static_cast<std::ptrdiff_t>(from),
             names.begin() + static_cast<std::ptrdiff_t>(from + count));
  return all;
}

}  // namespace

std::string CacheTreeUnmade(const std::filesystem::path& scratch,
                            const std::filesystem::path& origin_open, SearchTree* tree) {
  std::set<std::string> names;
  if (std::string why = CacheNamesUnread(platform::LoaderCache::kPath, &names); !why.empty())
    return why;
  // Each file that the loader takes for a name of the cache, by its device and inode: one library
  // for all the names (libz.so, libz.so.1) that lead to it.
  platform::LoaderCache cache;
  std::map<std::pair<dev_t, ino_t>, CachedLibrary> files;
  for (const std::string& name : names) {
    const platform::CacheAnswer answer = cache.Look(name);
    struct stat status {};
    if (answer.is != platform::CacheAnswer::Is::Named || stat(answer.path.c_str(), &status) != 0)
      continue;
    CachedLibrary& library = files[{status.st_dev, status.st_ino}];
    if (library.path.empty()) library.path = answer.path;
    library.names.push_back(name);
  }
  // Filters left out, and files that the loader would not map; of the others, the name that the
  // library gives itself where the cache leads to it by that name (the loader then holds it by
  // its name, whichever of the others it is needed by), else the first.
  std::vector<std::string> candidates;
  std::size_t filters = 0, unmapped = 0;
  for (const auto& [file, library] : files) {
    platform::RegularFile opened;
    std::string why;
    std::vector<ElfW(Phdr)> segments;
    platform::LibraryNeeds needs;
    if (!opened.Open(library.path, &why) || platform::CheckImage(opened, &why, &segments) != S_OK ||
        platform::ReadLibraryNeeds(opened, segments, &needs, &why) != S_OK) {
      ++unmapped;
      continue;
    }
    if (needs.filter) {
      ++filters;
      continue;
    }
    const bool by_soname =
        needs.has_soname && std::ranges::find(library.names, needs.soname) != library.names.end();
    candidates.push_back(by_soname ? needs.soname : library.names.front());
  }
  std::ranges::sort(candidates);
  if (candidates.size() > kWideSearchSlots)
    return "the loader's cache names " + std::to_string(candidates.size()) +
           " libraries, more than a search object may need (" + std::to_string(kWideSearchSlots) +
           ")";
  // Each alone first, all at once; then those that load alone together, and where they do not,
  // the first whose addition stops the load, found by halving, left out, and on with the rest.
  Loads loads(scratch, origin_open);
  std::vector<std::vector<std::string>> each;
  for (const std::string& name : candidates) each.push_back({name});
  std::vector<bool> alone;
  if (std::string why = loads.Try(each, &alone); !why.empty()) return why;
  std::vector<std::string> rest, kept;
  for (std::size_t i = 0; i < candidates.size(); ++i)
    if (alone[i]) rest.push_back(candidates[i]);
  const std::size_t not_alone = candidates.size() - rest.size();
  std::size_t not_together = 0, from = 0;
  while (from < rest.size()) {
    bool loaded = false;
    if (std::string why = loads.TryOne(With(kept, rest, from, rest.size() - from), &loaded);
        !why.empty())
      return why;
    if (loaded) {
      kept = With(kept, rest, from, rest.size() - from);
      break;
    }
    // The kept ones with the first `good` of the rest load; with the first `bad`, they do not.
    std::size_t good = 0, bad = rest.size() - from;
    while (bad - good > 1) {
      const std::size_t middle = good + (bad - good) / 2;
      if (std::string why = loads.TryOne(With(kept, rest, from, middle), &loaded); !why.empty())
        return why;
      (loaded ? good : bad) = middle;
    }
    kept = With(kept, rest, from, good);
    from += bad;
    ++not_together;
  }
  std::ranges::sort(kept);
  *tree = SearchTree{
      "cache_all",
      "a module needing the " + std::to_string(kept.size()) +
          " libraries of the loader's cache that the loader alone loads together (of " +
          std::to_string(files.size()) + " files the cache leads to: " + std::to_string(filters) +
          " filters, " + std::to_string(unmapped) + " that the loader would not map, " +
          std::to_string(not_alone) + " that do not load alone and " +
          std::to_string(not_together) + " that do not load with the others left out)",
      {{"m.so", kept}}};
  return "";
}

}  // namespace testing_support
