// The user and group databases, as the system's name service gives them: who a user is, where
// their home folder is, and who is in a group. Every look-up takes a buffer that grows while the
// database says it is too small, within a bound, and reads an entry as untrusted input.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace platform {

// A user of the user database: the name, the home folder and the user id.
struct UserEntry {
  std::string name, home;
  uid_t uid = 0;
};

// Finds the user `uid` in the user database. False when it holds no such user, or cannot be
// read.
bool FindUser(uid_t uid, UserEntry* user);
// The same for the user named `name`.
bool FindUserNamed(const std::string& name, UserEntry* user);

// A group of the group database: its name and the users its member list names.
struct GroupEntry {
  std::string name;
  std::vector<std::string> members;
};

// Finds the group `gid` in the group database. False when it holds no such group, or cannot be
// read.
bool FindGroup(gid_t gid, GroupEntry* group);

// A member of a group, as the databases give one: a user of the user database (`known`, by
// `uid`), or only the name a group's member list gives.
struct Member {
  bool known = false;
  uid_t uid = 0;
  std::string name;
};

// Whether the group `gid` is the owner's own: the group database knows it, and `owner` is its
// one member, by the group's member list and by primary group in the user database (a group
// without members is one that programs run with, not a user's). Else false, with another member
// in *other where one was found (`other->name` empty where none was). The user database is read
// whole for it, entry by entry, through the cursor that the whole process shares.
bool OwnersOwnGroup(gid_t gid, uid_t owner, Member* other);

}  // namespace platform
