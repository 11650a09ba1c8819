// Where the loader looks for a module's libraries, beyond the folders of the module's own lists:
// the folders that no one but the caller and root may add a name to, the libraries that the
// loader finds itself (LD_LIBRARY_PATH, its cache) and theirs, what another thread of the host
// loads meanwhile, and the loader's cache as it is read.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ddhost_process.h"
#include "load_observing.h"
#include "module_copy.h"
#include "other_user.h"
#include "platform/trust/loader.h"
#include "platform/trust/loader_cache.h"
#include "platform/trust/module_file.h"
#include "platform/trust/search_list.h"
#include "search_object.h"
#include "search_programs.h"
#include "store_processes.h"

namespace {

namespace fs = std::filesystem;
using testing_support::kCached;
using testing_support::List;
using testing_support::OpenWith;
using testing_support::SearchObject;

using testing_support::Observing;

// What the observer does as the module at `at_loading` is handed to the loader (it takes no
// context): puts `library` there, made beforehand by the test, at `put_at` (making the folders
// on the way, another user's all).
fs::path at_loading, library, put_at;
uid_t put_by = 0;
gid_t put_group = 0;
void PutAtLoading(platform::ModuleLoad step, const std::string& path) {
  if (step != platform::ModuleLoad::Loading || path != at_loading.string()) return;
  std::error_code ec;
  fs::path made;
  for (const fs::path& part : put_at.parent_path()) {
    made /= part;
    if (fs::create_directory(made, ec)) {
      if (chown(made.c_str(), put_by, put_group) != 0) return;
    }
  }
  fs::copy_file(library, put_at, ec);
  if (chown(put_at.c_str(), put_by, put_group) != 0) return;
}

class StickyFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nobody_ = testing_support::Nobody();
    if (!nobody_) GTEST_SKIP() << testing_support::kNoOtherUser;
    if (const std::string why = testing_support::NotInMachineCache({kCached}); !why.empty())
      GTEST_SKIP() << why;
  }

  // Loads `module` in a process of its own, as a host loads a registered module.
  testing_support::ChildChange Load(const fs::path& module) {
    return testing_support::ChangeAs(std::nullopt, [&module](std::string* why) {
      const Observing putting(&PutAtLoading);
      void* handle = nullptr;
      return platform::OpenRegisteredModule(module.string(), &handle, why);
    });
  }

  testing_support::TempFolder temp_;
  std::optional<testing_support::OtherUser> nobody_;
};

// A module in a sticky folder that every user may write (as /tmp), whose search list reaches
// that folder ($ORIGIN, or an absolute entry of a folder below it that is not there), and which
// needs a library of the loader's own: that no such library is in the folder holds only until
// another user puts one there, in the folder itself or in a subfolder that the loader tries
// first and that was not there at the check. Such a module is refused before anything loads;
// another user's library put there as it would be handed to the loader never runs.
TEST_F(StickyFolderTest, AnotherUsersLibraryPutWhereTheLoaderLooksNeverRuns) {
  std::vector<std::string> subfolders = {"", "tls", "x86_64", "tls/x86_64"};
  for (const std::string& level : platform::LevelSubfolders()) subfolders.push_back(level);
  const fs::path mark = temp_.Path() / "mark";
  const testing_support::Setting marking("DD_ORIGIN_LOADED", mark.string());
  library = temp_.Path() / "theirs" / kCached;
  ASSERT_NO_FATAL_FAILURE(
      testing_support::WriteSearchObject(library, {kCached, {}, List::None, {}, kCached}));
  put_by = nobody_->uid;
  put_group = nobody_->gid;
  int n = 0;
  for (const bool absolute : {false, true}) {
    for (const std::string& sub : subfolders) {
      const fs::path sticky = temp_.Path() / ("sticky" + std::to_string(++n));
      SCOPED_TRACE((absolute ? "an absolute entry of a folder below it, " : "$ORIGIN, ") +
                   ("put in " + sub));
      fs::create_directory(sticky);
      fs::permissions(sticky, fs::perms(01777));
      const fs::path searched = absolute ? sticky / "lib" : sticky;
      at_loading = sticky / "m.so";
      put_at = (sub.empty() ? searched : searched / sub) / kCached;
      ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(
          at_loading,
          {"m.so", {kCached}, List::Runpath, absolute ? searched.string() : "$ORIGIN"}));
      const testing_support::ChildChange loaded = Load(at_loading);
      EXPECT_EQ(loaded.hr, E_ACCESSDENIED) << loaded.why;
      EXPECT_EQ(loaded.why,
                "its library " + std::string(kCached) +
                    ": every user may add files and folders to the folder " + sticky.string() +
                    " (mode 1777), where the loader looks for libraries by their names: anyone "
                    "may make a subfolder such as glibc-hwcaps there, which the loader tries "
                    "before the folder itself, or put a library there of a name that is not there "
                    "yet, and the loader takes theirs, and its code would run as you; move the "
                    "module and its libraries to a folder of your own or root's");
      EXPECT_FALSE(fs::exists(mark)) << "code of the module or of another user's library ran";
    }
  }
}

