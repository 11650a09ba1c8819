#include "platform/trust/search_list.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/auxv.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/regular_file.h"
#include "platform/trust/loaded_objects.h"

#if defined(__x86_64__)
#include <sys/platform/x86.h>
#endif

namespace platform {
namespace {

// The folder `folder` names, as the loader keeps it: without trailing slashes, but for "/".
std::string Trimmed(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// What an entry adds to its origin when it is built on $ORIGIN alone ("$ORIGIN", "${ORIGIN}",
// "$ORIGIN/lib": "", "", "/lib"); false for any other entry, "$ORIGINAL" and one that names
// another of the loader's words ($LIB, $PLATFORM) too included.
bool OnOrigin(const std::string& entry, std::string* rest) {
  for (const std::string token : {"$ORIGIN", "${ORIGIN}"}) {
    if (!entry.starts_with(token)) continue;
    *rest = entry.substr(token.size());
    return (rest->empty() || rest->front() == '/') && rest->find('$') == std::string::npos;
  }
  return false;
}

// The processor levels that the loader searches here, highest first: each needs the features
// that its record of this processor marks usable (the record that <sys/platform/x86.h> reads,
// which is the loader's own), and the level below it.
std::vector<std::string> SearchedLevels() {
  std::vector<std::string> levels;
#if defined(__x86_64__)
  const bool v2 = CPU_FEATURE_ACTIVE(CMPXCHG16B) && CPU_FEATURE_ACTIVE(LAHF64_SAHF64) &&
                  CPU_FEATURE_ACTIVE(POPCNT) && CPU_FEATURE_ACTIVE(SSE3) &&
                  CPU_FEATURE_ACTIVE(SSE4_1) && CPU_FEATURE_ACTIVE(SSE4_2) &&
                  CPU_FEATURE_ACTIVE(SSSE3);
  const bool v3 =
      v2 && CPU_FEATURE_ACTIVE(AVX) && CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(BMI1) &&
      CPU_FEATURE_ACTIVE(BMI2) && CPU_FEATURE_ACTIVE(F16C) && CPU_FEATURE_ACTIVE(FMA) &&
      CPU_FEATURE_ACTIVE(LZCNT) && CPU_FEATURE_ACTIVE(MOVBE) && CPU_FEATURE_ACTIVE(OSXSAVE);
  const bool v4 = v3 && CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512BW) &&
                  CPU_FEATURE_ACTIVE(AVX512CD) && CPU_FEATURE_ACTIVE(AVX512DQ) &&
                  CPU_FEATURE_ACTIVE(AVX512VL);
  for (const auto& [active, level] :
       {std::pair{v4, "x86-64-v4"}, std::pair{v3, "x86-64-v3"}, std::pair{v2, "x86-64-v2"}})
    if (active) levels.push_back(std::string("glibc-hwcaps/") + level);
#endif
  return levels;
}

// The processor platform name the kernel gives this process (AT_PLATFORM), when it is a plain
// name; "" otherwise.
std::string KernelPlatform() {
  const auto* platform = reinterpret_cast<const char*>(getauxval(AT_PLATFORM));
  if (!platform) return "";
  const std::string name(platform, strnlen(platform, 64));
  const bool plain =
      !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
  return plain ? name : "";
}

// The most folders, and bytes of their names, that the loader's answer may hold.
constexpr unsigned kMostLoaderFolders = 4096;
constexpr std::size_t kMostLoaderBytes = std::size_t{1} << 20;
// The most of the environment the process started with that is read.
constexpr std::size_t kMostEnvironmentBytes = std::size_t{4} << 20;

// The folders in which the loader looks for the libraries of the object of `handle`, in its
// order, as it says them (dlinfo): the object's DT_RPATH and those of the objects that loaded
// it, then the main program's, where it has no DT_RUNPATH; LD_LIBRARY_PATH; its DT_RUNPATH; its
// default folders, but where it asks for none. The loader gives no kind for any of them.
bool SearchFoldersOf(void* handle, std::vector<std::string>* folders, std::string* why) {
  Dl_serinfo size{};
  if (dlinfo(handle, RTLD_DI_SERINFOSIZE, &size) != 0) {
    const char* words = dlerror();
    *why = "the loader does not say where it looks for libraries: " +
           std::string(words ? words : "dlinfo failed");
    return false;
  }
  if (size.dls_cnt > kMostLoaderFolders || size.dls_size > kMostLoaderBytes ||
      size.dls_size < sizeof(Dl_serinfo)) {
    *why = "the loader's list of where it looks for libraries is larger than this check reads";
    return false;
  }
  const std::size_t words = size.dls_size / sizeof(std::max_align_t) + 1;
  const auto buffer = std::make_unique<std::max_align_t[]>(words);
  auto* info = reinterpret_cast<Dl_serinfo*>(buffer.get());
  info->dls_size = size.dls_size;
  info->dls_cnt = size.dls_cnt;
  if (dlinfo(handle, RTLD_DI_SERINFO, info) != 0) {
    *why = "the loader does not say where it looks for libraries";
    return false;
  }
  const char* const begin = reinterpret_cast<const char*>(buffer.get());
  const char* const end = begin + words * sizeof(std::max_align_t);
  for (unsigned i = 0; i < info->dls_cnt; ++i) {
    const char* name = info->dls_serpath[i].dls_name;
    if (name < begin || name >= end) {
      *why = "the loader's list of where it looks for libraries does not hold together";
      return false;
    }
    folders->emplace_back(name, strnlen(name, static_cast<std::size_t>(end - name)));
  }
  return true;
}

// The entries of a list of folders as the loader keeps them once it read them, and as it
// says them: split at each of `separators`, without trailing slashes but for "/", "." for an
// empty one, each once; *given (when given) receives each as it was written, the first that the
// loader keeps as it. *dollar says whether one holds "$", which the loader reads as folders of
// its own choosing.
std::vector<std::string> AsTheLoaderKeeps(const std::string& text, const char* separators,
                                          bool* dollar, std::vector<std::string>* given = nullptr) {
  std::vector<std::string> entries;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find_first_of(separators, start), text.size());
    const std::string written = text.substr(start, end - start);
    std::string entry = Trimmed(written);
    start = end + 1;
    if (entry.find('$') != std::string::npos) *dollar = true;
    if (entry.empty()) entry = ".";
    if (std::find(entries.begin(), entries.end(), entry) != entries.end()) continue;
    entries.push_back(std::move(entry));
    if (given) given->push_back(written);
  }
  return entries;
}

