/*
 * Finds who besides the owner an access control list lets write a file. AccessList fetches the
 * list as raw bytes, and WritersByList decodes them into user and group ids. Where there is no
 * list the first succeeds with "", which the second answers with false, so a caller has to handle
 * "" in between.
 */
#include "platform/trust/access_list.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/descriptor.h"

namespace platform {
namespace {

constexpr char kListName[] = "system.posix_acl_access";
// The most the system keeps in one extended attribute.
constexpr std::size_t kMostListBytes = 65536;

// One entry of a list as the system keeps it, after a 4-byte version.
struct ListEntry {
  std::uint16_t tag, permissions;
  std::uint32_t id;
};
constexpr std::uint16_t kUser = 0x02, kOwningGroup = 0x04, kGroup = 0x08, kMask = 0x10;
constexpr std::uint16_t kWrite = 2;

}  // namespace

bool AccessList(int fd, std::string* list) {
  list->assign(kMostListBytes, '\0');
  ssize_t n = fgetxattr(fd, kListName, list->data(), list->size());
  // A descriptor open as a path only gives nothing of its own attributes.
  if (n < 0 && errno == EBADF) {
    // Opening "." below the descriptor works only for a folder; for another file it fails, and the
    // attribute is read by its /proc path instead.
    const Descriptor readable(openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    n = readable ? fgetxattr(readable.Get(), kListName, list->data(), list->size())
                 : getxattr(("/proc/self/fd/" + std::to_string(fd)).c_str(), kListName,
                            list->data(), list->size());
  }
  if (n < 0 && (errno == ENODATA || errno == ENOTSUP)) n = 0;
  if (n < 0) return list->clear(), false;
  list->resize(static_cast<std::size_t>(n));
  return true;
}

bool WritersByList(const std::string& list, uid_t owner, gid_t owning, ListWriters* writers) {
  *writers = {};
  // A list of 44 bytes is the version and (44 - 4) / 8 = 5 entries.
  if (list.size() < 4 || (list.size() - 4) % sizeof(ListEntry) != 0) return false;
  std::vector<ListEntry> entries((list.size() - 4) / sizeof(ListEntry));
  std::memcpy(entries.data(), list.data() + 4, list.size() - 4);
  std::uint16_t mask = 7;
  // The mask needs a pass of its own, as it may stand after entries that it limits: permissions 6
  // under mask 4 give 6 & 4 & 2 = 0, no write. Without a mask entry, 7 limits nothing.
  for (const ListEntry& e : entries)
    if (e.tag == kMask) mask = e.permissions;
  for (const ListEntry& e : entries) {
    if ((e.permissions & mask & kWrite) == 0) continue;
    if (e.tag == kUser && e.id != owner) writers->users.push_back(e.id);
    if (e.tag == kOwningGroup) writers->groups.insert(writers->groups.begin(), owning);
    if (e.tag == kGroup) writers->groups.push_back(e.id);
  }
  return true;
}

}  // namespace platform
