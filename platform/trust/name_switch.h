// The system's name service switch (/etc/nsswitch.conf): where the C library looks each database
// up. A database whose line names only `files`, or that has no line (or no such file: the C
// library's default here is `files`), is read from its file in /etc alone; any other service
// (systemd, sss, ldap, compat, ...) gives entries that no file shows, and that cannot be listed
// whole from here.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// What the switch says of some databases.
struct SwitchLook {
  enum class Is {
    FilesAlone,  // each is looked up in its file alone
    Other,       // `database` is looked up in `service` too (the first such)
    Unreadable,  // the switch's file could not be read whole, for the reason `why` (in words:
                 // "Permission denied", "it is a directory", "it is larger than 64 KiB")
  };
  Is is = Is::FilesAlone;
  std::string database = {}, service = {};
  std::string why = {};
};

// Reads the switch's file at `path` (a regular file of at most 64 KiB) and says whether each of
// `databases` is looked up in its file alone. A database's name is matched whatever its case; each
// of its lines counts, and each word of a line but an action in brackets ("[NOTFOUND=return]")
// names a service.
SwitchLook LookAtSwitch(const std::string& path, const std::vector<std::string_view>& databases);

}  // namespace platform
