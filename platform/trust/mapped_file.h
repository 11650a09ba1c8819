// The mappings of this process, as the kernel lists them (/proc/self/maps): which file each was
// made from (its device and inode, and its path as the list writes it).
//
// The system loader opens a module by its path itself, so what it mapped is compared with the
// file that was checked, each as that list shows it: a file system may give stat other numbers
// than the mapping shows (an overlay gives its own, and the mapping shows the file beneath), so
// the checked file is mapped too, one page, for the comparison.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// A mapping of the list: its address range and the file it was made from (inode 0 and an empty
// or bracketed path, "[heap]", for one made from no file). The path is as the list writes it:
// a line break in a name as "\012", the rest as it is.
struct Mapping {
  std::uintptr_t from = 0, to = 0;
  unsigned major = 0, minor = 0;
  std::uint64_t inode = 0;
  std::string path;
  // The path as the system names the file, the list's "\012" read back as the line break it
  // stands for (the list writes no other character so).
  std::string File() const;
};

// The list as read once: read within 16 MiB, and each line taken as untrusted text (a line
// that does not read as a mapping is passed over), the mappings kept in the order of their
// addresses.
class ProcessMappings {
 public:
  // Reads the list. False, with why in *why: "cannot read /proc/self/maps: ...",
  // "/proc/self/maps is longer than 16 MiB".
  bool Read(std::string* why);
  // The mapping that holds `address`; false where the list shows none.
  bool At(std::uintptr_t address, Mapping* mapping) const;

 private:
  std::vector<Mapping> mappings_;
};

// Whether two mappings of the list were made from one file: Same when both show the same device
// (major and minor) and inode, Other when not, Unknown when either shows no file (inode 0, or no
// mapping there at all), which tells nothing.
enum class MappingMatch { Same, Other, Unknown };
MappingMatch CompareMappings(const std::optional<Mapping>& loaded,
                             const std::optional<Mapping>& checked);

// The file that the loaded object holding `object` (any address of its image) was mapped from,
// as `mappings` shows it: empty where the list shows none, or the loader names no object there.
std::optional<Mapping> LoadedFile(const ProcessMappings& mappings, const void* object);

// Maps one page of each file open for reading at `files` and reads the list: the list as read
// then in *mappings, and each file as it shows it in *opened, in the same order (empty where it
// shows none). Then compares the loaded object that holds `object` (any address of its image)
// with the first of `files`: Unknown, with why in *why, where that cannot be told: the list cannot
// be read (as ProcessMappings::Read says), a file cannot be mapped, or "/proc/self/maps shows no
// file mapped there".
MappingMatch CompareLoaded(const void* object, const std::vector<int>& files,
                           ProcessMappings* mappings, std::vector<std::optional<Mapping>>* opened,
                           std::string* why);

}  // namespace platform
