#include "platform/trust/user_database.h"

#include <grp.h>
#include <pwd.h>

#include <cerrno>
#include <cstddef>
#include <vector>

namespace platform {
namespace {

// Calls `look` with a buffer that grows while the database says it is too small (ERANGE), up to
// the room that an entry of at most kMostEntryBytes takes once read (a look-up cannot tell the
// entry's own size); false when no entry was found or the bound was reached.
template <class Look>
bool LookUp(const Look& look) {
  for (std::size_t size = 1024; size <= kMostEntryRoom; size *= 2) {
    std::vector<char> buffer(size);
    bool found = false;
    const int error = look(buffer.data(), buffer.size(), &found);
    if (error == ERANGE) continue;
    return error == 0 && found;
  }
  return false;
}

// Finds a user by `find` (getpwuid_r or getpwnam_r with its key bound).
template <class Find>
bool FindBy(const Find& find, UserEntry* user) {
  return LookUp([&](char* buffer, std::size_t size, bool* found) {
    passwd entry{}, *result = nullptr;
    const int error = find(&entry, buffer, size, &result);
    if (error != 0 || !result) return error;
    user->name = result->pw_name ? result->pw_name : "";
    user->home = result->pw_dir ? result->pw_dir : "";
    user->uid = result->pw_uid;
    *found = true;
    return 0;
  });
}

}  // namespace

bool FindGroup(gid_t gid, GroupEntry* group) {
  return LookUp([&](char* buffer, std::size_t size, bool* found) {
    struct group entry {
    }, *result = nullptr;
    const int error = getgrgid_r(gid, &entry, buffer, size, &result);
    if (error != 0 || !result) return error;
    group->name = result->gr_name ? result->gr_name : "";
    *found = true;
    return 0;
  });
}

bool FindUser(uid_t uid, UserEntry* user) {
  return FindBy([uid](passwd* entry, char* buffer, std::size_t size,
                      passwd** result) { return getpwuid_r(uid, entry, buffer, size, result); },
                user);
}

bool FindUserNamed(const std::string& name, UserEntry* user) {
  return FindBy(
      [&name](passwd* entry, char* buffer, std::size_t size, passwd** result) {
        return getpwnam_r(name.c_str(), entry, buffer, size, result);
      },
      user);
}

}  // namespace platform
