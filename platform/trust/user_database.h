// The user and group databases, as the system's name service gives them, one entry at a time: each
// look-up by id or name takes a buffer of its own, within a bound, and reads the entry as
// untrusted input. The group rule, which must list the databases whole, reads their files itself.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <string>

namespace platform {

// The most one entry of the user or group databases may hold, in its file: far more than any has.
inline constexpr std::size_t kMostEntryBytes = std::size_t{1} << 20;
// The most room one entry of at most kMostEntryBytes takes once read: its text, and a pointer for
// each name of its member lists.
inline constexpr std::size_t kMostEntryRoom = std::size_t{8} << 20;
static_assert(kMostEntryRoom >=
              kMostEntryBytes + 2 + alignof(char*) + (kMostEntryBytes / 2 + 4) * sizeof(char*));

// A user of the user database: the name, the home folder and the user id.
struct UserEntry {
  std::string name, home;
  uid_t uid = 0;
};

// Finds a user, or the name of a group: false when the database holds none, or cannot be read.
bool FindUser(uid_t uid, UserEntry* user);
bool FindUserNamed(const std::string& name, UserEntry* user);
bool FindGroup(gid_t gid, std::string* name);

// A member of a group, as the databases give one: a user of the user database (`known`, by
// `uid`), or only the name a group's member list gives.
struct Member {
  bool known = false;
  uid_t uid = 0;
  std::string name;
};

}  // namespace platform