// A module in such a folder whose search list reaches no folder that others may add to, and a
// $ORIGIN module in a folder of root's, keep loading: the library of the loader's own is taken
// from where its cache says.
TEST_F(StickyFolderTest, ModulesThatLookInNoSuchFolderKeepLoading) {
  const fs::path sticky = temp_.Path() / "sticky", own = temp_.Path() / "own";
  fs::create_directory(sticky);
  fs::permissions(sticky, fs::perms(01777));
  const fs::path mark = temp_.Path() / "mark";
  const testing_support::Setting marking("DD_ORIGIN_LOADED", mark.string());
  const std::vector<std::pair<fs::path, List>> modules = {
      {sticky / "m.so", List::None}, {own / "m.so", List::Runpath}, {own / "r.so", List::Rpath}};
  for (const auto& [module, list] : modules) {
    SCOPED_TRACE(module.string());
    ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(
        module, {"m.so", {kCached}, list, list == List::None ? "" : "$ORIGIN"}));
    const testing_support::ChildChange loaded = Load(module);
    EXPECT_EQ(loaded.hr, S_OK) << loaded.why;
    EXPECT_EQ(testing_support::ReadFile(mark.string()), module.string() + "\n");
    fs::remove(mark);
  }
  // A store in the sticky folder serves a module of root's as before.
  const fs::path component = testing_support::CopyModule(own, DD_COMPONENT_FILE);
  const std::string store = "DD_REGISTRATION_STORE=" + (sticky / "registrations").string() + " ";
  const testing_support::Result registered =
      testing_support::Ddhost("register " + component.string(), {}, {}, "export " + store);
  ASSERT_EQ(registered.status, 0) << registered.err;
  const testing_support::Result created =
      testing_support::Ddhost("create KernelInformation", {}, {}, "export " + store);
  EXPECT_EQ(created.status, 0) << created.err;
}

