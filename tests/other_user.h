// Another user for the tests that need one: the user nobody, where the tests run as root (who
// alone can make files of another user, or become one). Elsewhere there is none, and such a
// test skips itself with the reason.
#pragma once
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct OtherUser {
  uid_t uid;
  gid_t gid;
};

// The user nobody, when this process runs as root and the system has that user.
inline std::optional<OtherUser> Nobody() {
  const passwd* nobody = getpwnam("nobody");
  if (geteuid() != 0 || !nobody) return std::nullopt;
  return OtherUser{nobody->pw_uid, nobody->pw_gid};
}

// Why a library of the module's that the user nobody (`user`) owns is refused, in the words that
// follow "its library NAME at PATH: ".
inline std::string OwnedByNobody(const OtherUser& user) {
  return "user nobody (uid " + std::to_string(user.uid) +
         ") owns it, not root, and its code would run as you; use a library that you or root own";
}

// Why a module is refused while the process holds the library listed as `path`, mapped from the
// file `file` (the same where empty), that the user nobody (`user`) owns: before the module's
// load, or after it (`loaded`: another thread of the host loaded it meanwhile).
inline std::string HeldOfNobody(const std::string& path, const OtherUser& user, bool loaded = false,
                                const std::string& file = "") {
  return "the process holds " + path + (file.empty() ? "" : " (mapped from " + file + ")") +
         ", and user nobody (uid " + std::to_string(user.uid) + ") owns it, not root" +
         (loaded ? ", and the loader may have bound the module to its code, so its classes are not "
                   "used (the module stays loaded)"
                 : ", and the loader may bind the module to its code: it takes a library it holds "
                   "for every name that library goes by, and the host may give it another name at "
                   "any time") +
         "; restart the host without that library, or with one that you or root own";
}

// Why a test that needs another user cannot run here.
inline constexpr char kNoOtherUser[] =
    "needs another user: running as root, with the user nobody on the system";

// In a process of its own (a forked child): becomes `user` for good. False when it could not.
inline bool Become(const OtherUser& user) {
  return setgroups(0, nullptr) == 0 && setgid(user.gid) == 0 && setuid(user.uid) == 0;
}

// Lets `user` make and replace files in `folder`, which stays this user's: the folder is given
// `user`'s group, which may write it, as a folder shared with a group is. False when it could
// not.
inline bool ShareWithGroupOf(const std::string& folder, const OtherUser& user) {
  return chown(folder.c_str(), geteuid(), user.gid) == 0 && chmod(folder.c_str(), 0775) == 0;
}

// The words that start a program as `user`, to put before the program's own (StartProgram).
inline std::vector<std::string> AsUser(const OtherUser& user) {
  return {"/usr/bin/setpriv", "--reuid=" + std::to_string(user.uid),
          "--regid=" + std::to_string(user.gid), "--clear-groups"};
}

// The same as shell words, for Ddhost's launcher.
inline std::string AsUserInShell(const OtherUser& user) {
  std::string words;
  for (const std::string& word : AsUser(user)) words += word + " ";
  return words;
}

}  // namespace testing_support
