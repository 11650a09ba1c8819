// After a module's load, an object that the loader added is a file checked only where it was
// mapped from the very file checked: the same device and inode, as /proc/self/maps shows both. Not
// the same inode number alone, which a file of another file system may have too, nor the same path
// that the list shows, which a file mounted over the one checked keeps. Each load runs in a child
// of the test's, in a mount namespace of its own, where the test mounts what it needs.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "ddhost_process.h"
#include "load_observing.h"
#include "other_user.h"
#include "platform/trust/module_file.h"
#include "search_object.h"
#include "search_programs.h"
#include "store_processes.h"

namespace {

namespace fs = std::filesystem;
using testing_support::List;

// The line that refuses a module after its load, whose library libdep.so the loader took at
// `taken`, mapped from another user's file there (`user`'s).
std::string TakenUnchecked(const fs::path& taken, const testing_support::OtherUser& user) {
  return testing_support::HeldOfNobody(taken.string(), user, true);
}

// A row's files: the module, which needs libdep.so along its RUNPATH, the folder x (a tmpfs of
// its own, empty), then its own folder lib (a tmpfs of its own, with root's libdep.so, a copy of
// `ours`, the first file made there); another user's libdep.so.
struct Files {
  fs::path module, x, lib, ours, theirs;
};

// In a child: takes a mount namespace of its own, where nothing it mounts is seen elsewhere.
bool OwnMounts() {
  return unshare(CLONE_NEWNS) == 0 &&
         mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Why `what` cannot be mounted at `at`.
std::string Unmounted(const char* what, const fs::path& at) {
  return "cannot mount " + std::string(what) + " at " + at.string() + ": " + std::strerror(errno);
}

// At the hand-over: another user's libdep.so made in x, a tmpfs of its own, as the first file
// there, as root's was in lib, which gives it the inode number of the one checked, on another
// device. S_FALSE, with why, where tmpfs numbers them otherwise here.
HRESULT MadeWithTheNumberOfTheOneChecked(const Files& files, std::string* why) {
  const fs::path made = files.x / "libdep.so", checked = files.lib / "libdep.so";
  std::error_code ec;
  struct stat theirs {};
  struct stat ours {};
  struct stat copy {};
  if (!fs::copy_file(files.theirs, made, ec) || stat(files.theirs.c_str(), &theirs) != 0 ||
      chown(made.c_str(), theirs.st_uid, theirs.st_gid) != 0 || stat(made.c_str(), &copy) != 0 ||
      stat(checked.c_str(), &ours) != 0)
    return *why = "cannot make " + made.string(), E_FAIL;
  if (copy.st_dev == ours.st_dev) return *why = "x and lib are one file system", E_FAIL;
  if (copy.st_ino != ours.st_ino)
    return *why = "tmpfs numbers the first file of each of its mounts otherwise here (" +
                  std::to_string(copy.st_ino) + " and " + std::to_string(ours.st_ino) +
                  "), so no file of another file system with the inode number of the one checked "
                  "can be made",
           S_FALSE;
  return S_OK;
}

// At the hand-over: another user's libdep.so mounted over the one checked in lib.
HRESULT MountedOverTheOneChecked(const Files& files, std::string* why) {
  const fs::path checked = files.lib / "libdep.so";
  if (mount(files.theirs.c_str(), checked.c_str(), nullptr, MS_BIND, nullptr) != 0)
    return *why = Unmounted("another user's library", checked), E_FAIL;
  return S_OK;
}

// A row: what is done at the hand-over, in the child (S_FALSE, with why, where it cannot be done
// here, which passes the row over), and whether the loader then takes the library in x, or the one
// at the path of the library checked in lib.
struct Row {
  const char* what;
  HRESULT (*at_hand_over)(const Files&, std::string*);
  bool in_x;
};

// The row loaded now, and what its hand-over came to (the observer takes no context).
const Files* files_now = nullptr;
const Row* row_now = nullptr;
HRESULT handed_over = E_FAIL;
std::string hand_over_why;

void AtHandOver(platform::ModuleLoad step, const std::string& path) {
  if (step == platform::ModuleLoad::Loading && path == files_now->module.string())
    handed_over = row_now->at_hand_over(*files_now, &hand_over_why);
}

// Another user's library that the loader takes after the module's checks, as the module is handed
// over (only root can put it there, in folders of root's), whose mapping shows the inode number of
// the library checked, on another device; or the path of the library checked, as it is mounted
// over that one. Its code runs as it loads, but the module's classes are not used, and the line
// names the library and what the check found at its path.
TEST(MappedFileMountTest, AFileThatOnlyLooksLikeTheOneCheckedServesNoClass) {
  const std::optional<testing_support::OtherUser> nobody = testing_support::Nobody();
  if (!nobody) GTEST_SKIP() << testing_support::kNoOtherUser;
  const testing_support::ChildChange own = testing_support::ChangeAs(
      std::nullopt, [](std::string*) -> HRESULT { return OwnMounts() ? S_OK : E_FAIL; });
  if (own.hr != S_OK)
    GTEST_SKIP() << "needs a mount namespace of a child's own, which the system does not give";
  const Row rows[] = {
      {"another user's library on another file system with the inode number of the one checked",
       &MadeWithTheNumberOfTheOneChecked, true},
      {"another user's library mounted over the one checked", &MountedOverTheOneChecked, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const testing_support::TempFolder temp;
    const Files files{temp.Path() / "module" / "m.so", temp.Path() / "x",
                      temp.Path() / "module" / "lib", temp.Path() / "ours.so",
                      temp.Path() / "theirs.so"};
    fs::create_directories(files.x);
    fs::create_directories(files.lib);
    ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(
        files.module, {"m.so", {"libdep.so"}, List::Runpath, files.x.string() + ":$ORIGIN/lib"}));
    for (const fs::path& library : {files.ours, files.theirs})
      ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(
          library, {"libdep.so", {}, List::None, {}, "libdep.so"}));
    ASSERT_EQ(chown(files.theirs.c_str(), nobody->uid, nobody->gid), 0);
    const fs::path mark = temp.Path() / "mark";
    const testing_support::Setting marking("DD_ORIGIN_LOADED", mark.string());
    files_now = &files;
    row_now = &row;
    handed_over = E_FAIL;
    hand_over_why = "the module was not handed over";
    const testing_support::ChildChange loaded =
        testing_support::ChangeAs(std::nullopt, [&](std::string* why) -> HRESULT {
          if (!OwnMounts()) return *why = "no mount namespace of its own", E_FAIL;
          for (const fs::path& folder : {files.x, files.lib})
            if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "mode=0755") != 0)
              return *why = Unmounted("a tmpfs", folder), E_FAIL;
          std::error_code ec;
          if (!fs::copy_file(files.ours, files.lib / "libdep.so", ec))
            return *why = "cannot copy root's library into " + files.lib.string(), E_FAIL;
          const testing_support::Observing observing(&AtHandOver);
          void* handle = nullptr;
          const HRESULT hr = platform::OpenRegisteredModule(files.module.string(), &handle, why);
          if (handed_over != S_OK) return *why = hand_over_why + " (" + *why + ")", handed_over;
          return hr;
        });
    if (loaded.hr == S_FALSE) {
      testing_support::PassedOver(row.what, loaded.why);
      continue;
    }
    const fs::path taken = (row.in_x ? files.x : files.lib) / "libdep.so";
    EXPECT_EQ(loaded.hr, E_ACCESSDENIED) << loaded.why;
    EXPECT_EQ(loaded.why, TakenUnchecked(taken, *nobody));
    EXPECT_EQ(testing_support::TakeMark(mark), taken.string() + "\n" + files.module.string() + "\n")
        << "the loader did not take the other user's library";
  }
}

}  // namespace
