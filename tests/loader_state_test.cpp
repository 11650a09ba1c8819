// What the loader holds and remembers as a host runs changes nothing that the check of a module's
// libraries counts on: the objects that another thread holds for a moment, the folders that the
// loader found missing before, the cache it holds mapped, a library let go or replaced between the
// check and the hand-over. Every file the loader could take is checked, and what the check counts
// as held is held.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <thread>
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
using testing_support::TakeMark;

// A library of the search objects' that gives itself the name it is needed by.
testing_support::SearchObject Named(const std::string& path, const std::string& name,
                                    std::vector<std::string> needed = {}) {
  return {path, std::move(needed), List::None, {}, name};
}

// Makes `path` another user's, as `tar x` by root leaves an archive's owners.
void GiveTo(const testing_support::OtherUser& user, const fs::path& path) {
  ASSERT_EQ(chown(path.c_str(), user.uid, user.gid), 0) << path;
}

// Writes root's module m.so in `folder`, which needs `name` (RUNPATH $ORIGIN), with a library of
// that name beside it that `user` owns, as `tar x` by root leaves an archive's owners.
void WriteBesideTheirs(const fs::path& folder, const std::string& name,
                       const testing_support::OtherUser& user) {
  ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(
      folder / "m.so", {"m.so", {name}, List::Runpath, "$ORIGIN"}));
  ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(folder / name, Named("", name)));
  ASSERT_NO_FATAL_FAILURE(GiveTo(user, folder / name));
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

// A host that holds a library that the loader takes for the name libfoo.so before it looks for any
// file, with the module that needs that name: root's m.so, with its own libfoo.so beside it
// (RUNPATH $ORIGIN), one with none beside it, and a copy of host_steps_runpath whose DT_RUNPATH
// names the host's folder (and the platform's), which it opens libraries by their names along.
class HeldByNameTest : public ::testing::Test {
 protected:
  // How the host holds its library: its libraries, in its folder, in the order they are loaded
  // (the one taken for libfoo.so first), and the steps that load them ("{host}" standing for that
  // folder), or a library that the host starts with (LD_PRELOAD).
  struct Form {
    const char* what;
    std::vector<testing_support::SearchObject> libraries;
    std::vector<std::string> steps;
    bool preloaded = false;
    std::string link = {};  // a link in the host's folder by that name to the first library
  };

