#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {
namespace {

std::string Unreadable(int error) {
  return std::string("cannot be read: ") + std::strerror(error);
}

}  // namespace

std::string FileKind(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "not a regular file";
}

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
  if (!S_ISREG(status.st_mode)) return fail(0, FileKind(status.st_mode));
  fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd_ < 0) return fail(errno, Unreadable(errno));
  if (fstat(fd_, &status) != 0) return fail(errno, Unreadable(errno));
  if (!S_ISREG(status.st_mode)) return fail(0, FileKind(status.st_mode));
  error_ = 0;
  size_ = static_cast<std::uint64_t>(status.st_size);
  return true;
}

bool RegularFile::Adopt(int fd, std::string* why) {
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
  struct stat status {};
  if (fstat(fd_, &status) != 0) {
    error_ = errno;
    *why = Unreadable(errno);
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    error_ = 0;
    *why = FileKind(status.st_mode);
    return false;
  }
  error_ = 0;
  size_ = static_cast<std::uint64_t>(status.st_size);
  return true;
}

namespace {

// The one read loop: fills `into` with up to `size` bytes, from `*offset` on (pread) when an
// offset is given, else from where the descriptor stands; fewer only where the input ends. A
// read that a signal interrupts is made again. *got is how many; 0 on success, else errno.
int ReadInto(int fd, void* into, std::size_t size, const std::uint64_t* offset, std::size_t* got) {
  auto* bytes = static_cast<unsigned char*>(into);
  *got = 0;
  while (*got < size) {
    const ssize_t n = offset
                          ? pread(fd, bytes + *got, size - *got, static_cast<off_t>(*offset + *got))
                          : read(fd, bytes + *got, size - *got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;
    *got += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

bool RegularFile::ReadUpTo(void* into, std::size_t size, std::uint64_t offset, std::size_t* got,
                           std::string* why) const {
  const int error = ReadInto(fd_, into, size, &offset, got);
  if (error != 0) *why = Unreadable(error);
  return error == 0;
}

WholeRead ReadWhole(int fd, std::size_t limit, std::string* text, std::string* why,
                    PastLimit past) {
  text->clear();
  bool too_large = false;
  for (;;) {
    char chunk[1 << 16];
    std::size_t got = 0;
    if (const int error = ReadInto(fd, chunk, sizeof chunk, nullptr, &got); error != 0) {
      *why = std::strerror(error);
      return WholeRead::Failed;
    }
    const std::size_t room = limit - text->size();
    text->append(chunk, std::min(got, room));
    too_large = too_large || got > room;
    if (got < sizeof chunk) break;  // the end
    if (too_large && past == PastLimit::Stop) break;
  }
  return too_large ? WholeRead::TooLarge : WholeRead::Read;
}

int OpenForReading(const std::string& path, std::string* why) {
  int fd = -1;
  do {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) *why = std::strerror(errno);
  return fd;
}

WholeRead ReadFileWhole(const std::string& path, std::size_t limit, std::string* text,
                        std::string* why) {
  text->clear();
  const int fd = OpenForReading(path, why);
  if (fd < 0) return WholeRead::Failed;
  const WholeRead read = ReadWhole(fd, limit, text, why);
  close(fd);
  return read;
}

}  // namespace platform
