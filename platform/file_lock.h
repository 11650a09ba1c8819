// An exclusive advisory lock on a file, across processes, taken within a bound of time: for a
// file that several processes change by replacing it (the registration store), whose lock
// therefore lies on a file of its own beside it.
//
// The lock is flock(2) on a descriptor of its own, opened anew by every Take. Such a lock
// belongs to the open file description, not to the process, so two threads of one process
// exclude each other just as two processes do. It is let go when the FileLock is destroyed,
// and by the system when the process ends however it ends (a killed holder leaves nothing
// held). The lock file is created when missing and left in place: removing it would let a
// process that waits on the removed file and one that creates it anew both take "the" lock.
#pragma once
#include <chrono>
#include <string>

namespace platform {

class FileLock {
 public:
  FileLock() = default;
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  enum class Outcome {
    Taken,     // held until the FileLock is destroyed
    Held,      // another holder kept it for the whole bound
    Unusable,  // the lock file cannot be created or opened: Error() says why
  };
  // Opens (creating it, mode 0644, when missing) the file at `path` and takes its lock, trying
  // again after short pauses for at most `bound`. No signal or timer is used.
  Outcome Take(const std::string& path, std::chrono::milliseconds bound);
  // The system's error number of an Unusable outcome (EISDIR: the path is a directory).
  int Error() const { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
};

}  // namespace platform
