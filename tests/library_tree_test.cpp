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

// The loader binds a needed name to an object it holds by that name without a search: a module
// needs lib0.so, which needs lib1.so, both beside it (RUNPATH $ORIGIN). The process loads, by its
// path, a library from a folder that no search of the module reaches (its name holds a line
// break, which the line gives as it is, as the loader names it), which gives itself one of those
// names. Loaded as the module is handed to the loader (after the check), it is the object that
// the module, or its library, is then bound to, and its code runs: root's serves the module, as
// the check judges every object by the file it was mapped from; another user's leaves the
// module's classes unused, and the line names it. Loaded before the check (a plug-in of the
// host's own), root's is held as the check begins, and serves the module too. The kernel's vDSO,
// mapped from no file, is held so too.
TEST(AfterTheLoadTest, AnObjectBoundToIsJudgedByTheFileItWasMappedFrom) {
  const std::optional<testing_support::OtherUser> nobody = testing_support::Nobody();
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
    bool at_the_hand_over, theirs;
    std::string loaded;  // the marks after the library's
  };
  // In a folder whose name holds a line break, which /proc/self/maps writes as "\012".
  const std::string unchecked = (temp.Path() / "un\nchecked" / "libplug.so").string();
  const Row rows[] = {
      {"the module's library, root's, loaded at the hand-over", module, "lib0.so", true, false,
       module.string() + "\n"},
      {"the module's library, another user's, loaded at the hand-over", module, "lib0.so", true,
       true, module.string() + "\n"},
      {"its library's library, another user's, loaded at the hand-over", module, "lib1.so", true,
       true, lib0.string() + "\n" + module.string() + "\n"},
      {"the module's library, root's, held since the check", module, "lib0.so", false, false,
       module.string() + "\n"},
      {"its library's library, root's, held since the check", module, "lib1.so", false, false,
       lib0.string() + "\n" + module.string() + "\n"},
      {"the vDSO", vdso_module, "", false, false, vdso_module.string() + "\n"},
  };
  const fs::path mark = temp.Path() / "mark";
  const testing_support::Setting marking("DD_ORIGIN_LOADED", mark.string());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.theirs && !nobody) continue;
    std::string marks = row.loaded;
    library.clear();
    if (!row.name.empty()) {
      library = unchecked;
      fs::remove(library);  // a file written anew is root's again
      ASSERT_NO_FATAL_FAILURE(
          testing_support::WriteSearchObject(library, {"", {}, List::None, {}, row.name}));
      if (row.theirs) {
        ASSERT_EQ(chown(library.c_str(), nobody->uid, nobody->gid), 0);
      }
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
    EXPECT_EQ(loaded.hr, row.theirs ? E_ACCESSDENIED : S_OK) << loaded.why;
    EXPECT_EQ(loaded.why,
              row.theirs ? testing_support::HeldOfNobody(unchecked, *nobody, true) : "");
    EXPECT_EQ(testing_support::ReadFile(mark.string()), marks)
        << "the loader did not bind the name to the library loaded by its path";
    fs::remove(mark);
  }
  if (!nobody) GTEST_SKIP() << testing_support::kNoOtherUser;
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

