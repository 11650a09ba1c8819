// A module and its libraries loaded in one load, as the loader alone loads them: the libraries
// it finds in its own order (LD_LIBRARY_PATH before an object's RUNPATH, the main program's
// RPATH as the loader keeps it), and bound as it binds them. Each case is compared with what the
// loader alone does.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "ddhost_process.h"
#include "module_copy.h"
#include "other_user.h"
#include "platform/trust/loader_cache.h"
#include "platform/trust/module_file.h"
#include "search_object.h"
#include "search_programs.h"
#include "store_processes.h"

namespace {

namespace fs = std::filesystem;
using testing_support::kCached;
using testing_support::List;
using testing_support::Result;
using testing_support::RunWith;
using testing_support::TakeMark;

// A root's module with RUNPATH $ORIGIN needs libq.so, which lies beside it and names itself by no
// DT_SONAME, or by another name, or by that one. Another user keeps a libq.so where the loader
// looks first, along LD_LIBRARY_PATH: in a folder of theirs, in a sticky folder, or in the current
// folder, sticky, that an empty entry names. The loader alone runs the other user's library; the
// platform refuses the module before anything of it runs, naming the folder or the entry. Without
// LD_LIBRARY_PATH the module loads with the library beside it.
TEST(LibraryPathOrderTest, AnotherUsersLibraryAlongItNeverRuns) {
  const std::optional<testing_support::OtherUser> nobody = testing_support::Nobody();
  if (!nobody) GTEST_SKIP() << testing_support::kNoOtherUser;
  const testing_support::TempFolder temp;
  const fs::path own = temp.Path() / "own", theirs = temp.Path() / "theirs";
  const fs::path sticky = temp.Path() / "sticky";
  fs::create_directories(theirs);
  ASSERT_EQ(chown(theirs.c_str(), nobody->uid, nobody->gid), 0);
  fs::create_directories(sticky);
  fs::permissions(sticky, fs::perms(01777));
  for (const fs::path& folder : {theirs, sticky}) {
    ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(folder / "libq.so", {"libq.so"}));
    ASSERT_EQ(chown((folder / "libq.so").c_str(), nobody->uid, nobody->gid), 0);
  }
  const fs::path mark = temp.Path() / "mark";
  const testing_support::Setting marking("DD_ORIGIN_LOADED", mark.string());
  const std::string uid = std::to_string(nobody->uid);
  struct Case {
    const char* what;
    std::vector<std::string> library_path;
    fs::path here;
    fs::path taken;       // the library the loader alone takes
    std::string refused;  // the start of the platform's line
  };
  const Case cases[] = {
      {"a folder of another user's",
       {theirs.string()},
       {},
       theirs / "libq.so",
       "its library libq.so" + testing_support::AlongLoaders(theirs.string()) + ": the folder " +
           theirs.string() + " is owned by user nobody (uid " + uid +
           "), not root, who could put other code there, and its code would run as you; start "
           "the host with no such folder on LD_LIBRARY_PATH, from a program whose RPATH "
           "(DT_RPATH) names none"},
      {"a sticky folder",
       {sticky.string()},
       {},
       sticky / "libq.so",
       "its library libq.so" + testing_support::AlongLoaders(sticky.string()) +
           ": every user may add files and folders to the folder " + sticky.string() +
           " (mode 1777)"},
      {"an empty entry, the current folder sticky",
       {":/dd-not-there"},
       sticky,
       "libq.so",
       testing_support::LoaderEntry("libq.so", ".", "whatever folder the process runs in")},
  };
  // With an RPATH instead, which the loader searches first, it takes the library beside the
  // module: the folders after it are no less checked, as the loader passes over a folder it once
  // found missing, and goes on.
  for (const List list : {List::Runpath, List::Rpath})
    for (const std::optional<std::string>& soname :
         {std::optional<std::string>(), std::optional<std::string>("libq.so.1"),
          std::optional<std::string>("libq.so")}) {
      SCOPED_TRACE(std::string(list == List::Rpath ? "RPATH" : "RUNPATH") +
                   ", the library beside the module names itself " + soname.value_or("by no name"));
      fs::remove_all(own);
      ASSERT_NO_FATAL_FAILURE(
          testing_support::WriteSearchObject(own / "m.so", {"m.so", {"libq.so"}, list, "$ORIGIN"}));
      ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(
          own / "libq.so", {"libq.so", {}, List::None, {}, soname}));
      const std::string module = (own / "m.so").string();
      for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path taken = list == List::Rpath ? own / "libq.so" : c.taken;
        const Result alone = RunWith({"origin_open", module}, c.library_path, c.here);
        ASSERT_EQ(alone.status, 0) << alone.err;
        ASSERT_EQ(TakeMark(mark), taken.string() + "\n" + module + "\n")
            << "the loader alone takes another library";
        const Result platform = RunWith({"platform_open", module}, c.library_path, c.here);
        EXPECT_EQ(platform.status, 1) << platform.err;
        EXPECT_TRUE(platform.err.starts_with(c.refused)) << platform.err;
        EXPECT_EQ(TakeMark(mark), "") << "code of the module or of a library ran";
      }
      const Result platform = RunWith({"platform_open", module}, {});
      EXPECT_EQ(platform.status, 0) << platform.err;
      EXPECT_EQ(TakeMark(mark), (own / "libq.so").string() + "\n" + module + "\n");
    }
}

