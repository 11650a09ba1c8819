#include "platform/trust/user_database.h"

#include <grp.h>
#include <pwd.h>

#include <cerrno>
#include <cstddef>
#include <mutex>
#include <vector>

namespace platform {
namespace {

// The most a look-up takes for its buffer, and the most entries of the user database read to
// find who else has a group as primary group.
constexpr std::size_t kMostEntryBytes = std::size_t{1} << 20;
constexpr int kMostUsers = 1'000'000;

// Calls `look` with a buffer that grows while the database says it is too small (ERANGE), up to
// kMostEntryBytes; false when no entry was found or the bound was reached.
template <class Look>
bool LookUp(const Look& look) {
  for (std::size_t size = 1024; size <= kMostEntryBytes; size *= 2) {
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
    group->members.clear();
    for (char** member = result->gr_mem; member && *member; ++member)
      group->members.emplace_back(*member);
    *found = true;
    return 0;
  });
}

namespace {

// The user database is read entry by entry through one cursor that the whole process shares.
std::mutex user_cursor;

}  // namespace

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

bool OwnersOwnGroup(gid_t gid, uid_t owner, Member* other) {
  *other = {};
  UserEntry owner_entry;
  const std::string owner_name = FindUser(owner, &owner_entry) ? owner_entry.name : std::string();
  GroupEntry group;
  if (!FindGroup(gid, &group)) return false;
  bool owner_in = false;
  for (const std::string& member : group.members) {
    if (!owner_name.empty() && member == owner_name) {
      owner_in = true;
      continue;
    }
    UserEntry listed_user;
    other->known = FindUserNamed(member, &listed_user);
    other->uid = listed_user.uid;
    other->name = member;
    return false;
  }
  std::lock_guard lock(user_cursor);
  setpwent();
  std::vector<char> buffer(16384);
  bool whole = false;
  for (int read = 0; read < kMostUsers; ++read) {
    passwd entry{}, *result = nullptr;
    const int error = getpwent_r(&entry, buffer.data(), buffer.size(), &result);
    if (error == ERANGE && buffer.size() < kMostEntryBytes) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error != 0 || !result) {
      whole = error == ENOENT || (error == 0 && !result);
      break;
    }
    if (result->pw_gid != gid) continue;
    if (result->pw_uid == owner) {
      owner_in = true;
    } else {
      other->known = true;
      other->uid = result->pw_uid;
      other->name = result->pw_name ? result->pw_name : "";
      break;
    }
  }
  endpwent();
  return whole && !other->known && other->name.empty() && owner_in;
}

}  // namespace platform
