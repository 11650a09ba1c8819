// What the loader holds and remembers as a host runs changes nothing that the check of a module's
// libraries counts on: the objects that another thread holds for a moment, the folders that the
// loader found missing before, the cache it holds mapped, a library let go or replaced between the
// check and the hand-over. Every file the loader could take is checked, and what the check counts
// as held is held.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "ddhost_process.h"
#include "load_observing.h"
#include "module_copy.h"
#include "other_user.h"
#include "platform/trust/loader.h"
#include "platform/trust/loader_cache.h"
#include "platform/trust/module_file.h"
#include "search_object.h"
#include "search_programs.h"
#include "store_processes.h"

namespace {

namespace fs = std::filesystem;
using testing_support::List;
using testing_support::Observing;
using testing_support::RunWith;

// A library of the search objects' that gives itself the name it is needed by.
testing_support::SearchObject Named(const std::string& path, const std::string& name,
                                    std::vector<std::string> needed = {}) {
  return {path, std::move(needed), List::None, {}, name};
}

// Makes `path` another user's, as `tar x` by root leaves an archive's owners.
void GiveTo(const testing_support::OtherUser& user, const fs::path& path) {
  ASSERT_EQ(chown(path.c_str(), user.uid, user.gid), 0) << path;
}

// Two threads of one root host: one has the loader alone load module A, which needs libzz.so.1
// (beside it) and libbad.so, whose own need lies nowhere, so that each load maps libzz.so.1 and
// fails; the other creates the class of module B through the platform, which needs libzz.so.1
// too (root's copy in its lib folder). Another user keeps a libzz.so.1 in a sticky folder that
// LD_LIBRARY_PATH names, where the loader looks first. However the two loads interleave, that
// user's library never runs: B's search reaches the sticky folder, and B is refused every time,
// naming it. Without LD_LIBRARY_PATH, B loads every time with its own library.
TEST(HeldForAMomentTest, AnotherThreadsFailingLoadLetsNoOtherUsersLibraryRun) {
  const std::optional<testing_support::OtherUser> nobody = testing_support::Nobody();
  if (!nobody) GTEST_SKIP() << testing_support::kNoOtherUser;
  const testing_support::TempFolder temp;
  const fs::path a = temp.Path() / "a", b = temp.Path() / "b", sticky = temp.Path() / "sticky";
  ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(
      a / "a.so", {"a.so", {"libzz.so.1", "libbad.so"}, List::Rpath, "$ORIGIN"}));
  ASSERT_NO_FATAL_FAILURE(
      testing_support::WriteSearchObject(a / "libzz.so.1", Named("", "libzz.so.1")));
  ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(
      a / "libbad.so", Named("", "libbad.so", {"libnowhere.so"})));
  ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(
      b / "b.so", {"b.so", {"libzz.so.1"}, List::Runpath, "$ORIGIN/lib"}));
  ASSERT_NO_FATAL_FAILURE(
      testing_support::WriteSearchObject(b / "lib" / "libzz.so.1", Named("", "libzz.so.1")));
  ASSERT_NO_FATAL_FAILURE(
      testing_support::WriteSearchObject(sticky / "libzz.so.1", Named("", "libzz.so.1")));
  fs::permissions(sticky, fs::perms(01777));
  ASSERT_NO_FATAL_FAILURE(GiveTo(*nobody, sticky / "libzz.so.1"));
  const fs::path mark = temp.Path() / "mark";
  const testing_support::Setting marking("DD_ORIGIN_LOADED", mark.string());
  const std::string theirs = (sticky / "libzz.so.1").string();
  const std::string own = (b / "lib" / "libzz.so.1").string() + "\n" + (b / "b.so").string() + "\n";
  // The old check let the other user's library run in about one load of ten.
  constexpr int kRuns = 100;
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const testing_support::Result refused = RunWith(
        {"host_steps", "race", (a / "a.so").string(), (b / "b.so").string()}, {sticky.string()});
    const std::string marked = testing_support::ReadFile(mark.string());
    fs::remove(mark);
    ASSERT_EQ(marked.find(theirs), std::string::npos) << "the other user's library ran";
    ASSERT_EQ(refused.status, 1) << refused.err;
    ASSERT_TRUE(refused.err.starts_with(
        "its library libzz.so.1" + testing_support::AlongLoaders(sticky.string()) +
        ": every user may add files and folders to the folder " + sticky.string() + " (mode 1777)"))
        << refused.err;
    const testing_support::Result loaded =
        RunWith({"host_steps", "race", (a / "a.so").string(), (b / "b.so").string()}, {});
    ASSERT_EQ(loaded.status, 0) << loaded.err;
    ASSERT_EQ(testing_support::ReadFile(mark.string()), own);
    fs::remove(mark);
  }
}

