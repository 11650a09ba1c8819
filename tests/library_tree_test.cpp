// Where the loader looks for a module's libraries, beyond the folders of the module's own lists:
// the folders that no one but the caller and root may add a name to, the libraries that the
// loader finds itself (LD_LIBRARY_PATH, its cache) and theirs, what another thread of the host
// loads meanwhile, and the loader's cache as it is read.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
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
  const std::string refused = ", mapped from " + unchecked +
                              ", which is no file checked; its classes are not used; restart the "
                              "host and try again";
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
      EXPECT_EQ(loaded.why, "the loader took " + unchecked + " for the library " + row.name +
                                ", which " + row.needer + " needs" + refused);
    }
    EXPECT_EQ(testing_support::ReadFile(mark.string()), marks)
        << "the loader did not bind the name to the library loaded by its path";
    fs::remove(mark);
  }
}

}  // namespace