  // The five forms: opened by that name along the host's own list, naming itself by no DT_SONAME
  // or by another name; needed by that name by a library of the host's, found along its RUNPATH;
  // started with, giving itself that name; and opened by its own path, then by that name, a link
  // to it along the host's own list, which the loader finds to be the object it holds. The loader
  // lists all but the fourth by their paths alone, keeping the name they were opened or needed by
  // without listing it.
  static std::vector<Form> Forms() {
    return {
        {"opened by that name, with no DT_SONAME",
         {{"libfoo.so", {}, List::None, {}, std::nullopt}},
         {"try", "libfoo.so"}},
        {"opened by that name, with the DT_SONAME libfoo.so.1",
         {Named("libfoo.so", "libfoo.so.1")},
         {"try", "libfoo.so"}},
        {"needed by that name by a library of the host's",
         {{"lib/libfoo.so", {}, List::None, {}, std::nullopt},
          {"libhost.so", {"libfoo.so"}, List::Runpath, "$ORIGIN/lib", "libhost.so"}},
         {"try", "{host}/libhost.so"}},
        {"started with (LD_PRELOAD), giving itself that name",
         {Named("libfoo.so", "libfoo.so")},
         {},
         true},
        {"opened by its path, then by that name, a link to it along the host's own list",
         {{"libreal.so", {}, List::None, {}, std::nullopt}},
         {"try", "{host}/libreal.so", "try", "libfoo.so"},
         false,
         "libfoo.so"},
    };
  }

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(
        module_, {"m.so", {"libfoo.so"}, List::Runpath, "$ORIGIN"}));
    ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(
        bare_, {"m.so", {"libfoo.so"}, List::Runpath, "$ORIGIN"}));
    ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(module_.parent_path() / "libfoo.so",
                                                               Named("", "libfoo.so")));
    ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(plugin_, Named("", "plugin.so")));
    ASSERT_NO_FATAL_FAILURE(testing_support::WriteProgram(program_, "host_steps_runpath",
                                                          host_.string() + ":" + DD_BIN_DIR));
  }

  // Writes the host's libraries of `form`: the path of the one taken for libfoo.so, and the marks
  // that loading them leaves, in order.
  void WriteHost(const Form& form, fs::path* taken, std::string* marks) {
    fs::remove_all(host_);
    marks->clear();
    for (const testing_support::SearchObject& library : form.libraries) {
      ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(host_ / library.path, library));
      *marks += (host_ / library.path).string() + "\n";
    }
    *taken = host_ / form.libraries.front().path;
    if (!form.link.empty()) fs::create_symlink(taken->filename(), host_ / form.link);
  }

  // Runs the host: the steps of `form`, then `then`; what came of it.
  testing_support::Result Run(const Form& form, const std::vector<std::string>& then) {
    std::vector<std::string> words = {program_.string()};
    for (std::string step : form.steps) {
      if (step.starts_with("{host}")) step.replace(0, 6, host_.string());
      words.push_back(step);
    }
    words.insert(words.end(), then.begin(), then.end());
    if (!form.preloaded) return RunWith(words, {});
    const char* options = std::getenv("ASAN_OPTIONS");
    const testing_support::Setting preload("LD_PRELOAD",
                                           (host_ / form.libraries.front().path).string());
    const testing_support::Setting sanitizer(
        "ASAN_OPTIONS", std::string(options ? options : "") + testing_support::kPreloadedOptions);
    return RunWith(words, {});
  }

  const testing_support::TempFolder temp_;
  const fs::path host_ = temp_.Path() / "host", module_ = temp_.Path() / "module" / "m.so";
  // A module that needs libfoo.so too, with none beside it.
  const fs::path bare_ = temp_.Path() / "bare" / "m.so";
  const fs::path plugin_ = temp_.Path() / "plug" / "plugin.so";
  const fs::path program_ = temp_.Path() / "host_steps";
  const fs::path mark_ = temp_.Path() / "mark";
  const testing_support::Setting marking_{"DD_ORIGIN_LOADED", mark_.string()};
};

// In each form, root's library: the loader alone binds the module to the host's object, not to
// the module's own libfoo.so; through the platform the module loads bound to it too, and so it
// does where another thread of the host loads a plug-in and lets it go as the module is handed to
// the loader. So does a module with no libfoo.so of its own, which the loader alone binds to the
// host's library as well: where the search finds that name nowhere, the loader is asked which
// object it holds for it, whatever name the host gave it, and that one is held for the load.
TEST_F(HeldByNameTest, TheHostsLibraryServesTheModuleAsUnderTheLoaderAlone) {
  for (const Form& form : Forms()) {
    for (const fs::path& module : {module_, bare_}) {
      SCOPED_TRACE(std::string(form.what) + ", " + module.string());
      fs::path taken;
      std::string host;
      ASSERT_NO_FATAL_FAILURE(WriteHost(form, &taken, &host));
      const std::string m = module.string() + "\n";
      const testing_support::Result alone = Run(form, {"try", module.string()});
      ASSERT_EQ(alone.status, 0) << alone.err;
      ASSERT_EQ(TakeMark(mark_), host + m) << "the loader alone does not take the host's library";
      const testing_support::Result quiet = Run(form, {"platform", module.string()});
      EXPECT_EQ(quiet.status, 0) << quiet.err;
      EXPECT_EQ(TakeMark(mark_), host + m);
      const testing_support::Result busy =
          Run(form, {"at-hand-over", "cycle", plugin_.string(), "platform", module.string()});
      EXPECT_EQ(busy.status, 0) << busy.err;
      EXPECT_EQ(TakeMark(mark_), host + plugin_.string() + "\n" + m);
    }
  }
}

