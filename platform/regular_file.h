// Reading files and descriptors. Files that the platform reads by a path that anyone may set
// (module files, the registration store) are opened only when they are regular files, and
// without waiting: opening a device may do something, opening a FIFO waits for a writer, and a
// device such as /dev/zero never ends. Whatever is read to its end is read within a bound.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class RegularFile {
 public:
  RegularFile() = default;
  ~RegularFile();
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;

  // Opens `path` for reading when it names a regular file (a symbolic link is followed). False
  // otherwise, with *why in words for a user: what is there instead ("a directory", "a FIFO",
  // "a character device"), or "cannot be read: " and the system's reason.
  bool Open(const std::string& path, std::string* why);
  // Takes over `fd`, a descriptor open for reading, when it is a regular file: as Open says,
  // for a file opened elsewhere (one whose way was checked, say). `fd` is closed either way.
  bool Adopt(int fd, std::string* why);
  // The system's error number of a failed Open (ENOENT: nothing there); 0 when something other
  // than a regular file is there, and after an Open that succeeded.
  int Error() const { return error_; }
  // The size the file system gives. It may say more than the file holds (a file in /sys says
  // 4096 bytes whatever it holds), so what counts is what a read returns.
  std::uint64_t Size() const { return size_; }
  // Reads up to `size` bytes at `offset`: *got is how many, fewer only where the file ends.
  // False, with *why, when reading fails.
  bool ReadUpTo(void* into, std::size_t size, std::uint64_t offset, std::size_t* got,
                std::string* why) const;
  // The open file's descriptor (-1 before a successful Open), e.g. for ReadWhole.
  int Descriptor() const { return fd_; }

 private:
  int fd_ = -1;
  int error_ = 0;
  std::uint64_t size_ = 0;
};

// What a file of this mode is, in words for a user, when it is not a regular file: "a
// directory", "a FIFO", "a character device", "a symbolic link" (where links are not followed).
std::string FileKind(mode_t mode);

// How ReadWhole ended.
enum class WholeRead {
  Read,      // to the end, all of it within the limit
  TooLarge,  // more than the limit
  Failed,    // a read failed: *why holds the system's reason ("Input/output error")
};

// What to do with bytes past the limit: stop reading there, or read on to the end and drop
// them (so that a writer at the other end of a pipe is never left blocked).
enum class PastLimit { Stop, Drain };

// Reads `fd` from where it stands to its end into *text, keeping at most `limit` bytes. Reads
// retry after a signal. *text grows with what arrives, never to more than `limit` bytes; after
// TooLarge it holds the first `limit` bytes.
WholeRead ReadWhole(int fd, std::size_t limit, std::string* text, std::string* why,
                    PastLimit past = PastLimit::Stop);

// Opens `path` for reading whatever it names: a regular file, a pipe or a FIFO alike (which
// waits for its writer). The descriptor (closed on exec), or -1 with the system's reason in
// *why. The caller closes it.
int OpenForReading(const std::string& path, std::string* why);

// Reads the file at `path` whole, within `limit` bytes (OpenForReading, then ReadWhole); Failed
// also when it cannot be opened.
WholeRead ReadFileWhole(const std::string& path, std::size_t limit, std::string* text,
                        std::string* why);

}  // namespace platform