// A library that the loader finds itself (here along LD_LIBRARY_PATH) needs another: where the
// library has no DT_RUNPATH, the loader looks for that one first along the RPATH of the module
// that needed it, where another user's copy lies. The loader alone runs it; the platform follows
// the library's needs as the loader does and refuses the module, naming the library and the
// list. Where the module has a RUNPATH instead, which no library inherits, the root's copy along
// LD_LIBRARY_PATH is taken, and the module loads.
TEST(LoaderFoundLibraryTest, ItsNeedsAlongTheModulesRpathAreChecked) {
  const std::optional<testing_support::OtherUser> nobody = testing_support::Nobody();
  if (!nobody) GTEST_SKIP() << testing_support::kNoOtherUser;
  for (const List list : {List::Rpath, List::Runpath}) {
    SCOPED_TRACE(list == List::Rpath ? "RPATH" : "RUNPATH");
    testing_support::TempFolder temp;
    const fs::path found = temp.Path() / "found", folder = temp.Path() / "module";
    ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(
        found / "libA.so", {"libA.so", {"libB.so"}, List::None, {}, "libA.so"}));
    ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(
        found / "libB.so", {"libB.so", {}, List::None, {}, "libB.so"}));
    ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(
        folder / "libB.so", {"libB.so", {}, List::None, {}, "libB.so"}));
    ASSERT_EQ(chown((folder / "libB.so").c_str(), nobody->uid, nobody->gid), 0);
    ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(
        folder / "m.so", {"m.so", {"libA.so"}, list, "$ORIGIN"}));
    const fs::path mark = temp.Path() / "mark";
    const testing_support::Setting marking("DD_ORIGIN_LOADED", mark.string());
    const std::string loaded_alone = (list == List::Rpath ? folder : found).string() + "/libB.so\n";
    const testing_support::Result alone = OpenWith("origin_open", folder / "m.so", found.string());
    ASSERT_EQ(alone.status, 0) << alone.err;
    ASSERT_EQ(
        testing_support::ReadFile(mark.string()),
        loaded_alone + (found / "libA.so").string() + "\n" + (folder / "m.so").string() + "\n");
    fs::remove(mark);
    if (list == List::Runpath) {
      // LD_LIBRARY_PATH read as the loader reads it, by a program with a RUNPATH and by one with
      // an RPATH, which the loader searches first.
      for (const std::string program : {"platform_open", "platform_open_rpath"})
        for (const std::string& path :
             {found.string(), "/not-there;" + found.string() + "//:" + found.string()}) {
          SCOPED_TRACE(program + " with LD_LIBRARY_PATH=" + path);
          const testing_support::Result platform = OpenWith(program, folder / "m.so", path);
          EXPECT_EQ(platform.status, 0) << platform.err;
          EXPECT_EQ(testing_support::ReadFile(mark.string()),
                    loaded_alone + (found / "libA.so").string() + "\n" +
                        (folder / "m.so").string() + "\n");
          fs::remove(mark);
        }
      continue;
    }
    const testing_support::Result platform =
        OpenWith("platform_open", folder / "m.so", found.string());
    EXPECT_EQ(platform.status, 1);
    EXPECT_EQ(platform.err,
              "its library libA.so at " + (found / "libA.so").string() +
                  testing_support::AlongLoaders(found.string()) + ": its library libB.so at " +
                  (folder / "libB.so").string() +
                  ", looked for along the RPATH (DT_RPATH) that it inherits from the module: " +
                  testing_support::OwnedByNobody(*nobody) + "\n");
    EXPECT_FALSE(fs::exists(mark)) << "code of the module or of its libraries ran";
  }
}

// Whether the test's host loads the library at `library` by its path (none where empty) as the
// module at `at_loading` is handed to the loader, or before the module's check.
bool at_the_hand_over = false;
void LoadByPath() {
  if (!library.empty()) dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
}

// A host thread that loads a plug-in of its own while the module loads (as the module is handed
// to the loader) loads no library that the module needs, whatever the plug-in's name: one from
// the module's folder, and one that bears the file name of the module's library, from a folder
// that no search of the module's reaches, naming itself otherwise. The module is not blamed for
// either, and loads.
TEST(AfterTheLoadTest, AnotherThreadsLoadIsNotTheModules) {
  testing_support::TempFolder temp;
  const fs::path folder = temp.Path() / "module";
  ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(
      folder / "m.so", {"m.so", {"libdep.so"}, List::Runpath, "$ORIGIN"}));
  ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(
      folder / "libdep.so", {"libdep.so", {}, List::None, {}, "libdep.so"}));
  struct Plugin {
    fs::path path;
    std::string soname;
  };
  for (const Plugin& plugin : {Plugin{folder / "plugin.so", "plugin.so"},
                               Plugin{temp.Path() / "plug" / "libdep.so", "libplug.so"}}) {
    SCOPED_TRACE(plugin.path.string());
    ASSERT_NO_FATAL_FAILURE(
        testing_support::WriteSearchObject(plugin.path, {"", {}, List::None, {}, plugin.soname}));
    const fs::path mark = temp.Path() / "mark";
    const testing_support::Setting marking("DD_ORIGIN_LOADED", mark.string());
    at_loading = folder / "m.so";
    library = plugin.path;
    const testing_support::ChildChange loaded =
        testing_support::ChangeAs(std::nullopt, [](std::string* why) {
          const Observing loading([](platform::ModuleLoad step, const std::string& path) {
            if (step != platform::ModuleLoad::Loading || path != at_loading.string()) return;
            std::thread host([] { dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL); });
            host.join();
          });
          void* handle = nullptr;
          return platform::OpenRegisteredModule(at_loading.string(), &handle, why);
        });
    EXPECT_EQ(loaded.hr, S_OK) << loaded.why;
    EXPECT_EQ(testing_support::ReadFile(mark.string()), plugin.path.string() + "\n" +
                                                            (folder / "libdep.so").string() + "\n" +
                                                            (folder / "m.so").string() + "\n")
        << "the plug-in was not loaded as the module was";
    fs::remove(mark);
  }
}