// A root host started with LD_LIBRARY_PATH naming a sticky folder, where another user keeps
// libB.so, that then overwrites the environment it started with (as a program that sets its title
// does), or cuts LD_LIBRARY_PATH=A:S to A where it lies; then it creates the class of a root's
// module that asks for no default folder (DF_1_NODEFLIB), whose RUNPATH holds root's libB.so,
// which asks for none either. The loader searches the sticky folder first all the same, as it
// read LD_LIBRARY_PATH at the start, and the loader alone runs the other user's library; the
// platform takes the folders from the loader's own answer, refuses the module, naming the folder,
// and nothing of the other user's runs.
TEST(StartEnvironmentTest, AHostThatChangesItsEnvironmentLetsNoOtherUsersLibraryRun) {
  const std::optional<testing_support::OtherUser> nobody = testing_support::Nobody();
  if (!nobody) GTEST_SKIP() << testing_support::kNoOtherUser;
  const testing_support::TempFolder temp;
  const fs::path module = temp.Path() / "module", sticky = temp.Path() / "sticky";
  const fs::path other = temp.Path() / "other";
  fs::create_directories(other);
  ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(
      module / "m.so",
      {"m.so", {"libB.so"}, List::Runpath, "$ORIGIN", std::nullopt, {}, DF_1_NODEFLIB}));
  ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(
      module / "libB.so", {"", {}, List::None, {}, "libB.so", {}, DF_1_NODEFLIB}));
  ASSERT_NO_FATAL_FAILURE(
      testing_support::WriteSearchObject(sticky / "libB.so", Named("", "libB.so")));
  fs::permissions(sticky, fs::perms(01777));
  ASSERT_NO_FATAL_FAILURE(GiveTo(*nobody, sticky / "libB.so"));
  const fs::path mark = temp.Path() / "mark";
  const testing_support::Setting marking("DD_ORIGIN_LOADED", mark.string());
  const std::string m = (module / "m.so").string();
  const testing_support::Result alone = RunWith({"origin_open", m}, {sticky.string()});
  ASSERT_EQ(alone.status, 0) << alone.err;
  ASSERT_EQ(testing_support::ReadFile(mark.string()),
            (sticky / "libB.so").string() + "\n" + m + "\n")
      << "the loader alone does not take the other user's library";
  fs::remove(mark);
  struct Case {
    const char* step;
    std::string library_path;
  };
  for (const Case& c : {Case{"clear-environment", sticky.string()},
                        Case{"cut-library-path", other.string() + ":" + sticky.string()}}) {
    SCOPED_TRACE(c.step);
    const testing_support::Result refused =
        RunWith({"host_steps", c.step, "platform", m}, {c.library_path});
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_TRUE(refused.err.starts_with(
        "its library libB.so" + testing_support::AlongLoaders(sticky.string()) +
        ": every user may add files and folders to the folder " + sticky.string() + " (mode 1777)"))
        << refused.err;
    EXPECT_EQ(testing_support::ReadFile(mark.string()), "")
        << "code of the module or a library ran";
    fs::remove(mark);
  }
}

