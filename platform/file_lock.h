// An exclusive advisory lock on a file, across processes: for a file that several processes change
// by replacing it (the registration store), whose lock lies on a file of its own beside it. The
// lock is flock(2) on a descriptor opened anew by every Take, so two threads of one process exclude
// each other as two processes do. The lock file is left in place: removing it would let a process
// that waits on the removed file and one that creates it anew both take "the" lock.
//
// Whoever has the lock file open may take its lock, so it is made with mode 0600, and used only
// when it is an empty regular file of the caller's. One of the caller's that others may open is
// replaced, once its lock is held, by a new file of mode 0600, locked at once and named at random
// (unique_file.h), in one exchange of the two names, so that the turn is never free. So the name
// changes only by a creation where nothing is, or by the holder of the lock; a writer that took the
// lock checks that the name still leads to the file it locked, and starts over otherwise. A writer
// killed in between leaves a file under a drawn name (platform/store_leftovers.h).
//
// A lock file may be renamed or removed during a turn, so a holder keeps its turn on a second file
// too, the turn file (kTurnSuffix), removed when the turn ends. A writer waits as long as the lock
// keeps changing hands (each holder stamps the lock file's modification time, and most replace the
// guarded file), and gives up only when no turn was seen for the whole bound. docs/ddhost.md tells
// the whole turn-taking, each case of the lock and turn files, as a user meets it.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <string>

#include "platform/descriptor.h"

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
    Foreign,   // the lock file or the turn file (File()) is another user's (Owner()): left as is
    NotEmpty,  // the lock file or the turn file (File()) holds bytes (Size()): left as is
  };
  // The steps of a Take that the system may refuse.
  enum class Step {
    Make,  // creating the lock file where nothing was, or its replacement
    Open,  // opening the lock file that is there
    Lock,  // taking the lock on the open file (for a reason other than another holder)
  };
  // Opens (or makes) the lock file `name` in the folder open at `folder` and takes its lock, as the
  // header says. `guarded` is the file there that the lock guards ("" for none).
  Outcome Take(int folder, const std::string& name, std::chrono::milliseconds bound,
               const std::string& guarded = {});
  // Ends the turn before the FileLock is destroyed: removes the turn file, lets both locks go.
  void Release() { Close(); }
  // After an outcome other than Taken: the name of the lock file or the turn file it is about.
  const std::string& File() const { return file_; }
  // After Unusable: what is there instead of a regular file ("a directory"), or "" when the system
  // refused a step: which, and its error number.
  const std::string& Kind() const { return kind_; }
  Step FailedStep() const { return step_; }
  int Error() const { return error_; }
  // After Foreign: the user who owns the lock file.
  uid_t Owner() const { return owner_; }
  // After NotEmpty: how many bytes the file holds.
  off_t Size() const { return size_; }
  // After Held: whether others could open the lock file waited on (when it was opened, or when the
  // wait ended), so that its holder may be another user's process; and its mode then.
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

  // The lock file; while the turn is held, the turn file (locked), a copy of its folder's
  // descriptor, and its name.
  Descriptor fd_, turn_fd_, folder_;
  std::string turn_, file_;
  int error_ = 0;
  Step step_ = Step::Open;
  std::string kind_;
  uid_t owner_ = static_cast<uid_t>(-1);
  off_t size_ = 0;
  mode_t mode_ = 0;
};

}  // namespace platform
