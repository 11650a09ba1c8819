// Which file a mapping of this process was made from, as the kernel's list of the process's
// mappings (/proc/self/maps) shows it: its device and inode. The system loader opens a module
// by its path itself, so what it mapped is compared with the file that was checked, each as
// that list shows it: a file system may give stat other numbers than the mapping shows (an
// overlay gives its own, and the mapping shows the file beneath), so the checked file is mapped
// too, one page, for the comparison.
#pragma once
#include <string>

namespace platform {

// Whether the loaded object that holds `address` (any address of its image) was mapped from
// the file open for reading at `fd`: true or false in *same. False, with why in *why, when that
// cannot be told: "cannot read /proc/self/maps: ...", "/proc/self/maps is longer than 16 MiB",
// "/proc/self/maps shows no file mapped there". The list is read within 16 MiB.
bool CompareMappedFile(const void* address, int fd, bool* same, std::string* why);

}  // namespace platform
