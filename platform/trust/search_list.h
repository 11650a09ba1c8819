// Where the system loader looks for a library that an object needs by name, as far as the
// platform follows it: the entries of the object's own search list, and in each folder, the files
// the loader tries, in its order (ld.so(8); LD_DEBUG=libs shows every file it tries).
#pragma once
#include <string>
#include <vector>

namespace platform {

// How the platform reads one entry of a search list.
struct SearchEntry {
  bool followed = false;
  // Followed: the folder the entry names, as a path to walk ($ORIGIN replaced).
  std::string folder = {};
  // Not followed: why, in words that follow the entry's text.
  std::string why = {};
};

// Reads `entry` of an object's search list as the loader reads it, where it can be followed
// exactly: "$ORIGIN" or "${ORIGIN}", alone or followed by "/..." without another "$", is the
// object's folder `origin` (as walked); an absolute path without "$" is itself. Not followed: an
// empty or relative entry (read from whatever folder the process runs in), and one with any other
// "$" ($LIB, $PLATFORM). In a set-uid or set-gid process (`secure`), an entry on $ORIGIN is
// followed only as the list's `first` entry, where every loader takes it.
SearchEntry ReadSearchEntry(const std::string& entry, bool first, const std::string& origin,
                            bool secure);

// Whether this process runs with other rights than its user's (the kernel's AT_SECURE), where the
// loader reads $ORIGIN more strictly.
bool SecureProcess();

// The subfolders of a search folder in which the loader looks for a library before the folder
// itself, for the processor levels it searches on this machine, in its order
// ("glibc-hwcaps/x86-64-v3", "glibc-hwcaps/x86-64-v2"): those whose features the loader's own
// record of this processor marks usable. Empty where it searches none.
const std::vector<std::string>& LevelSubfolders();

// Whether the levels are known on this machine's kind of processor.
bool LevelsKnown();

// The paths at which the loader looks for `name` in `folder`, in its order: in each of
// LevelSubfolders(), then in the folder itself (between them, the older subfolders).
std::vector<std::string> LibraryCandidates(const std::string& folder, const std::string& name);

// The names of the older hardware capability subfolders, which the loader combines up to
// kLegacyDepth deep and searches before the folder itself: "tls", "haswell", "x86_64", ...
const std::vector<std::string>& LegacySubfolderNames();
inline constexpr int kLegacyDepth = 4;

}  // namespace platform
