// The folders in which the loader looks for a module's libraries by their names, held to the rule
// that no one but the caller and root may add a name there: where the way to such a folder runs
// into a file, or anything else that is not a folder, the deepest folder the walk reached is held
// to it, as whoever may write there may put a folder in that file's place; a sticky folder that
// a group may write goes by the group rule, as one that is not sticky; and a sticky folder that
// every user may write is refused with a line that says what anyone may put there even where the
// library is in it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ddhost_process.h"
#include "module_copy.h"
#include "other_user.h"
#include "platform/trust/checked_file.h"
#include "platform/trust/held_descriptors.h"
#include "platform/trust/module_file.h"
#include "platform/trust/path_walk.h"
#include "platform/trust/search_folders.h"
#include "platform/trust/words.h"
#include "search_object.h"
#include "store_processes.h"
#include "user_database.h"

namespace {

namespace fs = std::filesystem;
using testing_support::List;

// Replaces each "{row}" in `text` by `row`.
std::string WithRow(std::string text, const std::string& row) {
  for (std::size_t at = text.find("{row}"); at != std::string::npos;
       at = text.find("{row}", at + row.size()))
    text.replace(at, 5, row);
  return text;
}

// Whether `fd` is open on the file at `path`.
bool Same(int fd, const fs::path& path) {
  struct stat open {
  }, named{};
  return fd >= 0 && fstat(fd, &open) == 0 && stat(path.c_str(), &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// One folder reached along two paths is looked at once, but only while it is the same folder: a
// folder put in the place of one looked at along one path (by you or root, between two looks)
// is looked at anew along the other, and its files are not taken for missing.
TEST(SearchFoldersTest, AFolderPutInPlaceOfOneLookedAtIsTheNewOne) {
  testing_support::TempFolder temp;
  const fs::path a = temp.Path() / "a", p1 = temp.Path() / "p1", p2 = temp.Path() / "p2";
  fs::create_directories(a);
  fs::create_directory_symlink("a", p1);
  fs::create_directory_symlink("a", p2);
  platform::HeldDescriptors held([] {});
  platform::SearchFolders folders(&held);
  platform::FolderLook look = platform::FolderLook::Missing;
  std::string why;
  ASSERT_EQ(folders.Look("libx.so", p1.string(), {p1.string()}, &look, &why), S_OK) << why;
  ASSERT_EQ(look, platform::FolderLook::There);
  fs::rename(a, temp.Path() / "old");
  fs::create_directories(a);
  std::ofstream(a / "libx.so") << "x";
  ASSERT_EQ(folders.Look("libx.so", p2.string(), {p2.string()}, &look, &why), S_OK) << why;
  ASSERT_EQ(look, platform::FolderLook::There);
  EXPECT_FALSE(folders.Absent((p2 / "libx.so").string()));
}

// A walk to a folder that is not there, or that cannot be one as something else stands on the
// way, ends Missing and records the deepest folder it reached: the one in which a folder made in
// that part's place would make the path lead somewhere.
TEST(WalkReachTest, TheDeepestFolderReachedIsRecordedWhereTheWayEndsAtWhatIsNoFolder) {
  testing_support::TempFolder temp;
  const fs::path base = temp.Path(), s = base / "s", elsewhere = base / "elsewhere";
  fs::create_directories(s / "d");
  fs::create_directories(elsewhere);
  fs::permissions(s, fs::perms(01777));
  std::ofstream(s / "f") << "a file";
  std::ofstream(s / "d" / "f") << "a file";
  std::ofstream(elsewhere / "f") << "a file";
  ASSERT_EQ(mkfifo((s / "p").c_str(), 0644), 0) << std::strerror(errno);
  fs::create_symlink(elsewhere / "f", s / "l");
  fs::create_symlink("/dev/null", s / "null");
  struct Row {
    const char* what;
    std::string path;  // relative to the test's folder
    fs::path reached;
    int error;
  };
  const std::vector<Row> rows = {
      {"a file on the way", "s/f/lib/", s, ENOTDIR},
      {"a file on the way of a path that does not end in a folder", "s/f/lib", s, ENOTDIR},
      {"a file where the path names a folder", "s/f/", s, ENOTDIR},
      {"a file two folders down", "s/d/f/lib/", s / "d", ENOTDIR},
      {"a file reached after \"..\"", "s/d/../f/lib/", s, ENOTDIR},
      {"a named pipe on the way", "s/p/lib/", s, ENOTDIR},
      {"a link to a file in another folder", "s/l/lib/", elsewhere, ENOTDIR},
      {"a link to a device", "s/null/lib/", "/dev", ENOTDIR},
      {"a folder that is not there", "s/none/lib/", s, ENOENT},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    platform::WalkedPath walked;
    ASSERT_EQ(walked.Go((base / row.path).string(), {}), platform::Walk::Missing);
    EXPECT_EQ(walked.Error(), row.error);
    EXPECT_EQ(walked.ReachedPath(), row.reached.string());
    EXPECT_TRUE(Same(walked.Reached(), row.reached)) << "the folder reached is not open";
  }
}

// A folder that another user could put a library into, as each row of the tables makes it.
struct Folder {
  mode_t mode;
  gid_t group;  // of the test's user database (user_database.h)
};

// The group ids of the test's user database: root's own group, the peer's primary group (the
// peer is in it), and one that no user is in.
constexpr gid_t kRoots = 0;
constexpr gid_t kPeers = testing_support::kPeersPrimary;
constexpr gid_t kNoOnes = testing_support::kMemberless;

// The tests that need another user's file, and a user database of their own, so that who is in a
// group is what the database says (user_database.h).
class SearchFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nobody_ = testing_support::Nobody();
    if (!nobody_) GTEST_SKIP() << testing_support::kNoOtherUser;
    database_ = temp_.Path() / "database";
    testing_support::WriteUserDatabase(database_);
    if (!testing_support::CanUseUserDatabase(database_))
      GTEST_SKIP() << "needs a mount namespace of a child's own, which the system does not give";
  }

  // Runs `what` in a process of its own, as root, or as `user` where given, with the test's user
  // database in place of the system's.
  testing_support::ChildChange InDatabase(
      const std::function<HRESULT(std::string*)>& what,
      const std::optional<testing_support::OtherUser>& user = std::nullopt) {
    const fs::path database = database_;
    return testing_support::ChangeAs(std::nullopt, [&](std::string* why) -> HRESULT {
      if (!testing_support::UseUserDatabase(database))
        return *why = "cannot use the test's user database", E_UNEXPECTED;
      if (user && !testing_support::Become(*user))
        return *why = "cannot become the other user", E_UNEXPECTED;
      return what(why);
    });
  }

  // Makes the folder `path` as `folder` says, root's.
  static void Make(const fs::path& path, const Folder& folder) {
    fs::create_directories(path);
    ASSERT_EQ(chown(path.c_str(), 0, folder.group), 0) << path;
    ASSERT_EQ(chmod(path.c_str(), folder.mode), 0) << path;
  }

  testing_support::TempFolder temp_;
  fs::path database_;
  std::optional<testing_support::OtherUser> nobody_;
};

// The line that refuses the folder `folder` of mode `mode` that a group with another member may
// write, for a library, up to how to go on.
std::string PeersMayWriteFolder(const std::string& folder, const std::string& mode) {
  return "its group (ddprimary) may write the folder " + folder + " (mode " + mode +
         "), and user ddpeer (uid 4100) is in that group, who could put other code there, and its "
         "code would run as you; ";
}

// The same, whole, for the folder's owner (root).
std::string PeersMayWrite(const std::string& folder, const std::string& mode) {
  return PeersMayWriteFolder(folder, mode) + "take that right away (chmod g-w " + folder + ")";
}

// The line that refuses the folder {row}`below` that every user may write, for a library.
std::string EveryUserMayAdd(const std::string& below) {
  return "every user may add files and folders to the folder {row}" + below +
         " (mode 1777), where the loader looks for libraries by their names: anyone may make a "
         "subfolder such as glibc-hwcaps there, which the loader tries before the folder itself, "
         "or put a library there of a name that is not there yet, and the loader takes theirs, "
         "and its code would run as you; move the module and its libraries to a folder of your "
         "own or root's";
}

// Whatever of the walk's exception a sticky folder has, one that the loader searches is held to
// the rule of a folder that is not sticky: a group that may write it must be its owner's own,
// and every user may not write it; the line says what is wrong and how to go on.
TEST_F(SearchFolderTest, AStickyFolderIsHeldToTheRuleOfOneThatIsNotSticky) {
  struct Row {
    const char* what;
    Folder folder;
    std::string says;  // empty where the folder may be searched
  };
  const std::vector<Row> rows = {
      {"a sticky folder that only its owner may write", {01755, kPeers}, {}},
      {"a sticky folder that its owner's own group may write", {01775, kRoots}, {}},
      {"a sticky folder that a group with another member may write",
       {01775, kPeers},
       PeersMayWrite("{row}", "1775")},
      {"a sticky folder that such a group may write but not list",
       {01730, kPeers},
       PeersMayWrite("{row}", "1730")},
      {"a sticky folder that a group of no one's may write",
       {01770, kNoOnes},
       "its group (ddmemberless) may write the folder {row} (mode 1770), which is not its owner's "
       "own group"},
      {"a sticky folder that every user may write", {01777, kRoots}, EveryUserMayAdd("")},
      {"a sticky folder that every user but its group may write", {01757, kRoots}, "every user"},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const fs::path folder = temp_.Path() / ("row" + std::to_string(++n));
    ASSERT_NO_FATAL_FAILURE(Make(folder, row.folder));
    const testing_support::ChildChange searched = InDatabase([&folder](std::string* why) {
      const platform::Descriptor fd(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
      struct stat status {};
      if (!fd || fstat(fd.Get(), &status) != 0) return *why = "cannot open it", E_UNEXPECTED;
      platform::Refusal refusal;
      if (platform::SearchFolderMayBeUsed(fd.Get(), status, folder.string(), &refusal)) return S_OK;
      *why = platform::RefusalWords(refusal, platform::kLibrarySubject.refusal);
      return E_ACCESSDENIED;
    });
    if (row.says.empty()) {
      EXPECT_EQ(searched.hr, S_OK) << searched.why;
      continue;
    }
    EXPECT_EQ(searched.hr, E_ACCESSDENIED) << searched.why;
    const std::string says = WithRow(row.says, folder.string());
    EXPECT_EQ(searched.why.rfind(says, 0), 0u) << searched.why << "\ndoes not begin with\n" << says;
  }
}

// A module's search list names a folder that a row makes, through what the row puts on the way;
// the module's library is in the module's own folder, which the list names after it. A module
// whose list reaches a folder that anyone but root may add to is refused before any code runs,
// with the line that names that folder; else it loads.
TEST_F(SearchFolderTest, AModuleIsRefusedWhereItsSearchReachesAFolderOthersMayAddTo) {
  struct Row {
    const char* what;
    Folder folder;        // the folder {row}/s
    std::string entry;    // the list's entry before $ORIGIN, under {row}
    bool theirs_file;     // {row}/s/f is a file of another user's
    std::string refused;  // the line, after "its library libdep.so: "; empty where it loads
  };
  const std::string every = EveryUserMayAdd("/s");
  auto peers = [](const char* mode) { return PeersMayWrite("{row}/s", mode); };
  const std::vector<Row> rows = {
      {"a way through another user's file in a sticky folder that every user may write",
       {01777, kRoots},
       "s/f/lib",
       true,
       every},
      {"a way through another user's file in a sticky folder that only root may write",
       {01755, kRoots},
       "s/f/lib",
       true,
       {}},
      {"a way through a file in a sticky folder that a group with another member may write",
       {01770, kPeers},
       "s/f/lib",
       false,
       peers("1770")},
      {"a sticky folder that a group with another member may write",
       {01775, kPeers},
       "s",
       false,
       peers("1775")},
      {"a folder not there, in such a sticky folder",
       {01775, kPeers},
       "s/lib",
       false,
       peers("1775")},
      {"a sticky folder that its owner's own group may write", {01775, kRoots}, "s", false, {}},
      {"the module's own sticky folder that every user may write, its library in it",
       {01777, kRoots},
       "",
       false,
       every},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const fs::path folder = temp_.Path() / ("row" + std::to_string(++n));
    const fs::path s = folder / "s";
    ASSERT_NO_FATAL_FAILURE(Make(s, row.folder));
    std::ofstream(s / "f") << "a file";
    if (row.theirs_file) {
      ASSERT_EQ(chown((s / "f").c_str(), nobody_->uid, nobody_->gid), 0);
    }
    // The module and its library: in {row}/own, or in {row}/s itself.
    const fs::path own = row.entry.empty() ? s : folder / "own";
    const std::string list =
        row.entry.empty() ? "$ORIGIN" : (folder / row.entry).string() + ":$ORIGIN";
    ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(
        own / "m.so", {"m.so", {"libdep.so"}, List::Runpath, list}));
    ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(
        own / "libdep.so", {"libdep.so", {}, List::None, {}, "libdep.so"}));
    const fs::path mark = folder / "mark";
    const testing_support::Setting marking("DD_ORIGIN_LOADED", mark.string());
    const testing_support::ChildChange loaded = InDatabase([&own](std::string* why) {
      void* handle = nullptr;
      return platform::OpenRegisteredModule((own / "m.so").string(), &handle, why);
    });
    if (row.refused.empty()) {
      EXPECT_EQ(loaded.hr, S_OK) << loaded.why;
      EXPECT_TRUE(fs::exists(mark)) << "the module did not run";
      continue;
    }
    EXPECT_EQ(loaded.hr, E_ACCESSDENIED) << loaded.why;
    EXPECT_EQ(loaded.why, "its library libdep.so: " + WithRow(row.refused, folder.string()));
    EXPECT_FALSE(fs::exists(mark)) << "code of the module or its library ran";
  }
}