// A host whose LD_LIBRARY_PATH names a sticky folder, where anyone may add a library, creates a
// class of the component, every library of which it holds already: the loader takes those without
// a search, so the folder is never looked in, and the class is created.
TEST(StartEnvironmentTest, AFolderNoSearchReachesRefusesNoModule) {
  const testing_support::TempFolder temp;
  const fs::path sticky = temp.Path() / "sticky";
  fs::create_directories(sticky);
  fs::permissions(sticky, fs::perms(01777));
  const fs::path component = testing_support::CopyModule(temp.Path() / "own", DD_COMPONENT_FILE);
  const std::string store = "export DD_REGISTRATION_STORE=" +
                            testing_support::ShellWord((temp.Path() / "registrations").string());
  const testing_support::Result registered = testing_support::Ddhost(
      "register " + testing_support::ShellWord(component.string()), {}, {}, store);
  ASSERT_EQ(registered.status, 0) << registered.err;
  const testing_support::Result created = testing_support::Ddhost(
      "create KernelInformation", {}, {},
      store + " LD_LIBRARY_PATH=" + testing_support::ShellWord(sticky.string()));
  EXPECT_EQ(created.status, 0) << created.err;
}

// A root host started with LD_LIBRARY_PATH naming a folder that is not there yet looks for a
// library once (so the loader records the folder missing), then makes the folder and puts root's
// libdep.so in it, then creates the class of a root's module (RUNPATH $ORIGIN) whose folder also
// holds another user's libdep.so, as `tar x` by root leaves an archive's owners. The loader alone
// passes over the folder it remembers missing and takes the other user's file; the platform
// refuses the module, naming that file, and nothing of it runs.
TEST(RememberedMissingTest, AFolderMadeAfterTheStartShieldsNoOtherUsersLibrary) {
  const std::optional<testing_support::OtherUser> nobody = testing_support::Nobody();
  if (!nobody) GTEST_SKIP() << testing_support::kNoOtherUser;
  const testing_support::TempFolder temp;
  const fs::path module = temp.Path() / "module", late = temp.Path() / "late";
  const fs::path roots = temp.Path() / "roots" / "libdep.so";
  ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(
      module / "m.so", {"m.so", {"libdep.so"}, List::Runpath, "$ORIGIN"}));
  ASSERT_NO_FATAL_FAILURE(
      testing_support::WriteSearchObject(module / "libdep.so", Named("", "libdep.so")));
  ASSERT_NO_FATAL_FAILURE(GiveTo(*nobody, module / "libdep.so"));
  ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(roots, Named("", "libdep.so")));
  const fs::path mark = temp.Path() / "mark";
  const testing_support::Setting marking("DD_ORIGIN_LOADED", mark.string());
  const std::vector<std::string> steps = {"try",
                                          "libdd-none.so",
                                          "mkdir",
                                          late.string(),
                                          "copy",
                                          roots.string(),
                                          (late / "libdep.so").string()};
  std::vector<std::string> alone = {"host_steps"};
  alone.insert(alone.end(), steps.begin(), steps.end());
  alone.insert(alone.end(), {"try", (module / "m.so").string()});
  const testing_support::Result loader = RunWith(alone, {late.string()});
  ASSERT_EQ(loader.status, 0) << loader.err;
  ASSERT_EQ(testing_support::ReadFile(mark.string()),
            (module / "libdep.so").string() + "\n" + (module / "m.so").string() + "\n")
      << "the loader alone does not pass over the folder it found missing";
  fs::remove(mark);
  fs::remove_all(late);
  std::vector<std::string> platform = {"host_steps"};
  platform.insert(platform.end(), steps.begin(), steps.end());
  platform.insert(platform.end(), {"platform", (module / "m.so").string()});
  const testing_support::Result refused = RunWith(platform, {late.string()});
  EXPECT_EQ(refused.status, 1) << refused.err;
  EXPECT_EQ(refused.err, "its library libdep.so at " + (module / "libdep.so").string() + ": " +
                             testing_support::OwnedByNobody(*nobody) + "\n");
  EXPECT_FALSE(fs::exists(mark)) << "code of the module or of a library ran";
}

