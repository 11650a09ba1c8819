// The system's name service switch (/etc/nsswitch.conf): where the C library looks each database
// up. A database whose services are `files` alone, or that has no line, is read from its file in
// /etc alone; any other service (systemd, sss, ldap, ...) gives entries that no file shows.
//
// The file is read as the C library reads it, line by line, each up to a NUL byte: a database name
// (one it knows, case and all), white space and colons, then services, each ending at white space
// or at an action in brackets (`[NOTFOUND=return]`); a `#` is a service's name there. A later line
// of a database replaces an earlier one. Where a database has no line, gshadow and initgroups take
// the group database's services; the others are looked up in `files`. An action in brackets that
// the C library cannot read makes it read none of the file; and it passes over a last line without
// a line break, where other C libraries read it.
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
    Unreadable,  // the switch's file could not be read whole, for the reason `why` (in words)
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

// Reads the switch's file at `path` (at most 64 KiB), and says whether each database that the group
// rule reads (passwd, group, gshadow, initgroups) is looked up in its file alone.
SwitchLook LookAtSwitch(const std::string& path);

}  // namespace platform
