// An exclusive advisory lock on a file, across processes: for a file that several processes change
// by replacing it (the registration store), whose lock therefore lies on a file of its own beside
// it.
//
// The lock is flock(2) on a descriptor of its own, opened anew by every Take. Such a lock belongs
// to the open file description, not to the process, so two threads of one process exclude each
// other just as two processes do. It is let go when the FileLock is destroyed, and by the system
// when the process ends however it ends (a killed holder leaves nothing held). The lock file is
// created when missing and left in place: removing it would let a process that waits on the removed
// file and one that creates it anew both take "the" lock.
//
// The lock file is its owner's alone: whoever has it open may take its lock, and keeps that
// descriptor whatever the file's mode becomes, so a lock file that another user could open would
// let that user keep every writer out. So it is made with mode 0600 (whatever the umask), and used
// only when it is a regular file of the caller's (opened for reading only, which flock needs, never
// through a symbolic link, and without waiting):
// - a symbolic link there is never followed (in a folder that others may write, a link could make a
//   writer create or open a file elsewhere), and a directory, a FIFO or a device is never used;
// - a lock file that another user owns is neither used nor removed: Take answers Foreign at once;
// - a lock file that holds bytes is none that a writer made (each is made empty and never written),
//   but some other file under its name (a user's, or one given that name for another purpose),
//   which is neither used nor removed: Take answers NotEmpty at once;
// - one of the caller's that others may open (its mode grants its group or others anything, as
//   earlier versions made it or a user's chmod left it) is waited for as any other: its holder,
//   another writer or whoever opened it while it was open to them, keeps its turn. Once the caller
//   holds its lock, a new file of a name drawn at random (platform/trust/unique_file.h: the lock
//   file's name, "-" and letters), mode 0600 and locked at once, takes the lock file's name in one
//   exchange of the two names, so that the turn passes from the old file to the new one without
//   ever being free. The old file, under the name drawn now, is removed when it is the very file
//   whose lock the caller holds, and is put back otherwise (someone else changed the name
//   meanwhile), and the Take starts over. Where the file system cannot exchange two names, what the
//   name leads to is moved aside under the name drawn instead, and only where that is the file held
//   is a new one made at the name, where nothing is (the turn is free meanwhile: a waiter that
//   makes a file there first takes it, and the Take starts over); anything else is put back (as a
//   link, which takes no one's place). A replacement removes no file but the one whose lock it
//   holds.
// So the name changes only by a creation where nothing is, or by a replacement made by the holder
// of the current file's lock, as far as writers go. A writer that took the lock checks that the
// name still leads to the file it locked (its device and inode), and starts over otherwise, as a
// waiter does when the name comes to lead to another file: the holder replaced it, and the waiter
// waits for the new one. A writer killed between making the new file and the exchange leaves it
// under its drawn name, and one killed after the exchange leaves the old file so; Take leaves both,
// for the caller to remove while it holds the lock (platform/store_leftovers.h: IsUniqueName tells
// such names).
//
// A user may rename or remove the lock file during a turn (or a program may, rsync --delete say),
// and the next writer then makes a new one and takes its lock at once. So a holder keeps its turn
// on a second file too: holding the lock file's lock, a writer takes the turn file's (the lock
// file's name and kTurnSuffix) the same way, made where none is, waited for, looked at anew,
// replaced where others may open it, and holds it until the turn ends, when it removes it (while
// its name still leads to the file held) and then lets both go. A writer that finds a turn file
// waits for its lock as for any turn: its holder is a writer whose lock file was renamed or removed
// under it, which keeps its turn; once the lock is free and the name still leads to that file, its
// holder ended without removing it (it was killed), and the turn file is this writer's, to remove
// at the end of its turn. Only a change of both files during one turn lets a second writer in while
// the first holds its turn; a change of either one alone does not.
//
// Waiting: a writer waits as long as the lock keeps changing hands, however many writers are ahead
// of it, and gives up only when no turn was seen for the whole bound: one holder kept the lock that
// long (it was stopped, say). A turn is seen without taking the lock: every holder stamps the lock
// file's modification time when it takes the lock (where the system lets it), and most holders
// replace the file the lock guards. The lock is tried again every few milliseconds, and no signal
// or timer is used. flock keeps no queue: a freed lock goes to whichever waiter tries first, so one
// waiter may lose many turns in a row, each a turn seen; a holder's replacement of the lock file it
// waits on is a turn too, after which it starts over on the new file.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <string>