// A folder of LD_LIBRARY_PATH, root's, whose libfoo.so is a symbolic link to a library in another
// folder with RUNPATH $ORIGIN/../lib: the loader reads that $ORIGIN as the folder where it opened
// the link, and looks for libbar.so in the folder beside it, not beside the folder that the link
// leads to. Where that folder is sticky and another user put libbar.so there, the loader alone
// runs theirs, and the platform refuses the module before anything of it runs, naming the
// folder; where every file is root's, the module loads with that library, as under the loader
// alone.
TEST(LibraryPathOrderTest, ALibraryOpenedAtALinkAlongItSearchesFromTheLinksFolder) {
  const std::optional<testing_support::OtherUser> nobody = testing_support::Nobody();
  if (!nobody) GTEST_SKIP() << testing_support::kNoOtherUser;
  const testing_support::TempFolder temp;
  const fs::path path = temp.Path() / "path", beside = temp.Path() / "lib";
  const fs::path target = temp.Path() / "v" / "x" / "libfoo.so";
  const fs::path module = temp.Path() / "own" / "m.so";
  ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(module, {"m.so", {"libfoo.so"}}));
  ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(
      target, {"libfoo.so", {"libbar.so"}, List::Runpath, "$ORIGIN/../lib", "libfoo.so"}));
  fs::create_directories(path);
  fs::create_symlink("../v/x/libfoo.so", path / "libfoo.so");
  const fs::path mark = temp.Path() / "mark";
  const testing_support::Setting marking("DD_ORIGIN_LOADED", mark.string());
  const auto write_bar = [](const fs::path& file) {
    testing_support::WriteSearchObject(file, {"libbar.so", {}, List::None, {}, "libbar.so"});
  };
  const fs::path taken = beside / "libbar.so";
  ASSERT_NO_FATAL_FAILURE(write_bar(taken));
  for (const bool theirs : {false, true}) {
    SCOPED_TRACE(theirs ? "another user's library in a sticky folder" : "every file root's");
    if (theirs) {
      // And root's beside the folder that the link leads to, where its list leads from there.
      ASSERT_NO_FATAL_FAILURE(write_bar(temp.Path() / "v" / "lib" / "libbar.so"));
      ASSERT_EQ(chown(taken.c_str(), nobody->uid, nobody->gid), 0);
      fs::permissions(beside, fs::perms(01777));
    }
    const Result alone = RunWith({"origin_open", module.string()}, {path.string()});
    ASSERT_EQ(alone.status, 0) << alone.err;
    const std::string loaded = TakeMark(mark);
    ASSERT_EQ(loaded.substr(0, loaded.find('\n')), (path / "../lib/libbar.so").string())
        << "the loader alone takes another library";
    const Result platform = RunWith({"platform_open", module.string()}, {path.string()});
    if (!theirs) {
      EXPECT_EQ(platform.status, 0) << platform.err;
      EXPECT_EQ(TakeMark(mark), loaded);
      continue;
    }
    EXPECT_EQ(platform.status, 1) << platform.err;
    EXPECT_EQ(platform.err, "its library libfoo.so at " + (path / "libfoo.so").string() +
                                testing_support::AlongLoaders(path.string()) +
                                ": its library libbar.so: " +
                                testing_support::EveryUserMayAdd(beside.string()) + "\n");
    EXPECT_EQ(TakeMark(mark), "") << "code of the module or of a library ran";
  }
}

