#include "platform/path_walk.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string_view>

namespace platform {

Descriptor::~Descriptor() {
  if (fd_ >= 0) close(fd_);
}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.Release();
  }
  return *this;
}

int Descriptor::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

namespace {

// How many symbolic links a walk follows, as many as the system follows in one path.
constexpr int kMostLinks = 40;
// How often a walk looks at one part again when it changed between two steps (a folder made by
// another process at once, a link put where a file was).
constexpr int kMostRetries = 3;

bool OwnedByCallerOrRoot(uid_t owner) {
  return owner == geteuid() || owner == 0;
}

// `path`'s parts in order, without empty ones and ".".
std::deque<std::string> Parts(std::string_view path) {
  std::deque<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, slash - start);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = slash + 1;
  }
  return parts;
}

// The folders of the walk so far, from the root folder down, and their names.
struct Way {
  std::vector<Descriptor> folders;
  std::vector<std::string> names;

  int Top() const { return folders.back().Get(); }
  std::string PathOfTop() const {
    std::string path;
    for (const std::string& name : names) path += "/" + name;
    return path.empty() ? "/" : path;
  }
  std::string PathOf(const std::string& name) const {
    return names.empty() ? "/" + name : PathOfTop() + "/" + name;
  }
  void Up() {
    if (folders.size() > 1) {
      folders.pop_back();
      names.pop_back();
    }
  }
  void BackToRoot() {
    folders.resize(1);
    names.clear();
  }
};

// The folder rule, for a folder of this status at `path`: "" when it may be used.
bool FolderMayBeUsed(const struct stat& status, const std::string& path, Refusal* refusal) {
  Refusal::Fault fault;
  if (!OwnedByCallerOrRoot(status.st_uid))
    fault = Refusal::Fault::Owner;
  else if ((status.st_mode & S_IWOTH) != 0 && (status.st_mode & S_ISVTX) == 0)
    fault = Refusal::Fault::Open;
  else
    return true;
  *refusal = Refusal{Refusal::Part::Folder, fault,          path, status.st_uid,
                     status.st_gid,         status.st_mode, false};
  return false;
}

// The target of the symbolic link open (as a path only) at `link`; false with errno set.
bool LinkTarget(int link, std::string* target) {
  char buffer[PATH_MAX];
  const ssize_t n = readlinkat(link, "", buffer, sizeof buffer);
  if (n < 0) return false;
  if (static_cast<std::size_t>(n) == sizeof buffer) return errno = ENAMETOOLONG, false;
  target->assign(buffer, static_cast<std::size_t>(n));
  return true;
}

// The absolute form of `path`: as it is, or after the current folder's own path.
bool Absolute(const std::string& path, std::string* absolute) {
  if (path.starts_with('/')) return *absolute = path, true;
  char* here = getcwd(nullptr, 0);
  if (!here) return false;
  *absolute = std::string(here) + "/" + path;
  std::free(here);
  return true;
}

}  // namespace

bool FileMayBeUsed(int fd, const struct stat& status, const std::string& path, Refusal* refusal) {
  Refusal::Fault fault;
  if (!OwnedByCallerOrRoot(status.st_uid))
    fault = Refusal::Fault::Owner;
  else if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    fault = Refusal::Fault::Writable;
  else
    return true;
  // An access control list keeps the most it grants its named users and groups in the group's
  // bits: they say whether anyone but the owner and others may write.
  const bool access_list = fgetxattr(fd, "system.posix_acl_access", nullptr, 0) > 0;
  *refusal = Refusal{Refusal::Part::File, fault,          path,       status.st_uid,
                     status.st_gid,       status.st_mode, access_list};
  return false;
}

Walk WalkedPath::Fail(int error) {
  error_ = error != 0 ? error : EIO;
  return Walk::Failed;
}

Walk WalkedPath::Refuse(Refusal refusal) {
  refusal_ = std::move(refusal);
  return Walk::Refused;
}

std::string WalkedPath::FilePath() const {
  return folder_path_ == "/" ? "/" + name_ : folder_path_ + "/" + name_;
}

