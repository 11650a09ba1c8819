// How the walk reads a path: as the system reads it, never by its text. ".." at the root folder
// stays there and after a link goes up from where the link led; a path whose last part is "",
// "." or ".." names a folder and ends in one; a loop of links ends the walk; a relative path is
// walked from the current folder; no folder is made that a later ".." leaves; a module's way
// through the process file system is refused, wherever that file system is mounted; and the
// folders a walk makes get their mode through their own descriptors, also where the process
// file system is not there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "other_user.h"
#include "platform/trust/path_walk.h"
#include "platform/trust/words.h"
#include "store_fixture.h"
#include "store_processes.h"

namespace {

namespace fs = std::filesystem;
using platform::Walk;
using platform::WalkedPath;
using platform::WalkFor;

class PathReadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "dir");
    std::ofstream(root_ / "dir" / "file") << "a file\n";
    fs::create_symlink(root_ / "dir", root_ / "link");
  }
  testing_support::TempFolder temp_;
  const fs::path root_ = temp_.Path();
};

// How one walk ended: the walk's answer, and what the path led to or why it ended.
struct Ending {
  Walk walk;
  std::string file = {};  // Found: the path as walked; Missing: "" where no folder holds it
  int error = 0;          // Missing, Failed: the system's error number
};

Ending WalkTo(const std::string& path, WalkFor how = {}) {
  WalkedPath walked;
  const Walk walk = walked.Go(path, how);
  Ending ending{walk};
  if (walk == Walk::Found || (walk == Walk::Missing && walked.Folder() >= 0))
    ending.file = walked.FilePath();
  if (walk == Walk::Missing || walk == Walk::Failed) ending.error = walked.Error();
  return ending;
}