// LD_LIBRARY_PATH as the loader reads it at a program's start: of several in the environment the
// last, and a folder it names twice once. The platform then expects the loader's own list, and
// loads the module with the library that the loader alone takes.
TEST(LibraryPathOrderTest, IsReadAsTheLoaderReadsIt) {
  const testing_support::TempFolder temp;
  const fs::path own = temp.Path() / "own", first = temp.Path() / "first";
  const fs::path last = temp.Path() / "last";
  ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(
      own / "m.so", {"m.so", {"libq.so", "libr.so"}, List::Runpath, "$ORIGIN"}));
  for (const fs::path& folder : {first, last})
    for (const char* name : {"libq.so", "libr.so"})
      ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(folder / name, {name}));
  const fs::path mark = temp.Path() / "mark";
  const testing_support::Setting marking("DD_ORIGIN_LOADED", mark.string());
  const std::string module = (own / "m.so").string();
  const std::vector<std::vector<std::string>> environments = {
      {first.string(), last.string()},
      {last.string() + ":" + first.string() + ":" + last.string()},
      {first.string() + ":" + first.string() + "/:" + last.string()},
      {first.string(), last.string() + ";" + last.string() + ":" + first.string()},
  };
  for (const std::vector<std::string>& environment : environments) {
    std::string said;
    for (const std::string& path : environment) said += " LD_LIBRARY_PATH=" + path;
    SCOPED_TRACE(said);
    const Result alone = RunWith({"origin_open", module}, environment);
    ASSERT_EQ(alone.status, 0) << alone.err;
    const std::string taken = TakeMark(mark);
    const Result platform = RunWith({"platform_open", module}, environment);
    EXPECT_EQ(platform.status, 0) << platform.err;
    EXPECT_EQ(TakeMark(mark), taken);
  }
  // A relative entry, which the loader reads from the current folder, is refused, named as the
  // loader keeps it.
  const Result refused =
      RunWith({"platform_open", module}, {first.string() + ":" + first.string() + ":lib/"});
  EXPECT_EQ(refused.status, 1) << refused.err;
  EXPECT_EQ(refused.err, testing_support::LoaderEntry("libq.so", "lib",
                                                      "a relative path, which the loader reads "
                                                      "from whatever folder the process runs in") +
                             "\n");
  EXPECT_EQ(TakeMark(mark), "") << "code of the module or of a library ran";
}