// In each form, another user's library (as root's host may load a plug-in of anyone's): the
// loader alone binds the module to it. Through the platform the module is refused before anything
// of it runs, naming the library, and so is it when the host opens it again: while the process
// holds that library, the loader may take it for any name.
TEST_F(HeldByNameTest, AnotherUsersLibraryRefusesTheModuleBeforeItRuns) {
  const std::optional<testing_support::OtherUser> nobody = testing_support::Nobody();
  if (!nobody) GTEST_SKIP() << testing_support::kNoOtherUser;
  for (const Form& form : Forms()) {
    SCOPED_TRACE(form.what);
    fs::path taken;
    std::string host;
    ASSERT_NO_FATAL_FAILURE(WriteHost(form, &taken, &host));
    ASSERT_NO_FATAL_FAILURE(GiveTo(*nobody, taken));
    const testing_support::Result alone = Run(form, {"try", module_.string()});
    ASSERT_EQ(alone.status, 0) << alone.err;
    ASSERT_EQ(TakeMark(mark_), host + module_.string() + "\n")
        << "the loader alone does not take the host's library";
    const testing_support::Result refused =
        Run(form, {"platform", module_.string(), "platform", module_.string()});
    EXPECT_EQ(refused.status, 1);
    const std::string line = testing_support::HeldOfNobody(taken.string(), *nobody) + "\n";
    EXPECT_EQ(refused.err, line + line);
    EXPECT_EQ(TakeMark(mark_), host) << "code of the module ran";
  }
}

// A host holds a library, and then the file at the path that the loader lists it by changes: the
// object is judged by the file it was mapped from, not by what that path leads to now. A host
// that runs `steps` (host_steps: "{t}" standing for the test's folder), then loads root's module
// m.so through the platform, with the objects that the search writes marking their loads.
class HeldFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::permissions(temp_.Path(), fs::perms(0755));
    ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(module_, {"m.so", {}}));
  }

  // Writes a library of the search objects' at `path` (in the test's folder), owned by `user`
  // where given.
  void Write(const std::string& path, const std::optional<testing_support::OtherUser>& user = {}) {
    ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(temp_.Path() / path, Named("", "")));
    if (user) {
      ASSERT_NO_FATAL_FAILURE(GiveTo(*user, temp_.Path() / path));
    }
  }

  // Runs the host as `user` (as root where none is given), its marks in `marks` (a file of the
  // test's folder); what came of it.
  testing_support::Result Run(std::vector<std::string> steps, const std::string& marks,
                              const std::optional<testing_support::OtherUser>& user = {}) {
    std::vector<std::string> words;
    if (user) words = testing_support::AsUser(*user);
    words.push_back(std::string(DD_SEARCH_FOLDER) + "/host_steps");
    for (std::string& step : steps)
      if (step.starts_with("{t}")) step.replace(0, 3, temp_.Path().string());
    words.insert(words.end(), steps.begin(), steps.end());
    words.insert(words.end(), {"platform", module_.string()});
    const testing_support::Setting marking("DD_ORIGIN_LOADED", (temp_.Path() / marks).string());
    return RunWith(words, {});
  }

  std::string In(const std::string& path) const { return (temp_.Path() / path).string(); }

  const testing_support::TempFolder temp_;
  const fs::path module_ = temp_.Path() / "module" / "m.so";
};

