// The system's name service switch (/etc/nsswitch.conf): where the C library looks each database
// up. A database whose services are `files` alone, or that has no line (or no such file: the C
// library's default here is `files`), is read from its file in /etc alone; any other service
// (systemd, sss, ldap, compat, ...) gives entries that no file shows, and that cannot be listed
// whole from here.
//
// The file is read as the C library (glibc) reads it, line by line, each up to a NUL byte in it.
// A line's database name runs from its first non-blank to white space or a colon (a line that
// ends there says nothing); white space and colons after it are passed over together, so that
// `group:: files`, ` group :files` and `group files` all give `files`. The name must be, case
// and all, one that the C library knows (`GROUP: ldap` is no line of the group database). The
// services run to the line's end, each ending at white space or at an action in brackets
// (`[NOTFOUND=return]`); a word that begins with a bracket ends them. A `#` is no comment there:
// after a database's name it is a service's name, as every word after it is. A later line of a
// database takes the place of an earlier one. Where a database has no line, the shadow group
// database and the groups a user is given at login (initgroups) take the group database's
// services; the user and group databases, and the shadow group database without either line,
// are looked up in `files`. A line that names no service leaves its database looked up in none.
//
// Two readings make the whole switch unsure. A database's line with an action in brackets that
// the C library cannot read (a status other than SUCCESS, NOTFOUND, UNAVAIL and TRYAGAIN, each
// of which a `!` just before it turns into all the others, an action other than RETURN, CONTINUE
// and MERGE, a bracket not closed) makes it read none of the file, so that nothing is looked up
// through it. And a last line without a line break is passed over by this system's C library,
// where others read it: where reading it would change the answer, the answer cannot be told.
#pragma once
#include <cstddef>
#include <string>

namespace platform {

// What the switch says of the databases that the group rule reads (LookAtSwitch).
struct SwitchLook {
  enum class Is {
    FilesAlone,  // each is looked up in its file alone (or in no service at all)
    Other,       // `database` is looked up in `service` too (the first such), by the line
                 // `number`, `line`
    Unreadable,  // the switch's file could not be read whole, for the reason `why` (in words:
                 // "Permission denied", "it is a directory", "it is larger than 64 KiB")
    Malformed,   // the line `number`, `line`, has an action that the C library cannot read
    Unended,     // the last line, `number`, `line`, has no line break: read as others read it, it
                 // would have `database` looked up in `service`, or (`service` empty) leave the
                 // switch unread
  };
  Is is = Is::FilesAlone;
  std::string database = {}, service = {};
  std::string why = {};
  std::size_t number = 0;  // from 1
  std::string line = {};   // as the file has it, up to a NUL byte and without its line break
};

// Reads the switch's file at `path` (a regular file of at most 64 KiB) as the C library reads it,
// and says whether each database that the group rule reads (passwd, group, gshadow and the
// groups a user is given at login, initgroups) is looked up in its file alone; the first that is
// not is named, in that order.
SwitchLook LookAtSwitch(const std::string& path);

}  // namespace platform