// Why the classes of a module are not used that the loader bound to the object at `taken`, which
// no check saw, for the name `name`, which `needer` needs ("the module", "its library ...").
std::string NoFileChecked(const std::string& taken, const std::string& name,
                          const std::string& needer) {
  return "the loader took " + taken + " for the library " + name + ", which " + needer +
         " needs, mapped from " + taken +
         ", which is no file checked; its classes are not used; restart the host and try again";
}

// The loader binds a needed name to an object it holds by that name without a search: a module
// needs lib0.so, which needs lib1.so, both beside it (RUNPATH $ORIGIN). The process loads, by its
// path, a library from a folder that no search of the module reaches (its name holds a line
// break, which the line gives as it is, as the loader names it), which gives itself one of
// those names. Loaded as the module is handed to the loader (after the check), it is the object
// that the module, or its library, is then bound to: its code runs, but the module's classes are
// not used, and the line names it, the name and the object that needs it. Loaded before the check
// (a plug-in of the host's own), it is held since the check: the module is bound to it, and loads.
// The kernel's vDSO, which the loader never lets go, is held so too.
TEST(AfterTheLoadTest, AnObjectBoundToIsAFileCheckedOrHeldSinceTheCheck) {
  testing_support::TempFolder temp;
  const fs::path folder = temp.Path() / "module";
  const fs::path module = folder / "m.so", lib0 = folder / "lib0.so";
  ASSERT_NO_FATAL_FAILURE(
      testing_support::WriteSearchObject(module, {"m.so", {"lib0.so"}, List::Runpath, "$ORIGIN"}));
  ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(
      lib0, {"", {"lib1.so"}, List::Runpath, "$ORIGIN", "lib0.so"}));
  ASSERT_NO_FATAL_FAILURE(
      testing_support::WriteSearchObject(folder / "lib1.so", {"", {}, List::None, {}, "lib1.so"}));
  const fs::path vdso_module = temp.Path() / "vdso" / "m.so";
  ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(
      vdso_module, {"m.so", {"linux-vdso.so.1"}, List::None, {}}));
  struct Row {
    const char* what;
    fs::path module;
    std::string name;  // the name the library loaded by its path gives itself; none: no such
    bool at_the_hand_over;
    HRESULT hr;
    std::string needer, loaded;  // who needs that name; the marks after the library's
  };
  // In a folder whose name holds a line break, which /proc/self/maps writes as "\012".
  const std::string unchecked = (temp.Path() / "un\nchecked" / "libplug.so").string();
  const std::string by_lib0 = "its library lib0.so at " + lib0.string();
  const Row rows[] = {
      {"the module's library, loaded at the hand-over", module, "lib0.so", true, E_ACCESSDENIED,
       "the module", module.string() + "\n"},
      {"its library's library, loaded at the hand-over", module, "lib1.so", true, E_ACCESSDENIED,
       by_lib0, lib0.string() + "\n" + module.string() + "\n"},
      {"the module's library, held since the check", module, "lib0.so", false, S_OK, "",
       module.string() + "\n"},
      {"its library's library, held since the check", module, "lib1.so", false, S_OK, "",
       lib0.string() + "\n" + module.string() + "\n"},
      {"the vDSO", vdso_module, "", false, S_OK, "", vdso_module.string() + "\n"},
  };
  const fs::path mark = temp.Path() / "mark";
  const testing_support::Setting marking("DD_ORIGIN_LOADED", mark.string());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::string marks = row.loaded;
    library.clear();
    if (!row.name.empty()) {
      library = unchecked;
      ASSERT_NO_FATAL_FAILURE(
          testing_support::WriteSearchObject(library, {"", {}, List::None, {}, row.name}));
      marks = unchecked + "\n" + marks;
    }
    at_loading = row.module;
    at_the_hand_over = row.at_the_hand_over;
    const testing_support::ChildChange loaded =
        testing_support::ChangeAs(std::nullopt, [](std::string* why) {
          if (!at_the_hand_over) LoadByPath();
          const Observing loading([](platform::ModuleLoad step, const std::string& path) {
            if (at_the_hand_over && step == platform::ModuleLoad::Loading &&
                path == at_loading.string())
              LoadByPath();
          });
          void* handle = nullptr;
          return platform::OpenRegisteredModule(at_loading.string(), &handle, why);
        });
    EXPECT_EQ(loaded.hr, row.hr) << loaded.why;
    if (row.hr == E_ACCESSDENIED) {
      EXPECT_EQ(loaded.why, NoFileChecked(unchecked, row.name, row.needer));
    }
    EXPECT_EQ(testing_support::ReadFile(mark.string()), marks)
        << "the loader did not bind the name to the library loaded by its path";
    fs::remove(mark);
  }
}

