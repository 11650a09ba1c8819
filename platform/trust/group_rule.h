// The walk's group rule: whether a group that may write a folder is its owner's own, a group
// whose one member is the owner, so that no one else may put a file there through it.
//
// Who is in a group is known only from the whole of three databases, which the rule reads
// itself from the files that the C library's "files" service reads: /etc/passwd (the users,
// and each one's primary group), /etc/group (the groups' member lists) and /etc/gshadow (the
// shadow group database: who else may join a group with sg or newgrp, by its member list, its
// administrators, who may change that list, or its password). Each file is read through a
// stream of the rule's own, never through the database cursor that the whole process shares, so
// that no other thread's listing takes entries from the rule or changes its answer. Every size
// is bounded: an entry of at most 1 MiB, at most a million entries; a file that cannot be read
// to its end within them is not read whole, and no group is the owner's own on it.
//
// The rule trusts these files only where the name service switch (name_switch.h) looks those
// databases, and the groups a user is given at login, up in them alone: a database that another
// service gives too (systemd, sss, ldap, ...) may hold users and members that no file shows, and
// cannot be listed whole; nor where the switch cannot be read as the C library reads it.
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
    Member,         // `other` is in it, by its member list or as primary group (the caller
                    // only where no one else is found by any file; then, where the switch,
                    // `file`, keeps the databases from being listed whole, `switched` says how)
    ShadowMember,   // the shadow group database's member list names `other`, who may join it
    Administrator,  // the shadow group database names `other` as its administrator, who may
                    // make anyone a member
    Password,       // `file` gives it a password, with which whoever knows it may join it
    OwnerNotIn,     // no one else is in it, and neither is the owner: a group that programs
                    // run with, not a user's
    Unknown,        // the group database does not know it
    Switch,         // the name service switch, `file`, keeps the databases from being listed
                    // whole, as `switched` says
    Unreadable,     // `file` could not be read whole, for the reason `why` (in words); where
                    // the entry that could not be read is the group's own, `own_entry`
  };
  Reason reason = Reason::Own;
  Member other = {};
  std::string file = {};
  SwitchLook switched = {};
  std::string why = {};
  bool own_entry = false;
};

// Whether the group `gid` is the owner's own: the name service switch reads the user, group and
// shadow group databases from their files alone; the group file knows the group; every user
// that the member lists of its entries name (matched by user id through the user file, so that
// an alias of the owner's user id is the owner) is the owner, and so is every user whose primary
// group it is; the shadow group file names no member and no administrator of it but the owner;
// neither file gives it a password; and the owner is in it, by primary group or member list. A
// caller that may not read the shadow group file (only root and the group shadow may) goes on
// without it. Else false, with *finding saying why: another user found in it before the caller
// (the effective user), who is named only where no one else is found.
//
// The rule reads the databases, not the groups of every running process: a process that took a
// group before its user was taken out of that group keeps it, and may write a folder of that
// group, though no database lists that user as a member any more.
bool OwnersOwnGroup(gid_t gid, uid_t owner, GroupFinding* finding);

}  // namespace platform
