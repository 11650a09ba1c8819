#include "platform/trust/group_rule.h"

#include <grp.h>
#include <gshadow.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/trust/name_switch.h"

namespace platform {
namespace {

constexpr char kSwitchFile[] = "/etc/nsswitch.conf";
constexpr char kUserFile[] = "/etc/passwd";
constexpr char kGroupFile[] = "/etc/group";
constexpr char kShadowGroupFile[] = "/etc/gshadow";

// The most entries read of one file (an entry takes at most kMostEntryBytes).
constexpr std::size_t kMostEntries = 1'000'000;

// The length of the entry where `file` stands, counted up to one past kMostEntryBytes, into
// *length; the stream is left where it stood. False where it cannot be told.
bool EntryLength(std::FILE* file, std::size_t* length) {
  std::fpos_t start;
  if (std::fgetpos(file, &start) != 0) return false;
  *length = 0;
  for (int c; *length <= kMostEntryBytes && (c = std::getc(file)) != EOF && c != '\n';) ++*length;
  return !std::ferror(file) && std::fsetpos(file, &start) == 0;
}

// Says in *finding why the group is not the owner's own; false, the rule's answer.
bool Found(GroupFinding* finding, GroupFinding::Reason reason, Member other = {},
           std::string file = {}, std::string why = {}, bool own_entry = false) {
  finding->reason = reason;
  finding->other = std::move(other);
  finding->file = std::move(file);
  finding->why = std::move(why);
  finding->own_entry = own_entry;
  return false;
}

// Whether the group file's entry where `file` stands ("name:password:gid:members") gives the
// group id `gid`, by its first 4 KiB.
bool EntryOfGroup(std::FILE* file, gid_t gid) {
  char start[4096];
  if (!std::fgets(start, sizeof start, file)) return false;
  const char* name_end = std::strchr(start, ':');
  const char* field = name_end ? std::strchr(name_end + 1, ':') : nullptr;
  if (!field) return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long id = std::strtoull(++field, &end, 10);
  return end != field && *end == ':' && errno == 0 && id == gid;
}

// Reads the database file at `path` entry by entry with `next` (fgetpwent_r, fgetgrent_r or
// fgetsgent_r), its buffer growing for an entry of at most kMostEntryBytes, handing each to `take`.
// False, with *finding saying why, where it cannot be read to its end (an unreadable one is empty
// where `may_be_denied`); a too large entry of the group `own_gid` is told apart.
template <class Entry, class Next, class Take>
bool ReadEntries(const char* path, const Next& next, const Take& take, GroupFinding* finding,
                 std::optional<gid_t> own_gid = {}, bool may_be_denied = false) {
  auto short_read = [&](std::string why, bool own = false) {
    return Found(finding, GroupFinding::Reason::Unreadable, {}, path, std::move(why), own);
  };
  std::FILE* opened = std::fopen(path, "re");
  if (!opened) {
    if (errno == ENOENT || (errno == EACCES && may_be_denied)) return true;
    return short_read(std::strerror(errno));
  }
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(opened, &std::fclose);
  std::vector<char> buffer(1024);
  // Whether the entry that did not fit is known to be within the bound.
  bool within = false;
  for (std::size_t entries = 0;;) {
    Entry entry{}, *result = nullptr;
    const int error = next(file.get(), &entry, buffer.data(), buffer.size(), &result);
    if (error == ERANGE) {
      // The stream stands at the start of the entry that did not fit, which is read again.
      std::size_t length = 0;
      if (!within && !EntryLength(file.get(), &length)) return short_read(std::strerror(errno));
      if (!within && length > kMostEntryBytes)
        return short_read("an entry in it is larger than 1 MiB",
                          own_gid && EntryOfGroup(file.get(), *own_gid));
      within = true;
      if (buffer.size() >= kMostEntryRoom)
        return short_read("an entry in it takes more room than this check gives one (8 MiB)");
      buffer.resize(buffer.size() * 2);
      continue;
    }
    within = false;
    // The end of the entries is the end of the file, and no read that failed before it.
    if (error == ENOENT && std::feof(file.get()) && !std::ferror(file.get())) return true;
    if (error != 0 || !result) return short_read(std::strerror(error != 0 ? error : EIO));
    if (++entries > kMostEntries) return short_read("it holds more than a million entries");
    take(*result);
  }
}

// A user of the user file.
struct User {
  std::string name;
  uid_t uid;
  gid_t gid;
};

// What the group file or the shadow group file says of a group.
struct GroupEntries {
  std::vector<std::string> names, members, administrators;
  bool password = false;
};

void Append(std::vector<std::string>* to, char** list) {
  for (char** name = list; name && *name; ++name) to->emplace_back(*name);
}

// Whether the password field `field` gives a password: not where empty, locked ("!..."), disabled
// ("*...") or, in the group file, "x".
bool GivesPassword(const char* field, bool group_file) {
  const std::string_view text = field ? field : "";
  return !text.empty() && !text.starts_with('!') && !text.starts_with('*') &&
         !(group_file && text == "x");
}

// The users of the user file by name, as a member list names them.
using UsersByName = std::unordered_multimap<std::string_view, const User*>;

// Whether every user of the name `name` of a member list has the owner's user id. Else false, with
// the member in *other.
bool IsOwner(const std::string& name, const UsersByName& users, uid_t owner, Member* other) {
  const auto [first, last] = users.equal_range(name);
  const auto another =
      std::find_if(first, last, [owner](const auto& user) { return user.second->uid != owner; });
  if (first == last)
    *other = Member{.known = false, .uid = 0, .name = name};
  else if (another != last)
    *other = Member{.known = true, .uid = another->second->uid, .name = name};
  return first != last && another == last;
}

}  // namespace

bool OwnersOwnGroup(gid_t gid, uid_t owner, GroupFinding* finding) {
  *finding = {};
  const SwitchLook look = LookAtSwitch(kSwitchFile);
  if (look.is == SwitchLook::Is::Unreadable)
    return Found(finding, GroupFinding::Reason::Unreadable, {}, kSwitchFile, look.why);
  auto switched = [&] {
    finding->switched = look;
    return Found(finding, GroupFinding::Reason::Switch, {}, kSwitchFile);
  };
  // A switch that the C library reads otherwise, or not at all, tells nothing of the databases.
  if (look.is == SwitchLook::Is::Malformed || look.is == SwitchLook::Is::Unended) return switched();
  std::vector<User> users;
  GroupEntries group, shadow;
  const auto take_user = [&](const passwd& user) {
    users.push_back(User{user.pw_name ? user.pw_name : "", user.pw_uid, user.pw_gid});
  };
  const auto take_group = [&](const struct group& entry) {
    if (entry.gr_gid != gid) return;
    group.names.emplace_back(entry.gr_name ? entry.gr_name : "");
    group.password = group.password || GivesPassword(entry.gr_passwd, true);
    Append(&group.members, entry.gr_mem);
  };
  const auto take_shadow = [&](const sgrp& entry) {
    const std::string_view name = entry.sg_namp ? entry.sg_namp : "";
    if (std::ranges::find(group.names, name) == group.names.end()) return;
    shadow.password = shadow.password || GivesPassword(entry.sg_passwd, false);
    Append(&shadow.members, entry.sg_mem);
    Append(&shadow.administrators, entry.sg_adm);
  };
  if (!ReadEntries<passwd>(kUserFile, fgetpwent_r, take_user, finding) ||
      !ReadEntries<struct group>(kGroupFile, fgetgrent_r, take_group, finding, gid) ||
      !ReadEntries<sgrp>(kShadowGroupFile, fgetsgent_r, take_shadow, finding, {}, true))
    return false;

  const bool unlistable = look.is == SwitchLook::Is::Other;
  if (group.names.empty())
    return unlistable ? switched() : Found(finding, GroupFinding::Reason::Unknown);

  UsersByName by_name;
  for (const User& user : users) by_name.emplace(user.name, &user);
  // Another user found in the group ends the rule; the caller is kept while another may be found.
  std::optional<GroupFinding> callers;
  const auto other_found = [&](GroupFinding::Reason reason, const Member& member) {
    if (member.known && member.uid == geteuid()) {
      if (!callers) Found(&callers.emplace(), reason, member);
      return false;
    }
    Found(finding, reason, member);
    return true;
  };
  bool owner_in = false;
  // Whether a member list names another user; a group file's list may put the owner in.
  const auto lists_other = [&](const std::vector<std::string>& names, GroupFinding::Reason reason) {
    Member other;
    for (const std::string& name : names)
      if (IsOwner(name, by_name, owner, &other))
        owner_in = owner_in || reason == GroupFinding::Reason::Member;
      else if (other_found(reason, other))
        return true;
    return false;
  };
  if (lists_other(group.members, GroupFinding::Reason::Member)) return false;
  for (const User& user : users) {
    if (user.gid != gid) continue;
    if (user.uid == owner)
      owner_in = true;
    else if (other_found(GroupFinding::Reason::Member,
                         Member{.known = true, .uid = user.uid, .name = user.name}))
      return false;
  }
  if (lists_other(shadow.members, GroupFinding::Reason::ShadowMember) ||
      lists_other(shadow.administrators, GroupFinding::Reason::Administrator))
    return false;
  if (shadow.password) return Found(finding, GroupFinding::Reason::Password, {}, kShadowGroupFile);
  if (group.password) return Found(finding, GroupFinding::Reason::Password, {}, kGroupFile);
  // The caller alone found: where the databases cannot be listed whole, the finding says so.
  if (callers) {
    *finding = *callers;
    if (unlistable) finding->switched = look, finding->file = kSwitchFile;
    return false;
  }
  if (unlistable) return switched();
  if (!owner_in) return Found(finding, GroupFinding::Reason::OwnerNotIn);
  return true;
}

}  // namespace platform
