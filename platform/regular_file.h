// Files that the platform reads by a path that anyone may set (module files, the registration
// store): only a regular file is opened at all, and without waiting. Opening a device may do
// something, opening a FIFO waits for a writer, and a device such as /dev/zero never ends.
#pragma once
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

 private:
  int fd_ = -1;
  int error_ = 0;
  std::uint64_t size_ = 0;
};

}  // namespace platform
