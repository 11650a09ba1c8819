// The way to a file that names or holds code which runs as the caller: the registration store,
// which names the modules that a host loads, and such a module. Whoever may change any part of
// the way to it may put another file in its place, so the way is walked part by part from the
// root folder (a relative path through the current folder's own path first), on descriptors:
// each part is opened in the folder already checked, never through a symbolic link of the
// system's own following, so that what was checked is what is used. At each part:
// - a symbolic link is followed, by this walk, only when the caller or root owns it;
// - a folder must be owned by the caller or root, and no one but its owner may write it, or it
//   is sticky (as /tmp), where no user may remove or replace another's files. A folder that its
//   group may write is taken only when that group is its owner's own (group_rule.h): a group
//   whose one member is the owner, as with a group of one's own and umask 002, which many
//   systems set up. A member of any other group could rename a file of its own over one of the
//   folder's. With an access control list, each user it names other than the owner who may
//   write the folder is refused, and each group that may (the owning group too) is held to the
//   same rule; an entry that grants no write does not count. The group rule reads the user,
//   group and shadow group files, for a folder that a group may write;
// - the file itself, on the very descriptor that is then read or loaded: owned by the caller or
//   root, and no write permission for its group or for others (with an access control list,
//   the group's bits are the most it grants anyone, and the refusal names whom the list lets
//   write it).
// The lines that say why a part is refused (words.h) look users and groups up by id, through
// the C library, for their names.
// The caller is the effective user: the one whose rights the process has, and as whom a module
// it loads runs.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/trust/descriptor.h"
#include "platform/trust/group_rule.h"
#include "platform/trust/path_text.h"
#include "platform/trust/user_database.h"

namespace platform {

// A part of the way that is not used, and why.
struct Refusal {
  enum class Part { Link, Folder, File };
  enum class Fault {
    Owner,     // neither the caller nor root owns it
    Open,      // a folder that every user may write, and not sticky
    Group,     // a folder, not sticky, that a group (`writer_group`) may write that is not the
               // owner's own (`finding` says why)
    Listed,    // a folder, not sticky, that its access control list lets a user (`other`) write,
               // or whose list cannot be read (no `other`)
    Process,   // a folder of the process file system, where a path (/proc/self) names another
               // file in another process (WalkFor::same_in_every_process)
    Writable,  // a file that its group or others may write
    Sticky,    // a sticky folder that every user may write, where the system loader looks for
               // a library by its name (SearchFolderMayBeUsed)
  };
  Part part = Part::File;
  Fault fault = Fault::Owner;
  std::string path;  // the part, as walked: absolute, the links before it replaced by their ends
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0;
  bool access_list = false;  // the part has an access control list beyond its mode bits
  // Listed, and Writable with an access control list: whom the list lets write the part: a user
  // (`other`, known by `uid`), or a group (`list_group`, `writer_group`); neither where the
  // list cannot be read, or names no one who may.
  Member other = {};
  bool list_group = false;
  // Group, and Writable by a list's group: the group that may write the part (its own, or one
  // its access control list names).
  gid_t writer_group = 0;
  GroupFinding finding = {};
  // Whether the part refused is the one the path names, which a line calls "it": the file the
  // path leads to, or a link that is the path's own last part (not one that a link led to).
  bool named = false;
};

// How a walk ended.
enum class Walk {
  Found,    // the last part is there: *status is its own (never a link's)
  Missing,  // the last part is not there, or a folder on the way is not (Error(): ENOENT,
            // ENOTDIR where something other than a folder stands where the path names one: a
            // file on the way, or at the end of a path that names a folder, "file/")
  Refused,  // a part may not be used (Refusal())
  Failed,   // the system refused a step (Error())
};

// What a walk does besides looking.
struct WalkFor {
  // Make each missing folder on the way (mode 0755 whatever the umask, so that no one else may
  // write it and every user may read a store that root keeps for all), in the folder checked
  // before it, given its mode through its own descriptor and checked; each is recorded, so that
  // a change that fails removes what it made. A folder that a later ".." of the path would leave
  // is not made: the system finds nothing there (ENOENT), and so does the walk.
  bool make_folders = false;
  // Open the last part for reading, when it is a regular file (without waiting, and never
  // through a link), and check it on that descriptor. Anything else is Found, unopened.
  bool open_file = false;
  // Refuse a way through the process file system (/proc/self/cwd/..., /dev/fd/... which leads
  // there): a path that must name the same file in every process that reads it, as a module
  // path in the store must.
  bool same_in_every_process = false;
};

class WalkedPath {
 public:
  // Walks `path`. Found, Missing, Refused or Failed, as Walk says. A path whose last part is
  // empty ("dir/"), "." or ".." names a folder, as the system reads it: it is Found only when
  // it ends in a folder, and anything else there is Missing with ENOTDIR.
  Walk Go(const std::string& path, WalkFor how);

