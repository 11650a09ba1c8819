// The user and group databases, as the system's name service gives them: who a user is, where
// their home folder is, and what a group is called, one entry at a time. Every look-up takes a
// buffer of its own, within a bound, and reads an entry as untrusted input. These are point
// look-ups (by id or name), which share no cursor with other threads; the group rule, which must
// list the databases whole, reads their files itself (group_rule.h).
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <string>

namespace platform {

// The most one entry of the user or group databases may hold, in its file: far more than any has.
inline constexpr std::size_t kMostEntryBytes = std::size_t{1} << 20;
// The most room one entry of at most kMostEntryBytes takes once read: its text and its end, and
// a pointer for each name of its member lists (at most one for every two bytes of it, and one to
// end each list), aligned.
inline constexpr std::size_t kMostEntryRoom = std::size_t{8} << 20;
static_assert(kMostEntryRoom >=
              kMostEntryBytes + 2 + alignof(char*) + (kMostEntryBytes / 2 + 4) * sizeof(char*));

// A user of the user database: the name, the home folder and the user id.
struct UserEntry {
  std::string name, home;
  uid_t uid = 0;
};

// Finds the user `uid` in the user database: false when it holds none, or cannot be read.
bool FindUser(uid_t uid, UserEntry* user);
// The same for the user named `name`.
bool FindUserNamed(const std::string& name, UserEntry* user);

// Finds the name of the group `gid` in the group database: false when it holds none, or cannot
// be read.
bool FindGroup(gid_t gid, std::string* name);

// A member of a group, as the databases give one: a user of the user database (`known`, by
// `uid`), or only the name a group's member list gives.
struct Member {
  bool known = false;
  uid_t uid = 0;
  std::string name;
};

}  // namespace platform
