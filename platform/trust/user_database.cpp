#include "platform/trust/user_database.h"

#include <grp.h>
#include <pwd.h>

#include <cerrno>
#include <cstddef>
#include <vector>

namespace platform {
namespace {

// Looks an entry up with `find` (getpwuid_r, getpwnam_r or getgrgid_r), its buffer growing up to
// kMostEntryRoom, and hands it to `take`. False when none was found or the bound was reached.
template <class Entry, class Find, class Take>
bool LookUp(const Find& find, const Take& take) {
  for (std::size_t size = 1024; size <= kMostEntryRoom; size *= 2) {
    std::vector<char> buffer(size);
    Entry entry{}, *result = nullptr;
    const int error = find(&entry, buffer.data(), buffer.size(), &result);
    if (error == ERANGE) continue;
    if (error != 0 || !result) return false;
    take(*result);
    return true;
  }
  return false;
}

// Finds a user by `find`, as LookUp does.
template <class Find>
bool FindBy(const Find& find, UserEntry* user) {
  return LookUp<passwd>(find, [user](const passwd& entry) {
    user->name = entry.pw_name ? entry.pw_name : "";
    user->home = entry.pw_dir ? entry.pw_dir : "";
    user->uid = entry.pw_uid;
  });
}

}  // namespace

bool FindGroup(gid_t gid, std::string* name) {
  return LookUp<group>([gid](auto... args) { return getgrgid_r(gid, args...); },
                       [name](const group& entry) { *name = entry.gr_name ? entry.gr_name : ""; });
}

bool FindUser(uid_t uid, UserEntry* user) {
  return FindBy([uid](auto... args) { return getpwuid_r(uid, args...); }, user);
}

bool FindUserNamed(const std::string& name, UserEntry* user) {
  return FindBy([&name](auto... args) { return getpwnam_r(name.c_str(), args...); }, user);
}

}  // namespace platform