// As root: another user's library that the host holds refuses every module, named by the path the
// loader lists it by and the file it was mapped from, before anything of the module runs, where
// root then removed it and put its own file at that path, or renamed one over it; where the host
// opened it by a relative path and then went to another folder, where root's file lies at that
// path; and where it opened it through a link that now leads to root's file. Root's own library,
// replaced at its path by root's (as a system update does), serves the module as before.
TEST_F(HeldFileTest, AnObjectIsJudgedByTheFileItWasMappedFrom) {
  const std::optional<testing_support::OtherUser> nobody = testing_support::Nobody();
  if (!nobody) GTEST_SKIP() << testing_support::kNoOtherUser;
  ASSERT_NO_FATAL_FAILURE(Write("held/libnp.so", nobody));
  ASSERT_NO_FATAL_FAILURE(Write("held/libsys.so"));
  ASSERT_NO_FATAL_FAILURE(Write("roots/libnp.so"));
  ASSERT_NO_FATAL_FAILURE(Write("roots/ev/libfoo.so"));
  ASSERT_NO_FATAL_FAILURE(Write("theirs/ev/libfoo.so", nobody));
  struct Row {
    const char* what;
    std::vector<std::string> steps;
    std::string listed, mapped;  // how the line names the object; none: the module loads
  };
  const std::string np = In("held/libnp.so");
  const Row rows[] = {
      {"another user's, removed, and root's put at its path",
       {"try", "{t}/held/libnp.so", "remove", "{t}/held/libnp.so", "copy", "{t}/roots/libnp.so",
        "{t}/held/libnp.so"},
       np,
       np + " (deleted)"},
      {"another user's, with root's renamed over it",
       {"try", "{t}/held/libnp.so", "copy", "{t}/roots/libnp.so", "{t}/held/new.so", "move",
        "{t}/held/new.so", "{t}/held/libnp.so"},
       np,
       np + " (deleted)"},
      {"another user's, opened by a relative path, the host in another folder since",
       {"cd", "{t}/theirs", "try", "ev/libfoo.so", "cd", "{t}/roots"},
       "ev/libfoo.so",
       In("theirs/ev/libfoo.so")},
      {"another user's, opened through a link that now leads to root's",
       {"symlink", "{t}/held/libnp.so", "{t}/held/link.so", "try", "{t}/held/link.so", "symlink",
        "{t}/roots/libnp.so", "{t}/held/link.so"},
       In("held/link.so"),
       np},
      {"root's, replaced by root's at its path, as a system update does",
       {"try", "{t}/held/libsys.so", "copy", "{t}/roots/libnp.so", "{t}/held/new.so", "move",
        "{t}/held/new.so", "{t}/held/libsys.so"},
       "",
       ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_NO_FATAL_FAILURE(Write("held/libnp.so", nobody));
    ASSERT_NO_FATAL_FAILURE(Write("held/libsys.so"));
    const testing_support::Result result = Run(row.steps, "mark");
    const std::string marks = TakeMark(temp_.Path() / "mark");
    if (row.listed.empty()) {
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_TRUE(marks.ends_with(module_.string() + "\n")) << marks;
      continue;
    }
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              testing_support::HeldOfNobody(row.listed, *nobody, false, row.mapped) + "\n");
    EXPECT_EQ(marks.find(module_.string()), std::string::npos) << "code of the module ran";
  }
}

// As another user than root, who may not open a file by its mapping: a library of the host's own
// is judged by the file at the path the loader lists it by, where that is the file it was mapped
// from (one page of it mapped and compared), and serves the module; where that file was removed
// and another put at its path, whose code the object is cannot be told, and the module is
// refused, saying so.
TEST_F(HeldFileTest, AnotherUserJudgesAnObjectByItsPathWhereItLeadsToItsFile) {
  const std::optional<testing_support::OtherUser> nobody = testing_support::Nobody();
  if (!nobody) GTEST_SKIP() << testing_support::kNoOtherUser;
  fs::create_directories(temp_.Path() / "own");
  ASSERT_NO_FATAL_FAILURE(GiveTo(*nobody, temp_.Path() / "own"));
  const std::string own = In("own/libown.so");
  for (const bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "replaced" : "as it was");
    ASSERT_NO_FATAL_FAILURE(Write("own/libown.so", nobody));
    ASSERT_NO_FATAL_FAILURE(Write("own/libnew.so", nobody));
    std::vector<std::string> steps = {"try", own};
    if (replaced) steps.insert(steps.end(), {"move", In("own/libnew.so"), own});
    const testing_support::Result result = Run(steps, "own/mark", nobody);
    const std::string marks = TakeMark(temp_.Path() / "own" / "mark");
    if (!replaced) {
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(marks, own + "\n" + module_.string() + "\n");
      continue;
    }
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "the process holds " + own + " (mapped from " + own +
                  " (deleted)), and whose code it is cannot be told: its file was removed from " +
                  own +
                  " since it was loaded, and only a process with the capability "
                  "CAP_CHECKPOINT_RESTORE or CAP_SYS_ADMIN may open a file by its mapping, and the "
                  "loader may bind the module to its code: it takes a library it holds for every "
                  "name that library goes by, and the host may give it another name at any time; "
                  "restart the host, which loads that library anew, or without it\n");
    EXPECT_EQ(marks, own + "\n") << "code of the module ran";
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
  ASSERT_NO_FATAL_FAILURE(WriteBesideTheirs(module, "libdep.so", *nobody));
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