// A text where LD_LIBRARY_PATH names a folder (a linker script such as a development package
// leaves as libq.so), with the module's own libq.so beside it: the loader tries the text first and
// stops there, alone or through the platform, with nothing run; the platform's line says, after
// the loader's words, what the check found at that file, along which folders, and how to go on,
// whether the folder is named as the walk reaches it or by a way through another ("own/../").
TEST(LibraryPathOrderTest, ATextAlongItIsSaidToStopTheLoader) {
  const testing_support::TempFolder temp;
  const fs::path own = temp.Path() / "own", scripts = temp.Path() / "scripts";
  ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(
      own / "m.so", {"m.so", {"libq.so"}, List::Runpath, "$ORIGIN"}));
  ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(own / "libq.so", {"libq.so"}));
  fs::create_directories(scripts);
  std::ofstream(scripts / "libq.so") << "INPUT ( libq.so.1 )\n";
  const fs::path mark = temp.Path() / "mark";
  const testing_support::Setting marking("DD_ORIGIN_LOADED", mark.string());
  const std::string module = (own / "m.so").string();
  for (const fs::path& listed : {scripts, own / ".." / "scripts"}) {
    SCOPED_TRACE(listed);
    const Result alone = RunWith({"origin_open", module}, {listed.string()});
    ASSERT_NE(alone.status, 0) << "the loader alone took the module";
    const std::string stopped = (listed / "libq.so").string() + ": file too short";
    ASSERT_EQ(alone.err, stopped + "\n");
    const Result platform = RunWith({"platform_open", module}, {listed.string()});
    EXPECT_EQ(platform.status, 2) << platform.err;
    EXPECT_EQ(
        platform.err,
        stopped +
            "; the check found there a text, not a library: a linker script, say, which only "
            "the link editor reads, looked for in " +
            listed.string() +
            ", a folder that the loader searches for every library (LD_LIBRARY_PATH, the main "
            "program's RPATH and its default folders): the loader tries it before any library "
            "of that name, and stops there; take it out of the way, or start the host with no "
            "such folder on LD_LIBRARY_PATH, from a program whose RPATH (DT_RPATH) names none\n");
    EXPECT_EQ(TakeMark(mark), "") << "code of the module or of a library ran";
  }
}

// Loads `module` in a process of its own, through the platform or by the loader alone: the code
// and words, and what the module wrote to DD_BOUND_MARK.
struct BoundLoad {
  HRESULT hr = E_FAIL;
  std::string why, mark;
};
BoundLoad LoadBound(bool platform, const fs::path& module, const fs::path& mark) {
  const testing_support::Setting marking("DD_BOUND_MARK", mark.string());
  const testing_support::ChildChange child =
      testing_support::ChangeAs(std::nullopt, [&](std::string* why) {
        return testing_support::LoadModule(platform, module.string(), why);
      });
  BoundLoad load{child.hr, child.why, testing_support::ReadFile(mark.string())};
  fs::remove(mark);
  return load;
}

// The loader binds a module and its libraries in one load, the module first: a function that the
// module gives is the one that its library calls, where the library gives one of that name too;
// and a library that uses a function of its sibling's without needing the sibling finds it. The
// platform loads them so, as the loader alone does.
TEST(OneLoadTest, TheModuleAndItsLibrariesAreBoundAsTheLoaderBindsThem) {
  const testing_support::TempFolder temp;
  const fs::path mark = temp.Path() / "mark";
  struct Case {
    const char* module;
    const char* answer;
  };
  for (const Case& c :
       {Case{"bound_hook_module.so", "module\n"}, Case{"bound_uses_module.so", "sibling\n"}}) {
    SCOPED_TRACE(c.module);
    const fs::path module = fs::path(DD_BOUND_FOLDER) / c.module;
    const BoundLoad alone = LoadBound(false, module, mark);
    ASSERT_EQ(alone.hr, S_OK) << alone.why;
    ASSERT_EQ(alone.mark, c.answer);
    const BoundLoad platform = LoadBound(true, module, mark);
    EXPECT_EQ(platform.hr, S_OK) << platform.why;
    EXPECT_EQ(platform.mark, c.answer);
  }
}

