// The user and group databases, as the system's name service gives them: who a user is, where
// their home folder is, and who is in a group. Every look-up takes a buffer that grows while the
// database says it is too small, within a bound, and reads an entry as untrusted input.
#pragma once
#include <sys/types.h>

#include <string>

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

// A user as a line names one: "user nobody (uid 65534)", or "uid 1234" for one with no name.
std::string UserInWords(uid_t uid);

// A group as a line names one: its name, or "gid 1234" for one with no name.
std::string GroupInWords(gid_t gid);

// Whether the group `gid` is the owner's own: the group database knows it, and `owner` is its
// one member, by the group's member list and by primary group in the user database (a group
// without members is one that programs run with, not a user's). Else false, with another member
// in *other where one was found ("user sync (uid 4)"). The user database is read whole for it,
// entry by entry, through the cursor that the whole process shares.
bool OwnersOwnGroup(gid_t gid, uid_t owner, std::string* other);

}  // namespace platform
