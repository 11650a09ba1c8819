/*
 * Sends std::cout through a fixed buffer that Drain empties with write(2) when it is full, on a
 * flush and at the end. The first error stays in error_, and from then on Drain discards what it
 * is given; Finish flushes and turns that error into text.
 */
#include "tools/output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

namespace ddhost {

StandardOutput::Buffer::Buffer() {
  setp(bytes_, bytes_ + sizeof bytes_);
}

StandardOutput::Buffer::int_type StandardOutput::Buffer::overflow(int_type c) {
  if (!Drain()) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    // Drain has just emptied the buffer, so there is room for the character that did not fit.
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int StandardOutput::Buffer::sync() {
  return Drain() ? 0 : -1;
}

// Writes the buffered bytes (dropped after a failure) and empties the buffer.
bool StandardOutput::Buffer::Drain() {
  // A partial write goes on from the first unwritten byte, and one interrupted by a signal (EINTR)
  // is tried again.
  for (const char* at = pbase(); at < pptr() && error_ == 0;) {
    const ssize_t written = ::write(STDOUT_FILENO, at, static_cast<std::size_t>(pptr() - at));
    if (written > 0)
      at += written;
    else if (written < 0 && errno != EINTR)
      error_ = errno;
    else if (written == 0)
      error_ = EIO;
  }
  setp(bytes_, bytes_ + sizeof bytes_);
  return error_ == 0;
}

StandardOutput::StandardOutput() {
  // open() takes the lowest free descriptor: the closed one, as those below it are open.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      const int held = ::open("/dev/null", O_RDONLY);
      if (held >= 0 && held != fd) ::close(held);
    }
  previous_ = std::cout.rdbuf(&buffer_);
}

StandardOutput::~StandardOutput() {
  buffer_.pubsync();
  // std::cout outlives this object, so it must get its former buffer back before buffer_ is
  // destroyed.
  std::cout.rdbuf(previous_);
}

std::string StandardOutput::Finish() {
  buffer_.pubsync();
  return buffer_.error() == 0 ? std::string() : std::strerror(buffer_.error());
}

}  // namespace ddhost