// A program whose DT_RPATH names only folders that are not there: the loader drops that list
// after its first look, and no longer says it among its own folders; nor does the platform look
// there, whatever lies above those folders (a sticky folder that every user may write, say, which
// no folder looked in may be). A module that needs a library of the loader's cache loads through
// the platform, as it loads by the loader alone; and so it does where the loader reads no cache,
// and finds the library in its default folders, which come after LD_LIBRARY_PATH in its list.
TEST(ProgramListTest, AnRpathOfMissingFoldersIsNoListOfTheLoaders) {
  if (const std::string why = testing_support::NotInMachineCache({kCached}); !why.empty())
    GTEST_SKIP() << why;
  const testing_support::TempFolder temp;
  const fs::path module = temp.Path() / "m.so", sticky = temp.Path() / "sticky";
  ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(module, {"m.so", {kCached}}));
  fs::create_directories(sticky);
  fs::permissions(sticky, fs::perms(01777));
  const fs::path mark = temp.Path() / "mark";
  const testing_support::Setting marking("DD_ORIGIN_LOADED", mark.string());
  // Its list names two folders in one that the test never makes.
  const fs::path program = temp.Path() / "platform_open_stale";
  for (const fs::path& above : {temp.Path(), sticky}) {
    SCOPED_TRACE("the missing folders in " + above.string());
    const fs::path gone = above / "gone";
    fs::remove(program);
    ASSERT_NO_FATAL_FAILURE(testing_support::WriteProgram(
        program, "platform_open_stale", (gone / "a").string() + ":" + (gone / "b").string()));
    // The program finds the platform along LD_LIBRARY_PATH.
    const Result platform =
        RunWith({program.string(), module.string()}, {fs::path(DD_BIN_DIR).string()});
    EXPECT_EQ(platform.status, 0) << platform.err;
    EXPECT_EQ(TakeMark(mark), module.string() + "\n");
  }
  // No cache: in a mount namespace of a child's own, an empty file in its place.
  const fs::path empty = temp.Path() / "empty.cache";
  std::ofstream(empty).close();
  const testing_support::ChildChange loaded =
      testing_support::ChangeAs(std::nullopt, [&](std::string* why) -> HRESULT {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(empty.c_str(), platform::LoaderCache::kPath, nullptr, MS_BIND, nullptr) != 0)
          return *why = "no mount namespace of its own", S_FALSE;
        const Result platform =
            RunWith({program.string(), module.string()}, {fs::path(DD_BIN_DIR).string()});
        *why = platform.err;
        return platform.status == 0 ? S_OK : E_FAIL;
      });
  if (loaded.hr == S_FALSE) GTEST_SKIP() << loaded.why;
  EXPECT_EQ(loaded.hr, S_OK) << loaded.why;
  EXPECT_EQ(TakeMark(mark), module.string() + "\n");
}

