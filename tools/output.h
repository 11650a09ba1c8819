// Standard output as ddhost writes it: a write that fails (a full disk, a closed output) is
// remembered, so that the command ends with a failure instead of a truncated output and exit 0.
#pragma once
#include <streambuf>
#include <string>

namespace ddhost {

// While it lives, std::cout writes through a buffer of its own straight to file descriptor 1;
// after the first failed write the rest is dropped. A standard descriptor (0, 1, 2) that is
// closed at the start is held by /dev/null opened for reading, so that no file the command
// opens takes its place (and its output with it): reading gives nothing, and writing fails as
// on the closed descriptor.
class StandardOutput {
 public:
  StandardOutput();
  ~StandardOutput();
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;

  // Writes what is buffered. "" when all that std::cout was given reached the output, else why
  // not ("No space left on device").
  std::string Finish();

 private:
  class Buffer : public std::streambuf {
   public:
    Buffer();
    int error() const { return error_; }

   protected:
    int_type overflow(int_type c) override;
    int sync() override;

   private:
    bool Drain();
    char bytes_[1 << 16];
    int error_ = 0;  // the errno of the first failed write
  };

  Buffer buffer_;
  std::streambuf* previous_;
};

}  // namespace ddhost
