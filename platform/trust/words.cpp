#include "platform/trust/words.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace platform {
namespace {

bool Printable(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x20 && byte < 0x7f;
}

// A text that a file gives, as a line shows it: its first 100 bytes at most, as a shell word.
std::string ShownOf(const std::string& text) {
  constexpr std::size_t kMostShown = 100;
  return ShellWord(text.size() > kMostShown ? text.substr(0, kMostShown) + "..." : text);
}

// A member of a group as a line names one: "user sync (uid 4)", or "user bob (a name that
// /etc/passwd does not hold)".
std::string MemberInWords(const Member& member) {
  return member.known ? UserInWords(member.uid)
                      : "user " + ShownOf(member.name) + " (a name that /etc/passwd does not hold)";
}

std::string NotTheCaller() {
  return geteuid() == 0 ? "not root" : "not you or root";
}

// A change of permissions that `refusal`'s part needs: the command, or, but for the caller's own
// part, that its owner is to run it.
std::string Mend(const Refusal& refusal, const std::string& words, const std::string& command) {
  const std::string run = words + " (" + command + " " + ShellWord(refusal.path) + ")";
  if (refusal.owner == geteuid()) return run;
  return "ask " + UserInWords(refusal.owner) + ", its owner, to " + run;
}

// The way on for a folder refused for who may write it: the change it needs (Mend), or, but to
// its owner, a folder of the caller's own.
std::string MendFolder(const Refusal& refusal, const std::string& words, const std::string& command,
                       const RefusalSubject& subject) {
  const std::string mend = Mend(refusal, words, command);
  return refusal.owner == geteuid() ? mend : mend + ", or " + subject.own_folder;
}

bool Named(const Member& other) {
  return other.known || !other.name.empty();
}

// A line of the switch's file: "line 7 of /etc/nsswitch.conf ('passwd: files systemd')".
std::string SwitchLineInWords(const SwitchLook& look, const std::string& file) {
  std::string word = ShownOf(look.line);
  if (!word.starts_with('\'') && !word.starts_with('$')) word = "'" + word + "'";
  return "line " + std::to_string(look.number) + " of " + file + " (" + word + ")";
}

// The switch's line that has a database looked up in another service than its file: "line 7 of
// ... has the passwd database looked up in systemd, a service that this check cannot list whole".
std::string ServiceInWords(const SwitchLook& look, const std::string& file) {
  std::string words = SwitchLineInWords(look, file) + " has the " + look.database +
                      " database looked up in " + look.service +
                      ", a service that this check cannot list whole";
  if (look.service.starts_with('#'))
    words +=
        " (the C library takes a '#' on a database's line, and each word after it, for a "
        "service, not for a comment: put a comment on a line of its own)";
  return words;
}

// What in the switch keeps the group rule from listing the databases, after "... may write the
// folder /srv/dd (mode 0775)".
std::string SwitchInWords(const SwitchLook& look, const std::string& file) {
  switch (look.is) {
    case SwitchLook::Is::Malformed:
      return ", and the C library cannot read " + SwitchLineInWords(look, file) +
             ": an action in brackets there is not one it knows (one is written as "
             "[NOTFOUND=return] is), so it reads none of that file, and no user or group can be "
             "looked up until that line is mended";
    case SwitchLook::Is::Unended:
      return ", and " + SwitchLineInWords(look, file) +
             ", the file's last, ends without a line break: this system's C library passes over "
             "such a line, where others read it" +
             (look.service.empty()
                  ? std::string()
                  : " and look the " + look.database + " database up in " + look.service + " too") +
             " (end it with a line break, or remove it)";
    default:
      return ", and " + ServiceInWords(look, file);
  }
}

// Why the group that may write a folder is not its owner's own, and who could put `planted` there,
// after "... may write the folder /srv/dd (mode 0775)".
std::string GroupFindingInWords(const GroupFinding& finding, const std::string& planted) {
  const std::string put = "put " + planted + " there";
  const std::string whoever = ", so who is in that group cannot be told; whoever is could " + put;
  switch (finding.reason) {
    case GroupFinding::Reason::Member:
      // The caller may be the only member the files show: the group is still not the owner's alone.
      if (!finding.other.known || finding.other.uid != geteuid())
        return ", and " + MemberInWords(finding.other) + " is in that group, who could " + put;
      if (finding.switched.is == SwitchLook::Is::Other)
        return ", and you are in that group, whose members cannot be listed: " +
               ServiceInWords(finding.switched, finding.file) +
               ", so who else is in it cannot be told; whoever is could " + put;
      return ", and you are in that group: it is not its owner's alone, so whoever else is in "
             "it could " +
             put;
    case GroupFinding::Reason::ShadowMember:
      return ", and the shadow group database (/etc/gshadow) lets " + MemberInWords(finding.other) +
             " join that group, who could " + put;
    case GroupFinding::Reason::Administrator:
      return ", and the shadow group database (/etc/gshadow) makes " +
             MemberInWords(finding.other) +
             " an administrator of that group, who could join it and " + put;
    case GroupFinding::Reason::Password:
      return ", and " + finding.file +
             " gives that group a password, with which whoever knows it may join it (sg, "
             "newgrp) and " +
             put;
    case GroupFinding::Reason::Unknown:
      return ", and the group database (/etc/group) does not know that group" + whoever;
    case GroupFinding::Reason::Switch:
      return SwitchInWords(finding.switched, finding.file) + whoever;
    case GroupFinding::Reason::Unreadable:
      if (finding.own_entry)
        return ", and its entry in " + finding.file + " is larger than this check reads (1 MiB)" +
               whoever;
      return ", and " + finding.file + " could not be read whole (" + finding.why + ")" + whoever;
    case GroupFinding::Reason::OwnerNotIn:
    case GroupFinding::Reason::Own:
      break;
  }
  return ", which is not its owner's own group (one whose only member is its owner): its owner is "
         "not in it, and whoever runs with it could " +
         put;
}

// A part's mode as a line gives it after its path: " (mode 0775, with an access control list)".
std::string ModeAndList(const Refusal& refusal) {
  return " (mode " + ModeInWords(refusal.mode) +
         (refusal.access_list ? ", with an access control list" : "") + ")";
}

// The group that may write a part: "its group (staff)", or "the group wheel" for another.
std::string WriterGroup(const Refusal& refusal) {
  return refusal.writer_group == refusal.group ? "its group (" + GroupInWords(refusal.group) + ")"
                                               : "the group " + GroupInWords(refusal.writer_group);
}

// Whom a part's access control list lets write it: the user it names, or "users or groups ...".
std::string ListedWriter(const Refusal& refusal) {
  return Named(refusal.other)
             ? MemberInWords(refusal.other) + ", whom its access control list names,"
             : "users or groups that its access control list names";
}

// Who may write a folder refused for it (Group, Listed), and who could put `planted` there: "its
// group (staff) may write the folder /srv/dd (mode 0775), and user bob (uid 1002) is in ...".
std::string FolderWriters(const Refusal& refusal, const std::string& planted) {
  const std::string folder = " the folder " + refusal.path + ModeAndList(refusal);
  if (refusal.fault == Refusal::Fault::Listed)
    return ListedWriter(refusal) + " may write" + folder + ", who could put " + planted + " there";
  return WriterGroup(refusal) + " may write" + folder +
         GroupFindingInWords(refusal.finding, planted);
}

// Who other than its owner may write a file refused for it (Writable): "its group (staff)", "user
// bob (uid 1002), whom its access control list names,", "every other user".
std::string FileWriters(const Refusal& refusal) {
  if ((refusal.mode & S_IWGRP) == 0) return "every other user";
  const std::string others = (refusal.mode & S_IWOTH) != 0 ? " and every other user" : "";
  if (refusal.access_list && (!refusal.list_group || Named(refusal.other)))
    return ListedWriter(refusal) + others;
  // Without a list, the group that may write is the file's own.
  const bool listed = refusal.writer_group != refusal.group;
  return WriterGroup(refusal) + (listed ? ", which its access control list names," : "") + others;
}

}  // namespace

