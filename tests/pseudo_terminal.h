// A pseudo-terminal of a test's own: a standard output redirected to its path is a terminal.
#pragma once
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace testing_support {

class PseudoTerminal {
 public:
  PseudoTerminal() : master_(posix_openpt(O_RDWR | O_NOCTTY)) {
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) path_ = ptsname(master_);
  }
  ~PseudoTerminal() {
    if (master_ >= 0) close(master_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  // The terminal's path, "" when none could be opened.
  const std::string& Path() const { return path_; }

 private:
  int master_;
  std::string path_;
};

}  // namespace testing_support