// A module m.so that needs libd0.so, and `count` libraries libd0.so to libdN-1.so beside it
// (RUNPATH $ORIGIN), each needing the next twelve of them (as many as a search object may, the last
// ones the first) and the C library: each library is needed by twelve others.
std::vector<SearchObject> DenseTree(int count) {
  std::vector<SearchObject> objects = {{"m.so", {"libd0.so"}, List::Runpath, "$ORIGIN"}};
  const auto name = [](int n) { return "libd" + std::to_string(n) + ".so"; };
  for (int n = 0; n < count; ++n) {
    SearchObject library{name(n), {}, List::Runpath, "$ORIGIN", name(n)};
    for (int next = 1; next <= std::min<int>(count - 1, testing_support::kSearchSlots); ++next)
      library.needed.push_back(name((n + next) % count));
    objects.push_back(std::move(library));
  }
  return objects;
}

// Writes `objects` into `folder`.
void WriteObjects(const fs::path& folder, const std::vector<SearchObject>& objects) {
  for (const SearchObject& object : objects)
    ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(folder / object.path, object));
}

// How a line ends that refuses a module whose look after the load would cost the loader too
// much, `names` the names the tree needs, after what the loader's list showed.
std::string TryAgain(const std::string& shown, int names) {
  return shown +
         " while the module was loaded (another thread of the host loaded or let go of libraries), "
         "so its list cannot tell which objects it bound the module to, and asking it for each of "
         "the " +
         std::to_string(names) +
         " names that the module and its libraries need would take it too long; its classes are "
         "not used; try again";
}

// Another thread of the host loads a plug-in of its own as a module is handed to the loader, and
// keeps it or lets it go again, or loads a library again and again that fails midway, so that the
// loader's list no longer shows what it bound the module to: it is asked name by name, where that
// costs it little. A small tree (three libraries that need each other) loads at once. A tree of
// 360 libraries each needed by twelve others is refused at once: the look would cost the loader
// some names times needs times objects comparisons, here more than 361 x 4,682 x 361 (its 360
// names and the C library's, 13 needs for each library and 2 for the module, and more objects
// than those), over 6 x 10^8, more than four times the most it may (2^27). The line says what the
// list showed and to try again, and the module loads on the next try in the same process, where
// nothing was loaded meanwhile. Both load what the loader alone loads.
TEST(AfterTheLoadTest, AnotherThreadsLoadsMeanwhileLeaveTheClassesUsedOrATryAgain) {
  const testing_support::TempFolder temp;
  const fs::path plugin = temp.Path() / "plug" / "plugin.so";
  ASSERT_NO_FATAL_FAILURE(
      testing_support::WriteSearchObject(plugin, {"", {}, List::None, {}, "plugin.so"}));
  const fs::path failing = temp.Path() / "failing" / "failing.so";
  ASSERT_NO_FATAL_FAILURE(WriteObjects(
      failing.parent_path(),
      {{"failing.so", {"libf.so", "libnowhere.so"}, List::Runpath, "$ORIGIN", "failing.so"},
       {"libf.so", {}, List::None, {}, "libf.so"}}));
  struct Tree {
    fs::path module;
    bool past_the_bound;
  };
  const Tree trees[] = {{temp.Path() / "small" / "m.so", false},
                        {temp.Path() / "large" / "m.so", true}};
  ASSERT_NO_FATAL_FAILURE(WriteObjects(trees[0].module.parent_path(), DenseTree(3)));
  ASSERT_NO_FATAL_FAILURE(WriteObjects(trees[1].module.parent_path(), DenseTree(360)));
  struct Meanwhile {
    std::vector<std::string> steps;
    std::string marks, shown;  // "": either
  };
  const Meanwhile meanwhiles[] = {
      {{"at-hand-over", "load", plugin.string(), "platform"},
       plugin.string() + "\n",
       "the loader added 1 object that no check saw"},
      {{"at-hand-over", "cycle", plugin.string(), "platform"},
       plugin.string() + "\n",
       "the loader let go of objects"},
      {{"race", failing.string()}, "", ""},
  };
  const fs::path mark = temp.Path() / "mark";
  const testing_support::Setting marking("DD_ORIGIN_LOADED", mark.string());
  for (const Tree& tree : trees) {
    SCOPED_TRACE(tree.module.string());
    const testing_support::Result alone =
        testing_support::RunWith({"host_steps", "try", tree.module.string()}, {});
    ASSERT_EQ(alone.status, 0) << alone.err;
    const std::string loaded = testing_support::TakeMark(mark);
    for (const Meanwhile& meanwhile : meanwhiles) {
      SCOPED_TRACE(meanwhile.steps[0] + " " + meanwhile.steps[1]);
      std::vector<std::string> words = {"host_steps"};
      words.insert(words.end(), meanwhile.steps.begin(), meanwhile.steps.end());
      words.insert(words.end(), {tree.module.string(), "platform", tree.module.string()});
      const testing_support::Result twice = testing_support::RunWith(words, {});
      EXPECT_EQ(twice.status, 0) << twice.err;
      EXPECT_EQ(testing_support::TakeMark(mark), meanwhile.marks + loaded);
      const std::string again = TryAgain(meanwhile.shown, 361) + "\n";
      if (!tree.past_the_bound)
        EXPECT_EQ(twice.err, "");
      else if (!meanwhile.shown.empty())
        EXPECT_EQ(twice.err, again);
      else  // whatever the failing load had done by the look after the load
        EXPECT_TRUE(twice.err.empty() ||
                    (twice.err.starts_with("the loader ") && twice.err.ends_with(again)))
            << twice.err;
    }
  }
}

