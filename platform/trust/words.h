// The words a line gives a user for what the file-trust side decides.
#pragma once
#include <sys/types.h>

#include <string>

#include "platform/trust/path_walk.h"
#include "platform/trust/user_database.h"

namespace platform {

// A user as a line names one: "user nobody (uid 65534)", or "uid 1234" for one with no name.
std::string UserInWords(uid_t uid);

// A group as a line names one: its name, or "gid 1234" for one with no name.
std::string GroupInWords(gid_t gid);

// A mode's permission bits as a line gives them: "0644", "1777".
std::string ModeInWords(mode_t mode);

// `path` as one word of a shell command line: as it is, in single quotes, or in $'...'.
std::string ShellWord(const std::string& path);

// What is refused, why it matters and how to go on; `subject` says what the walked path is for:
struct RefusalSubject {
  // After the fault: why it matters (", and the modules a store names would run as you").
  std::string consequence;
  // The way on, when the file is refused: "use a store of your own".
  std::string own_file;
  // The way on, when a part on the way is: "use a store in a folder of your own".
  std::string own_folder;
  // What another user could put in the place of a part ("another store", "other code").
  std::string planted;
  // The way on, through the process file system: "register it by the path it leads to".
  std::string own_path = {};
};
std::string RefusalWords(const Refusal& refusal, const RefusalSubject& subject);

}  // namespace platform