// Another thread of the host loads a plug-in of its own as a module is handed to the loader, and
// keeps it or lets it go again, or loads it in a namespace of its own (which no object of the
// module's namespace can be bound to), or loads a library again and again that fails midway:
// whatever the loader's list shows then, the objects it holds are judged by their files, and the
// module loads, a small tree (three libraries that need each other) and one of 360 libraries each
// needed by twelve others alike, each loading what the loader alone loads.
TEST(AfterTheLoadTest, AnotherThreadsLoadsMeanwhileLeaveTheClassesUsed) {
  const testing_support::TempFolder temp;
  const fs::path plugin = temp.Path() / "plug" / "plugin.so";
  ASSERT_NO_FATAL_FAILURE(
      testing_support::WriteSearchObject(plugin, {"", {}, List::None, {}, "plugin.so"}));
  const fs::path failing = temp.Path() / "failing" / "failing.so";
  ASSERT_NO_FATAL_FAILURE(WriteObjects(
      failing.parent_path(),
      {{"failing.so", {"libf.so", "libnowhere.so"}, List::Runpath, "$ORIGIN", "failing.so"},
       {"libf.so", {}, List::None, {}, "libf.so"}}));
  const fs::path trees[] = {temp.Path() / "small" / "m.so", temp.Path() / "large" / "m.so"};
  ASSERT_NO_FATAL_FAILURE(WriteObjects(trees[0].parent_path(), DenseTree(3)));
  ASSERT_NO_FATAL_FAILURE(WriteObjects(trees[1].parent_path(), DenseTree(360)));
  struct Meanwhile {
    std::vector<std::string> steps;
    std::string marks;
  };
  const Meanwhile meanwhiles[] = {
      {{"at-hand-over", "load", plugin.string(), "platform"}, plugin.string() + "\n"},
      {{"at-hand-over", "cycle", plugin.string(), "platform"}, plugin.string() + "\n"},
      {{"at-hand-over", "apart", plugin.string(), "platform"}, plugin.string() + "\n"},
      {{"race", failing.string()}, ""},
  };
  const fs::path mark = temp.Path() / "mark";
  const testing_support::Setting marking("DD_ORIGIN_LOADED", mark.string());
  for (const fs::path& tree : trees) {
    SCOPED_TRACE(tree.string());
    const testing_support::Result alone =
        testing_support::RunWith({"host_steps", "try", tree.string()}, {});
    ASSERT_EQ(alone.status, 0) << alone.err;
    const std::string loaded = testing_support::TakeMark(mark);
    for (const Meanwhile& meanwhile : meanwhiles) {
      SCOPED_TRACE(meanwhile.steps[0] + " " + meanwhile.steps[1]);
      std::vector<std::string> words = {"host_steps"};
      words.insert(words.end(), meanwhile.steps.begin(), meanwhile.steps.end());
      words.push_back(tree.string());
      const testing_support::Result result = testing_support::RunWith(words, {});
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(testing_support::TakeMark(mark), meanwhile.marks + loaded);
    }
  }
}

// A module that needs lib0.so, its own beside it (RUNPATH $ORIGIN), and a plug-in in a folder
// that no search of the module's reaches that gives itself that name; each load marked in `mark`.
struct ModuleAndNamesake {
  void Write() const {
    ASSERT_NO_FATAL_FAILURE(
        WriteObjects(module.parent_path(), {{"m.so", {"lib0.so"}, List::Runpath, "$ORIGIN"},
                                            {"lib0.so", {}, List::None, {}, "lib0.so"}}));
    ASSERT_NO_FATAL_FAILURE(
        testing_support::WriteSearchObject(plugin, {"", {}, List::None, {}, "lib0.so"}));
  }
  const testing_support::TempFolder temp;
  const fs::path module = temp.Path() / "module" / "m.so";
  const fs::path plugin = temp.Path() / "plug" / "libplug.so";
  const fs::path mark = temp.Path() / "mark";
  const testing_support::Setting marking{"DD_ORIGIN_LOADED", mark.string()};
};

// A module needs lib0.so, its own beside it (RUNPATH $ORIGIN). As it is handed to the loader,
// another thread of the host loads a plug-in of its own that gives itself that name, from a folder
// that no search of the module's reaches: the loader binds the module to it. Root's serves the
// module, and the host opens it again, as it is. Another user's leaves the module's classes
// unused, and the module stays loaded; the host opens it again, and, as the process holds that
// library now, the module is refused before the loader is given it, naming the library.
TEST(AfterTheLoadTest, AModuleRefusedAfterItsLoadIsLookedAtAnewWhenOpenedAgain) {
  const std::optional<testing_support::OtherUser> nobody = testing_support::Nobody();
  if (!nobody) GTEST_SKIP() << testing_support::kNoOtherUser;
  const ModuleAndNamesake tree;
  ASSERT_NO_FATAL_FAILURE(tree.Write());
  const auto& [temp, module, plugin, mark, marking] = tree;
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
    EXPECT_EQ(twice.err, theirs ? testing_support::HeldOfNobody(plugin.string(), *nobody, true) +
                                      "\n" +
                                      testing_support::HeldOfNobody(plugin.string(), *nobody) + "\n"
                                : "");
    EXPECT_EQ(testing_support::TakeMark(mark), plugin.string() + "\n" + module.string() + "\n")
        << "the loader did not bind the module to the plug-in, or loaded more";
  }
}