// What the observer does as the module at `module_at` has passed its checks (it takes no
// context): lets go of the host's own object of the library that the module needs, and puts
// another file of that name where the module's search looks; or puts another file in the place
// of the one checked there.
fs::path module_at, held_path, put_from, put_to;
void* held_by_host = nullptr;
platform::ModuleLoad put_at_step = platform::ModuleLoad::Checked;
void AtChecked(platform::ModuleLoad step, const std::string& path) {
  if (step != put_at_step || path != module_at.string()) return;
  if (held_by_host) dlclose(held_by_host), held_by_host = nullptr;
  std::error_code ec;
  fs::rename(put_from, put_to, ec);
}

// Loads the module at `module_at` in a process of its own, as a host loads a module that a
// registration store names, with AtChecked told of each step; where `held_path` is set, the host
// holds that plug-in of its own first.
testing_support::ChildChange LoadObserved() {
  return testing_support::ChangeAs(std::nullopt, [](std::string* why) -> HRESULT {
    if (!held_path.empty()) {
      held_by_host = dlopen(held_path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!held_by_host) return *why = "the host cannot load its plug-in", E_FAIL;
    }
    const Observing observing(&AtChecked);
    void* handle = nullptr;
    return platform::OpenRegisteredModule(module_at.string(), &handle, why);
  });
}

// The module at `module` is to be loaded with its library `name` at `to` (a file of that name,
// written there now) replaced by another (later.so in `temp`, written now too).
void ToReplace(const fs::path& module, const fs::path& to, const std::string& name,
               const fs::path& temp) {
  module_at = module;
  put_from = temp / "later.so";
  put_to = to;
  held_path.clear();
  ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(put_to, Named("", name)));
  ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(put_from, Named("", name)));
}

// Loads the module at `module_at` with the library at `put_to` replaced by `put_from` as the
// module is handed to the loader: the loader takes that other file, which it knows by `taken`,
// for `name`, which `needer` needs ("the module", "its library NAME at PATH"), and its code runs
// (it marks `mark` first), but the module's classes are not used, and the line says that the file
// checked there was replaced.
void ReplacedAtTheHandOver(const fs::path& taken, const std::string& name,
                           const std::string& needer, const fs::path& mark) {
  put_at_step = platform::ModuleLoad::Loading;
  const testing_support::ChildChange late = LoadObserved();
  put_at_step = platform::ModuleLoad::Checked;
  ASSERT_FALSE(fs::exists(put_from)) << "the library was not replaced";
  EXPECT_EQ(late.hr, E_ACCESSDENIED);
  EXPECT_EQ(late.why, "the loader took " + taken.string() + " for the library " + name +
                          ", which " + needer + " needs, mapped from " + put_to.string() +
                          ", where the check found another file (the one checked there was "
                          "replaced since the check); its classes are not used; restart the host "
                          "and try again");
  const std::string marked = testing_support::ReadFile(mark.string());
  EXPECT_EQ(marked.substr(0, taken.string().size() + 1), taken.string() + "\n") << marked;
}

// The host holds libzz.so.1 (a plug-in of its own, from a folder of its own) when it creates the
// class of a module that needs that name, which the module's search finds nowhere: the check
// counts it as held, and holds it. At the hand-over the host lets its plug-in go, and a file of
// that name is put beside the module: the loader still takes the object held, the file put
// there never runs, and the module loads.
TEST(HeldUntilCheckedTest, AHeldLibraryLetGoAtTheHandOverIsStillTheOneTaken) {
  put_at_step = platform::ModuleLoad::Checked;
  const testing_support::TempFolder temp;
  const fs::path module = temp.Path() / "module", plug = temp.Path() / "plug";
  module_at = module / "m.so";
  held_path = plug / "libzz.so.1";
  put_from = temp.Path() / "later.so";
  put_to = module / "libzz.so.1";
  ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(
      module_at, {"m.so", {"libzz.so.1"}, List::Runpath, "$ORIGIN"}));
  ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(held_path, Named("", "libzz.so.1")));
  ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(put_from, Named("", "libzz.so.1")));
  const fs::path mark = temp.Path() / "mark";
  const testing_support::Setting marking("DD_ORIGIN_LOADED", mark.string());
  const testing_support::ChildChange loaded = LoadObserved();
  ASSERT_TRUE(fs::exists(put_to)) << "no file was put beside the module";
  EXPECT_EQ(loaded.hr, S_OK) << loaded.why;
  EXPECT_EQ(testing_support::ReadFile(mark.string()),
            held_path.string() + "\n" + module_at.string() + "\n")
      << "the loader did not take the object held";
}

