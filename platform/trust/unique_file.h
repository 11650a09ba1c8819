// Files of the caller's alone (mode 0600, whatever the umask), and files of a name that no one
// can take first: in a folder where others may make files (one that every user may write,
// sticky as /tmp is), a fixed name beside a file may already be taken by another user, with a
// file of theirs or a link. A name with a part drawn at random is one that no one can know
// before it is made.
//
// The drawn part has a form that no name a person gives has but by an astronomically unlikely
// accident, so that a file of such a name is told from a user's copy by its name alone (a
// temporary file may hold anything and have any mode, so its name is all that tells it): ten
// letters and digits drawn at random, among them at least one upper-case letter, one lower-case
// letter and one digit, then six check characters computed from those ten alone, whatever the
// prefix. A date (20261215), a word with digits (backup01) or the eight letters and digits that
// earlier versions drew (k3Xq9ZbT) have neither the length nor the check characters: a file of
// such a name is never taken for one that MakeUniqueFile made.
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

// Makes the new regular file `name` in the folder open at `folder` (a descriptor, as openat
// takes one): created there (O_CREAT | O_EXCL, never through a link), open as `flags` says
// (O_RDONLY, O_WRONLY), mode 0600 whatever the umask. Its descriptor (closed on exec), or -1
// with errno set (EEXIST: something is there already); a file made that cannot be given its
// mode is removed again.
int MakePrivateFile(int folder, const std::string& name, int flags);

// Makes a new regular file as MakePrivateFile does, named `prefix` and a drawn part of the form
// the header says (kUniqueNameLetters letters and digits). Its descriptor, with its name in
// *name; or -1 with errno set. A name already taken is drawn again, a few times.
int MakeUniqueFile(int folder, const std::string& prefix, int flags, std::string* name);

// Whether `name` is one that MakeUniqueFile makes with `prefix`: the prefix, then a drawn part of
// that form, its check characters those of its drawn letters. Every reader of such names (the
// removal of what killed writers left, the refusal of a store named as another store's own
// file) tells them by this alone.
bool IsUniqueName(std::string_view name, std::string_view prefix);

// The check characters of the drawn letters `drawn` (kUniqueNameCheck letters and digits),
// computed from them alone; for a test that makes a name as MakeUniqueFile would.
std::string UniqueNameCheck(std::string_view drawn);

// Whether two statuses are of one file: the same device and inode.
bool SameFile(const struct stat& a, const struct stat& b);

// Whether `name` in the folder open at `folder` leads to `file` (a status fstat gave) or to the
// file open at `fd`: by the name itself, no link followed. A file made under a name that someone
// else may change meanwhile (a lock file's, a temporary file's) is checked so, before what is
// done by its name counts.
bool NameLeadsTo(int folder, const std::string& name, const struct stat& file);
bool NameLeadsTo(int folder, const std::string& name, int fd);

}  // namespace platform
