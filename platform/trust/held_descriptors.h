// The descriptors that the check of a module's libraries (platform/trust/tree_search.h) holds until
// the load is over, so that what the loader takes is what was checked: two for each file of a
// library checked (the file and its folder), and one for each folder looked in. Where the process
// runs out of them (its limit, ulimit -n), the check lets them all go and from then on only counts
// them, so that its line can say how many the module needs.
#pragma once
#include <cstddef>
#include <functional>
#include <utility>

namespace platform {

class HeldDescriptors {
 public:
  // `let_go` lets go of every descriptor held, when the process runs out.
  explicit HeldDescriptors(std::function<void()> let_go) : let_go_(std::move(let_go)) {}

  // Whether descriptors are kept: until the process runs out.
  bool Holding() const { return !short_; }
  // One more file checked, or folder looked in: held where Holding(), else counted.
  void AddFile() { ++files_; }
  void AddFolder() { ++folders_; }
  // The process ran out of descriptors: all are let go, to be counted from here on. False where
  // it ran out before, with nothing held to let go.
  bool RunOut() {
    if (short_) return false;
    short_ = true;
    let_go_();
    return true;
  }
  // It ran out with nothing held: the check cannot go on, and the module is refused for it.
  void GiveUp() { hopeless_ = true; }
  bool Short() const { return short_; }
  bool Hopeless() const { return hopeless_; }
  std::size_t Files() const { return files_; }
  std::size_t Folders() const { return folders_; }

 private:
  std::function<void()> let_go_;
  bool short_ = false, hopeless_ = false;
  std::size_t files_ = 0, folders_ = 0;
};

}  // namespace platform