TEST_F(PathReadingTest, APathIsReadAsTheSystemReadsIt) {
  const std::string dir = (root_ / "dir").string(), file = (root_ / "dir" / "file").string();
  fs::create_symlink(root_ / "dir" / "file/", root_ / "to-file-as-folder");
  fs::create_directories(root_ / "elsewhere" / "deep");
  fs::create_symlink(root_ / "elsewhere" / "deep", root_ / "dir" / "deep");
  std::ofstream(root_ / "elsewhere" / "beside") << "beside\n";
  struct Row {
    const char* what;
    std::string path;
    Ending ending;
  };
  const Row rows[] = {
      {"a file", file, {Walk::Found, file}},
      {"\"..\" at the root folder stays there", "/.." + file, {Walk::Found, file}},
      {"\"..\" after a link goes up from where it led",
       (root_ / "dir/deep/../beside").string(),
       {Walk::Found, (root_ / "elsewhere" / "beside").string()}},
      {"a file named as a folder", file + "/", {Walk::Missing, {}, ENOTDIR}},
      {"a file named as a folder by \".\"", file + "/.", {Walk::Missing, {}, ENOTDIR}},
      {"a file named as a folder by \"..\"", file + "/..", {Walk::Missing, {}, ENOTDIR}},
      {"a link to a file named as a folder",
       (root_ / "to-file-as-folder").string(),
       {Walk::Missing, {}, ENOTDIR}},
      {"a file where a folder of the path belongs", file + "/x", {Walk::Missing, {}, ENOTDIR}},
      {"a folder named as one", dir + "/", {Walk::Found, dir + "/."}},
      {"a folder named by \".\"", (root_ / "link" / ".").string(), {Walk::Found, dir + "/."}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const Ending got = WalkTo(row.path);
    EXPECT_EQ(got.walk, row.ending.walk);
    EXPECT_EQ(got.file, row.ending.file);
    EXPECT_EQ(got.error, row.ending.error);
  }
}

// A loop of links ends the walk, as the system ends it (ELOOP), in a process of its own that
// is stopped should the walk go round for ever.
TEST_F(PathReadingTest, ALoopOfLinksEndsTheWalk) {
  fs::create_symlink("loop-b", root_ / "loop-a");
  fs::create_symlink("loop-a", root_ / "loop-b");
  testing_support::Gate gate;
  testing_support::ChangeInChild child(
      [this](std::string* why) -> HRESULT {
        alarm(20);
        const Ending got = WalkTo((root_ / "loop-a").string());
        *why = std::to_string(got.error);
        return got.walk == Walk::Failed && got.error == ELOOP ? S_OK : E_FAIL;
      },
      gate);
  gate.Open();
  const testing_support::ChildChange c = child.Wait();
  EXPECT_EQ(c.signal, 0) << "the walk went round until it was stopped";
  EXPECT_EQ(c.hr, S_OK) << "error " << c.why;
}

// A relative path is walked from the current folder's own path: "reg" run in DIR is DIR/reg.
TEST_F(PathReadingTest, ARelativePathIsWalkedFromTheCurrentFolder) {
  const testing_support::InFolder in(root_ / "dir");
  EXPECT_EQ(WalkTo("file").file, (root_ / "dir" / "file").string());
  const Ending made = WalkTo("new/reg", {.make_folders = true});
  EXPECT_EQ(made.walk, Walk::Missing);
  EXPECT_EQ(made.file, (root_ / "dir" / "new" / "reg").string());
  EXPECT_TRUE(fs::is_directory(root_ / "dir" / "new"));
}

// A folder that a later ".." would leave is not made: the system finds no such folder there.
TEST_F(PathReadingTest, NoFolderIsMadeThatALaterDotDotLeaves) {
  for (const char* path : {"missing/../reg", "dir/missing/../reg", "missing/deeper/../../reg"}) {
    SCOPED_TRACE(path);
    const std::vector<std::string> before = testing_support::Tree(root_);
    WalkedPath walked;
    EXPECT_EQ(walked.Go((root_ / path).string(), {.make_folders = true}), Walk::Missing);
    EXPECT_EQ(walked.Error(), ENOENT);
    EXPECT_FALSE(walked.MadeFolders());
    EXPECT_EQ(testing_support::Tree(root_), before);
  }
  // A ".." that comes before the missing folder leaves nothing made behind.
  WalkedPath walked;
  EXPECT_EQ(walked.Go((root_ / "dir/../made/reg").string(), {.make_folders = true}), Walk::Missing);
  EXPECT_TRUE(fs::is_directory(root_ / "made"));
}

// A module path must name the same file in every process: a way through the process file
// system (/proc/self/cwd, /dev/fd, which leads there) is refused where that is asked, and
// followed otherwise.
TEST_F(PathReadingTest, AWayThroughTheProcessFileSystemIsRefusedWhereAsked) {
  const testing_support::InFolder in(root_ / "dir");
  const int fd = open("file", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const platform::Descriptor open_file(fd);
  for (const std::string& path :
       {std::string("/proc/self/cwd/file"), "/dev/fd/" + std::to_string(fd)}) {
    SCOPED_TRACE(path);
    WalkedPath walked;
    ASSERT_EQ(walked.Go(path, {.open_file = true, .same_in_every_process = true}), Walk::Refused);
    EXPECT_EQ(walked.Refused().fault, platform::Refusal::Fault::Process);
    EXPECT_EQ(walked.Refused().path, "/proc");
    const std::string line = platform::RefusalWords(
        walked.Refused(), {", and so on", "", "", "", "name it by its own path"});
    EXPECT_EQ(line,
              "the way to it leads through /proc, the process file system, where a path names "
              "another file in every process that reads it, and so on; name it by its own path");
  }
  EXPECT_EQ(WalkTo("/proc/self/cwd/file").file, (root_ / "dir" / "file").string());
}

// The process file system is known by what it is, not by where: mounted at another place (in a
// mount namespace of a child's own), a way through it is refused as a way through /proc is.
TEST_F(PathReadingTest, TheProcessFileSystemMountedElsewhereIsRefused) {
  const fs::path elsewhere = root_ / "elsewhere";
  fs::create_directory(elsewhere);
  const testing_support::InFolder in(root_ / "dir");
  testing_support::Gate gate;
  testing_support::ChangeInChild child(
      [&elsewhere](std::string* why) -> HRESULT {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("proc", elsewhere.c_str(), "proc", 0, nullptr) != 0)
          return *why = "cannot mount the process file system in a namespace of its own", S_FALSE;
        WalkedPath walked;
        const Walk walk = walked.Go((elsewhere / "self" / "cwd" / "file").string(),
                                    {.open_file = true, .same_in_every_process = true});
        if (walk != Walk::Refused || walked.Refused().fault != platform::Refusal::Fault::Process)
          return *why = "walk " + std::to_string(static_cast<int>(walk)), E_FAIL;
        *why = walked.Refused().path;
        return S_OK;
      },
      gate);
  gate.Open();
  const testing_support::ChildChange c = child.Wait();
  if (c.hr == S_FALSE) GTEST_SKIP() << c.why;
  ASSERT_EQ(c.hr, S_OK) << c.why;
  EXPECT_EQ(c.why, elsewhere.string());
}

// The folders a walk makes are given mode 0755 through their own descriptors, whatever the
// umask, as root and as another user, also where the process file system is not mounted.
TEST_F(PathReadingTest, MadeFoldersGetTheirModeWithoutTheProcessFileSystem) {
  const std::optional<testing_support::OtherUser> nobody = testing_support::Nobody();
  if (!nobody) GTEST_SKIP() << testing_support::kNoOtherUser;
  fs::permissions(root_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  for (const bool as_nobody : {false, true}) {
    SCOPED_TRACE(as_nobody ? "as nobody" : "as root");
    const fs::path top = root_ / (as_nobody ? "nobodys" : "roots");
    fs::create_directories(top);
    if (as_nobody) {
      ASSERT_EQ(chown(top.c_str(), nobody->uid, nobody->gid), 0);
    }
    testing_support::Gate gate;
    testing_support::ChangeInChild child(
        [&](std::string* why) -> HRESULT {
          if (unshare(CLONE_NEWNS) != 0 ||
              mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
              umount2("/proc", MNT_DETACH) != 0)
            return *why = "no mount namespace of its own", S_FALSE;
          umask(0777);
          if (as_nobody && !testing_support::Become(*nobody))
            return *why = "cannot become nobody", E_FAIL;
          WalkedPath walked;
          const Walk walk = walked.Go((top / "a" / "b" / "reg").string(), {.make_folders = true});
          *why = "walk " + std::to_string(static_cast<int>(walk)) + ", error " +
                 std::to_string(walked.Error());
          return walk == Walk::Missing && walked.Folder() >= 0 ? S_OK : E_FAIL;
        },
        gate);
    gate.Open();
    const testing_support::ChildChange c = child.Wait();
    if (c.hr == S_FALSE) GTEST_SKIP() << c.why;
    ASSERT_EQ(c.hr, S_OK) << c.why;
    for (const fs::path& made : {top / "a", top / "a" / "b"}) {
      struct stat status {};
      ASSERT_EQ(stat(made.c_str(), &status), 0) << made;
      EXPECT_EQ(status.st_mode & 07777, 0755u) << made;
      EXPECT_EQ(status.st_uid, as_nobody ? nobody->uid : 0u) << made;
    }
  }
}

}  // namespace
