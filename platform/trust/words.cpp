#include "platform/trust/words.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace platform {

std::string UserInWords(uid_t uid) {
  UserEntry user;
  const std::string id = "uid " + std::to_string(uid);
  return FindUser(uid, &user) && !user.name.empty() ? "user " + user.name + " (" + id + ")" : id;
}

std::string GroupInWords(gid_t gid) {
  GroupEntry group;
  return FindGroup(gid, &group) && !group.name.empty() ? group.name : "gid " + std::to_string(gid);
}

std::string MemberInWords(const Member& member) {
  return member.known ? UserInWords(member.uid) : "user " + member.name;
}

namespace {

// Who other than its owner may change a part: "not you or root", or "not root" for root.
std::string NotTheCaller() {
  return geteuid() == 0 ? "not root" : "not you or root";
}

// A change of a part's permissions that `refusal`'s part needs, as the way on says it: the
// command when the caller owns the part, else that its owner is to run it.
std::string Mend(const Refusal& refusal, const std::string& words, const std::string& command) {
  const std::string run = words + " (" + command + " " + ShellWord(refusal.path) + ")";
  if (refusal.owner == geteuid()) return run;
  return "ask " + UserInWords(refusal.owner) + ", its owner, to " + run;
}

}  // namespace


namespace {

// Whether a refusal names another user who may write the folder.
bool Named(const Member& other) {
  return other.known || !other.name.empty();
}

}  // namespace

std::string ModeInWords(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

std::string ShellWord(const std::string& path) {
  constexpr std::string_view kPlain =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+,:@%=";
  if (!path.empty() && path.find_first_not_of(kPlain) == std::string::npos) return path;
  const bool printable = std::all_of(path.begin(), path.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7f;
  });
  if (printable) {
    std::string word = "'";
    for (char c : path) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
  }
  std::string word = "$'";
  for (char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == '\'') {
      word += '\\';
      word += c;
    } else if (c == '\n') {
      word += "\\n";
    } else if (c == '\t') {
      word += "\\t";
    } else if (c == '\r') {
      word += "\\r";
    } else if (byte < 0x20 || byte >= 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned>(byte));
      word += hex;
    } else {
      word += c;
    }
  }
  return word + "'";
}

namespace {

// Who may write a folder that is refused for it (Group, Listed), and why that matters, as a line
// begins: "its group (staff) may write the folder /srv/dd (mode 0775), and user bob (uid 1002)
// is in that group".
std::string FolderWriters(const Refusal& refusal) {
  const std::string folder = " the folder " + refusal.path + " (mode " + ModeInWords(refusal.mode) +
                             (refusal.access_list ? ", with an access control list" : "") + ")";
  if (refusal.fault == Refusal::Fault::Listed)
    return (!Named(refusal.other) ? "users or groups that its access control list names"
                                  : MemberInWords(refusal.other) + ", whom its access control list names,") +
           " may write" + folder;
  const std::string grantee = refusal.writer_group == refusal.group
                                  ? "its group (" + GroupInWords(refusal.group) + ")"
                                  : "the group " + GroupInWords(refusal.writer_group);
  return grantee + " may write" + folder +
         (!Named(refusal.other) ? ", which is not its owner's own group (one whose only member "
                                  "is its owner)"
                                : ", and " + MemberInWords(refusal.other) + " is in that group");
}

}  // namespace

std::string RefusalWords(const Refusal& refusal, const RefusalSubject& subject) {
  const std::string part = refusal.named ? "it" : refusal.path;
  const std::string& then = subject.consequence;
  switch (refusal.part) {
    case Refusal::Part::Link:
      return part + " is a symbolic link that " + UserInWords(refusal.owner) + " owns, " +
             NotTheCaller() + ", which could lead anywhere" + then + "; " + subject.own_folder;
    case Refusal::Part::Folder:
      switch (refusal.fault) {
        case Refusal::Fault::Owner:
          return "the folder " + refusal.path + " is owned by " + UserInWords(refusal.owner) +
                 ", " + NotTheCaller() + ", who could put " + subject.planted + " there" + then +
                 "; " + subject.own_folder;
        case Refusal::Fault::Process:
          return "the way to it leads through " + refusal.path +
                 ", the process file system, where a path names another file in every process "
                 "that reads it" +
                 then + "; " + subject.own_path;
        case Refusal::Fault::Group:
        case Refusal::Fault::Listed:
          return FolderWriters(refusal) + ", who could put " + subject.planted + " there" + then +
                 "; " + Mend(refusal, "take that right away", "chmod g-w") + ", or " +
                 subject.own_folder;
        default:
          return "every user may write the folder " + refusal.path + " (mode " +
                 ModeInWords(refusal.mode) + "), which is not sticky, so anyone could put " +
                 subject.planted + " there" + then + "; " +
                 Mend(refusal, "make it sticky", "chmod +t") + ", or " + subject.own_folder;
      }
    case Refusal::Part::File:
      break;
  }
  if (refusal.fault == Refusal::Fault::Owner)
    return UserInWords(refusal.owner) + " owns " + part + ", " + NotTheCaller() + then + "; " +
           subject.own_file;
  const bool group = (refusal.mode & S_IWGRP) != 0, others = (refusal.mode & S_IWOTH) != 0;
  const std::string grantee = refusal.access_list
                                  ? "users or groups that its access control list names"
                                  : "its group (" + GroupInWords(refusal.group) + ")";
  const std::string who = group && others ? grantee + " and every other user"
                          : group         ? grantee
                                          : "every other user";
  return who + " may write " + part + " (mode " + ModeInWords(refusal.mode) +
         (refusal.access_list ? ", with an access control list" : "") + ")" + then + "; " +
         Mend(refusal, "take that right away", "chmod go-w") + ", or " + subject.own_file;
}

}  // namespace platform