// A library of the module's is replaced between its check and the hand-over (as the module's
// checks are over): the platform looks once more before it hands the module over, finds the file
// changed, and loads nothing; the other file never runs. Replaced in the instant after that last
// look (as the module is handed to the loader, which only root or the caller can do there), the
// other file is loaded and runs, but the module's classes are not used, and the line says that
// the file checked there was replaced.
TEST(HeldUntilCheckedTest, ALibraryReplacedAfterItsCheckNeverRuns) {
  put_at_step = platform::ModuleLoad::Checked;
  const testing_support::TempFolder temp;
  const fs::path module = temp.Path() / "module";
  ASSERT_NO_FATAL_FAILURE(
      ToReplace(module / "m.so", module / "lib" / "libdep.so", "libdep.so", temp.Path()));
  ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(
      module_at, {"m.so", {"libdep.so"}, List::Runpath, "$ORIGIN/lib"}));
  const fs::path mark = temp.Path() / "mark";
  const testing_support::Setting marking("DD_ORIGIN_LOADED", mark.string());
  const testing_support::ChildChange loaded = LoadObserved();
  ASSERT_FALSE(fs::exists(put_from)) << "the library was not replaced";
  EXPECT_EQ(loaded.hr, E_ACCESSDENIED);
  EXPECT_EQ(loaded.why, "its library libdep.so: the file at " + put_to.string() +
                            " was replaced after it was checked, so the module is not loaded; try "
                            "again");
  EXPECT_FALSE(fs::exists(mark)) << "code of the module or of a library ran";
  ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(put_from, Named("", "libdep.so")));
  ASSERT_NO_FATAL_FAILURE(ReplacedAtTheHandOver(put_to, "libdep.so", "the module", mark));
}

// The same deep in a chain whose lists lead along ".." (each library's RPATH "$ORIGIN/../next"),
// or through a link to the last folder: the loader opens the last library at a path that it
// builds from the path it found the one before at, as written ("a/../b/../c/lib2.so",
// "a/../b/../link/lib2.so"), which the check reads as the system does; the library replaced there
// as the module is handed over serves no class either.
TEST(HeldUntilCheckedTest, ALibraryReplacedAlongParentFoldersServesNoClass) {
  for (const std::string last : {"c", "link"}) {
    SCOPED_TRACE(last);
    const testing_support::TempFolder temp;
    const fs::path root = temp.Path() / "tree";
    ASSERT_NO_FATAL_FAILURE(
        ToReplace(root / "m.so", root / "c" / "lib2.so", "lib2.so", temp.Path()));
    ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(
        module_at, {"m.so", {"lib0.so"}, List::Rpath, "$ORIGIN/a"}));
    ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(
        root / "a" / "lib0.so", {"", {"lib1.so"}, List::Rpath, "$ORIGIN/../b", "lib0.so"}));
    ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(
        root / "b" / "lib1.so", {"", {"lib2.so"}, List::Rpath, "$ORIGIN/../" + last, "lib1.so"}));
    if (last == "link") fs::create_directory_symlink(root / "c", root / "link");
    const fs::path mark = temp.Path() / "mark";
    const testing_support::Setting marking("DD_ORIGIN_LOADED", mark.string());
    const fs::path b = root / "a" / ".." / "b";
    ASSERT_NO_FATAL_FAILURE(
        ReplacedAtTheHandOver(b / ".." / last / "lib2.so", "lib2.so",
                              "its library lib1.so at " + (b / "lib1.so").string(), mark));
  }
}

}  // namespace