// A root host loads module A through the platform; A's RUNPATH names the folder late, which is
// not there, and A's own folder, where its libdep.so lies, in a row's order. Then late is made
// and another user's libnext.so lands in it (moved there by root, as `mv` keeps its owner), and
// the host creates the class of module B, whose RUNPATH names late first, then B's own folder with
// root's libnext.so. The loader alone passes late over for B where it looked there for A itself,
// as it remembers it missing for the rest of the process, and takes the other user's library
// where only the check of A looked in late (A's library found first in its own folder). Either
// way a folder found missing counts for one search alone: B's search looks in late anew and
// refuses B, naming the other user's library, before anything of B or of it runs.
TEST(RememberedMissingTest, AFolderThatOneSearchFoundMissingIsLookedInByTheNext) {
  const std::optional<testing_support::OtherUser> nobody = testing_support::Nobody();
  if (!nobody) GTEST_SKIP() << testing_support::kNoOtherUser;
  const testing_support::TempFolder temp;
  const fs::path a = temp.Path() / "a", b = temp.Path() / "b", late = temp.Path() / "late";
  const fs::path theirs = temp.Path() / "theirs.so";
  ASSERT_NO_FATAL_FAILURE(
      testing_support::WriteSearchObject(a / "libdep.so", Named("", "libdep.so")));
  ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(
      b / "b.so", {"b.so", {"libnext.so"}, List::Runpath, late.string() + ":$ORIGIN"}));
  ASSERT_NO_FATAL_FAILURE(
      testing_support::WriteSearchObject(b / "libnext.so", Named("", "libnext.so")));
  const fs::path mark = temp.Path() / "mark";
  const testing_support::Setting marking("DD_ORIGIN_LOADED", mark.string());
  // Loads A, makes late with the other user's library in it, and loads B, each by `load` ("try":
  // the loader alone; "platform").
  auto run = [&](const std::string& load) {
    fs::remove_all(late);
    testing_support::WriteSearchObject(theirs, Named("", "libnext.so"));
    GiveTo(*nobody, theirs);
    return RunWith({"host_steps", load, (a / "a.so").string(), "mkdir", late.string(), "move",
                    theirs.string(), (late / "libnext.so").string(), load, (b / "b.so").string()},
                   {});
  };
  struct Row {
    const char* what;
    std::string list;  // A's RUNPATH
    fs::path alone;    // the libnext.so that the loader alone takes for B
  };
  const Row rows[] = {
      {"the loader looked in late for A", late.string() + ":$ORIGIN", b / "libnext.so"},
      {"only the check looked in late for A", "$ORIGIN:" + late.string(), late / "libnext.so"},
  };
  const std::string loaded_a = (a / "libdep.so").string() + "\n" + (a / "a.so").string() + "\n";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(
        a / "a.so", {"a.so", {"libdep.so"}, List::Runpath, row.list}));
    const testing_support::Result alone = run("try");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(alone.status, 0) << alone.err;
    ASSERT_EQ(TakeMark(mark), loaded_a + row.alone.string() + "\n" + (b / "b.so").string() + "\n")
        << "the loader alone takes another libnext.so for B";
    const testing_support::Result refused = run("platform");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_EQ(refused.err, "its library libnext.so at " + (late / "libnext.so").string() + ": " +
                               testing_support::OwnedByNobody(*nobody) + "\n");
    EXPECT_EQ(TakeMark(mark), loaded_a) << "code of B or of the other user's library ran";
  }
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

