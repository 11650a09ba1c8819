#include "platform/trust/mapped_file.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <ranges>
#include <string_view>

#include "platform/regular_file.h"

namespace platform {
namespace {

// The most of the list read: over a hundred thousand lines of about a hundred bytes.
constexpr std::size_t kMostMapsBytes = std::size_t{16} << 20;
constexpr char kMaps[] = "/proc/self/maps";
// The most of a line read for the fields before its path.
constexpr std::size_t kMostFieldsBytes = 256;

// A line of the list, "from-to perms offset major:minor inode path", read into *mapping.
bool ReadMapping(std::string_view line, Mapping* mapping) {
  const std::string fields(line.substr(0, std::min(line.size(), kMostFieldsBytes)));
  int read = 0;
  if (std::sscanf(fields.c_str(), "%" SCNxPTR "-%" SCNxPTR " %*s %*s %x:%x %" SCNu64 "%n",
                  &mapping->from, &mapping->to, &mapping->major, &mapping->minor, &mapping->inode,
                  &read) != 5)
    return false;
  std::string_view path = line.substr(static_cast<std::size_t>(read));
  path.remove_prefix(std::min(path.find_first_not_of(' '), path.size()));
  mapping->path = path;
  return true;
}

}  // namespace

std::string Mapping::File() const {
  std::string file = path;
  for (std::size_t at = 0; (at = file.find("\\012", at)) != std::string::npos; ++at)
    file.replace(at, 4, "\n");
  return file;
}

bool ProcessMappings::Read(std::string* why) {
  std::string reason, text;
  const WholeRead read = ReadFileWhole(kMaps, kMostMapsBytes, &text, &reason);
  if (read == WholeRead::TooLarge)
    *why = std::string(kMaps) + " is longer than " + std::to_string(kMostMapsBytes >> 20) + " MiB";
  if (read == WholeRead::Failed) *why = "cannot read " + std::string(kMaps) + ": " + reason;
  if (read != WholeRead::Read) return false;
  mappings_.clear();
  for (const auto line : std::views::split(std::string_view(text), '\n'))
    if (Mapping mapping; ReadMapping(std::string_view(line.begin(), line.end()), &mapping))
      mappings_.push_back(std::move(mapping));
  // The kernel lists them by address already; a list that does not is read as if it did.
  std::ranges::stable_sort(mappings_, {}, &Mapping::from);
  return true;
}

bool ProcessMappings::At(std::uintptr_t address, Mapping* mapping) const {
  // The first mapping that starts past `address`: only the one before it may hold it.
  const auto past = std::ranges::upper_bound(mappings_, address, {}, &Mapping::from);
  if (past == mappings_.begin()) return false;
  const Mapping& before = *std::prev(past);
  if (address >= before.to) return false;
  *mapping = before;
  return true;
}

std::optional<Mapping> LoadedFile(const ProcessMappings& mappings, const void* object) {
  // The start of the object's first loadable segment, which is mapped from its file.
  Dl_info info{};
  if (!object || dladdr(object, &info) == 0 || !info.dli_fbase) return std::nullopt;
  if (Mapping found; mappings.At(reinterpret_cast<std::uintptr_t>(info.dli_fbase), &found))
    return found;
  return std::nullopt;
}

MappingMatch CompareLoaded(const void* object, const std::vector<int>& files,
                           ProcessMappings* mappings, std::vector<std::optional<Mapping>>* opened,
                           std::string* why) {
  opened->assign(files.size(), std::nullopt);
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::vector<void*> views;
  for (const int fd : files) {
    void* view = mmap(nullptr, page, PROT_READ, MAP_PRIVATE, fd, 0);
    if (view == MAP_FAILED) {
      *why = "cannot map the file checked: " + std::string(std::strerror(errno));
      break;
    }
    views.push_back(view);
  }
  const bool read = views.size() == files.size() && mappings->Read(why);
  for (std::size_t i = 0; i < views.size(); ++i) {
    if (Mapping found; read && mappings->At(reinterpret_cast<std::uintptr_t>(views[i]), &found))
      (*opened)[i] = std::move(found);
    munmap(views[i], page);
  }
  if (!read) return MappingMatch::Unknown;
  const MappingMatch match = CompareMappings(LoadedFile(*mappings, object), (*opened)[0]);
  if (match == MappingMatch::Unknown) *why = std::string(kMaps) + " shows no file mapped there";
  return match;
}

MappingMatch CompareMappings(const std::optional<Mapping>& loaded,
                             const std::optional<Mapping>& checked) {
  if (!loaded || !checked || loaded->inode == 0 || checked->inode == 0)
    return MappingMatch::Unknown;
  return loaded->major == checked->major && loaded->minor == checked->minor &&
                 loaded->inode == checked->inode
             ? MappingMatch::Same
             : MappingMatch::Other;
}

}  // namespace platform
