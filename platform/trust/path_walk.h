// The way to a file that names or holds code which runs as the caller (the effective user), walked
// part by part from the root folder, each part opened on a descriptor in the folder already
// checked, never through a link the system follows, so that what was checked is what is used:
// - a symbolic link is followed, by this walk, only when the caller or root owns it;
// - a folder must be owned by the caller or root, and no one but its owner may write it, or it is
//   sticky (as /tmp); a group (or, by an access control list, another group) may write it only
//   where the group is its owner's own (group_rule.h), and no other user may;
// - the file itself, on the very descriptor that is then read or loaded: owned by the caller or
//   root, and no write permission for its group or for others.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/descriptor.h"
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
    Group,     // a folder that a group not the owner's own may write (`writer_group`, `finding`)
    Listed,    // a folder whose access control list lets a user (`other`) write, or is unreadable
    Process,   // a folder of the process file system (WalkFor::same_in_every_process)
    Writable,  // a file that its group or others may write
    Sticky,    // a sticky folder that every user may write, searched by the loader
  };
  Part part = Part::File;
  Fault fault = Fault::Owner;
  std::string path;  // the part, as walked: absolute, the links before it replaced by their ends
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0;
  bool access_list = false;  // the part has an access control list beyond its mode bits
  // Listed, and Writable with an access control list: whom the list lets write the part: a user
  // (`other`), or a group (`list_group`, `writer_group`); neither where it cannot be read.
  Member other = {};
  bool list_group = false;
  // Group, and Writable by a list's group: the group that may write the part.
  gid_t writer_group = 0;
  GroupFinding finding = {};
  // Whether the part refused is the one the path names, which a line calls "it".
  bool named = false;
};

// How a walk ended.
enum class Walk {
  Found,    // the last part is there: *status is its own (never a link's)
  Missing,  // the last part is not there, or a folder on the way is not (Error(): ENOENT, or
            // ENOTDIR where something other than a folder stands where the path names one)
  Refused,  // a part may not be used (Refusal())
  Failed,   // the system refused a step (Error())
};

// What a walk does besides looking.
struct WalkFor {
  // Make each missing folder on the way (mode 0755 whatever the umask), given its mode through its
  // own descriptor and checked, and recorded, so that a change that fails removes what it made. A
  // folder that a later ".." of the path would leave is not made (ENOENT, as the system).
  bool make_folders = false;
  // Open the last part for reading, when it is a regular file, and check it on that descriptor.
  bool open_file = false;
  // Refuse a way through the process file system (/proc/self/cwd/..., /dev/fd/...): for a path
  // that must name the same file in every process, as a module path in the store must.
  bool same_in_every_process = false;
};

class WalkedPath {
 public:
  // Walks `path`. A path whose last part is empty ("dir/"), "." or ".." names a folder: it is
  // Found only when it ends in a folder, and anything else there is Missing with ENOTDIR.
  Walk Go(const std::string& path, WalkFor how);

  // The checked folder that holds the last part (opened as a path only; valid after Found and
  // after a Missing of the last part alone), its path as walked, and the last part's name in it.
  int Folder() const { return folder_.Get(); }
  const std::string& FolderPath() const { return folder_path_; }
  const std::string& Name() const { return name_; }
  // The last part as walked: FolderPath() and Name().
  std::string FilePath() const { return PathBeside(name_); }
  // The path of `name` in the folder that holds the last part, as walked (a file beside it).
  std::string PathBeside(const std::string& name) const;
  // After Found: the last part's status, and, with open_file and a regular file, its open
  // descriptor (-1 otherwise). After a Failed open of the last part, the status looked at there.
  const struct stat& Status() const { return status_; }
  int File() const { return file_.Get(); }
  Descriptor TakeFile() { return std::move(file_); }
  // After Missing or Failed: the system's error number; after Failed, whether the step that
  // failed was the making of a folder (make_folders): made, opened, or given its mode.
  int Error() const { return error_; }
  bool FailedMaking() const { return failed_making_; }
  // After Missing: the deepest folder that the walk reached (opened as a path only), and its path
  // as walked.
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

  Descriptor folder_, reached_;
  std::string folder_path_, name_, reached_path_;
  struct stat status_ {};
  Descriptor file_;
  int error_ = 0;
  bool failed_making_ = false;
  Refusal refusal_;
  std::vector<Made> made_;
};

// The rule for the file itself, on the descriptor that is used and its status: true when the
// caller or root owns it and neither its group nor others may write it; else false, with *refusal.
bool FileMayBeUsed(int fd, const struct stat& status, const std::string& path, Refusal* refusal);

// The rule for a folder in which the system loader looks for a library by its name (the walk's
// folder rule holds for it): no one but the caller and root may add a name to it, so a sticky
// folder is held to the rule of one that is not. True when it may be searched, else false with
// *refusal filled (Sticky where every user may write it).
bool SearchFolderMayBeUsed(int fd, const struct stat& status, const std::string& path,
                           Refusal* refusal);

}  // namespace platform