// A module needs lib0.so, its own beside it (RUNPATH $ORIGIN). As it is handed to the loader,
// another thread of the host loads a plug-in of its own that gives itself that name, from a folder
// that no search of the module's reaches: the loader binds the module to it, its classes are not
// used, and the module stays loaded. The host opens the module again: the plug-in is now an object
// that the process holds under a name of the tree, held to the rule before the loader is given the
// module. Another user's refuses the module again, naming it; root's serves it, as a plug-in that
// the host loaded before the module would.
TEST(AfterTheLoadTest, AModuleRefusedAfterItsLoadIsLookedAtAnewWhenOpenedAgain) {
  const std::optional<testing_support::OtherUser> nobody = testing_support::Nobody();
  if (!nobody) GTEST_SKIP() << testing_support::kNoOtherUser;
  const testing_support::TempFolder temp;
  const fs::path module = temp.Path() / "module" / "m.so";
  ASSERT_NO_FATAL_FAILURE(
      WriteObjects(module.parent_path(), {{"m.so", {"lib0.so"}, List::Runpath, "$ORIGIN"},
                                          {"lib0.so", {}, List::None, {}, "lib0.so"}}));
  const fs::path plugin = temp.Path() / "plug" / "libplug.so";
  ASSERT_NO_FATAL_FAILURE(
      testing_support::WriteSearchObject(plugin, {"", {}, List::None, {}, "lib0.so"}));
  const std::string bound = NoFileChecked(plugin.string(), "lib0.so", "the module") + "\n";
  const fs::path mark = temp.Path() / "mark";
  const testing_support::Setting marking("DD_ORIGIN_LOADED", mark.string());
  for (const bool theirs : {false, true}) {
    SCOPED_TRACE(theirs ? "another user's plug-in" : "root's plug-in");
    if (theirs) {
      ASSERT_EQ(chown(plugin.c_str(), nobody->uid, nobody->gid), 0);
    }
    const testing_support::Result twice =
        testing_support::RunWith({"host_steps", "at-hand-over", "load", plugin.string(), "platform",
                                  module.string(), "platform", module.string()},
                                 {});
    EXPECT_EQ(twice.status, theirs ? 1 : 0);
    EXPECT_EQ(twice.err, bound + (theirs ? testing_support::HeldOfNobody(
                                               "lib0.so", plugin.string(),
                                               " (which gives itself that name)", *nobody) +
                                               "\n"
                                         : ""));
    EXPECT_EQ(testing_support::TakeMark(mark), plugin.string() + "\n" + module.string() + "\n")
        << "the loader did not bind the module to the plug-in, or loaded more";
  }
}