Walk WalkedPath::Go(const std::string& path, WalkFor how) {
  folder_ = Descriptor();
  file_ = Descriptor();
  folder_path_.clear();
  name_.clear();
  status_ = {};
  error_ = 0;
  failed_making_ = false;
  std::string full;
  if (path.empty()) return Fail(ENOENT);
  if (!Absolute(path, &full)) return Fail(errno);
  std::deque<std::string> parts = Parts(full);

  Way way;
  way.folders.emplace_back(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat status {};
  if (!way.folders.back() || fstat(way.Top(), &status) != 0) return Fail(errno);
  if (!FolderMayBeUsed(status, "/", &refusal_)) return Walk::Refused;

  int links = 0, retries = 0;
  while (!parts.empty()) {
    const std::string name = std::move(parts.front());
    parts.pop_front();
    if (name == "..") {
      // The folder this walk came from: the one it checked, whatever ".." names there now.
      way.Up();
      continue;
    }
    const bool last = parts.empty();
    auto again = [&] {
      parts.push_front(name);
      return ++retries <= kMostRetries;
    };
    Descriptor part(openat(way.Top(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!part && errno == ENOENT && !last && how.make_folders) {
      // Made private, then opened as what it is and given its mode, so that nothing put in its
      // place in between is changed.
      if (mkdirat(way.Top(), name.c_str(), 0700) != 0) {
        if (errno == EEXIST && again()) continue;
        failed_making_ = true;
        return Fail(errno);
      }
      made_.push_back(Made{Descriptor(fcntl(way.Top(), F_DUPFD_CLOEXEC, 0)), name});
      part = Descriptor(openat(way.Top(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
      if (part) chmod(("/proc/self/fd/" + std::to_string(part.Get())).c_str(), 0755);
    }
    if (!part) {
      if (errno != ENOENT) return Fail(errno);
      error_ = ENOENT;
      if (last) {
        folder_ = std::move(way.folders.back());
        folder_path_ = way.PathOfTop();
        name_ = name;
      }
      return Walk::Missing;
    }
    if (fstat(part.Get(), &status) != 0) return Fail(errno);
    const std::string here = way.PathOf(name);
    if (S_ISLNK(status.st_mode)) {
      if (++links > kMostLinks) return Fail(ELOOP);
      if (!OwnedByCallerOrRoot(status.st_uid))
        return Refuse(Refusal{Refusal::Part::Link, Refusal::Fault::Owner, here, status.st_uid,
                              status.st_gid, status.st_mode, false});
      std::string target;
      if (!LinkTarget(part.Get(), &target)) return Fail(errno);
      if (target.empty()) return Fail(ENOENT);
      if (target.starts_with('/')) way.BackToRoot();
      std::deque<std::string> leads = Parts(target);
      parts.insert(parts.begin(), leads.begin(), leads.end());
      continue;
    }
    if (!last) {
      if (!S_ISDIR(status.st_mode)) return error_ = ENOTDIR, Walk::Missing;
      if (!FolderMayBeUsed(status, here, &refusal_)) return Walk::Refused;
      way.folders.push_back(std::move(part));
      way.names.push_back(name);
      continue;
    }
    folder_path_ = way.PathOfTop();
    name_ = name;
    status_ = status;
    if (how.open_file && S_ISREG(status.st_mode)) {
      Descriptor file(openat(way.Top(), name.c_str(),
                             O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
      // A link or nothing there now: what is there is looked at again.
      if (!file && (errno == ELOOP || errno == ENOENT) && again()) continue;
      if (!file || fstat(file.Get(), &status_) != 0) return Fail(errno);
      if (S_ISREG(status_.st_mode)) {
        if (!FileMayBeUsed(file.Get(), status_, here, &refusal_)) return Walk::Refused;
        file_ = std::move(file);
      }
    }
    folder_ = std::move(way.folders.back());
    return Walk::Found;
  }
  // The path ends in a folder ("/", "..", a link to a folder's path ending in "/").
  if (fstat(way.Top(), &status_) != 0) return Fail(errno);
  folder_path_ = way.PathOfTop();
  name_ = ".";
  folder_ = std::move(way.folders.back());
  return Walk::Found;
}

void WalkedPath::RemoveMadeFolders() {
  while (!made_.empty()) {
    const Made& made = made_.back();
    if (unlinkat(made.parent.Get(), made.name.c_str(), AT_REMOVEDIR) != 0) break;
    made_.pop_back();
  }
  made_.clear();
}

std::string UserInWords(uid_t uid) {
  passwd entry{}, *found = nullptr;
  char buffer[1024];
  const std::string id = "uid " + std::to_string(uid);
  if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) != 0 || !found) return id;
  return "user " + std::string(found->pw_name) + " (" + id + ")";
}

namespace {

// A group's name, or its number for one with no name.
std::string GroupInWords(gid_t gid) {
  group entry{}, *found = nullptr;
  char buffer[1024];
  if (getgrgid_r(gid, &entry, buffer, sizeof buffer, &found) != 0 || !found)
    return "gid " + std::to_string(gid);
  return found->gr_name;
}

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

std::string Mode(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

}  // namespace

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

std::string RefusalWords(const Refusal& refusal, const RefusalSubject& subject) {
  std::string full;
  const bool named = Absolute(subject.path, &full) && full == refusal.path;
  const std::string part = named ? "it" : refusal.path;
  const std::string& then = subject.consequence;
  switch (refusal.part) {
    case Refusal::Part::Link:
      return part + " is a symbolic link that " + UserInWords(refusal.owner) + " owns, " +
             NotTheCaller() + ", which could lead anywhere" + then + "; " + subject.own_folder;
    case Refusal::Part::Folder:
      if (refusal.fault == Refusal::Fault::Owner)
        return "the folder " + refusal.path + " is owned by " + UserInWords(refusal.owner) + ", " +
               NotTheCaller() + ", who could put " + subject.planted + " there" + then + "; " +
               subject.own_folder;
      return "every user may write the folder " + refusal.path + " (mode " + Mode(refusal.mode) +
             "), which is not sticky, so anyone could put " + subject.planted + " there" + then +
             "; " + Mend(refusal, "make it sticky", "chmod +t") + ", or " + subject.own_folder;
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
  return who + " may write " + part + " (mode " + Mode(refusal.mode) +
         (refusal.access_list ? ", with an access control list" : "") + ")" + then + "; " +
         Mend(refusal, "take that right away", "chmod go-w") + ", or " + subject.own_file;
}

}  // namespace platform
