#include "platform/trust/search_list.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/auxv.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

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
// The most entries of the main program's dynamic section looked through.
constexpr std::size_t kMostDynamicEntries = 4096;

// The loader's search folders for the object of `handle`, each with the kind it gives it
// (LA_SER_RUNPATH for a DT_RPATH or DT_RUNPATH entry, LA_SER_LIBPATH for LD_LIBRARY_PATH,
// LA_SER_DEFAULT for a default folder), in its order.
bool SearchFoldersOf(void* handle, std::vector<std::pair<std::string, unsigned>>* folders,
                     std::string* why) {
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
    folders->emplace_back(std::string(name, strnlen(name, static_cast<std::size_t>(end - name))),
                          info->dls_serpath[i].dls_flags);
  }
  return true;
}

// Whether the object of `handle` has a DT_RUNPATH, by its dynamic section as the loader mapped
// it.
bool HasRunpath(void* handle) {
  link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_ld) return false;
  for (std::size_t i = 0; i < kMostDynamicEntries && map->l_ld[i].d_tag != DT_NULL; ++i)
    if (map->l_ld[i].d_tag == DT_RUNPATH) return true;
  return false;
}

}  // namespace

bool ReadLoaderFolders(LoaderFolders* folders, std::string* why) {
  *folders = {};
  // This library's own object, which needs nothing of the loader's lists besides the lists of
  // its own that the build gave it, gives the loader's LD_LIBRARY_PATH and default folders.
  Dl_info info{};
  link_map* own = nullptr;
  if (dladdr1(reinterpret_cast<void*>(&ReadLoaderFolders), &info, reinterpret_cast<void**>(&own),
              RTLD_DL_LINKMAP) == 0 ||
      !own) {
    *why = "the loader does not say which object this check lies in";
    return false;
  }
  std::vector<std::pair<std::string, unsigned>> listed;
  if (!SearchFoldersOf(own, &listed, why)) return false;
  for (const auto& [folder, kind] : listed) {
    if (kind == LA_SER_LIBPATH) folders->library_path.push_back(folder);
    if (kind == LA_SER_DEFAULT) folders->defaults.push_back(folder);
  }
  // The main program's: its DT_RPATH comes first where it has no DT_RUNPATH.
  void* program = dlopen(nullptr, RTLD_LAZY);
  if (!program) {
    *why = "the loader does not hand out the main program";
    return false;
  }
  listed.clear();
  const bool read = SearchFoldersOf(program, &listed, why);
  const bool runpath = HasRunpath(program);
  dlclose(program);
  if (!read) return false;
  if (!runpath)
    for (const auto& [folder, kind] : listed)
      if (kind == LA_SER_RUNPATH) folders->program.push_back(folder);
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
