// Where the system loader looks for a library that an object needs by name, as far as the
// platform follows it: the entries of the object's own search list (its DT_RUNPATH, or its
// DT_RPATH), and in each folder that an entry names, the files the loader tries, in its order.
// The loader documents its search in ld.so(8); `ld.so --help` lists the subfolders it tries on
// this machine, and LD_DEBUG=libs shows every file it tries.
#pragma once
#include <string>
#include <vector>

namespace platform {

// How the platform reads one entry of a search list.
struct SearchEntry {
  bool followed = false;
  // Followed: the folder the entry names, as a path to walk ($ORIGIN replaced by the folder of
  // the object whose list it is; no trailing "/" but for the root folder).
  std::string folder = {};
  // Not followed: why, in words that follow the entry's text ("an empty entry, which the loader
  // reads as whatever folder the process runs in").
  std::string why = {};
};

// Reads `entry` of an object's search list as the loader reads it, where it can be followed
// exactly: "$ORIGIN" or "${ORIGIN}", alone or followed by "/..." that holds no other "$", is the
// object's folder `origin` (as walked); an absolute path without "$" is itself. Not followed: an
// empty entry and a relative one (the loader reads them from whatever folder the process runs
// in), and one that holds any other "$" ($LIB, $PLATFORM and the like, which the loader reads
// as folders of its own choosing). In a process that runs with other rights than its user's
// (`secure`: set-uid or set-gid), an entry on $ORIGIN is followed only as the list's `first`
// entry, where every loader takes it; some drop it elsewhere there.
SearchEntry ReadSearchEntry(const std::string& entry, bool first, const std::string& origin,
                            bool secure);

// Whether this process runs with other rights than its user's (the kernel's AT_SECURE), where the
// loader reads $ORIGIN more strictly.
bool SecureProcess();

// The subfolders of a search folder in which the loader looks for a library before the folder
// itself, for the processor levels it searches on this machine, in its order
// ("glibc-hwcaps/x86-64-v4", "glibc-hwcaps/x86-64-v3", "glibc-hwcaps/x86-64-v2"): the levels
// whose features the loader's own record of this processor marks usable (each level only with
// the ones below it). Empty where it searches none.
const std::vector<std::string>& LevelSubfolders();

// Whether the levels are known on this machine's kind of processor. Where they are not, a
// folder's "glibc-hwcaps" subfolder may hold libraries that the loader takes first, and is not
// followed.
bool LevelsKnown();

// The paths at which the loader looks for `name` in `folder`, in its order: in each of
// LevelSubfolders(), then in the folder itself. Between the two the loader also tries the older
// hardware capability subfolders (LegacySubfolderNames), which are not followed.
std::vector<std::string> LibraryCandidates(const std::string& folder, const std::string& name);

// The names of the older hardware capability subfolders, which the loader combines, up to
// kLegacyDepth deep, and searches in a folder before the folder itself: "tls", processor
// platform names ("haswell", this machine's own from the kernel) and capability names
// ("x86_64", "avx512_1").
const std::vector<std::string>& LegacySubfolderNames();
inline constexpr int kLegacyDepth = 4;

}  // namespace platform