// Loads the module at `module_at` with the library at `put_to` replaced by `put_from`, which
// `theirs` owns where given (root's otherwise), as the module is handed to the loader: the loader
// takes that other file, which it knows by `taken`, and its code runs (it marks `mark` first).
// Root's serves the module, as a file that no one else may change; another user's leaves the
// module's classes unused, and the line names the object by the path the loader opened it at and
// the file it was mapped from.
void ReplacedAtTheHandOver(const fs::path& taken, const fs::path& mark,
                           const std::optional<testing_support::OtherUser>& theirs) {
  if (theirs) {
    ASSERT_EQ(chown(put_from.c_str(), theirs->uid, theirs->gid), 0);
  }
  put_at_step = platform::ModuleLoad::Loading;
  const testing_support::ChildChange late = LoadObserved();
  put_at_step = platform::ModuleLoad::Checked;
  ASSERT_FALSE(fs::exists(put_from)) << "the library was not replaced";
  EXPECT_EQ(late.hr, theirs ? E_ACCESSDENIED : S_OK) << late.why;
  EXPECT_EQ(late.why, theirs ? testing_support::HeldOfNobody(
                                   taken.string(), *theirs, true,
                                   taken == put_to ? "" : put_to.lexically_normal().string())
                             : "");
  const std::string marked = testing_support::ReadFile(mark.string());
  fs::remove(mark);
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
// other file is loaded and runs: root's serves the module, another user's leaves its classes
// unused, and the line names it.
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
  for (const bool other : {false, true}) {
    SCOPED_TRACE(other ? "another user's" : "root's");
    const std::optional<testing_support::OtherUser> theirs =
        other ? testing_support::Nobody() : std::nullopt;
    if (other && !theirs) GTEST_SKIP() << testing_support::kNoOtherUser;
    ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(put_from, Named("", "libdep.so")));
    ASSERT_NO_FATAL_FAILURE(ReplacedAtTheHandOver(put_to, mark, theirs));
  }
}

// The same deep in a chain whose lists lead along ".." (each library's RPATH "$ORIGIN/../next"),
// or through a link to the last folder: the loader opens the last library at a path that it
// builds from the path it found the one before at, as written ("a/../b/../c/lib2.so",
// "a/../b/../link/lib2.so"); another user's library replaced there as the module is handed over
// serves no class either, and the line names both that path and the file it was mapped from.
TEST(HeldUntilCheckedTest, ALibraryReplacedAlongParentFoldersServesNoClass) {
  const std::optional<testing_support::OtherUser> nobody = testing_support::Nobody();
  if (!nobody) GTEST_SKIP() << testing_support::kNoOtherUser;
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
    ASSERT_NO_FATAL_FAILURE(
        ReplacedAtTheHandOver(root / "a" / ".." / "b" / ".." / last / "lib2.so", mark, nobody));
  }
}

// Lets go of the host's object `handle` of the library at `path`, in a thread of its own, the
// first time that the process opens that file from here on, before that open goes on: a
// permission event of fanotify holds the opener until the thread has answered it. Every later open
// goes on at once.
class LetGoWhenOpened {
 public:
  LetGoWhenOpened(const fs::path& path, void* handle) : handle_(handle) {
    watch_ = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
    if (watch_ < 0 ||
        fanotify_mark(watch_, FAN_MARK_ADD, FAN_OPEN_PERM, AT_FDCWD, path.c_str()) != 0) {
      unwatched_ =
          "cannot hold an open of a file here (fanotify: " + std::string(std::strerror(errno)) +
          ")";
      return;
    }
    answering_ = std::thread([this] { Answer(); });
  }
  ~LetGoWhenOpened() {
    done_ = true;
    if (answering_.joinable()) answering_.join();
    if (watch_ >= 0) close(watch_);
  }
  LetGoWhenOpened(const LetGoWhenOpened&) = delete;
  LetGoWhenOpened& operator=(const LetGoWhenOpened&) = delete;

