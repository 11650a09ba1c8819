// The walk's group rule: whether a group that may write a folder is its owner's own, a group
// whose one member is the owner, so that no one else may put a file there through it.
//
// Who is in a group is known only from the whole of /etc/passwd, /etc/group and /etc/gshadow (who
// else may join a group with sg or newgrp), which the rule reads itself, each through a stream of
// its own, never through the cursor that the whole process shares. A file that cannot be read
// whole (1 MiB an entry, a million entries) makes no group the owner's own.
//
// The rule trusts these files only where the name service switch (name_switch.h) looks those
// databases, and the groups a user is given at login, up in them alone: another service (systemd,
// sss, ldap, ...) may give users and members that no file shows.
#pragma once
#include <sys/types.h>

#include <string>

#include "platform/trust/name_switch.h"
#include "platform/trust/user_database.h"

namespace platform {

// What the group rule found of a group: that it is the owner's own, or why it is not.
struct GroupFinding {
  enum class Reason {
    Own,            // the owner's own
    Member,         // `other` is in it (the caller only where no one else is found; then
                    // `switched` says where the switch, `file`, keeps the rest from being listed)
    ShadowMember,   // the shadow group database's member list names `other`, who may join it
    Administrator,  // the shadow group database names `other` as its administrator
    Password,       // `file` gives it a password, with which whoever knows it may join it
    OwnerNotIn,     // no one else is in it, and neither is the owner
    Unknown,        // the group database does not know it
    Switch,         // the switch, `file`, keeps the databases from being listed (`switched`)
    Unreadable,     // `file` could not be read whole (`why`; `own_entry`: the group's own entry)
  };
  Reason reason = Reason::Own;
  Member other = {};
  std::string file = {};
  SwitchLook switched = {};
  std::string why = {};
  bool own_entry = false;
};

// Whether the group `gid` is the owner's own: the switch reads the three databases from their
// files alone; the group file knows the group; every user in it (by member list, by user id, or by
// primary group) is the owner; the shadow group file names no member and no administrator but the
// owner; neither file gives it a password; and the owner is in it. A caller that may not read the
// shadow group file goes on without it. Else false, with *finding saying why (the caller is named
// only where no one else is found). The rule reads the databases, not the groups of processes.
bool OwnersOwnGroup(gid_t gid, uid_t owner, GroupFinding* finding);

}  // namespace platform
