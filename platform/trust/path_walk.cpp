#include "platform/trust/path_walk.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <ranges>

#include "platform/trust/access_list.h"

namespace platform {

namespace {

// How many symbolic links a walk follows (as the system does), and how often it looks at one part
// again when it changed between two steps.
constexpr int kMostLinks = 40;
constexpr int kMostRetries = 3;

bool OwnedByCallerOrRoot(uid_t owner) {
  // Root first: most folders on a way are root's, and asking for the caller costs a call.
  return owner == 0 || owner == geteuid();
}

// `path`'s parts in order, without empty ones and ".".
std::deque<std::string> Parts(std::string_view path) {
  std::deque<std::string> parts;
  for (const auto range : std::views::split(path, '/')) {
    const std::string_view part(range.begin(), range.end());
    if (!part.empty() && part != ".") parts.emplace_back(part);
  }
  return parts;
}

// The folders of the walk so far, from the root folder down, each with its path as walked.
struct Way {
  struct Folder {
    Descriptor fd;
    std::string path;
  };
  std::vector<Folder> folders;

  int Top() const { return folders.back().fd.Get(); }
  const std::string& PathOfTop() const { return folders.back().path; }
};

// A refusal of the part of this status at `path`, for `fault`; the rest as the fault needs.
Refusal RefusalOf(Refusal::Part part, Refusal::Fault fault, const std::string& path,
                  const struct stat& status) {
  return {.part = part,
          .fault = fault,
          .path = path,
          .owner = status.st_uid,
          .group = status.st_gid,
          .mode = status.st_mode,
          .writer_group = status.st_gid};
}

// The folder rule, for the folder open at `fd` (as a path only), of this status at `path`.
bool FolderMayBeUsed(int fd, const struct stat& status, const std::string& path, Refusal* refusal) {
  auto refuse = [&](Refusal::Fault fault, bool listed = false) {
    *refusal = RefusalOf(Refusal::Part::Folder, fault, path, status);
    refusal->access_list = listed;
    return false;
  };
  if (!OwnedByCallerOrRoot(status.st_uid)) return refuse(Refusal::Fault::Owner);
  // Whoever may write a sticky folder can make only files of their own there, which the walk
  // refuses.
  if ((status.st_mode & S_ISVTX) != 0) return true;
  if ((status.st_mode & S_IWOTH) != 0) return refuse(Refusal::Fault::Open);
  // The group's bits are the most an access control list grants any user or group.
  if ((status.st_mode & S_IWGRP) == 0) return true;
  std::string list;
  ListWriters writers;
  if (!AccessList(fd, &list) ||
      (!list.empty() && !WritersByList(list, status.st_uid, status.st_gid, &writers)))
    return refuse(Refusal::Fault::Listed, true);
  if (list.empty()) writers.groups.push_back(status.st_gid);
  if (!writers.users.empty()) {
    refuse(Refusal::Fault::Listed, true);
    refusal->other = Member{.known = true, .uid = writers.users.front(), .name = {}};
    return false;
  }
  for (const gid_t group : writers.groups) {
    GroupFinding finding;
    if (OwnersOwnGroup(group, status.st_uid, &finding)) continue;
    refuse(Refusal::Fault::Group, !list.empty());
    refusal->writer_group = group;
    refusal->finding = std::move(finding);
    return false;
  }
  return true;
}

bool InProcessFileSystem(int fd) {
  struct statfs system {};
  return fstatfs(fd, &system) == 0 && system.f_type == PROC_SUPER_MAGIC;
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

// Makes the folder `name` in the folder open at `parent`, private first, then given mode 0755 and
// checked. Its descriptor, or an invalid one with errno set; *made says whether it was made.
Descriptor MakeFolder(int parent, const std::string& name, bool* made) {
  *made = mkdirat(parent, name.c_str(), 0700) == 0;
  if (!*made) return Descriptor();
  struct stat first {};
  struct stat last {};
  if (fstatat(parent, name.c_str(), &first, AT_SYMLINK_NOFOLLOW) != 0) return Descriptor();
  auto open = [&] {
    return Descriptor(
        openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  };
  Descriptor folder = open();
  if (folder) {
    if (fchmod(folder.Get(), 0755) != 0) return Descriptor();
  } else if (errno == EACCES && S_ISDIR(first.st_mode) && first.st_uid == geteuid()) {
    if (fchmodat(parent, name.c_str(), 0755, 0) != 0) return Descriptor();
    folder = open();
  }
  if (!folder || fstat(folder.Get(), &last) != 0) return Descriptor();
  if (last.st_dev != first.st_dev || last.st_ino != first.st_ino || last.st_uid != geteuid() ||
      (last.st_mode & 07777) != 0755) {
    errno = EPERM;
    return Descriptor();
  }
  return folder;
}

}  // namespace

bool FileMayBeUsed(int fd, const struct stat& status, const std::string& path, Refusal* refusal) {
  const bool owned = OwnedByCallerOrRoot(status.st_uid);
  if (owned && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0) return true;
  *refusal = RefusalOf(Refusal::Part::File,
                       owned ? Refusal::Fault::Writable : Refusal::Fault::Owner, path, status);
  refusal->named = true;
  // An access control list keeps the most it grants in the group's bits; whom it lets write is
  // named, as for a folder.
  std::string list;
  ListWriters writers;
  refusal->access_list = owned && AccessList(fd, &list) && !list.empty();
  if (!refusal->access_list || !WritersByList(list, status.st_uid, status.st_gid, &writers))
    return false;
  if (!writers.users.empty()) {
    refusal->other = Member{.known = true, .uid = writers.users.front(), .name = {}};
  } else if (!writers.groups.empty()) {
    refusal->list_group = true;
    refusal->writer_group = writers.groups.front();
  }
  return false;
}

Walk WalkedPath::Fail(int error) {
  error_ = error != 0 ? error : EIO;
  return Walk::Failed;
}

Walk WalkedPath::Miss(int error, int reached, const std::string& path) {
  error_ = error;
  reached_ = Descriptor(fcntl(reached, F_DUPFD_CLOEXEC, 0));
  reached_path_ = path;
  return Walk::Missing;
}

std::string WalkedPath::PathBeside(const std::string& name) const {
  return InFolder(folder_path_, name);
}

Walk WalkedPath::Go(const std::string& path, WalkFor how) {
  // Each walk starts afresh, but for the folders that walks made, which are kept for removal.
  std::vector<Made> made = std::move(made_);
  *this = WalkedPath();
  made_ = std::move(made);
  std::string full;
  if (path.empty()) return Fail(ENOENT);
  if (!Absolute(path, &full)) return Fail(errno);
  std::deque<std::string> parts = Parts(full);
  // Whether the part that ends the path must be a folder, as the path or a link's target says.
  bool ends_in_folder = NamesAFolder(full);

  Way way;
  way.folders.push_back({Descriptor(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)), "/"});
  struct stat status {};
  if (!way.folders.back().fd || fstat(way.Top(), &status) != 0) return Fail(errno);
  if (!FolderMayBeUsed(way.Top(), status, "/", &refusal_)) return Walk::Refused;

  int links = 0, retries = 0;
  // How many of the parts still to walk are the path's own, after those that links put before.
  std::size_t own_parts = parts.size();
  while (!parts.empty()) {
    const std::string name = std::move(parts.front());
    const bool own = parts.size() <= own_parts;
    parts.pop_front();
    if (own) own_parts = parts.size();
    if (name == "..") {
      // The folder this walk came from: the one it checked, whatever ".." names there now.
      if (way.folders.size() > 1) way.folders.pop_back();
      continue;
    }
    const bool last = parts.empty();
    auto again = [&] {
      parts.push_front(name);
      if (own) own_parts = parts.size();
      return ++retries <= kMostRetries;
    };
    const std::string here = InFolder(way.PathOfTop(), name);
    Descriptor part(openat(way.Top(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!part && errno == ENOENT && !last && how.make_folders &&
        std::find(parts.begin(), parts.end(), "..") == parts.end()) {
      bool made = false;
      part = MakeFolder(way.Top(), name, &made);
      if (made) made_.push_back(Made{Descriptor(fcntl(way.Top(), F_DUPFD_CLOEXEC, 0)), name});
      if (!part) {
        if (errno == EEXIST && !made && again()) continue;
        failed_making_ = true;
        return Fail(errno);
      }
    }
    if (!part) {
      if (errno != ENOENT) return Fail(errno);
      Miss(ENOENT, way.Top(), way.PathOfTop());
      if (last) {
        folder_ = std::move(way.folders.back().fd);
        folder_path_ = way.PathOfTop();
        name_ = name;
      }
      return Walk::Missing;
    }
    if (fstat(part.Get(), &status) != 0) return Fail(errno);
    if (S_ISLNK(status.st_mode)) {
      if (++links > kMostLinks) return Fail(ELOOP);
      if (!OwnedByCallerOrRoot(status.st_uid)) {
        refusal_ = RefusalOf(Refusal::Part::Link, Refusal::Fault::Owner, here, status);
        // "It" is what the path names: a link that a link led to is named by its own path.
        refusal_.named = last && own;
        return Walk::Refused;
      }
      std::string target;
      if (!LinkTarget(part.Get(), &target)) return Fail(errno);
      if (target.empty()) return Fail(ENOENT);
      if (last && NamesAFolder(target)) ends_in_folder = true;
      if (target.starts_with('/')) way.folders.resize(1);
      std::deque<std::string> leads = Parts(target);
      parts.insert(parts.begin(), leads.begin(), leads.end());
      continue;
    }
    if (S_ISDIR(status.st_mode) && how.same_in_every_process && InProcessFileSystem(part.Get())) {
      refusal_ = RefusalOf(Refusal::Part::Folder, Refusal::Fault::Process, here, status);
      return Walk::Refused;
    }
    if (!last || (ends_in_folder && S_ISDIR(status.st_mode))) {
      if (!S_ISDIR(status.st_mode)) return Miss(ENOTDIR, way.Top(), way.PathOfTop());
      if (!FolderMayBeUsed(part.Get(), status, here, &refusal_)) return Walk::Refused;
      way.folders.push_back({std::move(part), here});
      continue;
    }
    if (ends_in_folder) return Miss(ENOTDIR, way.Top(), way.PathOfTop());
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
    folder_ = std::move(way.folders.back().fd);
    return Walk::Found;
  }
  // The path ends in a folder ("/", "..", "dir/"), found as the last part of its own folder.
  if (fstat(way.Top(), &status_) != 0) return Fail(errno);
  folder_path_ = way.PathOfTop();
  name_ = ".";
  folder_ = std::move(way.folders.back().fd);
  return Walk::Found;
}

bool SearchFolderMayBeUsed(int fd, const struct stat& status, const std::string& path,
                           Refusal* refusal) {
  if ((status.st_mode & S_ISVTX) == 0 || (status.st_mode & (S_IWGRP | S_IWOTH)) == 0) return true;
  struct stat unsticky = status;
  unsticky.st_mode &= ~static_cast<mode_t>(S_ISVTX);
  if (FolderMayBeUsed(fd, unsticky, path, refusal)) return true;
  refusal->mode = status.st_mode;
  if (refusal->fault == Refusal::Fault::Open) refusal->fault = Refusal::Fault::Sticky;
  return false;
}

void WalkedPath::RemoveMadeFolders() {
  while (!made_.empty() &&
         unlinkat(made_.back().parent.Get(), made_.back().name.c_str(), AT_REMOVEDIR) == 0)
    made_.pop_back();
  made_.clear();
}

}  // namespace platform