  // Why no open can be held here; "" where it can.
  const std::string& Unwatched() const { return unwatched_; }
  // Whether the object was let go.
  bool LetGo() const { return let_go_; }

 private:
  void Answer() {
    while (!done_) {
      pollfd polled{watch_, POLLIN, 0};
      if (poll(&polled, 1, 10) <= 0) continue;
      alignas(fanotify_event_metadata) char events[4096];
      ssize_t left = read(watch_, events, sizeof events);
      for (auto* event = reinterpret_cast<fanotify_event_metadata*>(events);
           FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
        if (!let_go_.exchange(true)) dlclose(handle_);
        const fanotify_response allow{event->fd, FAN_ALLOW};
        if (write(watch_, &allow, sizeof allow) < 0) {
        }
        if (event->fd >= 0) close(event->fd);
      }
    }
  }

  void* handle_;
  int watch_ = -1;
  std::string unwatched_;
  std::atomic<bool> done_ = false, let_go_ = false;
  std::thread answering_;
};

// The host holds root's library that gives itself libfoo.so, from a folder of its own, when it
// creates the class of a module that needs that name, with another user's libfoo.so beside it (as
// `tar x` by root leaves an archive's owners). Another thread of the host lets that library go
// just as the check opens its file to judge it: the search refuses the other user's library, and
// the loader, asked then which object it holds for that name, holds none any more, so the name
// is not held. The module is refused before anything of it runs, naming the other user's
// library, which the loader would take now.
TEST(HeldUntilCheckedTest, AnObjectLetGoAsItIsHeldLeavesItsNameSearched) {
  const std::optional<testing_support::OtherUser> nobody = testing_support::Nobody();
  if (!nobody) GTEST_SKIP() << testing_support::kNoOtherUser;
  const testing_support::TempFolder temp;
  const fs::path module = temp.Path() / "module", plug = temp.Path() / "plug" / "libfoo.so";
  ASSERT_NO_FATAL_FAILURE(WriteBesideTheirs(module, "libfoo.so", *nobody));
  ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(plug, Named("", "libfoo.so")));
  const fs::path mark = temp.Path() / "mark";
  const testing_support::Setting marking("DD_ORIGIN_LOADED", mark.string());
  const testing_support::ChildChange loaded =
      testing_support::ChangeAs(std::nullopt, [&](std::string* why) -> HRESULT {
        void* plugin = dlopen(plug.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!plugin) return *why = "the host cannot load its plug-in", E_FAIL;
        const LetGoWhenOpened letting_go(plug, plugin);
        if (!letting_go.Unwatched().empty()) return *why = letting_go.Unwatched(), E_NOTIMPL;
        void* handle = nullptr;
        const HRESULT hr = platform::OpenRegisteredModule((module / "m.so").string(), &handle, why);
        if (!letting_go.LetGo()) return *why = "nothing opened the plug-in's file: " + *why, E_FAIL;
        return hr;
      });
  if (loaded.hr == E_NOTIMPL) GTEST_SKIP() << loaded.why;
  EXPECT_EQ(loaded.hr, E_ACCESSDENIED) << loaded.why;
  EXPECT_EQ(loaded.why, "its library libfoo.so at " + (module / "libfoo.so").string() + ": " +
                            testing_support::OwnedByNobody(*nobody));
  EXPECT_EQ(testing_support::ReadFile(mark.string()), plug.string() + "\n")
      << "code of the module or of the other user's library ran";
}

}  // namespace
