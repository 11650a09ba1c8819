// A user and group database of a test's own, seen by one forked child only: the child takes a
// mount namespace of its own and binds the test's files over /etc/passwd and /etc/group, so
// that the walk's look at who is in a group reads users and groups the test made up, and the
// system's own are never changed. Only root may do that, where the system lets it.
#pragma once
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace testing_support {

// The made-up users: a peer who shares groups with nobody but himself, by primary group and
// by a group's member list.
inline constexpr uid_t kPeerUid = 4100;
// The made-up groups: the peer's primary group, one that lists the peer as its member, and one
// that no user is in.
inline constexpr gid_t kPeersPrimary = 4102, kListsThePeer = 4103, kMemberless = 4104;

// The words a line names the peer with.
inline const std::string kPeer = "user ddpeer (uid 4100)";

// Writes the test's database into `folder`: root with group root and nobody with group
// nogroup, each the only member of its own group, and the peer and groups above.
inline void WriteUserDatabase(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "passwd") << "root:x:0:0:root:/root:/bin/sh\n"
                                      "nobody:x:65534:65534:nobody:/nonexistent:/bin/false\n"
                                      "ddpeer:x:4100:4102:peer:/nonexistent:/bin/false\n";
  std::ofstream(folder / "group") << "root:x:0:\n"
                                     "nogroup:x:65534:\n"
                                     "ddprimary:x:4102:\n"
                                     "ddlisted:x:4103:ddpeer\n"
                                     "ddmemberless:x:4104:\n";
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all |
                                           std::filesystem::perms::group_exec |
                                           std::filesystem::perms::others_exec);
}

// In a forked child, as root: puts the database in `folder` in place of the system's, for this
// process only. False when the system does not let it.
inline bool UseUserDatabase(const std::filesystem::path& folder) {
  if (unshare(CLONE_NEWNS) != 0) return false;
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  for (const char* file : {"passwd", "group"}) {
    const std::string own = (folder / file).string(), system = std::string("/etc/") + file;
    if (mount(own.c_str(), system.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
  }
  return true;
}

// Whether a child may take the database in `folder` here.
inline bool CanUseUserDatabase(const std::filesystem::path& folder) {
  const pid_t child = fork();
  if (child == 0) _exit(UseUserDatabase(folder) ? 0 : 1);
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

}  // namespace testing_support
