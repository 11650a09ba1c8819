/*
 * Turns the entries of a library search list into folders to walk, and a folder and a library name
 * into the paths to try there. ReadSearchEntry judges each entry by itself and keeps no state, so
 * its caller has to say whether the entry is the first and whether the process is secure.
 * LibraryCandidates builds on LevelSubfolders. What depends on the machine, the processor levels
 * and the older subfolder names, is worked out on first use and kept in function-local statics, so
 * the references handed out stay valid while the process runs.
 */
#include "platform/trust/search_list.h"

#include <sys/auxv.h>

#include <algorithm>
#include <cstring>

#include "platform/trust/path_text.h"

#if defined(__x86_64__)
#include <sys/platform/x86.h>
#endif

namespace platform {
namespace {

// What an entry built on $ORIGIN alone adds to its origin ("$ORIGIN/lib": "/lib"); false for any
// other entry ("$ORIGINAL", or one that names $LIB or $PLATFORM too).
bool OnOrigin(const std::string& entry, std::string* rest) {
  // No entry can start with both spellings, so the first match settles the answer.
  for (const std::string token : {"$ORIGIN", "${ORIGIN}"}) {
    if (!entry.starts_with(token)) continue;
    *rest = entry.substr(token.size());
    // "$ORIGINAL" starts with "$ORIGIN" too, but leaves "AL", which is neither empty nor starts
    // with "/", so it is refused here.
    return (rest->empty() || rest->front() == '/') && rest->find('$') == std::string::npos;
  }
  return false;
}

// The processor platform name the kernel gives this process (AT_PLATFORM), where plain; else "".
std::string KernelPlatform() {
  // getauxval gives 0 where the kernel passed no such value, which becomes the null pointer tested
  // next.
  const auto* platform = reinterpret_cast<const char*>(getauxval(AT_PLATFORM));
  if (!platform) return "";
  const std::string name(platform, strnlen(platform, 64));
  // The name is used as a single subfolder name, so one with "/" in it is dropped.
  return name.find('/') == std::string::npos && !NamesAFolder(name) ? name : "";
}

}  // namespace

SearchEntry ReadSearchEntry(const std::string& entry, bool first, const std::string& origin,
                            bool secure) {
  auto unfollowed = [](const char* why) { return SearchEntry{.why = why}; };
  std::string rest;
  // This has to come before the test for "$" below, which would turn away each entry on $ORIGIN.
  if (OnOrigin(entry, &rest)) {
    if (secure && !first)
      return unfollowed(
          "$ORIGIN after the first entry, which the loader of a process that runs with other "
          "rights than its user's (set-uid or set-gid) may pass over");
    return {.followed = true, .folder = Trimmed(origin + rest)};
  }
  if (entry.empty())
    return unfollowed(
        "an empty entry, which the loader reads as whatever folder the process runs in");
  // Absolute entries such as "/usr/$LIB" end here too, as does "$ORIGIN/$LIB", which OnOrigin
  // left. Tested before the relative case, so that "$LIB/x" gets the reason that fits it.
  if (entry.find('$') != std::string::npos)
    return unfollowed(
        "which holds \"$\": the loader reads $LIB, $PLATFORM and the like as folders of its own "
        "choosing");
  if (!entry.starts_with('/'))
    return unfollowed(
        "a relative path, which the loader reads from whatever folder the process runs in");
  return {.followed = true, .folder = Trimmed(entry)};
}

bool SecureProcess() {
  return getauxval(AT_SECURE) != 0;
}

const std::vector<std::string>& LevelSubfolders() {
  // The processor levels that the loader searches here, highest first: each needs the features
  // that its own record of this processor marks usable, and the level below it.
  static const std::vector<std::string> levels = [] {
    std::vector<std::string> searched;
#if defined(__x86_64__)
    const bool v2 = CPU_FEATURE_ACTIVE(CMPXCHG16B) && CPU_FEATURE_ACTIVE(LAHF64_SAHF64) &&
                    CPU_FEATURE_ACTIVE(POPCNT) && CPU_FEATURE_ACTIVE(SSE3) &&
                    CPU_FEATURE_ACTIVE(SSE4_1) && CPU_FEATURE_ACTIVE(SSE4_2) &&
                    CPU_FEATURE_ACTIVE(SSSE3);
    // Each level includes the one below, so a processor that lacks one feature of v2 has no level
    // at all.
    const bool v3 =
        v2 && CPU_FEATURE_ACTIVE(AVX) && CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(BMI1) &&
        CPU_FEATURE_ACTIVE(BMI2) && CPU_FEATURE_ACTIVE(F16C) && CPU_FEATURE_ACTIVE(FMA) &&
        CPU_FEATURE_ACTIVE(LZCNT) && CPU_FEATURE_ACTIVE(MOVBE) && CPU_FEATURE_ACTIVE(OSXSAVE);
    const bool v4 = v3 && CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512BW) &&
                    CPU_FEATURE_ACTIVE(AVX512CD) && CPU_FEATURE_ACTIVE(AVX512DQ) &&
                    CPU_FEATURE_ACTIVE(AVX512VL);
    // The order of this list is the search order. With v3 usable but not v4, the result is
    // "glibc-hwcaps/x86-64-v3", then "glibc-hwcaps/x86-64-v2".
    for (const auto& [active, level] :
         {std::pair{v4, "x86-64-v4"}, std::pair{v3, "x86-64-v3"}, std::pair{v2, "x86-64-v2"}})
      if (active) searched.push_back(std::string("glibc-hwcaps/") + level);
#endif
    return searched;
  }();
  return levels;
}

bool LevelsKnown() {
#if defined(__x86_64__)
  return true;
#else
  // Here an empty LevelSubfolders() means that the levels are not known, not that the loader
  // searches none.
  return false;
#endif
}

std::vector<std::string> LibraryCandidates(const std::string& folder, const std::string& name) {
  std::vector<std::string> candidates;
  for (const std::string& level : LevelSubfolders())
    candidates.push_back(InFolder(InFolder(folder, level), name));
  // The folder itself comes last, and is there even without levels, so the result is never empty.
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
    // On many machines the kernel's name is already in the list ("x86_64", say); it is added only
    // where it is new, so that no subfolder is named twice.
    if (!own.empty() && std::ranges::find(known, own) == known.end()) known.push_back(own);
    return known;
  }();
  return names;
}

}  // namespace platform