// The loader's objects whose names lie in `folder`, each as "NAME; ", or "".
std::string ListedIn(const fs::path& folder) {
  struct Look {
    std::string folder, listed;
  } look{folder.string() + "/", ""};
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        auto* look = static_cast<Look*>(data);
        if (info->dlpi_name && std::string_view(info->dlpi_name).starts_with(look->folder))
          look->listed += std::string(info->dlpi_name) + "; ";
        return 0;
      },
      &look);
  return look.listed;
}

// A module needs lib0.so and lib1.so beside it (RUNPATH $ORIGIN). The host loads it through the
// platform, then lets it go (and its own plug-in, where it has one): the loader holds none of the
// module's libraries any more, as the references that the look took on them are let go. So where
// the loader's list tells what it bound the module to, the host holding a plug-in that gives
// itself lib0.so, which the check holds; and where it is asked name by name, another thread of the
// host having loaded a plug-in and let it go as the module was handed to the loader.
TEST(AfterTheLoadTest, TheLookLeavesNoReferenceOnTheModulesLibraries) {
  const testing_support::TempFolder temp;
  const fs::path folder = temp.Path() / "module";
  at_loading = folder / "m.so";
  ASSERT_NO_FATAL_FAILURE(
      WriteObjects(folder, {{"m.so", {"lib0.so", "lib1.so"}, List::Runpath, "$ORIGIN"},
                            {"lib0.so", {"lib1.so"}, List::Runpath, "$ORIGIN", "lib0.so"},
                            {"lib1.so", {}, List::None, {}, "lib1.so"}}));
  const fs::path lib0 = folder / "lib0.so", lib1 = folder / "lib1.so";
  const fs::path plugin = temp.Path() / "plug" / "plugin.so";
  const fs::path host_lib0 = temp.Path() / "plug" / "libhost.so";
  ASSERT_NO_FATAL_FAILURE(
      testing_support::WriteSearchObject(plugin, {"", {}, List::None, {}, "plugin.so"}));
  ASSERT_NO_FATAL_FAILURE(
      testing_support::WriteSearchObject(host_lib0, {"", {}, List::None, {}, "lib0.so"}));
  struct Row {
    const char* what;
    fs::path held, at_hand_over;  // the host's plug-in; the other thread's (none where empty)
    std::string marks;
  };
  const std::string m = at_loading.string() + "\n";
  const Row rows[] = {
      {"the list tells", host_lib0, {}, host_lib0.string() + "\n" + lib1.string() + "\n" + m},
      {"asked name by name",
       {},
       plugin,
       plugin.string() + "\n" + lib1.string() + "\n" + lib0.string() + "\n" + m},
  };
  const fs::path mark = temp.Path() / "mark";
  const testing_support::Setting marking("DD_ORIGIN_LOADED", mark.string());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    library = row.at_hand_over;
    const testing_support::ChildChange loaded =
        testing_support::ChangeAs(std::nullopt, [&](std::string* why) -> HRESULT {
          void* held = row.held.empty() ? nullptr : dlopen(row.held.c_str(), RTLD_NOW | RTLD_LOCAL);
          if (!row.held.empty() && !held) return *why = "the host cannot load its plug-in", E_FAIL;
          const Observing loading([](platform::ModuleLoad step, const std::string& path) {
            if (step != platform::ModuleLoad::Loading || path != at_loading.string() ||
                library.empty())
              return;
            std::thread host([] {
              if (void* loaded = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL)) dlclose(loaded);
            });
            host.join();
          });
          void* handle = nullptr;
          if (HRESULT hr = platform::OpenRegisteredModule(at_loading.string(), &handle, why);
              FAILED(hr))
            return hr;
          dlclose(handle);
          if (held) dlclose(held);
          const std::string listed = ListedIn(temp.Path());
          if (!listed.empty()) return *why = "the loader holds still: " + listed, E_FAIL;
          return S_OK;
        });
    EXPECT_EQ(loaded.hr, S_OK) << loaded.why;
    EXPECT_EQ(testing_support::TakeMark(mark), row.marks);
  }
}

}  // namespace