// Whether `list` begins with `start`.
bool BeginsWith(const std::vector<std::string>& list, const std::vector<std::string>& start) {
  return list.size() >= start.size() && std::equal(start.begin(), start.end(), list.begin());
}

// LD_LIBRARY_PATH as the loader read it at the program's start: from the environment the
// process started with (the last of several, as the loader takes them), where the process file
// system shows it; else as the environment has it now.
std::string LibraryPathAtStart() {
  constexpr std::string_view kName = "LD_LIBRARY_PATH=";
  std::string environment, why;
  if (ReadFileWhole("/proc/self/environ", kMostEnvironmentBytes, &environment, &why) !=
      WholeRead::Read) {
    const char* now = std::getenv("LD_LIBRARY_PATH");
    return now ? now : "";
  }
  std::string value;
  for (std::size_t at = 0; at < environment.size();) {
    const std::size_t end = std::min(environment.find('\0', at), environment.size());
    const std::string_view entry(environment.data() + at, end - at);
    if (entry.starts_with(kName)) value = entry.substr(kName.size());
    at = end + 1;
  }
  return value;
}

}  // namespace

bool ReadLoaderFolders(LoaderFolders* folders, std::string* why) {
  *folders = {};
  // The loader's own object has no list of its own, so it is told the main program's DT_RPATH,
  // LD_LIBRARY_PATH and the default folders, in that order.
  Dl_info info{};
  link_map* loader = nullptr;
  const auto base = reinterpret_cast<void*>(getauxval(AT_BASE));
  if (!base || dladdr1(base, &info, reinterpret_cast<void**>(&loader), RTLD_DL_LINKMAP) == 0 ||
      !loader) {
    *why = "the loader does not say where it lies in this process";
    return false;
  }
  std::vector<std::string> said;
  if (!SearchFoldersOf(loader, &said, why)) return false;
  const ProgramLists program = MainProgramLists();
  if (!program.read) {
    *why = "the main program's RPATH (DT_RPATH) cannot be read";
    return false;
  }
  bool dollar = false;
  if (program.has_rpath && !program.has_runpath && !program.rpath.empty())
    folders->program = AsTheLoaderKeeps(program.rpath, ":", &dollar);
  if (dollar) {
    *why =
        "the main program's RPATH (DT_RPATH) holds \"$\", which the loader reads as folders of "
        "its own choosing; use a program whose RPATH names no such folder";
    return false;
  }
  if (!SecureProcess()) {
    const std::string library_path = LibraryPathAtStart();
    if (!library_path.empty())
      folders->library_path =
          AsTheLoaderKeeps(library_path, ":;", &dollar, &folders->library_path_given);
  }
  if (dollar) {
    *why =
        "LD_LIBRARY_PATH holds \"$\", which the loader reads as folders of its own choosing; "
        "start the program with an LD_LIBRARY_PATH without \"$\"";
    return false;
  }
  // What the loader says must begin with the two lists as read here, or with LD_LIBRARY_PATH
  // alone where it dropped the program's list; the rest are its default folders.
  std::vector<std::string> expected = folders->program;
  expected.insert(expected.end(), folders->library_path.begin(), folders->library_path.end());
  if (!BeginsWith(said, expected)) {
    if (folders->program.empty() || !BeginsWith(said, folders->library_path)) {
      *why =
          "the loader's own list of the folders it looks in does not begin with the main "
          "program's RPATH (DT_RPATH) and LD_LIBRARY_PATH as they read here; start the program "
          "without LD_LIBRARY_PATH, and directly rather than through the loader";
      return false;
    }
    folders->program.clear();
    expected = folders->library_path;
  }
  folders->defaults.assign(said.begin() + static_cast<std::ptrdiff_t>(expected.size()), said.end());
  return true;
}