// The last folder that the loader searches for every library (the last of its default folders,
// /usr/lib here) is looked in too: a module that needs a library that lies there alone loads
// through the platform, with that library, as it loads by the loader alone. Which folder that is,
// the loader itself says here, for its own object, apart from the platform's reading of its
// answer. Another folder of the loader's list may lead to the same folder (/lib, a link to usr/lib
// where /lib is merged into /usr), so each load runs in a child of its own with a root of the
// test's, in a mount namespace of its own, that holds the test's folder at its own path and a
// folder of the test's, with the library, at the last folder's path, and nothing at those of the
// other folders of the list. The module and the library need nothing else, not even the C library.
TEST(LoaderListTest, ALibraryInTheLastFolderOfTheLoadersListIsFoundThere) {
  void* own = dlopen(testing_support::SystemLoader().c_str(), RTLD_NOLOAD | RTLD_LAZY);
  ASSERT_NE(own, nullptr) << "the loader gives no handle of its own object";
  const std::vector<std::string> loader = testing_support::LoaderSays(own);
  dlclose(own);
  ASSERT_FALSE(loader.empty()) << "the loader does not say where it looks for every library";
  const fs::path last = loader.back();
  if (!last.is_absolute() || std::count(loader.begin(), loader.end(), loader.back()) > 1)
    GTEST_SKIP() << "the last folder that the loader searches for every library, " << last
                 << ", is no absolute path, or the loader's list names it twice";
  const testing_support::TempFolder temp;
  const fs::path files = temp.Path() / "files", root = temp.Path() / "root";
  const fs::path module = files / "m.so", library = files / "last" / "libdd-last.so";
  ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(
      module, {"m.so", {"libdd-last.so"}, List::None, {}, std::nullopt, {}, 0, false}));
  ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(
      library, {"libdd-last.so", {}, List::None, {}, "libdd-last.so", {}, 0, false}));
  // Each folder of the test's, and where the child's root holds it.
  const std::pair<fs::path, fs::path> binds[] = {
      {"/proc", root / "proc"},
      {files, root / files.relative_path()},
      {library.parent_path(), root / last.relative_path()}};
  for (const auto& [folder, at] : binds) fs::create_directories(at);
  const fs::path mark = files / "mark";
  const testing_support::Setting marking("DD_ORIGIN_LOADED", mark.string());
  const std::string taken = (last / library.filename()).string() + "\n" + module.string() + "\n";
  for (const bool platform : {false, true}) {
    SCOPED_TRACE(platform ? "through the platform" : "by the loader alone");
    const testing_support::ChildChange loaded =
        testing_support::ChangeAs(std::nullopt, [&](std::string* why) -> HRESULT {
          if (unshare(CLONE_NEWNS) != 0 ||
              mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return *why = "no mount namespace of its own", S_FALSE;
          for (const auto& [folder, at] : binds)
            if (mount(folder.c_str(), at.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
              return *why = "cannot put " + folder.string() + " at " + at.string(), E_FAIL;
          if (chroot(root.c_str()) != 0 || chdir("/") != 0)
            return *why = "cannot take " + root.string() + " for its root", E_FAIL;
          return testing_support::LoadModule(platform, module.string(), why);
        });
    if (loaded.hr == S_FALSE) GTEST_SKIP() << loaded.why;
    EXPECT_EQ(loaded.hr, S_OK) << loaded.why;
    EXPECT_EQ(TakeMark(mark), taken);
  }
}

// The folder name that the loader makes of $PLATFORM in a search list, as it says it for an
// object of a list "$ORIGIN/$PLATFORM" (dlinfo's RTLD_DI_SERINFO), loaded in a child of the
// test's: "" where it does not say.
std::string LoadersPlatform(const fs::path& folder) {
  const fs::path object = folder / "platform.so";
  testing_support::WriteSearchObject(object, {"", {}, List::Rpath, "$ORIGIN/$PLATFORM"});
  const testing_support::ChildChange said =
      testing_support::ChangeAs(std::nullopt, [&object](std::string* why) -> HRESULT {
        const std::vector<std::string> folders =
            testing_support::LoaderSays(dlopen(object.c_str(), RTLD_NOW | RTLD_LOCAL));
        if (folders.empty()) return E_FAIL;
        *why = folders.front();
        return S_OK;
      });
  return said.hr == S_OK ? fs::path(said.why).filename().string() : "";
}

// A program whose DT_RPATH names a folder on $ORIGIN, as a program that moves with its libraries
// has, or on $PLATFORM: the loader reads each as the folder it makes of it (the program's own
// folder, this processor's platform name), and says that folder among those it searches for every
// library; so does the platform, which takes the loader's word for it, for every module a search
// of which reaches the program's list (here, for a library the module needs and lies there).
// Root's library there is the module's; another user's refuses the module, naming it.
TEST(ProgramListTest, AnRpathOnTheProgramsOwnFolderIsFollowed) {
  const std::optional<testing_support::OtherUser> nobody = testing_support::Nobody();
  if (!nobody) GTEST_SKIP() << testing_support::kNoOtherUser;
  const testing_support::TempFolder temp;
  const std::string platform_name = LoadersPlatform(temp.Path());
  if (platform_name.empty()) GTEST_SKIP() << "the loader does not say what it reads $PLATFORM as";
  const fs::path bin = temp.Path() / "bin", module = temp.Path() / "module" / "m.so";
  fs::create_directories(bin);
  ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(module, {"m.so", {"libq.so"}}));
  const fs::path mark = temp.Path() / "mark";
  const testing_support::Setting marking("DD_ORIGIN_LOADED", mark.string());
  const std::pair<const char*, fs::path> kinds[] = {{"origin", bin / "origin-lib"},
                                                    {"platform", bin / "x" / platform_name}};
  for (const auto& [kind, folder] : kinds) {
    SCOPED_TRACE(kind);
    const fs::path program = bin / kind, library = folder / "libq.so";
    fs::copy_file(fs::path(DD_SEARCH_FOLDER) / ("platform_open_" + std::string(kind)), program);
    ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(library, {"libq.so"}));
    const Result loaded = RunWith({program.string(), module.string()}, {});
    EXPECT_EQ(loaded.status, 0) << loaded.err;
    EXPECT_EQ(TakeMark(mark), library.string() + "\n" + module.string() + "\n");
    ASSERT_EQ(chown(library.c_str(), nobody->uid, nobody->gid), 0);
    const Result theirs = RunWith({program.string(), module.string()}, {});
    EXPECT_EQ(theirs.status, 1) << theirs.err;
    EXPECT_EQ(theirs.err, "its library libq.so at " + library.string() +
                              testing_support::AlongLoaders(folder.string()) + ": " +
                              testing_support::OwnedByNobody(*nobody) + "\n");
    EXPECT_EQ(TakeMark(mark), "") << "code of the module or of its library ran";
    fs::remove(library);
  }
}

