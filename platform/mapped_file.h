// The mappings of this process, as the kernel lists them (/proc/self/maps). A file system may give
// stat other numbers than a mapping shows (an overlay, say), so a checked file is mapped too, one
// page, to compare it with what the loader mapped.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// A mapping of the list: its address range and the file it was made from (inode 0 and an empty
// or bracketed path, "[heap]", for one made from no file), the path as the list writes it.
struct Mapping {
  std::uintptr_t from = 0, to = 0;
  unsigned major = 0, minor = 0;
  std::uint64_t inode = 0;
  std::string path;
  bool readable = false;  // its pages may be read
  // The path as the system names the file, the list's "\012" read back as a line break.
  std::string File() const;
};

// The list as read once, within 16 MiB, each line taken as untrusted text, in address order.
class ProcessMappings {
 public:
  // Reads the list. False, with why in *why.
  bool Read(std::string* why);
  // The mapping that holds `address`; false where the list shows none.
  bool At(std::uintptr_t address, Mapping* mapping) const;
  // Whether the `length` bytes at `address` lie within readable mappings, one after another.
  bool Readable(std::uintptr_t address, std::size_t length) const;

 private:
  std::vector<Mapping> mappings_;
};

// Whether two mappings of the list were made from one file (the same device and inode): Unknown
// when either shows no file (inode 0, or no mapping at all).
enum class MappingMatch { Same, Other, Unknown };
MappingMatch CompareMappings(const std::optional<Mapping>& loaded,
                             const std::optional<Mapping>& checked);

// The file that the loaded object holding `object` was mapped from, as `mappings` shows it.
std::optional<Mapping> LoadedFile(const ProcessMappings& mappings, const void* object);

// One page of the file open for reading at `fd`, mapped to show which file it is (ShowViews), or
// MAP_FAILED. It holds the file without a descriptor.
void* MapPage(int fd);

// Reads the list into *mappings, and the file of each of `views` (MapPage) as it shows it into
// *shown (empty for MAP_FAILED, or where the list shows none), and lets the views go: what the
// list shows is the file itself, whatever its path leads to now. False, with why in *why, where
// the list cannot be read.
bool ShowViews(const std::vector<void*>& views, ProcessMappings* mappings,
               std::vector<std::optional<Mapping>>* shown, std::string* why);

// Shows the files open for reading at `files` so, each mapped by MapPage.
bool ShowMapped(const std::vector<int>& files, ProcessMappings* mappings,
                std::vector<std::optional<Mapping>>* shown, std::string* why);

// Shows `files` so (ShowMapped), into *opened, and compares the loaded object that holds `object`
// with the first of them: Unknown, with why in *why, where the list cannot be read, a file cannot
// be mapped, or "/proc/self/maps shows no file mapped there".
MappingMatch CompareLoaded(const void* object, const std::vector<int>& files,
                           ProcessMappings* mappings, std::vector<std::optional<Mapping>>* opened,
                           std::string* why);

}  // namespace platform
