// The judgment of the files that the objects the process holds were mapped from, each by the file
// itself, whatever its paths lead to now: a regular file that no one but the caller and root may
// change (path_walk.h, FileMayBeUsed), or one made in memory (memfd_create) that the caller or
// root owns, which no one can reach by a path, or refused.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/mapped_file.h"
#include "platform/trust/path_walk.h"

namespace platform {

// What the judgment of one file found: that it passes, the rule's refusal, or why whose it is
// cannot be told.
struct Verdict {
  bool passes = false;
  std::optional<Refusal> refusal = std::nullopt;
  std::string unknown = {};
};

// A file as /proc/self/maps names it: its device and inode.
using FileKey = std::tuple<unsigned, unsigned, std::uint64_t>;
FileKey KeyOf(const Mapping& mapping);

// A file to judge: one of its mappings, the names that the loader lists objects mapped from it by,
// and whether it is the main program's.
struct HeldFile {
  Mapping mapping;
  std::vector<std::string> listed = {};
  bool program = false;
};

// Judges each of `files` into *verdicts. Root opens each by its mapping (/proc/self/map_files);
// a process that may not (anyone else, and root without the capability) walks to it at each path
// it may lie at (as the list shows it, read as the kernel writes it, and as the loader lists it),
// following no link and passing no folder that someone other than the caller and root may change,
// and opening only a regular file there, which must be the one mapped (one page of it mapped and
// compared); the program by the kernel's own record of it (/proc/self/exe) first. As few files
// are held open at once as the process has descriptors for.
void JudgeFiles(const std::vector<HeldFile>& files, std::map<FileKey, Verdict>* verdicts);

}  // namespace platform
