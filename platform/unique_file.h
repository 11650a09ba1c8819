// Files of the caller's alone (mode 0600, whatever the umask), and files of a name that no one
// can take first, in a folder where others may make files: a name with a part drawn at random.
// The drawn part has a form that no name a person gives has but by an astronomically unlikely
// accident, so that such a file is told by its name alone: ten letters and digits drawn at random,
// at least one upper-case letter, one lower-case letter and one digit among them, then six check
// characters computed from those ten alone.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The letters and digits a unique name adds to its prefix: the drawn ones, their check ones.
inline constexpr std::size_t kUniqueNameDrawn = 10;
inline constexpr std::size_t kUniqueNameCheck = 6;
inline constexpr std::size_t kUniqueNameLetters = kUniqueNameDrawn + kUniqueNameCheck;

// Makes the new regular file `name` in the folder open at `folder` (O_CREAT | O_EXCL), open as
// `flags` says, mode 0600 whatever the umask. Its descriptor, or -1 with errno set (EEXIST).
int MakePrivateFile(int folder, const std::string& name, int flags);

// Makes a new regular file as MakePrivateFile does, named `prefix` and a drawn part. Its
// descriptor, with its name in *name; or -1 with errno set.
int MakeUniqueFile(int folder, const std::string& prefix, int flags, std::string* name);

// Whether `name` is one that MakeUniqueFile makes with `prefix`.
bool IsUniqueName(std::string_view name, std::string_view prefix);

// The check characters of the drawn letters `drawn`; for a test that makes such a name.
std::string UniqueNameCheck(std::string_view drawn);

// Whether two statuses are of one file: the same device and inode.
bool SameFile(const struct stat& a, const struct stat& b);

// Whether `name` in the folder open at `folder` leads to `file` (a status fstat gave) or to the
// file open at `fd`: by the name itself, no link followed.
bool NameLeadsTo(int folder, const std::string& name, const struct stat& file);
bool NameLeadsTo(int folder, const std::string& name, int fd);

}  // namespace platform