std::string UserInWords(uid_t uid) {
  UserEntry user;
  const std::string id = "uid " + std::to_string(uid);
  return FindUser(uid, &user) && !user.name.empty() ? "user " + user.name + " (" + id + ")" : id;
}

std::string GroupInWords(gid_t gid) {
  std::string name;
  return FindGroup(gid, &name) && !name.empty() ? name : "gid " + std::to_string(gid);
}

std::string ModeInWords(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

std::string ShellWord(const std::string& path) {
  constexpr std::string_view kPlain =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+,:@%=";
  if (!path.empty() && path.find_first_not_of(kPlain) == std::string::npos) return path;
  if (std::ranges::all_of(path, Printable)) {
    std::string word = "'";
    for (char c : path) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
  }
  constexpr char kHex[] = "0123456789abcdef";
  std::string word = "$'";
  for (char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    const std::size_t named = std::string_view("\n\t\r\\'").find(c);
    if (named != std::string_view::npos)
      word += {'\\', "ntr\\'"[named]};
    else if (Printable(c))
      word += c;
    else
      word += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xf]};
  }
  return word + "'";
}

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
        case Refusal::Fault::Sticky:
          return "every user may add files and folders to the folder " + refusal.path + " (mode " +
                 ModeInWords(refusal.mode) +
                 "), where the loader looks for libraries by their names: anyone may make a "
                 "subfolder such as glibc-hwcaps there, which the loader tries before the folder "
                 "itself, or put a library there of a name that is not there yet, and the loader "
                 "takes theirs" +
                 then + "; " + subject.own_folder;
        case Refusal::Fault::Group:
        case Refusal::Fault::Listed:
          return FolderWriters(refusal, subject.planted) + then + "; " +
                 MendFolder(refusal, "take that right away", "chmod g-w", subject);
        default:
          return "every user may write the folder " + refusal.path + " (mode " +
                 ModeInWords(refusal.mode) + "), which is not sticky, so anyone could put " +
                 subject.planted + " there" + then + "; " +
                 MendFolder(refusal, "make it sticky", "chmod +t", subject);
      }
    case Refusal::Part::File:
      break;
  }
  if (refusal.fault == Refusal::Fault::Owner)
    return UserInWords(refusal.owner) + " owns " + part + ", " + NotTheCaller() + then + "; " +
           subject.own_file;
  return FileWriters(refusal) + " may write " + part + ModeAndList(refusal) + then + "; " +
         Mend(refusal, "take that right away", "chmod go-w") + ", or " + subject.own_file;
}

}  // namespace platform