// The main program's DT_RPATH as the loader reads it, for a host that loads the platform in the
// loader's first namespace and for one that loads it in a namespace of its own (dlmopen): for an
// object without DT_RUNPATH, the loader looks along it first, also in such a namespace, before
// LD_LIBRARY_PATH; for one with DT_RUNPATH, never. The platform loads the module with the
// libraries that the loader alone takes.
TEST(ProgramListTest, TheMainProgramIsTheLoadersInEveryNamespace) {
  const testing_support::TempFolder temp;
  const fs::path program = temp.Path() / "program", path = temp.Path() / "path";
  const std::string opener = (temp.Path() / "namespace_open").string();
  ASSERT_NO_FATAL_FAILURE(
      testing_support::WriteProgram(opener, "namespace_open", program.string()));
  for (const fs::path& folder : {program, path})
    ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(folder / "libq.so", {"libq.so"}));
  const fs::path mark = temp.Path() / "mark";
  const testing_support::Setting marking("DD_ORIGIN_LOADED", mark.string());
  const std::string shim = std::string(DD_SEARCH_FOLDER) + "/namespace_shim.so";
  std::vector<std::string> spaces = {"base"};
#if !defined(__SANITIZE_ADDRESS__)
  // A second namespace would load a second sanitizer runtime, which cannot run.
  spaces.push_back("own");
#endif
  for (const List list : {List::None, List::Runpath}) {
    const fs::path module = temp.Path() / (list == List::None ? "plain" : "runpath") / "m.so";
    ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(
        module, {"m.so", {"libq.so"}, list, list == List::None ? "" : "$ORIGIN"}));
    const fs::path library = (list == List::None ? program : path) / "libq.so";
    const std::string taken = library.string() + "\n" + module.string() + "\n";
    for (const std::string& space : spaces) {
      SCOPED_TRACE(module.string() + " in the " + space + " namespace");
      const Result alone = RunWith({opener, "alone", space, module.string()}, {path.string()});
      ASSERT_EQ(alone.status, 0) << alone.err;
      ASSERT_EQ(TakeMark(mark), taken);
      const Result platform =
          RunWith({opener, "platform", space, shim, module.string()}, {path.string()});
      EXPECT_EQ(platform.status, 0) << platform.err;
      EXPECT_EQ(TakeMark(mark), taken);
    }
  }
}

}  // namespace
