// Hosts of the tests of what the platform judges before a module's load and what it asks the loader
// (tests/held_objects_test.cpp, tests/held_names_test.cpp): programs of the search folder run as
// another user, as root without the capabilities that open a file by its mapping, or with few
// descriptors, and a watch on a file that must never be opened.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ddhost_process.h"
#include "other_user.h"
#include "search_object.h"
#include "search_programs.h"

namespace testing_support {

namespace fs = std::filesystem;

// The bound of a run that must end at once: far above what a refusal takes, far below the test's
// limit, so that a run that blocks fails its row instead of the suite.
inline constexpr std::chrono::seconds kQuickBound{30};

// How a host runs: as another user, as root without the capabilities that open a file by its
// mapping (as in a container), with few descriptors, along `library_paths`.
struct How {
  bool nobody = false;
  bool no_mapping = false;
  int descriptors = 0;
  std::vector<std::string> library_paths = {};
};

// Whether the file at `path` is opened while it is watched.
class OpenWatch {
 public:
  explicit OpenWatch(const fs::path& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) inotify_add_watch(fd_, path.c_str(), IN_OPEN);
  }
  ~OpenWatch() {
    if (fd_ >= 0) close(fd_);
  }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;
  bool Opened() const {
    char events[4096];
    return read(fd_, events, sizeof events) > 0;
  }

 private:
  int fd_;
};

// A host, run from the search folder's programs, with its module m.so (needing only the C
// library) in the test's folder, and the other user nobody at hand.
class HeldHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nobody_ = testing_support::Nobody();
    if (!nobody_) GTEST_SKIP() << kNoOtherUser;
    fs::permissions(temp_.Path(), fs::perms(0755));
    ASSERT_NO_FATAL_FAILURE(WriteSearchObject(module_, {"m.so", {}}));
  }

  fs::path In(const std::string& path) const { return temp_.Path() / path; }

  // Writes a library of the search objects' at `path` (in the test's folder), giving itself
  // `soname` where given.
  void Write(const std::string& path, const std::optional<std::string>& soname = {}) {
    ASSERT_NO_FATAL_FAILURE(WriteSearchObject(In(path), {"", {}, List::None, {}, soname}));
  }

  // Makes `path` (a link itself, not what it leads to) nobody's, as `tar x` by root leaves it.
  void GiveToNobody(const fs::path& path) {
    ASSERT_EQ(lchown(path.c_str(), nobody_->uid, nobody_->gid), 0) << path;
  }

  // Makes a FIFO at `path`, nobody's.
  void Fifo(const fs::path& path) {
    fs::create_directories(path.parent_path());
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path;
    ASSERT_NO_FATAL_FAILURE(GiveToNobody(path));
  }

  // Runs `program` (of the search folder) with `arguments` as `how` says, the marks of the objects
  // it loads in the test's file "mark", stopped after `bound`.
  Result Run(const std::string& program, std::vector<std::string> arguments, const How& how = {},
             std::chrono::seconds bound = kChildBound) {
    std::vector<std::string> words;
    if (how.descriptors != 0)
      words = {"/usr/bin/prlimit", "--nofile=" + std::to_string(how.descriptors), "--"};
    if (how.no_mapping)
      words.insert(words.end(),
                   {"/usr/bin/setpriv", "--bounding-set=-sys_admin,-checkpoint_restore"});
    if (how.nobody) {
      const std::vector<std::string> as = AsUser(*nobody_);
      words.insert(words.end(), as.begin(), as.end());
    }
    words.push_back(program.starts_with('/') ? program
                                             : std::string(DD_SEARCH_FOLDER) + "/" + program);
    for (std::string& word : arguments)
      if (word.starts_with("{t}")) word.replace(0, 3, temp_.Path().string());
    words.insert(words.end(), arguments.begin(), arguments.end());
    // Every user may write the marks, as the host may run as another.
    const int marks = open(In("mark").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (marks >= 0) fchmod(marks, 0666), close(marks);
    const Setting marking("DD_ORIGIN_LOADED", In("mark").string());
    return RunWith(words, how.library_paths, {}, bound);
  }

  // The objects loaded, by the marks they left; none are left for the next run.
  std::string Marks() { return TakeMark(In("mark")); }

  // nobody, as a line names the owner of a file.
  std::string NobodyOwns() const {
    return "user nobody (uid " + std::to_string(nobody_->uid) + ") owns it, not root";
  }

  TempFolder temp_;
  std::optional<OtherUser> nobody_;
  const fs::path module_ = temp_.Path() / "module" / "m.so";
};

}  // namespace testing_support
