// Access control lists (system.posix_acl_access): a list may name users and groups besides the
// owner, each with its permissions, and a mask, the most any of those are granted, which the mode's
// group bits then are.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace platform {

// Reads the access control list of the file open at `fd` (for reading, or as a path only, then
// through /proc/self/fd where it cannot be opened for reading): "" when it has none; false, with
// "", when it cannot be read.
bool AccessList(int fd, std::string* list);

// Who besides the owner a list lets write its file.
struct ListWriters {
  std::vector<uid_t> users;   // each user it names, other than the owner, with write
  std::vector<gid_t> groups;  // each group with write, the owning group (`owning`) first
};

// The writers that `list` (as AccessList reads it) lets write a file of `owner` and the group
// `owning`: each entry that grants write within the mask. False when the list cannot be read.
bool WritersByList(const std::string& list, uid_t owner, gid_t owning, ListWriters* writers);

}  // namespace platform