SearchEntry ReadSearchEntry(const std::string& entry, bool first, const std::string& origin,
                            bool secure) {
  std::string rest;
  if (OnOrigin(entry, &rest)) {
    if (secure && !first)
      return {.why =
                  "$ORIGIN after the first entry, which the loader of a process that runs with "
                  "other rights than its user's (set-uid or set-gid) may pass over"};
    return {.followed = true, .folder = Trimmed(origin + rest)};
  }
  if (entry.empty())
    return {.why =
                "an empty entry, which the loader reads as whatever folder the process runs "
                "in"};
  if (entry.find('$') != std::string::npos)
    return {.why =
                "which holds \"$\": the loader reads $LIB, $PLATFORM and the like as folders "
                "of its own choosing"};
  if (!entry.starts_with('/'))
    return {.why =
                "a relative path, which the loader reads from whatever folder the process "
                "runs in"};
  return {.followed = true, .folder = Trimmed(entry)};
}

bool SecureProcess() {
  return getauxval(AT_SECURE) != 0;
}

const std::vector<std::string>& LevelSubfolders() {
  static const std::vector<std::string> levels = SearchedLevels();
  return levels;
}

bool LevelsKnown() {
#if defined(__x86_64__)
  return true;
#else
  return false;
#endif
}

std::string InFolder(const std::string& folder, const std::string& name) {
  return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameIn(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<std::string> LibraryCandidates(const std::string& folder, const std::string& name) {
  std::vector<std::string> candidates;
  for (const std::string& level : LevelSubfolders())
    candidates.push_back(InFolder(InFolder(folder, level), name));
  candidates.push_back(InFolder(folder, name));
  return candidates;
}

const std::vector<std::string>& LegacySubfolderNames() {
  static const std::vector<std::string> names = [] {
#if defined(__x86_64__) || defined(__i386__)
    std::vector<std::string> known = {"tls",      "i586", "i686",   "haswell",
                                      "xeon_phi", "sse2", "x86_64", "avx512_1"};
#else
    std::vector<std::string> known = {"tls"};
#endif
    const std::string own = KernelPlatform();
    if (!own.empty() && std::find(known.begin(), known.end(), own) == known.end())
      known.push_back(own);
    return known;
  }();
  return names;
}

}  // namespace platform
