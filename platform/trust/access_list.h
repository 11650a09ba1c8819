// Access control lists, as the system keeps them beside a file's mode bits
// (system.posix_acl_access): besides the owner, the owning group and every other user, a list
// may name users and groups of their own, each with its permissions, and a mask, which is the
// most any of those, and the owning group, are granted. Where a list exists, the mode's group
// bits are its mask.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace platform {

// Reads the access control list of the file open at `fd` (for reading, or as a path only): ""
// when it has none, or its file system keeps none; false, with "", when it cannot be read. A
// descriptor open as a path only is read through one of its own where the caller may open it for
// reading, else through /proc/self/fd, so that a folder that the caller may pass through but not
// list is read too.
bool AccessList(int fd, std::string* list);

// Who besides the owner a list lets write its file.
struct ListWriters {
  std::vector<uid_t> users;   // each user it names, other than the owner, with write
  std::vector<gid_t> groups;  // each group with write, the owning group (`owning`) first
};

// The writers that `list` (as AccessList reads it) lets write a file of `owner` and the group
// `owning`: each entry that grants write within the mask. False when the list cannot be read as
// one. Callers look at a list only where the mode's group bits grant write, and those bits are
// the mask; the mask is applied here all the same, so that the answer does not depend on that.
bool WritersByList(const std::string& list, uid_t owner, gid_t owning, ListWriters* writers);

}  // namespace platform
