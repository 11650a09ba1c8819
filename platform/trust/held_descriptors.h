// The descriptors that the check of a module's libraries (platform/trust/tree_search.h) holds until
// the load is over. Where the process runs out of them (ulimit -n), the check lets them all go and
// from then on only counts them, so that its line can say how many it needs.
#pragma once
#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>

namespace platform {

// How many descriptors the process has open (/proc/self/fd); 0 where that cannot be read.
std::size_t OpenDescriptors();

// The soft (ulimit -n) and hard (ulimit -Hn) limits of descriptors open at once; 0 for none.
struct DescriptorLimits {
  std::size_t soft = 0, hard = 0;
};
DescriptorLimits ReadDescriptorLimits();

class HeldDescriptors {
 public:
  // `let_go` lets go of every descriptor held, when the process runs out.
  explicit HeldDescriptors(std::function<void()> let_go) : let_go_(std::move(let_go)) {}

  // Whether descriptors are kept: until the process runs out.
  bool Holding() const { return !short_; }
  // One more file checked, or folder looked in: held where Holding(), else counted.
  void AddFile() { ++files_; }
  void AddFolder() { ++folders_; }
  // A walk to `path` is about to be made, holding a descriptor for each part at once.
  void Walking(const std::string& path) {
    deepest_ = std::max<std::size_t>(deepest_, std::ranges::count(path, '/') + 1);
  }
  // The process ran out of descriptors: all are let go, to be counted from here on (false where
  // none were held).
  bool RunOut() {
    if (std::exchange(short_, true)) return false;
    let_go_();
    return true;
  }
  // It ran out with nothing held: the check cannot go on, and the count is partial.
  void GiveUp() { partial_ = true; }
  bool Partial() const { return partial_; }
  std::size_t Files() const { return files_; }
  std::size_t Folders() const { return folders_; }
  // The descriptors held at once, at the most: two for each file, one for each folder.
  std::size_t Held() const { return 2 * files_ + folders_; }
  // How many the process needs open at once for the check and the load, besides the `open` it had.
  std::size_t Needed(std::size_t open) const { return open + Held() + deepest_ + kLoader; }

 private:
  // The loader opens a library's file, its cache, and a file to compare; a few more spare.
  static constexpr std::size_t kLoader = 8;
  std::function<void()> let_go_;
  bool short_ = false, partial_ = false;
  std::size_t files_ = 0, folders_ = 0, deepest_ = 0;
};

}  // namespace platform
