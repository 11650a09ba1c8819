// A user and group database of a test's own, seen by one forked child, or one program that a
// test starts, only: it takes a mount namespace of its own and binds the test's files over
// /etc/passwd, /etc/group, /etc/gshadow and /etc/nsswitch.conf (which names `files` alone for
// them, unless the test says otherwise), so that the walk's look at who is in a group reads users
// and groups the test made up, and the system's own are never changed. A database without a
// shadow group file is bound over the whole of /etc instead, so that /etc/gshadow is not there
// at all. Only root may do that, where the system lets it.
#pragma once
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "child_process.h"

namespace testing_support {

// The made-up users: a peer who shares groups with nobody but himself, by primary group and
// by a group's member list.
inline constexpr uid_t kPeerUid = 4100;
// The made-up groups: the peer's primary group, one that lists the peer as its member, and one
// that no user is in.
inline constexpr gid_t kPeersPrimary = 4102, kListsThePeer = 4103, kMemberless = 4104;

// The words a line names the peer with.
inline const std::string kPeer = "user ddpeer (uid 4100)";

// The files of a database: root with group root and nobody with group nogroup, each the only
// member of its own group, and the peer and groups above; a shadow group file without entries;
// and a name service switch that reads each database from its file alone. A database without a
// shadow group file has no `gshadow`.
struct UserDatabase {
  std::string passwd =
      "root:x:0:0:root:/root:/bin/sh\n"
      "nobody:x:65534:65534:nobody:/nonexistent:/bin/false\n"
      "ddpeer:x:4100:4102:peer:/nonexistent:/bin/false\n";
  std::string group =
      "root:x:0:\n"
      "nogroup:x:65534:\n"
      "ddprimary:x:4102:\n"
      "ddlisted:x:4103:ddpeer\n"
      "ddmemberless:x:4104:\n";
  std::optional<std::string> gshadow = std::string();
  std::string nsswitch =
      "passwd: files\n"
      "group: files\n"
      "shadow: files\n"
      "gshadow: files\n";
};

// The files each database is kept in, in a test's folder and in /etc.
inline constexpr const char* kDatabaseFiles[] = {"passwd", "group", "gshadow", "nsswitch.conf"};

// Writes `database` into `folder`: every file readable by all but the shadow group file, which
// only root may read (as only root and the group shadow may read the system's).
inline void WriteUserDatabase(const std::filesystem::path& folder,
                              const UserDatabase& database = {}) {
  namespace fs = std::filesystem;
  fs::create_directories(folder);
  std::ofstream(folder / "passwd") << database.passwd;
  std::ofstream(folder / "group") << database.group;
  if (database.gshadow)
    std::ofstream(folder / "gshadow") << *database.gshadow;
  else
    fs::remove(folder / "gshadow");
  std::ofstream(folder / "nsswitch.conf") << database.nsswitch;
  for (const char* file : kDatabaseFiles)
    if (fs::exists(folder / file))
      fs::permissions(folder / file, std::string(file) == "gshadow"
                                         ? fs::perms::owner_read | fs::perms::owner_write
                                         : fs::perms::owner_read | fs::perms::owner_write |
                                               fs::perms::group_read | fs::perms::others_read);
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
}

// In a forked child, as root: puts the database in `folder` in place of the system's, for this
// process only. False when the system does not let it.
inline bool UseUserDatabase(const std::filesystem::path& folder) {
  if (unshare(CLONE_NEWNS) != 0) return false;
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  if (!std::filesystem::exists(folder / "gshadow"))
    return mount(folder.c_str(), "/etc", nullptr, MS_BIND, nullptr) == 0;
  for (const char* file : kDatabaseFiles) {
    const std::string own = (folder / file).string(), system = std::string("/etc/") + file;
    if (mount(own.c_str(), system.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
  }
  return true;
}

// Whether a child may take the database in `folder` here.
inline bool CanUseUserDatabase(const std::filesystem::path& folder) {
  const pid_t child = ForkAlone();
  if (child == 0) _exit(UseUserDatabase(folder) ? 0 : 1);
  if (child < 0) return false;
  const int status = EndedOrStopped(child, Within(kChildBound), "a child that takes a database");
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The shell words that start the next words' program, as root, with the database in `folder`
// in place of the system's (as UseUserDatabase does), to put before a launcher's words.
inline std::string InUserDatabase(const std::filesystem::path& folder) {
  return "/usr/bin/unshare --mount --propagation private /bin/sh -c 'if [ -e \"$0/gshadow\" ]; "
         "then for f in passwd group gshadow nsswitch.conf; do /bin/mount --bind \"$0/$f\" "
         "\"/etc/$f\" || exit 125; done; else /bin/mount --bind \"$0\" /etc || exit 125; fi; "
         "exec \"$@\"' '" +
         folder.string() + "' ";
}

}  // namespace testing_support