#include "platform/trust/descriptor.h"

namespace platform {

// What the turn file adds to the lock file's name.
inline constexpr char kTurnSuffix[] = ".turn";

class FileLock {
 public:
  FileLock() = default;
  ~FileLock() { Close(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  enum class Outcome {
    Taken,     // held until the FileLock is destroyed
    Held,      // one holder kept it for the whole bound: no turn was seen in that time
    Unusable,  // no regular file there (Kind()), or a step failed (FailedStep(), Error())
    Foreign,   // the lock file or the turn file (File()) is another user's (Owner()): not used,
               // and left as it is
    NotEmpty,  // the lock file or the turn file (File()) holds bytes (Size()): no such file, but
               // another under its name; not used, and left as it is
  };
  // The steps of a Take that the system may refuse.
  enum class Step {
    Make,  // creating the lock file where nothing was, or its replacement
    Open,  // opening the lock file that is there
    Lock,  // taking the lock on the open file (for a reason other than another holder)
  };
  // Opens (creating it, mode 0600, when nothing is there) the lock file `name` in the folder
  // open at `folder` (a descriptor, as openat takes one) and takes its lock, waiting and
  // replacing it as the header says. `guarded` is the file in that folder that the lock guards,
  // whose replacement by a holder is a turn ("" for none).
  Outcome Take(int folder, const std::string& name, std::chrono::milliseconds bound,
               const std::string& guarded = {});
  // Ends the turn before the FileLock is destroyed: removes the turn file, lets both locks go.
  void Release() { Close(); }
  // After an outcome other than Taken: the name of the file it is about, the lock file's or
  // the turn file's (`name` and kTurnSuffix).
  const std::string& File() const { return file_; }
  // After Unusable: what is there instead of a regular file ("a symbolic link", "a directory",
  // "a FIFO"), or "" when the system refused a step: which, and its error number (EACCES).
  const std::string& Kind() const { return kind_; }
  Step FailedStep() const { return step_; }
  int Error() const { return error_; }
  // After Foreign: the user who owns the lock file.
  uid_t Owner() const { return owner_; }
  // After NotEmpty: how many bytes the file holds.
  off_t Size() const { return size_; }
  // After Held: whether others could open the lock file waited on (its group or others had any
  // right to it when it was opened, or have when the wait ended), so that its holder may be
  // another user's process; and its mode then (as it was opened, or as it is at the end where
  // that grants others a right).
  bool OthersMayOpen() const;
  mode_t Mode() const { return mode_; }

 private:
  enum class Turn { Taken, Held, Failed, Passed, Again };
  struct Waiting;
  Turn Open(int folder, const std::string& name, Descriptor* fd);
  Turn WaitTurn(int fd, int folder, const std::string& name, const std::string& guarded,
                Waiting& waiting);
  Turn Replace(int folder, const std::string& name, Descriptor* held);
  Turn ReplaceApart(int folder, const std::string& name, const std::string& aside,
                    Descriptor* held);
  Turn Claim(int folder, const std::string& name, const std::string& guarded, Waiting& waiting,
             Descriptor* held);
  Turn ClaimTurn(int folder, const std::string& name, const std::string& guarded, Waiting& waiting);
  Turn Fail(Step step, int error);
  void Close();

  Descriptor fd_;
  // While the turn is held: the turn file (locked), a copy of its folder's descriptor, its name.
  Descriptor turn_fd_;
  Descriptor folder_;
  std::string turn_;
  std::string file_;
  int error_ = 0;
  Step step_ = Step::Open;
  std::string kind_;
  uid_t owner_ = static_cast<uid_t>(-1);
  off_t size_ = 0;
  mode_t mode_ = 0;
};

}  // namespace platform
