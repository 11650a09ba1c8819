#include "platform/mapped_file.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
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

// The next field of `line` from `*at` on, up to a blank or the end, as a number in `base`
// (followed by `end` where given); false where it is none. *at is left past the field and one
// blank.
template <class Number>
bool Field(std::string_view line, std::size_t* at, int base, Number* number, char end = ' ') {
  if (*at >= line.size()) return false;
  const char* from = line.data() + *at;
  const char* to = line.data() + line.size();
  const auto [past, error] = std::from_chars(from, to, *number, base);
  if (error != std::errc() || past == to || *past != end) return false;
  *at = static_cast<std::size_t>(past - line.data()) + 1;
  return true;
}

// A line of the list, "from-to perms offset major:minor inode path", read into *mapping.
bool ReadMapping(std::string_view line, Mapping* mapping) {
  std::size_t at = 0;
  std::uint64_t offset = 0;
  if (!Field(line, &at, 16, &mapping->from, '-') || !Field(line, &at, 16, &mapping->to))
    return false;
  mapping->readable = at < line.size() && line[at] == 'r';
  at = line.find(' ', at);  // past the permissions
  if (at == std::string_view::npos || !Field(line, &++at, 16, &offset) ||
      !Field(line, &at, 16, &mapping->major, ':') || !Field(line, &at, 16, &mapping->minor))
    return false;
  const std::size_t inode_end = line.find(' ', at);
  const auto [past, error] = std::from_chars(
      line.data() + at, line.data() + std::min(inode_end, line.size()), mapping->inode, 10);
  if (error != std::errc() || past != line.data() + std::min(inode_end, line.size())) return false;
  std::string_view path = inode_end == std::string_view::npos ? "" : line.substr(inode_end);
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

bool ProcessMappings::Readable(std::uintptr_t address, std::size_t length) const {
  for (Mapping at; length > 0 && At(address, &at) && at.readable;) {
    const std::size_t here = std::min<std::uintptr_t>(length, at.to - address);
    address += here;
    length -= here;
  }
  return length == 0;
}

std::optional<Mapping> LoadedFile(const ProcessMappings& mappings, const void* object) {
  // The start of the object's first loadable segment, which is mapped from its file.
  Dl_info info{};
  if (!object || dladdr(object, &info) == 0 || !info.dli_fbase) return std::nullopt;
  if (Mapping found; mappings.At(reinterpret_cast<std::uintptr_t>(info.dli_fbase), &found))
    return found;
  return std::nullopt;
}

void* MapPage(int fd) {
  return mmap(nullptr, static_cast<std::size_t>(sysconf(_SC_PAGESIZE)), PROT_READ, MAP_PRIVATE, fd,
              0);
}

bool ShowViews(const std::vector<void*>& views, ProcessMappings* mappings,
               std::vector<std::optional<Mapping>>* shown, std::string* why) {
  shown->assign(views.size(), std::nullopt);
  const bool read = mappings->Read(why);
  for (std::size_t i = 0; i < views.size(); ++i) {
    if (views[i] == MAP_FAILED) continue;
    if (Mapping found; read && mappings->At(reinterpret_cast<std::uintptr_t>(views[i]), &found))
      (*shown)[i] = std::move(found);
    munmap(views[i], static_cast<std::size_t>(sysconf(_SC_PAGESIZE)));
  }
  return read;
}

bool ShowMapped(const std::vector<int>& files, ProcessMappings* mappings,
                std::vector<std::optional<Mapping>>* shown, std::string* why) {
  std::vector<void*> views;
  for (const int fd : files) views.push_back(MapPage(fd));
  return ShowViews(views, mappings, shown, why);
}

MappingMatch CompareLoaded(const void* object, const std::vector<int>& files,
                           ProcessMappings* mappings, std::vector<std::optional<Mapping>>* opened,
                           std::string* why) {
  if (!ShowMapped(files, mappings, opened, why)) return MappingMatch::Unknown;
  if (std::ranges::any_of(*opened, [](const auto& file) { return !file; })) {
    *why = "cannot map the file checked";
    return MappingMatch::Unknown;
  }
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