// A library needed by an absolute path where nothing is, in a sticky folder that a group with
// another member may write, or in a folder not there in such a sticky folder, for a host that
// does not own that folder (the folder root's, the host nobody's): that folder is held to the rule
// of a folder the loader searches, as anyone in the group could put a library at the path, and
// the line says to ask its owner to take that right away, or to put the library at that path in a
// folder of one's own or root's. Nothing of the loader's own list (LD_LIBRARY_PATH, the program's
// RPATH) leads there, and the line names none of it.
TEST_F(SearchFolderTest, ANeededPathWhereNothingIsIsAdvisedForItsOwnFolder) {
  // The host, nobody, walks to the module through the test's folder.
  fs::permissions(temp_.Path(), fs::perms(0755));
  struct Row {
    const char* what;
    std::string needed;  // under {row}
  };
  const Row rows[] = {
      {"nothing at the path in the sticky folder", "s/libdep.so"},
      {"a folder on the way not there in the sticky folder", "s/lib/libdep.so"},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const fs::path folder = temp_.Path() / ("row" + std::to_string(++n));
    const std::string s = (folder / "s").string(), needed = (folder / row.needed).string();
    ASSERT_NO_FATAL_FAILURE(Make(s, {01775, kPeers}));
    const fs::path module = folder / "own" / "m.so";
    ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(module, {"m.so", {needed}}));
    const testing_support::ChildChange loaded = InDatabase(
        [&module](std::string* why) {
          void* handle = nullptr;
          return platform::OpenRegisteredModule(module.string(), &handle, why);
        },
        nobody_);
    EXPECT_EQ(loaded.hr, E_ACCESSDENIED) << loaded.why;
    EXPECT_EQ(loaded.why, "its library " + needed + ": " + PeersMayWriteFolder(s, "1775") +
                              "ask user root (uid 0), its owner, to take that right away (chmod "
                              "g-w " +
                              s +
                              "), or put that library at that path in a folder of your own or "
                              "root's, or link what needs it with its libraries by their names");
  }
}

}  // namespace
