#include "platform/mapped_file.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/regular_file.h"

namespace platform {
namespace {

// The most of the list read: a line is about a hundred bytes, so over a hundred thousand
// mappings, where a process with a few hundred modules has a few thousand.
constexpr std::size_t kMostMapsBytes = std::size_t{16} << 20;
constexpr char kMaps[] = "/proc/self/maps";

// The file a mapping was made from, as the list writes it: device (major:minor) and inode.
struct MappedFile {
  unsigned major = 0, minor = 0;
  std::uint64_t inode = 0;
  bool found = false;
  bool operator==(const MappedFile&) const = default;
};

// The files mapped at `first` and `second`, from one read of the list.
bool FilesMappedAt(std::uintptr_t first, std::uintptr_t second, MappedFile* at_first,
                   MappedFile* at_second, std::string* why) {
  std::string text, reason;
  switch (ReadFileWhole(kMaps, kMostMapsBytes, &text, &reason)) {
    case WholeRead::Read:
      break;
    case WholeRead::TooLarge:
      *why =
          std::string(kMaps) + " is longer than " + std::to_string(kMostMapsBytes >> 20) + " MiB";
      return false;
    case WholeRead::Failed:
      *why = "cannot read " + std::string(kMaps) + ": " + reason;
      return false;
  }
  std::size_t start = 0;
  while (start < text.size() && !(at_first->found && at_second->found)) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // "from-to perms offset major:minor inode path": the fields before the path.
    const std::string line = text.substr(start, std::min<std::size_t>(end - start, 256));
    start = end + 1;
    std::uintptr_t from = 0, to = 0;
    MappedFile file{.found = true};
    if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR " %*s %*s %x:%x %" SCNu64, &from, &to,
                    &file.major, &file.minor, &file.inode) != 5)
      continue;
    if (first >= from && first < to) *at_first = file;
    if (second >= from && second < to) *at_second = file;
  }
  if (at_first->found && at_second->found && at_first->inode != 0) return true;
  *why = std::string(kMaps) + " shows no file mapped there";
  return false;
}

}  // namespace

bool CompareMappedFile(const void* address, int fd, bool* same, std::string* why) {
  *same = false;
  // The start of the object's first loadable segment, which is mapped from its file.
  Dl_info info{};
  if (!address || dladdr(address, &info) == 0 || !info.dli_fbase) {
    *why = "the loader names no object there";
    return false;
  }
  const long page = sysconf(_SC_PAGESIZE);
  void* view = mmap(nullptr, static_cast<std::size_t>(page), PROT_READ, MAP_PRIVATE, fd, 0);
  if (view == MAP_FAILED) {
    *why = "cannot map the file checked: " + std::string(std::strerror(errno));
    return false;
  }
  MappedFile loaded, checked;
  const bool told = FilesMappedAt(reinterpret_cast<std::uintptr_t>(info.dli_fbase),
                                  reinterpret_cast<std::uintptr_t>(view), &loaded, &checked, why);
  munmap(view, static_cast<std::size_t>(page));
  if (told) *same = loaded == checked;
  return told;
}

}  // namespace platform