  // The checked folder that holds the last part (opened as a path only; valid after Found and
  // after a Missing of the last part alone), where the lock file, the temporary file and the
  // rename of a change go; its path as walked; the last part's name in it.
  int Folder() const { return folder_.Get(); }
  const std::string& FolderPath() const { return folder_path_; }
  const std::string& Name() const { return name_; }
  // The last part as walked: FolderPath() and Name().
  std::string FilePath() const { return PathBeside(name_); }
  // The path of `name` in the folder that holds the last part, as walked (a file beside it).
  std::string PathBeside(const std::string& name) const;
  // After Found: the last part's status, and, with open_file and a regular file, its open
  // descriptor (-1 otherwise), whose status *status is. After a Failed open of the last part
  // (open_file: EACCES, say), the status of what the walk looked at there.
  const struct stat& Status() const { return status_; }
  int File() const { return file_.Get(); }
  Descriptor TakeFile() { return std::move(file_); }
  // After Missing or Failed: the system's error number; after Failed, whether the step that
  // failed was the making of a folder (make_folders): made, opened, or given its mode.
  int Error() const { return error_; }
  bool FailedMaking() const { return failed_making_; }
  // After Missing: the deepest folder that the walk reached (opened as a path only), and its
  // path as walked: where the first part that is not there would be, or that holds what stands
  // where the path needs a folder (a file, a device, a pipe: ENOTDIR), in whose place whoever may
  // remove it could put a folder.
  int Reached() const { return reached_.Get(); }
  const std::string& ReachedPath() const { return reached_path_; }
  // After Refused: what is refused.
  const Refusal& Refused() const { return refusal_; }
  // Whether the walk made folders (make_folders).
  bool MadeFolders() const { return !made_.empty(); }
  // Removes the folders the walk made, the last made first, as far as each is empty.
  void RemoveMadeFolders();

 private:
  struct Made {
    Descriptor parent;
    std::string name;
  };
  Walk Fail(int error);
  Walk Miss(int error, int reached, const std::string& path);

  Descriptor folder_;
  std::string folder_path_;
  std::string name_;
  Descriptor reached_;
  std::string reached_path_;
  struct stat status_ {};
  Descriptor file_;
  int error_ = 0;
  bool failed_making_ = false;
  Refusal refusal_;
  std::vector<Made> made_;
};

// The rule for the file itself, on its status (from the descriptor that is used) and that
// descriptor: true when the caller or root owns it and neither its group nor others may write
// it; else false, with *refusal filled (`path` the file's, `named` set).
bool FileMayBeUsed(int fd, const struct stat& status, const std::string& path, Refusal* refusal);

// The rule for a folder in which the system loader looks for a library by its name, on the
// folder's status and its descriptor (opened as a path only; the walk's folder rule already
// holds for it): no one but the caller and root may add a name to it. The walk takes a sticky
// folder that others may write, where no one may replace another's files; but a look that finds
// no library of a name there holds only until the loader looks again, and whoever may write it
// may put one there in between, or a subfolder that the loader tries before the folder itself
// (glibc-hwcaps). So such a folder, whether every user or a group may write it, is held to the
// rule of a folder that is not sticky; true when it may be searched, else false with *refusal
// filled (Sticky where every user may write it; the group and access list faults as the walk's,
// with the folder's own mode).
bool SearchFolderMayBeUsed(int fd, const struct stat& status, const std::string& path,
                           Refusal* refusal);

}  // namespace platform