// Another thread of the host loads another user's plug-in in a namespace of its own as a module
// is handed to the loader (as a host that keeps the plug-ins it does not trust apart does): no
// object of the module's namespace can be bound to it, and the loader lists it in that namespace
// alone, so the module loads, and loads again when the host opens it once more.
TEST(AfterTheLoadTest, AnotherUsersLibraryInANamespaceOfItsOwnIsNoneOfTheModules) {
  const std::optional<testing_support::OtherUser> nobody = testing_support::Nobody();
  if (!nobody) GTEST_SKIP() << testing_support::kNoOtherUser;
  const ModuleAndNamesake tree;
  ASSERT_NO_FATAL_FAILURE(tree.Write());
  const auto& [temp, module, plugin, mark, marking] = tree;
  ASSERT_EQ(chown(plugin.c_str(), nobody->uid, nobody->gid), 0);
  const testing_support::Result twice =
      testing_support::RunWith({"host_steps", "at-hand-over", "apart", plugin.string(), "platform",
                                module.string(), "platform", module.string()},
                               {});
  EXPECT_EQ(twice.status, 0) << twice.err;
  EXPECT_EQ(twice.err, "");
  EXPECT_EQ(testing_support::TakeMark(mark), plugin.string() + "\n" +
                                                 (module.parent_path() / "lib0.so").string() +
                                                 "\n" + module.string() + "\n");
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
// module's libraries any more, as the check keeps no reference on them. So where the host holds a
// plug-in that gives itself lib0.so, which the loader takes for that name; where another thread
// of the host loaded a plug-in and let it go as the module was handed to the loader; and where
// a module needs lib0.so with none of its own beside it, so that the check counts on the
// host's plug-in, and holds it for the load.
TEST(AfterTheLoadTest, TheCheckLeavesNoReferenceOnTheModulesLibraries) {
  const testing_support::TempFolder temp;
  const fs::path folder = temp.Path() / "module", bare = temp.Path() / "bare" / "m.so";
  ASSERT_NO_FATAL_FAILURE(
      WriteObjects(folder, {{"m.so", {"lib0.so", "lib1.so"}, List::Runpath, "$ORIGIN"},
                            {"lib0.so", {"lib1.so"}, List::Runpath, "$ORIGIN", "lib0.so"},
                            {"lib1.so", {}, List::None, {}, "lib1.so"}}));
  ASSERT_NO_FATAL_FAILURE(
      testing_support::WriteSearchObject(bare, {"m.so", {"lib0.so"}, List::Runpath, "$ORIGIN"}));
  const fs::path lib0 = folder / "lib0.so", lib1 = folder / "lib1.so";
  const fs::path plugin = temp.Path() / "plug" / "plugin.so";
  const fs::path host_lib0 = temp.Path() / "plug" / "libhost.so";
  ASSERT_NO_FATAL_FAILURE(
      testing_support::WriteSearchObject(plugin, {"", {}, List::None, {}, "plugin.so"}));
  ASSERT_NO_FATAL_FAILURE(
      testing_support::WriteSearchObject(host_lib0, {"", {}, List::None, {}, "lib0.so"}));
  struct Row {
    const char* what;
    fs::path module, held, at_hand_over;  // the host's plug-in; the other thread's (none: empty)
    std::string marks;
  };
  const std::string m = (folder / "m.so").string() + "\n";
  const Row rows[] = {
      {"the host holds lib0.so",
       folder / "m.so",
       host_lib0,
       {},
       host_lib0.string() + "\n" + lib1.string() + "\n" + m},
      {"another thread loads meanwhile",
       folder / "m.so",
       {},
       plugin,
       plugin.string() + "\n" + lib1.string() + "\n" + lib0.string() + "\n" + m},
      {"the check counts on the host's lib0.so",
       bare,
       host_lib0,
       {},
       host_lib0.string() + "\n" + bare.string() + "\n"},
  };
  const fs::path mark = temp.Path() / "mark";
  const testing_support::Setting marking("DD_ORIGIN_LOADED", mark.string());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    library = row.at_hand_over;
    at_loading = row.module;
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
