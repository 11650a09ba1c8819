#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

// What is at a path that is not a regular file.
std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

std::string Unreadable(int error) {
  return std::string("cannot be read: ") + std::strerror(error);
}

}  // namespace

RegularFile::~RegularFile() {
  if (fd_ >= 0) close(fd_);
}

bool RegularFile::Open(const std::string& path, std::string* why) {
  auto fail = [&](int error, std::string words) {
    error_ = error;
    *why = std::move(words);
    return false;
  };
  // What is opened may still have been swapped since it was looked at; opened without
  // waiting, and looked at again, it cannot block either.
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return fail(errno, Unreadable(errno));
  if (!S_ISREG(status.st_mode)) return fail(0, KindOf(status.st_mode));
  fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd_ < 0) return fail(errno, Unreadable(errno));
  if (fstat(fd_, &status) != 0) return fail(errno, Unreadable(errno));
  if (!S_ISREG(status.st_mode)) return fail(0, KindOf(status.st_mode));
  error_ = 0;
  size_ = static_cast<std::uint64_t>(status.st_size);
  return true;
}

bool RegularFile::ReadUpTo(void* into, std::size_t size, std::uint64_t offset, std::size_t* got,
                           std::string* why) const {
  auto* bytes = static_cast<unsigned char*>(into);
  *got = 0;
  while (*got < size) {
    ssize_t n = pread(fd_, bytes + *got, size - *got, static_cast<off_t>(offset + *got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return *why = Unreadable(errno), false;
    if (n == 0) break;
    *got += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace platform
