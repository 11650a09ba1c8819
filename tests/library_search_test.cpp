// How the libraries that a module needs are found along its search lists: as the system loader
// finds them, or refused where that cannot be followed exactly. Each row of the tables is loaded
// twice, each time in a process of its own: once by the loader alone (a plain dlopen), once
// through the platform, and which files were loaded is compared; the loader itself says which
// files it tries in a folder (LD_DEBUG=libs) and which processor levels it searches (ld.so
// --help).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ddhost_process.h"
#include "module_copy.h"
#include "other_user.h"
#include "platform/regular_file.h"
#include "platform/trust/elf_image.h"
#include "platform/trust/held_descriptors.h"
#include "platform/trust/library_tree.h"
#include "platform/trust/loader_cache.h"
#include "platform/trust/loader_folders.h"
#include "platform/trust/module_file.h"
#include "platform/trust/search_list.h"
#include "search_object.h"
#include "search_programs.h"
#include "search_trees.h"
#include "store_processes.h"

namespace {

namespace fs = std::filesystem;
using testing_support::kCached;
using testing_support::List;
using testing_support::SearchObject;
using testing_support::SearchTree;

// Replaces each "{name}" in `text` by its value.
std::string Filled(std::string text,
                   const std::vector<std::pair<std::string, std::string>>& values) {
  for (const auto& [name, value] : values)
    for (std::size_t at; (at = text.find("{" + name + "}")) != std::string::npos;)
      text.replace(at, name.size() + 2, value);
  return text;
}

// The output of the shell command `command`, which is stopped after a minute.
std::string OutputOf(const std::string& command) {
  return testing_support::CommandOutput(testing_support::StoppedAfter(60) + command);
}

// The processor level subfolders that the loader says it searches (ld.so --help: "x86-64-v3
// (supported, searched)"), in its order.
std::vector<std::string> LoaderLevels() {
  std::vector<std::string> levels;
  std::istringstream lines(OutputOf(testing_support::SystemLoader() + " --help"));
  bool in_levels = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("Subdirectories of glibc-hwcaps"))
      in_levels = true;
    else if (!line.starts_with("  "))
      in_levels = false;
    else if (in_levels && line.ends_with("searched)"))
      levels.push_back("glibc-hwcaps/" + line.substr(2, line.find(' ', 2) - 2));
  }
  return levels;
}

// The files that the search objects of a load in `here` marked (DD_ORIGIN_LOADED) in `mark`,
// each relative to `folder` as the system reads both, in order.
std::vector<std::string> Marked(const fs::path& mark, const fs::path& here,
                                const fs::path& folder) {
  std::vector<std::string> files;
  std::istringstream lines(testing_support::ReadFile(mark.string()));
  for (std::string line; std::getline(lines, line);)
    files.push_back(
        fs::weakly_canonical(here / line).lexically_relative(fs::canonical(folder)).string());
  std::sort(files.begin(), files.end());
  return files;
}

// What a load did: its code and words, and the files loaded (Marked).
struct Load {
  HRESULT hr = E_FAIL;
  std::string why;
  std::vector<std::string> loaded;
};

// How a row's module is loaded: after the loader alone took `held` (relative to the row's
// folder, when given), and then `again` the same way (relative to the row's folder, when given:
// the same module, or another), within `seconds` of processor time (when given: the process is
// stopped after that, however busy the machine is and so however long it waits its turn), with
// a limit of `descriptors` open at once (when given; where the process may not have as many, the
// load fails).
struct LoadSettings {
  std::string held = {};
  unsigned seconds = 0;
  rlim_t descriptors = 0;
  std::string again = {};
};

// Loads `module` in a process of its own that runs in `here`, as `settings` say: through the
// platform, or by the loader alone.
Load LoadInChild(bool platform, const fs::path& module, const fs::path& here,
                 const LoadSettings& settings, const fs::path& folder) {
  const std::string& held = settings.held;
  const fs::path mark = folder / (platform ? "loaded-by-platform" : "loaded-by-loader");
  const testing_support::Setting marking("DD_ORIGIN_LOADED", mark.string());
  const testing_support::ChildChange child =
      testing_support::ChangeAs(std::nullopt, [&](std::string* why) -> HRESULT {
        if (settings.seconds != 0) {
          const itimerval bound{{0, 0}, {static_cast<time_t>(settings.seconds), 0}};
          if (setitimer(ITIMER_PROF, &bound, nullptr) != 0)
            return *why = "cannot bound its processor time", E_FAIL;
        }
        if (settings.descriptors != 0) {
          const rlimit limit{settings.descriptors, settings.descriptors};
          if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
            return *why = "cannot have " + std::to_string(settings.descriptors) + " files open",
                   E_FAIL;
        }
        if (chdir(here.c_str()) != 0) return *why = "cannot go to " + here.string(), E_FAIL;
        if (!held.empty() && !dlopen((folder / held).c_str(), RTLD_NOW | RTLD_LOCAL))
          return *why = "cannot load " + held, E_FAIL;
        const HRESULT hr = testing_support::LoadModule(platform, module.string(), why);
        if (FAILED(hr) || settings.again.empty()) return hr;
        return testing_support::LoadModule(platform, (folder / settings.again).string(), why);
      });
  const std::string why = child.signal == SIGPROF ? "stopped at its time limit of " +
                                                        std::to_string(settings.seconds) + " s"
                                                  : child.why;
  return {child.hr, why, Marked(mark, here, folder)};
}

// A table's row: the objects to write, the first of them the module, and what is expected.
struct Row {
  std::string what;
  std::vector<SearchObject> objects;
  // Files and folders (relative to the row's folder) that another user, nobody, owns.
  std::vector<std::string> theirs = {};
  // What the loader alone loads (sorted; none where it fails).
  std::vector<std::string> alone = {};
  // Whether the platform refuses the module; else it loads exactly what the loader alone loads.
  bool refused = false;
  HRESULT hr = S_OK;
  // Refused: why, "{row}" standing for the row's folder and "{nobody}" for the other user; empty
  // where the platform hands the module over and the loader refuses it, in its own words, as
  // alone.
  std::string why = {};
  // An object that both loads take before the module, a time bound, a limit of descriptors.
  LoadSettings settings = {};
  // What is done in the row's folder once its objects are written, before the loads.
  std::function<void(const fs::path& folder)> then = {};
  // What the loader alone loads is measured, not known beforehand: the platform loads the same,
  // or, where the loader alone refuses the module, hands it over and the loader refuses it.
  bool measured = false;
};

// The platform's words where it handed the module over and the loader refused it: the loader's
// own (`alone`), and, where the loader stopped at a file that the check found, what that is.
void ExpectLoaderWords(const std::string& platform, const std::string& alone) {
  ASSERT_TRUE(platform.starts_with(alone)) << platform;
  const std::string rest = platform.substr(alone.size());
  EXPECT_TRUE(rest.empty() || rest.starts_with("; the check found there ")) << rest;
}

class LibrarySearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nobody_ = testing_support::Nobody();
    if (!nobody_) GTEST_SKIP() << testing_support::kNoOtherUser;
  }

  // Writes the row's objects in a folder of its own, loads its module both ways, and compares;
  // what the loader alone loaded in *alone (when given).
  void Check(const Row& row, int n, Load* alone_loaded = nullptr) {
    SCOPED_TRACE(row.what);
    const fs::path folder = temp_.Path() / ("row" + std::to_string(n));
    const fs::path here = folder / "here";
    fs::create_directories(here);
    const std::vector<std::pair<std::string, std::string>> values = {
        {"row", folder.string()},
        {"nobody", "user nobody (uid " + std::to_string(nobody_->uid) + ")"}};
    for (SearchObject object : row.objects) {
      object.search = Filled(object.search, values);
      for (std::string& name : object.needed) name = Filled(name, values);
      ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(folder / object.path, object));
    }
    for (const std::string& theirs : row.theirs)
      ASSERT_EQ(chown((folder / theirs).c_str(), nobody_->uid, nobody_->gid), 0) << theirs;
    if (row.then) {
      ASSERT_NO_FATAL_FAILURE(row.then(folder));
    }
    const fs::path module = folder / row.objects.front().path;
    const Load alone = LoadInChild(false, module, here, row.settings, folder);
    if (alone_loaded) *alone_loaded = alone;
    if (!row.measured) {
      ASSERT_EQ(alone.loaded, row.alone) << "the loader alone loads otherwise: " << alone.why;
    }
    ASSERT_EQ(SUCCEEDED(alone.hr), !alone.loaded.empty()) << alone.why;
    const Load platform = LoadInChild(true, module, here, row.settings, folder);
    if (row.measured && FAILED(alone.hr)) {
      EXPECT_EQ(platform.hr, CO_E_DLLNOTFOUND) << platform.why;
      ExpectLoaderWords(platform.why, alone.why);
      EXPECT_EQ(platform.loaded, std::vector<std::string>{})
          << "code of the module or a library ran";
      return;
    }
    if (row.refused) {
      EXPECT_EQ(platform.hr, row.hr) << platform.why;
      if (row.why.empty())
        ExpectLoaderWords(platform.why, alone.why);
      else
        EXPECT_EQ(platform.why, Filled(row.why, values));
      const std::vector<std::string> only_held = row.settings.held.empty()
                                                     ? std::vector<std::string>{}
                                                     : std::vector<std::string>{row.settings.held};
      EXPECT_EQ(platform.loaded, only_held) << "code of the module or a library ran";
      return;
    }
    EXPECT_EQ(platform.loaded, alone.loaded) << platform.why;
    EXPECT_EQ(SUCCEEDED(platform.hr), SUCCEEDED(alone.hr)) << platform.why;
  }

  testing_support::TempFolder temp_;
  std::optional<testing_support::OtherUser> nobody_;
};

// A module and the library libdep.so, which names itself so.
SearchObject Module(List list, const std::string& search,
                    std::vector<std::string> needed = {"libdep.so"}) {
  return {"m.so", std::move(needed), list, search};
}
SearchObject Library(const std::string& path, std::optional<std::string> soname = "libdep.so",
                     std::vector<std::string> needed = {}, List list = List::None,
                     const std::string& search = {}) {
  return {path, std::move(needed), list, search, std::move(soname)};
}

// The paths of `objects`, sorted: what the loader alone loads where it takes them all.
std::vector<std::string> Paths(const std::vector<SearchObject>& objects) {
  std::vector<std::string> paths;
  for (const SearchObject& object : objects) paths.push_back(object.path);
  std::sort(paths.begin(), paths.end());
  return paths;
}

// A module that needs `count` libraries of its own, libt1.so and on, found along its RPATH, as a
// tree: the module needs the first eight, and each library the next eight, so that the loader
// maps them in the order of their numbers.
std::vector<SearchObject> OwnLibraries(int count) {
  std::vector<SearchObject> objects = {Module(List::Rpath, "$ORIGIN", {})};
  const auto name = [](int n) { return "libt" + std::to_string(n) + ".so"; };
  for (int n = 1; n <= count; ++n) objects.push_back(Library(name(n), name(n)));
  for (int n = 1; n <= count; ++n) {
    const int needer = n <= 8 ? 0 : (n - 9) / 8 + 1;
    objects[static_cast<std::size_t>(needer)].needed.push_back(name(n));
  }
  return objects;
}

// The words of a module refused for its need libdep.so, of which the only file where the loader
// looks is one at which it stops (`file`: where, along which list, and what it is).
std::string StopsWords(const std::string& file) {
  return "it needs libdep.so, and the only file of that name where the loader looks for it is one "
         "at which it stops: " +
         file +
         "; so the loader would refuse the module too; put a libdep.so of this machine where its "
         "search list names";
}

// How the words of a module refused for an entry of a search list (`entry`, `what` it is) go on
// after the list.
std::string NamesEntry(const std::string& entry, const std::string& what) {
  return "names \"" + entry + "\", " + what +
         "; so the loader could take a library from there that no check saw, and its code would "
         "run as you; link the module with a search list of $ORIGIN and absolute folders only";
}

// The words of a module refused for an entry of its search list.
std::string EntryRefused(const std::string& list, const std::string& entry,
                         const std::string& what) {
  return "its " + list + " " + NamesEntry(entry, what);
}
const std::string kRelativeEntry =
    "a relative path, which the loader reads from whatever folder the process runs in";
const std::string kDollarEntry =
    "which holds \"$\": the loader reads $LIB, $PLATFORM and the like as folders of its own "
    "choosing";
const std::string kFilter =
    "it is a filter (DT_FILTER or DT_AUXILIARY), in whose place the loader loads other libraries "
    "that are not followed, and its code would run as you; use the module built as no filter";
const std::string kTheirFolder =
    "the folder {row}/theirs is owned by {nobody}, not root, who could put other code there, and "
    "its code would run as you; move the module and its libraries to a folder of your own or "
    "root's";

// Makes the row's folder sticky/, which every user may write, as /tmp.
void MakeSticky(const fs::path& folder) {
  fs::create_directories(folder / "sticky");
  fs::permissions(folder / "sticky", fs::perms(01777));
}

// A library reached along two ways, the second of which hands it more of a DT_RPATH: the module
// (RUNPATH) needs libp.so, whose RUNPATH finds libx.so beside it, and libmid.so, whose RPATH
// ($ORIGIN/r, then $ORIGIN) libmid2.so inherits and hands on to libx.so, which it needs too.
// libx.so's own RPATH ($ORIGIN/own) finds libleaf.so, which finds libz.so along the RPATH that it
// inherits from libx.so. The loader alone takes libx.so for libp.so, which hands it nothing, and
// takes their libraries from own; the search follows libx.so and libleaf.so before the second way
// reaches libx.so, and then again along r. Another user's library in r, of libx.so's need
// (`of_the_first`) or of libleaf.so's, which the loader takes where it reaches libx.so along the
// second way first: refused.
Row SecondWayRow(bool of_the_first) {
  const std::string theirs = of_the_first ? "r/libleaf.so" : "r/libz.so";
  const std::string inherited =
      ", looked for along the RPATH (DT_RPATH) that it inherits from its library libmid.so: "
      "{nobody} owns it, not root, and its code would run as you; use a library that you or root "
      "own";
  return {
      std::string("a library reached along a second way that hands it more of an RPATH, ") +
          "another user's library of " + (of_the_first ? "its" : "its library's") +
          " need along that",
      {Module(List::Runpath, "$ORIGIN", {"libp.so", "libmid.so"}),
       Library("libp.so", "libp.so", {"libx.so"}, List::Runpath, "$ORIGIN"),
       Library("libmid.so", "libmid.so", {"libmid2.so"}, List::Rpath, "$ORIGIN/r:$ORIGIN"),
       Library("libmid2.so", "libmid2.so", {"libx.so"}),
       Library("libx.so", "libx.so", {"libleaf.so"}, List::Rpath, "$ORIGIN/own"),
       Library("own/libleaf.so", "libleaf.so", {"libz.so"}), Library("own/libz.so", "libz.so"),
       Library(theirs, fs::path(theirs).filename().string())},
      {theirs},
      {"libmid.so", "libmid2.so", "libp.so", "libx.so", "m.so", "own/libleaf.so", "own/libz.so"},
      true,
      E_ACCESSDENIED,
      of_the_first ? "its library libx.so at {row}/libx.so: its library libleaf.so at "
                     "{row}/r/libleaf.so" +
                         inherited
                   : "its library libleaf.so at {row}/own/libleaf.so: its library libz.so at "
                     "{row}/r/libz.so" +
                         inherited};
}

// A library libx.so that lies in two folders, f1 and f2, one file (a hard link), whose RUNPATH
// $ORIGIN finds libleaf.so beside it: root's in f1, another user's in f2. `objects` are the module
// and the libraries through which the search reaches libx.so in both, and `alone` what the loader
// alone loads: the module is refused, naming libx.so at f1 and the library of f2.
Row HardLinkRow(const std::string& what, std::vector<SearchObject> objects,
                std::vector<std::string> alone) {
  objects.insert(objects.end(),
                 {Library("f1/libx.so", "libx.so", {"libleaf.so"}, List::Runpath, "$ORIGIN"),
                  Library("f1/libleaf.so", "libleaf.so"), Library("f2/libleaf.so", "libleaf.so")});
  return {what,
          std::move(objects),
          {"f2/libleaf.so"},
          std::move(alone),
          true,
          E_ACCESSDENIED,
          "its library libx.so at {row}/f1/libx.so: its library libleaf.so at {row}/f2/libleaf.so: "
          "{nobody} owns it, not root, and its code would run as you; use a library that you or "
          "root own",
          {},
          [](const fs::path& folder) {
            fs::create_hard_link(folder / "f1/libx.so", folder / "f2/libx.so");
          }};
}

// The folders of the module's search list, the RPATH it hands down and the DT_RUNPATH that it
// does not, an absolute entry and a second $ORIGIN one, are followed as the loader follows them:
// the library found is the loader's, another user's refuses the load before any code runs; an
// entry that cannot be followed exactly refuses it, naming the entry, as does a library in a
// subfolder that the loader may search and the platform does not follow.
TEST_F(LibrarySearchTest, TheLibrariesFoundAreTheLoadersOwn) {
  const std::vector<std::string> levels = LoaderLevels();
  std::vector<Row> rows;
  for (const std::string& level : levels.empty() ? levels : std::vector{levels.front()}) {
    for (const List list : {List::Rpath, List::Runpath})
      rows.push_back(
          {"one's own library in the processor level subfolder " + level,
           {Module(list, "$ORIGIN"), Library(level + "/libdep.so"), Library("libdep.so")},
           {},
           {level + "/libdep.so", "m.so"}});
    // A library found in a processor level subfolder has that subfolder for its $ORIGIN.
    rows.push_back(
        {"a library in the processor level subfolder " + level +
             " whose RUNPATH $ORIGIN/sub finds its own library",
         {Module(List::Runpath, "$ORIGIN"),
          Library(level + "/libdep.so", "libdep.so", {"libbar.so"}, List::Runpath, "$ORIGIN/sub"),
          Library(level + "/sub/libbar.so", "libbar.so"), Library("libdep.so")},
         {},
         {level + "/libdep.so", level + "/sub/libbar.so", "m.so"}});
    // The loader gives up on a folder in the library's place, before it maps anything, and says
    // so; it passes over a library of another word size to the next file, as the platform does.
    rows.push_back({"a folder in the processor level subfolder " + level,
                    {Module(List::Rpath, "$ORIGIN"), Library("libdep.so")},
                    {},
                    {},
                    true,
                    CO_E_DLLNOTFOUND,
                    {},
                    {},
                    [level](const fs::path& folder) {
                      fs::create_directories(folder / level / "libdep.so");
                    }});
    rows.push_back(
        {"a library of another word size in the processor level subfolder " + level +
             ", which the loader passes over",
         {Module(List::Rpath, "$ORIGIN"), Library(level + "/libdep.so"), Library("libdep.so")},
         {},
         {"libdep.so", "m.so"},
         false,
         S_OK,
         {},
         {},
         [level](const fs::path& folder) {
           testing_support::PatchFile(folder / level / "libdep.so", EI_CLASS,
                                      std::uint8_t{ELFCLASS32});
         }});
    rows.push_back(
        {"another user's library in the processor level subfolder " + level,
         {Module(List::Rpath, "$ORIGIN"), Library(level + "/libdep.so"), Library("libdep.so")},
         {level + "/libdep.so"},
         {level + "/libdep.so", "m.so"},
         true,
         E_ACCESSDENIED,
         "its library libdep.so at {row}/" + level +
             "/libdep.so: {nobody} owns it, not root, and its code would run as you; "
             "use a library that you or root own"});
  }
  const std::vector<Row> fixed = {
      {"a relative entry before $ORIGIN, another user's library there",
       {Module(List::Rpath, "lib:$ORIGIN"), Library("here/lib/libdep.so"), Library("libdep.so")},
       {"here/lib", "here/lib/libdep.so"},
       {"here/lib/libdep.so", "m.so"},
       true,
       E_ACCESSDENIED,
       EntryRefused("RPATH (DT_RPATH)", "lib", kRelativeEntry)},
      {"an empty entry before $ORIGIN, another user's library in the current folder",
       {Module(List::Runpath, ":$ORIGIN"), Library("here/libdep.so"), Library("libdep.so")},
       {"here/libdep.so"},
       {"here/libdep.so", "m.so"},
       true,
       E_ACCESSDENIED,
       EntryRefused("RUNPATH (DT_RUNPATH)", "",
                    "an empty entry, which the loader reads as whatever folder the process runs "
                    "in")},
      {"$LIB before $ORIGIN",
       {Module(List::Rpath, "$LIB:$ORIGIN"), Library("libdep.so")},
       {},
       {"libdep.so", "m.so"},
       true,
       E_ACCESSDENIED,
       EntryRefused("RPATH (DT_RPATH)", "$LIB", kDollarEntry)},
      {"an absolute entry to another user's folder",
       {Module(List::Runpath, "{row}/theirs:$ORIGIN"), Library("theirs/libdep.so"),
        Library("libdep.so")},
       {"theirs", "theirs/libdep.so"},
       {"m.so", "theirs/libdep.so"},
       true,
       E_ACCESSDENIED,
       "its library libdep.so: " + kTheirFolder},
      {"an absolute entry that holds the library ends the search",
       {Module(List::Rpath, "{row}/abs:$ORIGIN"), Library("abs/libdep.so"), Library("libdep.so")},
       {},
       {"abs/libdep.so", "m.so"}},
      {"a second $ORIGIN entry, one's own library there",
       {Module(List::Rpath, "$ORIGIN:$ORIGIN/lib"), Library("lib/libdep.so")},
       {},
       {"lib/libdep.so", "m.so"}},
      {"a second $ORIGIN entry, another user's folder and library there",
       {Module(List::Runpath, "$ORIGIN:$ORIGIN/lib"), Library("lib/libdep.so")},
       {"lib", "lib/libdep.so"},
       {"lib/libdep.so", "m.so"},
       true,
       E_ACCESSDENIED,
       "its library libdep.so: the folder {row}/lib is owned by {nobody}, not root, who could put "
       "other code there, and its code would run as you; move the module and its libraries to a "
       "folder of your own or root's"},
      {"an RPATH handed down to a library without a list",
       {Module(List::Rpath, "$ORIGIN", {"libmid.so"}),
        Library("libmid.so", "libmid.so", {"libdep.so"}), Library("libdep.so")},
       {},
       {"libdep.so", "libmid.so", "m.so"}},
      {"an RPATH handed down through a library with DT_RUNPATH",
       {Module(List::Rpath, "$ORIGIN/a", {"libmid.so"}),
        Library("a/libmid.so", "libmid.so", {"libinner.so"}, List::Runpath, "$ORIGIN/c"),
        Library("a/c/libinner.so", "libinner.so", {"libdep.so"}), Library("a/libdep.so")},
       {},
       {"a/c/libinner.so", "a/libdep.so", "a/libmid.so", "m.so"}},
      {"a library with DT_RUNPATH is not given its needer's RPATH",
       {Module(List::Rpath, "$ORIGIN/a", {"libmid.so"}),
        Library("a/libmid.so", "libmid.so", {"libdep.so"}, List::Runpath, "$ORIGIN/b"),
        Library("a/libdep.so")}},
      {"a RUNPATH is not handed down",
       {Module(List::Runpath, "$ORIGIN", {"libmid.so"}),
        Library("libmid.so", "libmid.so", {"libdep.so"}), Library("libdep.so")}},
      {"a library found through a handed down RPATH that does not name itself so",
       {Module(List::Rpath, "$ORIGIN", {"libmid.so"}),
        Library("libmid.so", "libmid.so", {"libdep.so"}), Library("libdep.so", std::nullopt)},
       {},
       {"libdep.so", "libmid.so", "m.so"}},
      {"libraries that need each other",
       {Module(List::Rpath, "$ORIGIN", {"liba.so"}), Library("liba.so", "liba.so", {"libb.so"}),
        Library("libb.so", "libb.so", {"liba.so"})},
       {},
       {"liba.so", "libb.so", "m.so"}},
      {"a module needed by its own library, by the name it gives itself",
       {{"m.so", {"liba.so"}, List::Rpath, "$ORIGIN", "libself.so"},
        Library("liba.so", "liba.so", {"libself.so"})},
       {},
       {"liba.so", "m.so"}},
      {"a library that the loader holds by the needed name",
       {Module(List::Rpath, "$ORIGIN"), Library("libdep.so"), Library("elsewhere/libdep.so")},
       {},
       {"elsewhere/libdep.so", "m.so"},
       false,
       S_OK,
       {},
       {"elsewhere/libdep.so"}},
      {"a library in an older hardware capability subfolder",
       {Module(List::Rpath, "$ORIGIN"), Library("tls/x86_64/libdep.so"), Library("libdep.so")},
       {},
       {"m.so", "tls/x86_64/libdep.so"},
       true,
       E_ACCESSDENIED,
       "its library libdep.so at {row}/tls/x86_64/libdep.so lies in a hardware capability "
       "subfolder of {row}, which the loader may search before {row} itself and which is not "
       "followed, and its code would run as you; move the library to {row}"},
      {"two RPATH lists",
       {{"m.so", {"libdep.so"}, List::Rpath, "$ORIGIN", std::nullopt, {{DT_RPATH, "$ORIGIN"}}},
        Library("libdep.so")},
       {},
       {"libdep.so", "m.so"},
       true,
       E_ACCESSDENIED,
       "it has 2 lists RPATH (DT_RPATH), of which the loader reads one, so where it finds its "
       "libraries cannot be followed exactly, and its code would run as you; link the module with "
       "one search list"},
      {"two RUNPATH lists",
       {{"m.so", {"libdep.so"}, List::Runpath, "$ORIGIN", std::nullopt, {{DT_RUNPATH, "$ORIGIN"}}},
        Library("libdep.so")},
       {},
       {"libdep.so", "m.so"},
       true,
       E_ACCESSDENIED,
       "it has 2 lists RUNPATH (DT_RUNPATH), of which the loader reads one, so where it finds its "
       "libraries cannot be followed exactly, and its code would run as you; link the module with "
       "one search list"},
      {"a filter",
       {{"m.so", {"libdep.so"}, List::Rpath, "$ORIGIN", std::nullopt, {{DT_FILTER, "libdep.so"}}},
        Library("libdep.so")},
       {},
       {"libdep.so", "m.so"},
       true,
       E_ACCESSDENIED,
       kFilter},
      {"an auxiliary filter",
       {{"m.so",
         {"libdep.so"},
         List::Rpath,
         "$ORIGIN",
         std::nullopt,
         {{DT_AUXILIARY, "libdep.so"}}},
        Library("libdep.so")},
       {},
       {"libdep.so", "m.so"},
       true,
       E_ACCESSDENIED,
       kFilter},
      {"a library found through a handed down RPATH that names itself otherwise",
       {Module(List::Rpath, "$ORIGIN", {"libmid.so"}),
        Library("libmid.so", "libmid.so", {"libdep.so"}), Library("libdep.so", "libother.so")},
       {},
       {"libdep.so", "libmid.so", "m.so"}},
      {"another user's link as an older hardware capability subfolder",
       {Module(List::Rpath, "$ORIGIN"), Library("elsewhere/libdep.so"), Library("libdep.so")},
       {},
       {"elsewhere/libdep.so", "m.so"},
       true,
       E_ACCESSDENIED,
       "its library libdep.so: {row}/tls is a symbolic link that {nobody} owns, not root, which "
       "could lead anywhere, and its code would run as you; move the module and its libraries to "
       "a folder of your own or root's",
       {},
       [this](const fs::path& folder) {
         fs::create_directory_symlink("elsewhere", folder / "tls");
         ASSERT_EQ(lchown((folder / "tls").c_str(), nobody_->uid, nobody_->gid), 0);
       }},
      {"a library that the loader takes by the name it gives itself, another user's of that name "
       "beside it, which the loader takes where it holds another object by the first name",
       {Module(List::Runpath, "$ORIGIN", {"liba.so", "libx.so"}), Library("liba.so", "libx.so"),
        Library("libx.so", "libx.so")},
       {"libx.so"},
       {"liba.so", "m.so"},
       true,
       E_ACCESSDENIED,
       "its library libx.so at {row}/libx.so: {nobody} owns it, not root, and its code would run "
       "as you; use a library that you or root own"},
      {"a library's library, another user's copy along each RPATH of the chain it inherits: the "
       "nearest needer's is looked at first",
       {Module(List::Rpath, "$ORIGIN/a", {"libmid.so"}),
        Library("a/libmid.so", "libmid.so", {"libinner.so"}, List::Rpath, "$ORIGIN/b"),
        Library("a/b/libinner.so", "libinner.so", {"libleaf.so"}),
        Library("a/b/libleaf.so", "libleaf.so"), Library("a/libleaf.so", "libleaf.so")},
       {"a/b/libleaf.so", "a/libleaf.so"},
       {"a/b/libinner.so", "a/b/libleaf.so", "a/libmid.so", "m.so"},
       true,
       E_ACCESSDENIED,
       "its library libinner.so at {row}/a/b/libinner.so: its library libleaf.so at "
       "{row}/a/b/libleaf.so, looked for along the RPATH (DT_RPATH) that it inherits from its "
       "library libmid.so: {nobody} owns it, not root, and its code would run as you; use a "
       "library that you or root own"},
      {"a library needed by its path, and by the last part of that path, which the loader takes "
       "it for only by the whole path",
       {Module(List::Runpath, "$ORIGIN", {"{row}/dir/libq.so", "libq.so"}),
        Library("dir/libq.so", std::nullopt)},
       {},
       {},
       true,
       CO_E_DLLNOTFOUND,
       "it needs libq.so, which lies nowhere the loader looks for it (the search lists, "
       "the folders that the loader searches for every library and its cache), so the loader "
       "would refuse the module too; put libq.so where its search list names"},
      {"needs mapped breadth first, as the loader maps them",
       {Module(List::Runpath, "$ORIGIN", {"liba.so", "libx.so"}),
        Library("liba.so", "liba.so", {"libx.so"}, List::Runpath, "$ORIGIN/a"),
        Library("libx.so", "libx.so"), Library("a/libx.so", "libx.so")},
       {},
       {"liba.so", "libx.so", "m.so"}},
      {"a library that lies nowhere the loader looks",
       {Module(List::Rpath, "$ORIGIN", {"libnowhere.so"})},
       {},
       {},
       true,
       CO_E_DLLNOTFOUND,
       "it needs libnowhere.so, which lies nowhere the loader looks for it (the search lists, "
       "the folders that the loader searches for every library and its cache), so the loader "
       "would refuse the module too; put libnowhere.so where its search list names"},
      {"the library in a sticky folder that every user may write",
       {Module(List::Runpath, "$ORIGIN"), Library("libdep.so")},
       {},
       {"libdep.so", "m.so"},
       true,
       E_ACCESSDENIED,
       "its library libdep.so: " + testing_support::EveryUserMayAdd("{row}"),
       {},
       [](const fs::path& folder) { fs::permissions(folder, fs::perms(01777)); }},
      {"a needed relative path",
       {Module(List::None, {}, {"lib/libdep.so"}), Library("here/lib/libdep.so")},
       {"here/lib", "here/lib/libdep.so"},
       {"here/lib/libdep.so", "m.so"},
       true,
       E_ACCESSDENIED,
       "it needs \"lib/libdep.so\" (DT_NEEDED), a relative path, which the loader reads from "
       "whatever folder the process runs in, so it could load a library that no check saw, and "
       "its code would run as you; link it with its libraries by their names"},
      {"a needed path with $ORIGIN",
       {Module(List::None, {}, {"$ORIGIN/libdep.so"}), Library("libdep.so")},
       {},
       {"libdep.so", "m.so"},
       true,
       E_ACCESSDENIED,
       "it needs \"$ORIGIN/libdep.so\" (DT_NEEDED), which holds \"$\": the loader reads $ORIGIN, "
       "$LIB and $PLATFORM in a path as other folders, so it could load a library that no check "
       "saw, and its code would run as you; link it with its libraries by their names"},
      {"a needed absolute path in another user's folder",
       {Module(List::None, {}, {"{row}/theirs/libdep.so"}), Library("theirs/libdep.so")},
       {"theirs"},
       {"m.so", "theirs/libdep.so"},
       true,
       E_ACCESSDENIED,
       "its library {row}/theirs/libdep.so: " + kTheirFolder},
      {"a needed absolute path of one's own",
       {Module(List::None, {}, {"{row}/abs/libdep.so"}), Library("abs/libdep.so")},
       {},
       {"abs/libdep.so", "m.so"}},
      // A needed absolute path is the one file that the loader opens for it, walked to as the
      // module's own path is: in a sticky folder that every user may write (as /tmp), root's
      // file is taken, another user's refused, and where nothing is, anyone may put a library.
      {"a needed absolute path in a sticky folder, root's file there",
       {Module(List::None, {}, {"{row}/sticky/libdep.so"}), Library("sticky/libdep.so")},
       {},
       {"m.so", "sticky/libdep.so"},
       false,
       S_OK,
       {},
       {},
       MakeSticky},
      {"a needed absolute path in a sticky folder, another user's file there",
       {Module(List::None, {}, {"{row}/sticky/libdep.so"}), Library("sticky/libdep.so")},
       {"sticky/libdep.so"},
       {"m.so", "sticky/libdep.so"},
       true,
       E_ACCESSDENIED,
       "its library {row}/sticky/libdep.so: {nobody} owns it, not root, and its code would run "
       "as you; use a library that you or root own",
       {},
       MakeSticky},
      {"a needed absolute path in a sticky folder, nothing there",
       {Module(List::None, {}, {"{row}/sticky/libdep.so"})},
       {},
       {},
       true,
       E_ACCESSDENIED,
       "its library {row}/sticky/libdep.so: nothing is at that path now, and every user may add "
       "files to the folder {row}/sticky (mode 1777), so anyone may put a library there, which "
       "the loader would take, and its code would run as you; put that library at that path in "
       "a folder of your own or root's, or link what needs it with its libraries by their names",
       {},
       MakeSticky},
      // The loader's cache counts for every object, as its default folders do: where the loader
      // passes them over, it refuses the module in its own words.
      {"a module that asks for no default folder, its library in the loader's cache only",
       {{"m.so", {kCached}, List::Runpath, "$ORIGIN", std::nullopt, {}, DF_1_NODEFLIB}},
       {},
       {},
       true,
       CO_E_DLLNOTFOUND},
      {"a module that asks for no default folder, its library in its own folder",
       {{"m.so", {kCached}, List::Runpath, "$ORIGIN", std::nullopt, {}, DF_1_NODEFLIB},
        Library(kCached, kCached)},
       {},
       {kCached, "m.so"}},
      {"a library that asks for no default folder, its library in the loader's cache only",
       {Module(List::Runpath, "$ORIGIN", {"libmid.so"}),
        {"libmid.so", {kCached}, List::None, {}, "libmid.so", {}, DF_1_NODEFLIB}},
       {},
       {},
       true,
       CO_E_DLLNOTFOUND},
      {"a module that asks for default folders, its library in the loader's cache",
       {Module(List::Runpath, "$ORIGIN", {kCached})},
       {},
       {"m.so"}},
      {"a needed absolute path where nothing is",
       {Module(List::None, {}, {"{row}/abs/libdep.so"})},
       {},
       {},
       true,
       CO_E_DLLNOTFOUND,
       "it needs {row}/abs/libdep.so, which is not there, so the loader would refuse the module "
       "too; put the library there"},
      {"a library needed by an absolute path whose last part is the name that an object the "
       "process holds gives itself, which the loader does not take for the path",
       {Module(List::None, {}, {"{row}/x/libq.so"}), Library("x/libq.so", std::nullopt),
        Library("elsewhere/libq.so", "libq.so")},
       {"x/libq.so"},
       {"elsewhere/libq.so", "m.so", "x/libq.so"},
       true,
       E_ACCESSDENIED,
       "its library {row}/x/libq.so: {nobody} owns it, not root, and its code "
       "would run as you; use a library that you or root own",
       {"elsewhere/libq.so"}},
      // A library reached along a second way that hands it more of a DT_RPATH than the first:
      // followed again along those folders, and the libraries it found before given them too.
      SecondWayRow(true),
      SecondWayRow(false),
      HardLinkRow("a library found in two folders, one file (a hard link), another user's library "
                  "beside the second",
                  {Module(List::Runpath, "$ORIGIN/f1:$ORIGIN/f2", {"libx.so"})},
                  {"f1/libleaf.so", "f1/libx.so", "m.so"}),
      // libx.so is followed from f1, where the second libp.so, which the loader does not take,
      // finds it, before liby.so, found later, reaches it in f2, where the loader takes it: its
      // list is then followed from there too.
      HardLinkRow("a library found again in a second folder, one file (a hard link), only "
                  "through a library found later, another user's library beside the second",
                  {Module(List::Runpath, "$ORIGIN/a:$ORIGIN/b", {"libp.so", "libq.so"}),
                   Library("a/libp.so", "libp.so"),
                   Library("b/libp.so", "libp.so", {"libx.so"}, List::Runpath, "$ORIGIN/../f1"),
                   Library("a/libq.so", "libq.so", {"liby.so"}, List::Runpath, "$ORIGIN"),
                   Library("a/liby.so", "liby.so", {"libx.so"}, List::Runpath, "$ORIGIN/../f2")},
                  {"a/libp.so", "a/libq.so", "a/liby.so", "f2/libleaf.so", "f2/libx.so", "m.so"}),
      {"a library with DT_RUNPATH is not looked for along the RPATH it inherits, another user's "
       "library of its need there",
       {Module(List::Rpath, "$ORIGIN/a:$ORIGIN/t", {"libmid.so"}),
        Library("a/libmid.so", "libmid.so", {"libdep.so"}, List::Runpath, "$ORIGIN"),
        Library("a/libdep.so"), Library("t/libdep.so")},
       {"t/libdep.so"},
       {"a/libdep.so", "a/libmid.so", "m.so"}},
      {"a library needed by the name that another library of the tree gives itself, found "
       "nowhere else",
       {Module(List::Runpath, "$ORIGIN", {"liba.so", "libb.so"}), Library("liba.so", "libgiven.so"),
        Library("libb.so", "libb.so", {"libgiven.so"})},
       {},
       {"liba.so", "libb.so", "m.so"}},
      {"the only library of the module's need needs a library that lies nowhere",
       {Module(List::Runpath, "$ORIGIN", {"libmid.so"}),
        Library("libmid.so", "libmid.so", {"libgone.so"})},
       {},
       {},
       true,
       CO_E_DLLNOTFOUND,
       "its library libmid.so at {row}/libmid.so: it needs libgone.so, which lies nowhere the "
       "loader looks for it (the search lists, the folders that the loader searches for every "
       "library and its cache), so the loader would refuse the module too; put libgone.so where "
       "its search list names"},
      // libn.so is found first beside the second libp.so, which the loader does not take, and
      // then where the loader takes it for libl.so.
      {"a library that lies nowhere, needed by the first of two libraries of a name",
       {Module(List::Runpath, "$ORIGIN/f1:$ORIGIN/f2", {"libp.so", "libl.so"}),
        Library("f1/libp.so", "libp.so"),
        Library("f2/libp.so", "libp.so", {"libn.so"}, List::Runpath, "$ORIGIN"),
        Library("f2/libn.so", "libn.so", {"libgone.so"}),
        Library("f1/libl.so", "libl.so", {"libn.so"}, List::Runpath, "$ORIGIN/../g"),
        Library("g/libn.so", "libn.so")},
       {},
       {"f1/libl.so", "f1/libp.so", "g/libn.so", "m.so"}},
      // The same, where the second libn.so, which the loader takes for libl.so, was looked at
      // before by the path that the module needs it by, which it alone goes by: the first goes by
      // the name alone, and is no more sure to be taken for it.
      {"a library that lies nowhere, needed by the first of two libraries of a name, the second "
       "also needed by its path",
       {Module(List::Runpath, "$ORIGIN/f1:$ORIGIN/f2", {"{row}/x/libn.so", "libp.so", "libl.so"}),
        Library("f1/libp.so", "libp.so"),
        Library("f2/libp.so", "libp.so", {"libn.so"}, List::Runpath, "$ORIGIN"),
        Library("f2/libn.so", "libn.so", {"libgone.so"}),
        Library("f1/libl.so", "libl.so", {"libn.so"}, List::Runpath, "$ORIGIN/../x"),
        Library("x/libn.so", std::nullopt)},
       {},
       {"f1/libl.so", "f1/libp.so", "m.so", "x/libn.so"}},
      // The folder of the list is a link to another: the file is named at the path the loader
      // opens, in the folder as the list names it.
      {"a folder in the library's place, in a folder that the list names by a link",
       {Module(List::Rpath, "$ORIGIN/alias")},
       {},
       {},
       true,
       CO_E_DLLNOTFOUND,
       StopsWords("{row}/alias/libdep.so, found along the RPATH (DT_RPATH) of the module (a "
                  "folder)"),
       {},
       [](const fs::path& folder) {
         fs::create_directories(folder / "real" / "libdep.so");
         fs::create_directory_symlink("real", folder / "alias");
       }},
      {"a folder in the library's place",
       {Module(List::Rpath, "$ORIGIN")},
       {},
       {},
       true,
       CO_E_DLLNOTFOUND,
       StopsWords("{row}/libdep.so, found along the RPATH (DT_RPATH) of the module (a folder)"),
       {},
       [](const fs::path& folder) { fs::create_directories(folder / "libdep.so"); }},
      // The loader stops at a file of this machine whose OS ABI (System V) has no ABI version
      // 1, before it maps anything: it is no library whose needs could refuse the module.
      {"the only file of the name, at which the loader stops, needing a library that lies "
       "nowhere",
       {Module(List::Runpath, "$ORIGIN"), Library("libdep.so", "libdep.so", {"libgone.so"})},
       {},
       {},
       true,
       CO_E_DLLNOTFOUND,
       StopsWords("{row}/libdep.so, found along the RUNPATH (DT_RUNPATH) of the module (its "
                  "identification is not one that the loader of this host takes)"),
       {},
       [](const fs::path& folder) {
         testing_support::PatchFile(folder / "libdep.so", EI_ABIVERSION, std::uint8_t{1});
       }},
  };
  rows.insert(rows.end(), fixed.begin(), fixed.end());
  // An entry of the module's RPATH that cannot be followed, along which the module itself never
  // looks (it needs its one library by its path), and which that library inherits: refused where
  // the library's need is looked for along it, naming the entry, as the loader could take a
  // library from there: for "lib", another user's in the folder the process runs in; for "$LIB",
  // from whatever folder the loader makes of it, so that what the loader alone takes is measured
  // (none given).
  struct Unfollowed {
    std::string entry, why;
    std::vector<std::string> theirs, alone;
  };
  for (const Unfollowed& inherited : {Unfollowed{"lib",
                                                 kRelativeEntry,
                                                 {"here/lib", "here/lib/libdep.so"},
                                                 {"here/lib/libdep.so", "libmid.so", "m.so"}},
                                      Unfollowed{"$LIB", kDollarEntry, {}, {}}}) {
    Row row{"an RPATH entry " + inherited.entry + " that the module's library inherits",
            {Module(List::Rpath, inherited.entry + ":$ORIGIN", {"{row}/libmid.so"}),
             Library("libmid.so", "libmid.so", {"libdep.so"}), Library("here/lib/libdep.so"),
             Library("libdep.so")},
            inherited.theirs,
            inherited.alone,
            true,
            E_ACCESSDENIED,
            "its library {row}/libmid.so: its library libdep.so, looked for "
            "along the RPATH (DT_RPATH) that it inherits from the module, which " +
                NamesEntry(inherited.entry, inherited.why)};
    row.measured = inherited.alone.empty();
    rows.push_back(std::move(row));
  }
  // A library that the loader finds in its cache, and which needs another: along the RPATH that
  // it inherits from the module first, where another user's copy lies.
  if (const std::string why = testing_support::NotInMachineCache({"libselinux.so.1"});
      !why.empty()) {
    testing_support::PassedOver(
        "a library of the loader's cache that needs one of another user's beside the module "
        "(RPATH, RUNPATH)",
        why);
  } else {
    const std::string system = platform::LoaderCache().Look("libselinux.so.1").path;
    rows.push_back(
        {"a library of the loader's cache that needs one of another user's beside the "
         "module (RPATH)",
         {Module(List::Rpath, "$ORIGIN", {"libselinux.so.1"}),
          Library("libpcre2-8.so.0", "libpcre2-8.so.0")},
         {"libpcre2-8.so.0"},
         {},
         true,
         E_ACCESSDENIED,
         "its library libselinux.so.1 at " + system +
             ", which the loader's cache (/etc/ld.so.cache) names: its library "
             "libpcre2-8.so.0 at {row}/libpcre2-8.so.0, looked for along the RPATH "
             "(DT_RPATH) that it inherits from the module: {nobody} owns it, not root, "
             "and its code would run as you; use a library that you or root own"});
    rows.push_back(
        {"a library of the loader's cache that needs one of another user's beside the "
         "module (RUNPATH)",
         {Module(List::Runpath, "$ORIGIN", {"libselinux.so.1"}),
          Library("libpcre2-8.so.0", "libpcre2-8.so.0")},
         {"libpcre2-8.so.0"},
         {"m.so"}});
  }
  // A library of the loader's own looked for by a library that the loader may pass by, the second
  // of two of that name along the module's RUNPATH: where the loader took it, it would find no
  // library of that name and fail there, cleanly; it takes the first, and the module loads.
  rows.push_back({"a later library of the name that needs a name found nowhere",
                  {Module(List::Runpath, "$ORIGIN/f1:$ORIGIN/f2"), Library("f1/libdep.so"),
                   Library("f2/libdep.so", "libdep.so", {"libgone.so"})},
                  {},
                  {"f1/libdep.so", "m.so"}});
  // The only files of the name, each one that the loader passes over: the line names each, and
  // why. One of another word size; that and one that names no machine (EM_NONE).
  struct PassedOver {
    std::string folder, why;
    std::function<void(const fs::path& file)> patch;
  };
  const PassedOver word_size{"f1", "a 32-bit ELF file; this host loads 64-bit modules",
                             [](const fs::path& file) {
                               testing_support::PatchFile(file, EI_CLASS, std::uint8_t{ELFCLASS32});
                             }};
  const PassedOver no_machine{
      "f2", "an ELF file for machine 0; this host loads x86-64 modules", [](const fs::path& file) {
        testing_support::PatchFile(file, offsetof(ElfW(Ehdr), e_machine), std::uint16_t{EM_NONE});
      }};
  for (const std::vector<PassedOver>& files :
       {std::vector{word_size}, std::vector{word_size, no_machine}}) {
    const bool one = files.size() == 1;
    Row row{one ? "the only library of the name, of another word size"
                : "the only libraries of the name, of another word size and of no machine",
            {Module(List::Runpath, "")},
            {},
            {},
            true,
            CO_E_DLLNOTFOUND};
    std::string named;
    for (const PassedOver& file : files) {
      row.objects.front().search += (named.empty() ? "" : ":") + ("$ORIGIN/" + file.folder);
      named +=
          (named.empty() ? "" : ", ") +
          ("{row}/" + file.folder +
           "/libdep.so, found along the RUNPATH (DT_RUNPATH) of the module (" + file.why + ")");
      row.objects.push_back(Library(file.folder + "/libdep.so"));
    }
    row.why = "it needs libdep.so, and the only " +
              std::string(one ? "file of that name where the loader looks for it is one"
                              : "files of that name where the loader looks for it are ones") +
              " that it passes over: " + named +
              "; so the loader would refuse the module too; put a libdep.so of this machine "
              "where its search list names";
    row.then = [files](const fs::path& folder) {
      for (const PassedOver& file : files) file.patch(folder / file.folder / "libdep.so");
    };
    rows.push_back(std::move(row));
  }
  // The only file of the name a text, such as the linker script that a development package puts
  // in a library's place, at which the loader stops: the line says what it is, and along which
  // list it was found, where the loader would say only that its header is not an ELF one.
  rows.push_back({"the only file of the name a linker script",
                  {Module(List::Rpath, "$ORIGIN/lib"), Library("lib/libdep.so")},
                  {},
                  {},
                  true,
                  CO_E_DLLNOTFOUND,
                  StopsWords("{row}/lib/libdep.so, found along the RPATH (DT_RPATH) of the "
                             "module (a text, not a library: a linker script, say, which only the "
                             "link editor reads)"),
                  {},
                  [](const fs::path& folder) {
                    std::ofstream(folder / "lib/libdep.so", std::ios::trunc)
                        << "/* GNU ld script */\nGROUP ( libdep.so.1 )\n";
                  }});
  // A module of a graphical toolkit, a network and an XML library, where the loader's cache names
  // them: some 80 libraries of the system's.
  const std::vector<std::string> many = {"libgdk-x11-2.0.so.0", "libcurl.so.4", "libxml2.so.2"};
  const Row toolkit{"a module of a graphical toolkit, a network and an XML library",
                    {Module(List::None, {}, many)},
                    {},
                    {"m.so"}};
  if (const std::string why = testing_support::NotInMachineCache(many); !why.empty())
    testing_support::PassedOver(toolkit.what, why);
  else
    rows.push_back(toolkit);
  // A module of as many libraries of its own loads; one of more than the most a module may is
  // refused, naming the count and the library past it.
  for (const std::size_t count : {std::size_t{77}, platform::kMostLibraries + 1}) {
    Row row{"a module that needs " + std::to_string(count) + " libraries",
            OwnLibraries(static_cast<int>(count))};
    row.alone = Paths(row.objects);
    if (count > platform::kMostLibraries) {
      row.refused = true;
      row.hr = CO_E_ERRORINDLL;
      row.why = "it needs more than " + std::to_string(platform::kMostLibraries) +
                " libraries that the process does not hold already (the " + std::to_string(count) +
                "th: libt" + std::to_string(count) +
                ".so), more than a module may; link it with fewer libraries";
    }
    rows.push_back(std::move(row));
  }
  int n = 0;
  for (const Row& row : rows) ASSERT_NO_FATAL_FAILURE(Check(row, ++n));
}

// A module whose library is reached through a symbolic link to a file in another folder: the
// objects (the module first), the link and where it leads (relative to the link's folder), and
// what the loader alone loads, its library's library from the link's folder among them. Where
// that library is another user's: the files and folders they own, a folder that every user may
// write ("" for none), a library of root's of the same name where the link target's list leads
// from the target's own folder, and the line that refuses the module.
struct LinkShape {
  std::string what;
  std::vector<SearchObject> objects;
  std::string link, target;
  std::vector<std::string> loaded;
  std::string theirs, sticky;
  SearchObject beside_target;
  std::string why;
};

// The rows of a shape: every file root's, where the module loads as under the loader alone; and
// the library another user's, where it is refused.
std::vector<Row> LinkRows(const LinkShape& shape) {
  const auto linked = [shape](bool sticky) {
    return [shape, sticky](const fs::path& folder) {
      fs::create_symlink(shape.target, folder / shape.link);
      if (sticky) fs::permissions(folder / shape.sticky, fs::perms(01777));
    };
  };
  Row own{shape.what + ", every file root's", shape.objects, {}, shape.loaded};
  own.then = linked(false);
  Row theirs{shape.what + ", another user's library there",
             shape.objects,
             {shape.theirs},
             shape.loaded,
             true,
             E_ACCESSDENIED,
             shape.why};
  theirs.objects.push_back(shape.beside_target);
  theirs.then = linked(!shape.sticky.empty());
  return {own, theirs};
}

// The loader knows a library that it opens at a symbolic link by the link's path, and reads the
// $ORIGIN of its list as the link's folder, not the one that the link leads to (LD_DEBUG=libs:
// "search path=... (RUNPATH from file ...)"): so the folders that its list names from there are
// the ones looked in, and held to the rule of a folder looked in. A library of another user's
// that the loader takes from there refuses the module, naming it, and none of its code runs; as
// does a sticky folder that the list names from there, however the library was reached: along
// the module's list, or by an absolute path that the module needs. Where every file is root's,
// the module loads with the library of the link's folder, as under the loader alone.
TEST_F(LibrarySearchTest, ALibraryOpenedAtALinkSearchesFromTheLinksFolder) {
  // libfoo.so at a/libfoo.so, a link to b/libfoo.so, whose `list` ($ORIGIN) finds libbar.so: the
  // loader takes a/libbar.so, not b/libbar.so.
  const auto beside_link = [](const std::string& what, const SearchObject& module, List list,
                              const std::string& it) {
    std::vector<std::string> loaded = {"a/libbar.so", "b/libfoo.so", module.path};
    std::sort(loaded.begin(), loaded.end());
    return LinkShape{what,
                     {module, Library("b/libfoo.so", "libfoo.so", {"libbar.so"}, list, "$ORIGIN"),
                      Library("a/libbar.so", "libbar.so")},
                     "a/libfoo.so",
                     "../b/libfoo.so",
                     loaded,
                     "a/libbar.so",
                     "",
                     Library("b/libbar.so", "libbar.so"),
                     it + ": its library libbar.so at {row}/a/libbar.so: {nobody} owns it, not "
                          "root, and its code would run as you; use a library that you or root "
                          "own"};
  };
  std::vector<LinkShape> shapes;
  for (const List list : {List::Runpath, List::Rpath})
    shapes.push_back(beside_link(std::string("a library of the module's list at a link, its own ") +
                                     (list == List::Runpath ? "RUNPATH" : "RPATH") + " $ORIGIN",
                                 {"a/m.so", {"libfoo.so"}, List::Runpath, "$ORIGIN"}, list,
                                 "its library libfoo.so at {row}/a/libfoo.so"));
  shapes.push_back(beside_link("a library needed by an absolute path that is a link",
                               Module(List::None, {}, {"{row}/a/libfoo.so"}), List::Runpath,
                               "its library {row}/a/libfoo.so"));
  shapes.push_back(
      {"a library of the module's list at a link, its RUNPATH $ORIGIN/../lib",
       {{"m/m.so", {"libfoo.so"}, List::Runpath, "$ORIGIN"},
        Library("v/x/libfoo.so", "libfoo.so", {"libbar.so"}, List::Runpath, "$ORIGIN/../lib"),
        Library("lib/libbar.so", "libbar.so")},
       "m/libfoo.so",
       "../v/x/libfoo.so",
       {"lib/libbar.so", "m/m.so", "v/x/libfoo.so"},
       "lib/libbar.so",
       "lib",
       Library("v/lib/libbar.so", "libbar.so"),
       "its library libfoo.so at {row}/m/libfoo.so: its library libbar.so: " +
           testing_support::EveryUserMayAdd("{row}/lib")});
  int n = 0;
  for (const LinkShape& shape : shapes)
    for (const Row& row : LinkRows(shape)) ASSERT_NO_FATAL_FAILURE(Check(row, ++n));
}

// Libraries that need each other, whose search lists find one another, are each followed once,
// however many ways lead to each: the module loads as under the loader alone, within a few
// seconds. A cycle of two beside the module, each with RPATH $ORIGIN; a ring of six in three
// folders, each with an RPATH of all three, each folder named along another way ("$ORIGIN/../b"
// in a and in c). And a module of a few hundred libraries, each lying twice along its search list
// (a build folder beside the installed one, say): each name is counted once against the most a
// module may need, however many files are found for it.
TEST_F(LibrarySearchTest, LibrariesThatNeedEachOtherOrLieTwiceAreFollowedOnceEach) {
  std::vector<Row> rows;
  rows.push_back({"a cycle",
                  {Module(List::Rpath, "$ORIGIN", {"libA.so"}),
                   Library("libA.so", "libA.so", {"libB.so"}, List::Rpath, "$ORIGIN"),
                   Library("libB.so", "libB.so", {"libA.so"}, List::Rpath, "$ORIGIN")},
                  {},
                  {"libA.so", "libB.so", "m.so"}});
  Row ring{"a ring", {Module(List::Rpath, "$ORIGIN/a:$ORIGIN/b:$ORIGIN/c", {"lib0.so"})}};
  for (int n = 0; n < 6; ++n) {
    const std::string name = "lib" + std::to_string(n) + ".so";
    const std::string path = std::string(1, static_cast<char>('a' + n % 3)) + "/" + name;
    ring.objects.push_back(Library(path, name, {"lib" + std::to_string((n + 1) % 6) + ".so"},
                                   List::Rpath, "$ORIGIN/../a:$ORIGIN/../b:$ORIGIN/../c"));
    ring.alone.push_back(path);
  }
  ring.alone.push_back("m.so");
  std::sort(ring.alone.begin(), ring.alone.end());
  rows.push_back(ring);
  for (Row& row : rows) row.settings.seconds = 5;
  constexpr int kTwice = 520;
  Row twice{"libraries that lie twice", OwnLibraries(kTwice)};
  twice.objects.front().search = "$ORIGIN:$ORIGIN/copy";
  for (std::size_t n = 1; n <= kTwice; ++n) {
    twice.alone.push_back(twice.objects[n].path);
    SearchObject copy = twice.objects[n];
    copy.path = "copy/" + copy.path;
    twice.objects.push_back(copy);
  }
  twice.alone.push_back("m.so");
  std::sort(twice.alone.begin(), twice.alone.end());
  // Held open: two for each of the files, and the folders.
  twice.settings.descriptors = 4 * kTwice + 256;
  rows.push_back(twice);
  int n = 0;
  for (const Row& row : rows) ASSERT_NO_FATAL_FAILURE(Check(row, ++n));
}

// The line that refuses a module whose search would take more steps than a module's may, the one
// past the bound being `next` ("libdep.so in /opt/lib").
std::string TooManySteps(const std::string& next) {
  return "its libraries would have the search take more than " +
         std::to_string(platform::kMostSteps) +
         " steps (a folder taken for a library, to look in for a name it needs or to hand down to "
         "the libraries below it; the next: " +
         next +
         "), more than a module's may; link it and its libraries with shorter search lists (each "
         "folder of a DT_RPATH is searched again for every library below its object)";
}

// That line as a pattern, where which step is the one past the bound is not worked out: a name
// that `name` matches, in any folder, after the libraries whose lines come first, if any.
std::regex TooManyStepsPattern(const std::string& name) {
  const std::string line =
      std::regex_replace(TooManySteps("\n"), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
  const std::size_t next = line.find('\n');
  return std::regex("(its library [^ ]+ at [^:]*: )*" + line.substr(0, next) + name + " in [^)]+" +
                    line.substr(next + 1));
}

// Lists of many folders, most of them not there, as the loader takes them in its stride: eight
// libraries, each in a folder of its own with a list of 150 folders of its own, load as under the
// loader alone. A chain of such libraries, each needing the next, in which each inherits the
// DT_RPATH of every library above it, its folders there (empty), so that each is looked in for
// every library below (a folder found missing is looked in once), long enough that the search
// would take more steps than a module's may: refused at once, naming the step past the bound,
// before anything is loaded.
TEST_F(LibrarySearchTest, LongListsLoadAndASearchPastItsBoundIsRefusedAtOnce) {
  std::string own;
  for (int n = 1; n <= 149; ++n) own += "$ORIGIN/" + std::to_string(n) + ":";
  Row wide{"eight libraries with lists of 150 folders", {Module(List::Rpath, "", {})}};
  for (int n = 1; n <= 8; ++n) {
    const std::string name = "libt" + std::to_string(n) + ".so", at = "d" + std::to_string(n);
    wide.objects.front().search += "$ORIGIN/" + at + ":";
    wide.objects.front().needed.push_back(name);
    wide.objects.push_back(
        Library(at + "/" + name, name, {"libleaf.so"}, List::Rpath, own + "$ORIGIN/150"));
    wide.alone.push_back(at + "/" + name);
  }
  wide.objects.front().search += "$ORIGIN";
  wide.objects.push_back(Library("libleaf.so", "libleaf.so"));
  wide.alone.insert(wide.alone.end(), {"libleaf.so", "m.so"});
  std::sort(wide.alone.begin(), wide.alone.end());
  wide.settings.seconds = 60;
  ASSERT_NO_FATAL_FAILURE(Check(wide, 1));
  // Library n in folder dn, its list 149 folders of its own and the next library's: the search
  // takes about 150 steps for each library above each, in all.
  const int length =
      static_cast<int>(std::sqrt(static_cast<double>(platform::kMostSteps) / 150)) + 10;
  const fs::path folder = temp_.Path() / "chain";
  std::vector<SearchObject> objects = {Module(List::Rpath, "$ORIGIN/d1", {"libt1.so"})};
  for (int n = 1; n <= length; ++n) {
    const std::string name = "libt" + std::to_string(n) + ".so", at = "d" + std::to_string(n);
    const std::vector<std::string> next = {"libt" + std::to_string(n + 1) + ".so"};
    objects.push_back(Library(at + "/" + name, name, n < length ? next : std::vector<std::string>{},
                              List::Rpath, own + "$ORIGIN/../d" + std::to_string(n + 1)));
  }
  for (const SearchObject& object : objects)
    ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(folder / object.path, object));
  for (int n = 1; n <= length; ++n)
    for (int f = 1; f <= 149; ++f)
      ASSERT_TRUE(fs::create_directory(folder / ("d" + std::to_string(n)) / std::to_string(f)));
  const Load platform = LoadInChild(true, folder / "m.so", folder, {.seconds = 60}, folder);
  EXPECT_EQ(platform.hr, CO_E_ERRORINDLL) << platform.why;
  EXPECT_TRUE(std::regex_match(platform.why, TooManyStepsPattern("libt[0-9]+\\.so")))
      << platform.why;
  EXPECT_EQ(platform.loaded, std::vector<std::string>{}) << "code of the module or a library ran";
}

// A chain of libraries whose search takes as many steps as StepsOf says. The module m.so needs
// libs1.so; its DT_RPATH names d1, l and `module_folders` - 2 folders m/1 and on. Library k
// (libsk.so in dk/) needs library k+1 and `shared` libraries of l/ (libl1.so and on), each of
// which needs libleaf.so beside it; its DT_RPATH names the next one's folder and `folders` - 1
// folders of s/, as "$ORIGIN/../dk+1" and "$ORIGIN/../s/1" and on, each a folder of its own to the
// search, which takes folders by their paths as the lists name them; and then that first folder
// again, as many times as makes `repeats` over the libraries, the first ones once more than the
// rest. The last library needs nothing, not even the C library, and has no list. Every folder
// named is there, made empty where nothing lies in it.
struct StepChain {
  int length = 0, folders = 1, module_folders = 2, repeats = 0, shared = 0;
};

SearchTree StepTree(const StepChain& chain) {
  SearchTree tree{"steps",
                  "a chain of " + std::to_string(chain.length) + " libraries",
                  {Module(List::Rpath, "$ORIGIN/d1:$ORIGIN/l", {"libs1.so"})},
                  {"l"}};
  for (int f = 1; f <= chain.module_folders - 2; ++f) {
    tree.objects.front().search += ":$ORIGIN/m/" + std::to_string(f);
    tree.folders.push_back("m/" + std::to_string(f));
  }
  std::string own;
  for (int f = 1; f < chain.folders; ++f) {
    own += ":$ORIGIN/../s/" + std::to_string(f);
    tree.folders.push_back("s/" + std::to_string(f));
  }
  std::vector<std::string> shared;
  for (int n = 1; n <= chain.shared; ++n) {
    shared.push_back("libl" + std::to_string(n) + ".so");
    tree.objects.push_back(Library("l/" + shared.back(), shared.back(), {"libleaf.so"}));
  }
  if (chain.shared > 0)
    tree.objects.push_back({"l/libleaf.so", {}, List::None, {}, "libleaf.so", {}, 0, false});
  const auto name = [](int k) { return "libs" + std::to_string(k) + ".so"; };
  const int libraries = chain.length - 1;
  for (int k = 1; k <= libraries; ++k) {
    std::vector<std::string> needed = {name(k + 1)};
    needed.insert(needed.end(), shared.begin(), shared.end());
    const std::string next = "$ORIGIN/../d" + std::to_string(k + 1);
    std::string search = next + own;
    for (int r = chain.repeats / libraries + (k <= chain.repeats % libraries); r > 0; --r)
      search += ":" + next;
    tree.objects.push_back(
        Library("d" + std::to_string(k) + "/" + name(k), name(k), needed, List::Rpath, search));
  }
  const std::string last = "d" + std::to_string(chain.length) + "/" + name(chain.length);
  tree.objects.push_back({last, {}, List::None, {}, name(chain.length), {}, 0, false});
  return tree;
}

// The steps of the search of `chain` (tree_search.h), where the loader's own list names `loader`
// folders, each there. One step is each entry of an object's list read (once: each file is found
// in one folder), each name looked for in each folder that the object takes (those of its own
// list, those it inherits, and, at its first look, the loader's), and each folder handed down to
// a library that needs a name: every one handed (`every_hand`), or else only those new to it. Each
// library takes and hands down every folder it inherits and those of its own list; the first
// inherits the module's; the shared libraries are handed them by every library but the last, and
// look for libleaf.so in each once.
std::size_t StepsOf(const StepChain& chain, std::size_t loader, bool every_hand) {
  const auto own = static_cast<std::size_t>(chain.folders);
  const auto shared = static_cast<std::size_t>(chain.shared);
  std::size_t inherited = static_cast<std::size_t>(chain.module_folders);
  // The repeats read; the module's list read, libs1.so looked for along it and the loader's, its
  // folders handed to library 1.
  std::size_t steps = static_cast<std::size_t>(chain.repeats) + 3 * inherited + loader;
  for (int k = 1; k < chain.length; ++k) {
    const std::size_t taken = inherited + own;
    steps += own + (1 + shared) * (taken + loader);
    if (k + 1 < chain.length) steps += taken;
    steps += shared * (every_hand || k == 1 ? taken : own);
    inherited = taken;
  }
  return steps + shared * (inherited + loader);
}

// The bound of a search's steps (kMostSteps) is the last step that a module's may take: a module
// whose search takes exactly so many loads as under the loader alone; one whose search takes one
// more (a list names a folder once more) is refused, naming that step, the last of its search
// (the last library's name looked for in the last folder of the loader's own list), and nothing of
// it runs. So is a fan whose shared libraries are handed the folders of every library of a chain:
// its search passes the bound only as every folder handed down counts, new to the library or not.
// The folders of the loader's own list must all be there, as all those of the trees are: a look in
// a folder found missing may cost a step only the first time.
TEST_F(LibrarySearchTest, ASearchOfExactlyItsBoundLoadsAndOneStepMoreIsRefused) {
  std::vector<std::string> loader;
  std::string unanswered;
  ASSERT_TRUE(platform::LoaderSearchFolders(&loader, &unanswered)) << unanswered;
  for (const std::string& folder : loader)
    if (!folder.starts_with('/') || !fs::is_directory(folder))
      GTEST_SKIP() << "the folders that the loader searches for every library include \"" << folder
                   << "\", which is no folder here, where the steps of a search "
                   << "would depend on how a look at a missing folder counts";
  const auto steps = [&loader](const StepChain& chain, bool every_hand = true) {
    return StepsOf(chain, loader.size(), every_hand);
  };
  // The widest lists of a chain of 300 libraries within the bound, the module's widest, and as
  // many repeats as make up the rest.
  const auto widest = [&steps](StepChain chain, int StepChain::*part) {
    for (StepChain wider = chain; ++(wider.*part), steps(wider) <= platform::kMostSteps;)
      chain = wider;
    return chain;
  };
  StepChain exact =
      widest(widest({.length = 300}, &StepChain::folders), &StepChain::module_folders);
  exact.repeats = static_cast<int>(platform::kMostSteps - steps(exact));
  StepChain over = exact;
  ++over.repeats;
  int n = 0;
  for (const StepChain& chain : {exact, over}) {
    const SearchTree tree = StepTree(chain);
    Row row{tree.what + " whose search takes " + std::to_string(steps(chain)) + " steps",
            tree.objects,
            {},
            Paths(tree.objects)};
    if (chain.repeats > exact.repeats) {
      row.refused = true;
      row.hr = CO_E_ERRORINDLL;
      row.why = TooManySteps("libs" + std::to_string(chain.length) + ".so in " + loader.back());
    }
    row.settings.seconds = 60;
    row.then = [tree](const fs::path& folder) {
      ASSERT_EQ(testing_support::TreeFoldersUnmade(folder, tree), "");
    };
    ASSERT_NO_FATAL_FAILURE(Check(row, ++n));
  }
  // The shortest fan of four shared libraries past the bound.
  StepChain fan{.length = 3, .folders = 20, .shared = 4};
  while (steps(fan) <= platform::kMostSteps) ++fan.length;
  ASSERT_LE(steps(fan, false), platform::kMostSteps) << "the fan passes the bound in any case";
  const SearchTree tree = StepTree(fan);
  const fs::path folder = temp_.Path() / "fan";
  ASSERT_EQ(testing_support::SearchTreeUnwritten(folder, tree), "");
  const Load alone = LoadInChild(false, folder / "m.so", folder, {.seconds = 60}, folder);
  ASSERT_EQ(alone.loaded, Paths(tree.objects)) << alone.why;
  const Load platform = LoadInChild(true, folder / "m.so", folder, {.seconds = 60}, folder);
  EXPECT_EQ(platform.hr, CO_E_ERRORINDLL) << platform.why;
  EXPECT_TRUE(std::regex_match(platform.why, TooManyStepsPattern("lib[a-z0-9]+\\.so")))
      << platform.why;
  EXPECT_EQ(platform.loaded, std::vector<std::string>{}) << "code of the module or a library ran";
}

// A module that needs as many libraries as a module may, all beside it, along a RUNPATH of
// $ORIGIN and then 2,048 folders that are not there: the loader finds each library in its first
// folder, and a folder it found missing once it never tries again. A folder found missing is one
// step of the search, not one for each name, so the module loads as under the loader alone,
// where a step for each name in each folder would pass the bound (1,024 names times more than
// 2,048 folders).
TEST_F(LibrarySearchTest, FoldersFoundMissingCostOneStepEach) {
  static_assert(std::size_t{1024} * 2049 > platform::kMostSteps);
  Row row{"a module needing 1,024 libraries, with 2,048 missing folders on its RUNPATH",
          {Module(List::Runpath, "$ORIGIN", {})}};
  for (int n = 0; n < 2048; ++n) row.objects.front().search += ":$ORIGIN/none/" + std::to_string(n);
  for (int n = 0; n < 1024; ++n) {
    const std::string name = "l" + std::to_string(n) + ".so";
    row.objects.front().needed.push_back(name);
    row.objects.push_back(Library(name, name));
  }
  row.alone = Paths(row.objects);
  row.settings.seconds = 30;
  ASSERT_NO_FATAL_FAILURE(Check(row, 1));
}

// The limit of processor time of each load of a tree whose search is costly: processor time, so
// that the tests beside it on every processor do not stretch it. The loader alone takes each tree
// in under a second (0.1 to 0.3 s, its process start included, and 0.6 to 0.7 s for the rings of
// 500, whose paths of some 3,900 bytes each system call walks), and needs no more in the
// sanitizer build, where the search objects are built without the sanitizers: 5 s leaves it a
// margin of seven times or more. The platform, which should cost at most a few times the
// loader's, meets it too; in the sanitizer build its own code is three to five times slower, so
// that it gets 15 s. One whose cost grows with the tree as a product of its lengths (10 s to
// minutes for these, more in the sanitizer build) does not, and fails the row instead of holding
// the suite up. It times nothing: bench/tree_times.sh does.
#if defined(__SANITIZE_ADDRESS__)
constexpr unsigned kTreeSeconds = 15;
#else
constexpr unsigned kTreeSeconds = 5;
#endif

// The trees of libraries whose search is costly (tests/search_trees.h, SearchTrees()): long chains
// that each hand their DT_RPATH down, one whose libraries each need ten more beside them, rings of
// 300 and 500 along "..", with a DT_RPATH and with a DT_RUNPATH, a fan, 200 libraries that each
// need all 200, 40 layers of 12 that each need all of the next layer, and 1,024 or 605 libraries
// with lists of 2,048, 4,000 or 8,192 folders that are not there. Each loads through the platform
// as under the loader alone, every library of it, within kTreeSeconds.
class CostlyTreeTest : public LibrarySearchTest,
                       public ::testing::WithParamInterface<std::string> {};

TEST_P(CostlyTreeTest, LoadsAsUnderTheLoaderAloneWithinSeconds) {
  const std::vector<SearchTree> trees = testing_support::SearchTrees();
  const auto tree = std::find_if(trees.begin(), trees.end(),
                                 [](const SearchTree& t) { return t.name == GetParam(); });
  ASSERT_NE(tree, trees.end());
  Row row{tree->what, tree->objects, {}, Paths(tree->objects)};
  row.settings.seconds = kTreeSeconds;
  row.then = [&tree](const fs::path& folder) {
    ASSERT_EQ(testing_support::TreeFoldersUnmade(folder, *tree), "");
  };
  ASSERT_NO_FATAL_FAILURE(Check(row, 1));
}

// The names of the trees, a test for each.
std::vector<std::string> TreeNames() {
  std::vector<std::string> names;
  for (const SearchTree& tree : testing_support::SearchTrees()) names.push_back(tree.name);
  return names;
}

INSTANTIATE_TEST_SUITE_P(Trees, CostlyTreeTest, ::testing::ValuesIn(TreeNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });

// A dense tree (200 libraries that each need all 200) in each order that a host may come to its
// module with its libraries held already: the same module opened twice through the platform; a
// second module on those libraries after the first; the module after the loader alone loaded it;
// and a second module after the loader alone loaded the first. Each loads through the platform as
// under the loader alone within kTreeSeconds of processor time, both loads together: the check
// asks the loader nothing for each object it holds, which for an object loaded as another's
// dependency costs it that object's whole dependency list (200 objects, each working out 200
// names among 200 objects, some tens of seconds). So does the module whose own code loads a
// library of the system's as it starts, in a process that holds none of the tree: an object added
// meanwhile that no one else may change refuses nothing.
TEST_F(LibrarySearchTest, ADenseTreeLoadsWithinSecondsInEachOrder) {
  const std::vector<SearchTree> trees = testing_support::SearchTrees();
  const auto tree = std::find_if(trees.begin(), trees.end(),
                                 [](const SearchTree& t) { return t.name == "dense200"; });
  ASSERT_NE(tree, trees.end());
  SearchObject second = tree->objects.front();
  second.path = "m2.so";
  std::vector<SearchObject> both = {second};
  both.insert(both.end(), tree->objects.begin(), tree->objects.end());
  struct Order {
    const char* what;
    std::vector<SearchObject> objects;  // the first the module loaded through the platform
    LoadSettings settings;
    const char* opens = nullptr;  // a library that the tree's code loads as it starts
  };
  const Order orders[] = {
      {"the same module twice", tree->objects, {.again = "m.so"}},
      {"a second module on its libraries", both, {.again = "m.so"}},
      {"the module after the loader alone loaded it", tree->objects, {.held = "m.so"}},
      {"a second module after the loader alone loaded the first", both, {.held = "m.so"}},
      {"the module, whose code loads libz.so.1", tree->objects, {}, "libz.so.1"},
  };
  int n = 0;
  for (const Order& order : orders) {
    const testing_support::Setting opening("DD_ORIGIN_OPENS", order.opens ? order.opens : "");
    Row row{tree->what + ", " + order.what, order.objects};
    row.settings = order.settings;
    row.settings.seconds = kTreeSeconds;
    row.measured = true;
    Load alone;
    ASSERT_NO_FATAL_FAILURE(Check(row, ++n, &alone));
    ASSERT_EQ(alone.loaded.size(), order.objects.size()) << alone.why;
  }
}

// A DT_RUNPATH of 4,800 bytes (60 folders of 80 characters, all missing but the last, which holds
// the library), which the loader reads to its end: the platform reads it whole too, and the
// module loads as under the loader alone.
TEST_F(LibrarySearchTest, ALongSearchListIsReadToItsEnd) {
  std::string search, last;
  for (int n = 1; n <= 60; ++n) {
    last = "folder" + std::to_string(n) + "-";
    last.resize(72, 'x');
    search += (search.empty() ? "$ORIGIN/" : ":$ORIGIN/") + last;
  }
  ASSERT_NO_FATAL_FAILURE(Check({"a RUNPATH of " + std::to_string(search.size()) + " bytes",
                                 {Module(List::Runpath, search), Library(last + "/libdep.so")},
                                 {},
                                 {last + "/libdep.so", "m.so"}},
                                1));
}

// Lists whose entries cannot be followed ("$LIB/x", whose folder the loader chooses, and the
// relative "lib"), on a module whose every need the process holds already (the C library, libm,
// libgcc_s and the C++ library, which the test's process holds), that needs nothing, not even the
// C library, or whose one other need is a path, which the loader opens as it is: the loader takes
// each need for the object it holds by that name, or opens it, and searches no folder, and the
// module loads, through the platform too; so does one with two RPATH lists and every need held.
// A module with such a list and one need that the process does not hold is refused for its first
// entry, as the loader could take that library from there.
TEST_F(LibrarySearchTest, AListThatTheLoaderNeverSearchesRefusesNothing) {
  const std::vector<std::string> held = {"libc.so.6", "libm.so.6", "libgcc_s.so.1",
                                         "libstdc++.so.6"};
  const std::vector<Row> rows = {
      {"a RUNPATH not followed, every need held",
       {Module(List::Runpath, "$LIB/x:lib", held)},
       {},
       {"m.so"}},
      {"an RPATH not followed, every need held",
       {Module(List::Rpath, "$LIB/x:lib", held)},
       {},
       {"m.so"}},
      {"a RUNPATH not followed, no need, not even of the C library",
       {{"m.so", {}, List::Runpath, "$LIB/x:lib", std::nullopt, {}, 0, false}},
       {},
       {"m.so"}},
      {"an RPATH not followed, the one need not held taken by its absolute path",
       {Module(List::Rpath, "$LIB/x:lib", {"{row}/abs/libdep.so"}), Library("abs/libdep.so")},
       {},
       {"abs/libdep.so", "m.so"}},
      {"two RPATH lists, every need held",
       {{"m.so", held, List::Rpath, "$ORIGIN", std::nullopt, {{DT_RPATH, "$ORIGIN"}}}},
       {},
       {"m.so"}},
      {"a RUNPATH not followed, a need not held",
       {Module(List::Runpath, "$LIB/x:lib"), Library("here/lib/libdep.so")},
       {},
       {"here/lib/libdep.so", "m.so"},
       true,
       E_ACCESSDENIED,
       EntryRefused("RUNPATH (DT_RUNPATH)", "$LIB/x", kDollarEntry)},
  };
  int n = 0;
  for (const Row& row : rows) ASSERT_NO_FATAL_FAILURE(Check(row, ++n));
}

// A file first on a RUNPATH, where the loader looks for a library before the one it takes, of
// each form of ELF header: of another word size or machine, or of none (EM_NONE), whatever the
// rest of its identification says (as distributions mark AArch64 libraries with IFUNC symbols
// GNU, say), one of this machine that the loader gives up on before it maps anything (an ABI
// version that its OS ABI does not have, a program header size other than this machine's, say),
// a text such as the linker script of libm.so in a default folder, one it maps. What the loader
// alone does with each is measured here, on the loader the tests run with; the platform reads
// each header as the loader does (HowTheLoaderReads), and the module loads, or is refused in the
// loader's own words, as under the loader alone.
TEST_F(LibrarySearchTest, FilesOfEveryHeaderFormAreReadAsTheLoaderReadsThem) {
  struct Form {
    std::string what;
    std::vector<std::pair<std::uint64_t, std::string>> patches;  // bytes written at an offset
  };
  const auto u16 = [](std::uint16_t value, bool big) {
    const char bytes[2] = {static_cast<char>(big ? value >> 8 : value & 0xff),
                           static_cast<char>(big ? value & 0xff : value >> 8)};
    return std::string(bytes, 2);
  };
  const auto byte = [](int value) { return std::string(1, static_cast<char>(value)); };
  const std::pair<std::uint64_t, std::string> aarch64{18, u16(EM_AARCH64, false)};
  const std::string version_big("\0\0\0\1", 4);
  const std::vector<Form> forms = {
      {"this machine's", {}},
      {"of another word size", {{EI_CLASS, byte(ELFCLASS32)}}},
      {"of an unknown class", {{EI_CLASS, byte(7)}}},
      {"AArch64", {aarch64}},
      {"AArch64, OS ABI GNU", {aarch64, {EI_OSABI, byte(ELFOSABI_GNU)}}},
      {"AArch64, OS ABI ARM", {aarch64, {EI_OSABI, byte(ELFOSABI_ARM)}}},
      {"AArch64, ABI version 5", {aarch64, {EI_ABIVERSION, byte(5)}}},
      {"AArch64, a padding byte set", {aarch64, {EI_PAD + 1, byte(1)}}},
      {"AArch64, ELF version 2", {aarch64, {20, std::string("\2\0\0\0", 4)}}},
      {"64-bit PowerPC, big-endian",
       {{EI_DATA, byte(ELFDATA2MSB)}, {18, u16(EM_PPC64, true)}, {20, version_big}}},
      {"S/390, big-endian",
       {{EI_DATA, byte(ELFDATA2MSB)}, {18, u16(EM_S390, true)}, {20, version_big}}},
      {"this machine's, big-endian", {{EI_DATA, byte(ELFDATA2MSB)}}},
      {"this machine's, OS ABI GNU, ABI version 3",
       {{EI_OSABI, byte(ELFOSABI_GNU)}, {EI_ABIVERSION, byte(3)}}},
      {"this machine's, OS ABI GNU, ABI version 4",
       {{EI_OSABI, byte(ELFOSABI_GNU)}, {EI_ABIVERSION, byte(4)}}},
      {"this machine's, OS ABI ARM", {{EI_OSABI, byte(ELFOSABI_ARM)}}},
      {"this machine's, a padding byte set", {{EI_PAD, byte(1)}}},
      {"this machine's, ELF version 2", {{20, std::string("\2\0\0\0", 4)}}},
      {"this machine's, an object file", {{16, u16(ET_REL, false)}}},
      {"this machine's, an executable", {{16, u16(ET_EXEC, false)}}},
      {"of no machine (EM_NONE)", {{offsetof(ElfW(Ehdr), e_machine), u16(EM_NONE, false)}}},
      {"this machine's, OS ABI System V, ABI version 1", {{EI_ABIVERSION, byte(1)}}},
      {"this machine's, a program header size of 48",
       {{offsetof(ElfW(Ehdr), e_phentsize), u16(48, false)}}},
      {"not an ELF file", {{1, "X"}}},
  };
  int n = 0;
  const auto check = [&](const std::string& what,
                         const std::function<void(const fs::path&)>& make) {
    Row row{"a file " + what + " first on the RUNPATH",
            {Module(List::Runpath, "$ORIGIN/first:$ORIGIN/second"), Library("first/libdep.so"),
             Library("second/libdep.so")}};
    row.measured = true;
    row.then = make;
    Load alone;
    ASSERT_NO_FATAL_FAILURE(Check(row, ++n, &alone));
    const fs::path first = temp_.Path() / ("row" + std::to_string(n)) / "first" / "libdep.so";
    platform::RegularFile file;
    std::string why;
    ASSERT_TRUE(file.Open(first.string(), &why)) << why;
    const platform::LoaderReading read = platform::HowTheLoaderReads(file);
    const std::vector<std::string> second = {"m.so", "second/libdep.so"};
    const std::vector<std::string> mapped = {"first/libdep.so", "m.so"};
    const platform::LoaderReading measured =
        alone.loaded == second   ? platform::LoaderReading::PassesOver
        : alone.loaded == mapped ? platform::LoaderReading::Maps
                                 : platform::LoaderReading::Stops;
    EXPECT_EQ(read, measured) << row.what << ": the loader alone loaded "
                              << testing::PrintToString(alone.loaded) << ": " << alone.why;
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.what);
    ASSERT_NO_FATAL_FAILURE(check(form.what, [&form](const fs::path& folder) {
      for (const auto& [at, bytes] : form.patches)
        for (std::size_t i = 0; i < bytes.size(); ++i)
          testing_support::PatchFile(folder / "first/libdep.so", at + i, bytes[i]);
    }));
  }
  for (const std::string& text :
       {std::string("/* GNU ld script\n   Use the shared library, but some functions are only in\n"
                    "   the static library.  */\nGROUP ( /lib/x86_64-linux-gnu/libm.so.6 )\n"),
        std::string("INPUT(-lm)\n")}) {
    SCOPED_TRACE(text);
    ASSERT_NO_FATAL_FAILURE(check("of text", [&text](const fs::path& folder) {
      std::ofstream(folder / "first/libdep.so", std::ios::trunc) << text;
    }));
  }
}

// A module of 30 libraries, each in a folder of its own along the module's RPATH, which they
// inherit, and, where the tree is written `twice`, a hard link of each in a second folder of its
// own further along; loaded in a process of its own with a soft limit of files open at once
// (ulimit -n) lowered alone.
class DescriptorLimitTest : public ::testing::Test {
 protected:
  static constexpr int kLibraries = 30;

  void Write(bool twice) {
    root_ = temp_.Path() / (twice ? "twice" : "once");
    mark_ = root_ / "mark";
    objects_ = OwnLibraries(kLibraries);
    std::string folders, seconds;
    for (std::size_t n = 1; n < objects_.size(); ++n) {
      const std::string folder = "d" + std::to_string(n);
      objects_[n].path = folder + "/" + objects_[n].path;
      folders += (folders.empty() ? "" : ":") + ("$ORIGIN/" + folder);
      seconds += ":$ORIGIN/e" + std::to_string(n);
    }
    objects_.front().search = folders + (twice ? seconds : "");
    for (const SearchObject& object : objects_)
      ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(root_ / object.path, object));
    for (std::size_t n = 1; twice && n < objects_.size(); ++n) {
      const fs::path second = root_ / ("e" + std::to_string(n));
      fs::create_directories(second);
      fs::create_hard_link(root_ / objects_[n].path,
                           second / fs::path(objects_[n].path).filename());
    }
  }

  testing_support::ChildChange LoadWith(rlim_t soft) const {
    const std::string module = (root_ / "m.so").string();
    const testing_support::Setting marking("DD_ORIGIN_LOADED", mark_.string());
    return testing_support::ChangeAs(std::nullopt, [&module, soft](std::string* why) -> HRESULT {
      rlimit limit{};
      if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_max < soft)
        return *why = "the hard limit is below " + std::to_string(soft), E_FAIL;
      limit.rlim_cur = soft;
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return *why = "cannot lower the limit", E_FAIL;
      void* handle = nullptr;
      return platform::OpenRegisteredModule(module, &handle, why);
    });
  }

  // The files that the module and its libraries marked as they were loaded.
  std::vector<std::string> Loaded() const {
    return fs::exists(mark_) ? Marked(mark_, root_, root_) : std::vector<std::string>{};
  }

  const testing_support::TempFolder temp_;
  fs::path root_, mark_;
  std::vector<SearchObject> objects_;
};

// A host that may open fewer files at once than the check of a module's libraries holds open
// (two for each path where a library that the loader could take lies, and one for each folder
// looked in, until the load is over) is told so: its limit, how many the module needs, and what to
// raise the limit to; nothing of the module runs. At the limit the line names, the module loads. A
// library that lies at two paths along the search (a hard link in a second folder) is held open
// at each, and counted at each.
TEST_F(DescriptorLimitTest, AModuleNeedingMoreThanTheLimitIsRefusedNamingALimitAtWhichItLoads) {
  constexpr rlim_t kLimit = 32;
  for (const bool twice : {false, true}) {
    SCOPED_TRACE(twice ? "each library at two paths" : "each library at one path");
    ASSERT_NO_FATAL_FAILURE(Write(twice));
    const testing_support::ChildChange refused = LoadWith(kLimit);
    ASSERT_EQ(refused.hr, CO_E_ERRORINDLL) << refused.why;
    // Its own libraries (the process holds the C library, which is not looked for); the folders
    // of its RPATH and those the loader searches for every library.
    const std::regex line(
        "it needs more files open at once than the process may have: the check holds each of "
        "the ([0-9]+) files of its libraries that the loader could take open, with its folder, "
        "and each of the ([0-9]+) folders it looks in, until the load is over, ([0-9]+) "
        "descriptors besides the ([0-9]+) that the process had open before, and the process may "
        "have " +
        std::to_string(kLimit) +
        " open at once \\(its limit, which ulimit -n shows\\); raise that limit to at least "
        "([0-9]+) before the host starts \\(ulimit -n ([0-9]+) in the shell that starts it\\), "
        "or link the module with fewer libraries");
    std::smatch found;
    ASSERT_TRUE(std::regex_match(refused.why, found, line)) << refused.why;
    EXPECT_EQ(std::stoul(found[1]), static_cast<std::size_t>(twice ? 2 * kLibraries : kLibraries));
    EXPECT_GE(std::stoul(found[2]), std::size_t{kLibraries});
    EXPECT_EQ(std::stoul(found[3]), 2 * std::stoul(found[1]) + std::stoul(found[2]));
    EXPECT_EQ(found[5], found[6]);
    EXPECT_EQ(Loaded(), std::vector<std::string>{}) << "code of the module or its libraries ran";
    const testing_support::ChildChange loaded = LoadWith(std::stoul(found[5]));
    EXPECT_EQ(loaded.hr, S_OK) << "at the limit the line names: " << loaded.why;
    EXPECT_EQ(Loaded().size(), objects_.size());
  }
}

// Just above the files the process has open, where the check cannot open the module, or its
// libraries, to count them all, a line says that its count is partial, and names a limit above
// the one it was given, at which the check goes further; every other line names the limit at
// which the module loads, and it loads there. Nothing of the module runs before.
TEST_F(DescriptorLimitTest, EveryLimitALineNamesLoadsTheModuleOrLetsTheCheckCountFurther) {
  ASSERT_NO_FATAL_FAILURE(Write(false));
  const rlim_t open = platform::OpenDescriptors();
  const std::regex figure(".*\\(ulimit -n ([0-9]+) in the shell that starts it.*");
  const std::regex partial(".*, so it could not count them all; .*|^it cannot be opened: .*");
  bool partial_seen = false;
  for (rlim_t soft = open; soft <= open + 12; ++soft) {
    SCOPED_TRACE("a limit of " + std::to_string(soft) + ", " + std::to_string(open) + " open");
    rlim_t limit = soft;
    testing_support::ChildChange load = LoadWith(limit);
    for (int step = 0; step < 3 && load.hr != S_OK; ++step) {
      ASSERT_EQ(load.hr, CO_E_ERRORINDLL) << load.why;
      std::smatch found;
      ASSERT_TRUE(std::regex_match(load.why, found, figure)) << load.why;
      ASSERT_GT(std::stoul(found[1]), limit) << load.why;
      EXPECT_EQ(Loaded(), std::vector<std::string>{}) << "code of the module ran: " << load.why;
      const bool counted_part = std::regex_match(load.why, partial);
      partial_seen = partial_seen || counted_part;
      const std::string line = load.why;
      limit = std::stoul(found[1]);
      load = LoadWith(limit);
      if (!counted_part) {
        ASSERT_EQ(load.hr, S_OK) << "at the limit that " << line << " names";
      }
    }
    ASSERT_EQ(load.hr, S_OK) << "at a limit of " << limit << ": " << load.why;
    ASSERT_EQ(Loaded().size(), objects_.size());
    fs::remove(mark_);
  }
  EXPECT_TRUE(partial_seen) << "no limit was low enough to stop the count";
}

// The files that the platform takes for a library's in a folder are those that the loader
// tries there, as it says (LD_DEBUG=libs), in its order, up to the folder itself: but for the
// older hardware capability subfolders, whose names are all known to the platform, and which it
// does not follow.
TEST(LibraryCandidatesTest, AreTheFilesTheLoaderTries) {
  testing_support::TempFolder temp;
  const fs::path folder = temp.Path() / "folder";
  fs::create_directories(folder);
  const fs::path module = temp.Path() / "m.so";
  ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(
      module, {"m.so", {"libnothere.so"}, List::Runpath, folder.string()}));
  const fs::path debug = temp.Path() / "debug";
  OutputOf("env LD_DEBUG=libs LD_DEBUG_OUTPUT=" + testing_support::ShellWord(debug.string()) + " " +
           std::string(DD_SEARCH_FOLDER) + "/origin_open " +
           testing_support::ShellWord(module.string()) + " 2>/dev/null");
  std::string said;
  for (const fs::directory_entry& file : fs::directory_iterator(temp.Path()))
    if (file.path().filename().string().starts_with("debug."))
      said += testing_support::ReadFile(file.path().string());
  ASSERT_NE(said.find("trying file="), std::string::npos) << "the loader said nothing: " << said;
  const std::string name = "/libnothere.so";
  std::vector<std::string> tried;
  std::istringstream lines(said);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t at = line.find("trying file=" + folder.string() + "/");
    if (at == std::string::npos) continue;
    const std::string file = line.substr(at + std::string("trying file=").size());
    ASSERT_TRUE(file.ends_with(name)) << file;
    const std::string sub =
        file.substr(folder.string().size(), file.size() - folder.string().size() - name.size());
    if (sub.empty() || sub.starts_with("/glibc-hwcaps/")) {
      tried.push_back(file);
      continue;
    }
    for (const fs::path& part : fs::path(sub).relative_path()) {
      const std::vector<std::string>& legacy = platform::LegacySubfolderNames();
      EXPECT_NE(std::find(legacy.begin(), legacy.end(), part.string()), legacy.end())
          << "the loader tries " << file << ", in a subfolder that the platform does not know";
    }
  }
  EXPECT_EQ(platform::LibraryCandidates(folder.string(), "libnothere.so"), tried);
}

// An entry of a search list read as the loader reads it, where that can be followed exactly:
// $ORIGIN alone or before "/...", and an absolute path, name folders; what the loader reads
// from the current folder, or with its other words, is not followed, nor, in a process that runs
// with other rights than its user's, $ORIGIN after the first entry.
TEST(SearchEntryTest, IsFollowedWhereTheLoaderReadsItExactly) {
  struct Row {
    const char* entry;
    bool first, secure;
    const char* folder;  // followed: the folder; else nullptr
    const char* why;     // not followed: the words
  };
  const char* const dollar =
      "which holds \"$\": the loader reads $LIB, $PLATFORM and the like as folders of its own "
      "choosing";
  const char* const relative =
      "a relative path, which the loader reads from whatever folder the process runs in";
  const Row rows[] = {
      {"$ORIGIN", true, false, "/o/m", nullptr},
      {"${ORIGIN}", false, false, "/o/m", nullptr},
      {"$ORIGIN/lib/", false, false, "/o/m/lib", nullptr},
      {"$ORIGIN/../lib", false, false, "/o/m/../lib", nullptr},
      {"/opt/dd//", false, false, "/opt/dd", nullptr},
      {"/", false, false, "/", nullptr},
      {"", false, false, nullptr,
       "an empty entry, which the loader reads as whatever folder the process runs in"},
      {"lib", false, false, nullptr, relative},
      {"./lib", true, false, nullptr, relative},
      {"$LIB", true, false, nullptr, dollar},
      {"${PLATFORM}/lib", true, false, nullptr, dollar},
      {"/opt/$X", true, false, nullptr, dollar},
      {"$ORIGIN$LIB", true, false, nullptr, dollar},
      {"$ORIGIN/$PLATFORM", true, false, nullptr, dollar},
      {"$ORIGINAL", true, false, nullptr, dollar},
      {"$ORIGIN", true, true, "/o/m", nullptr},
      {"$ORIGIN/lib", true, true, "/o/m/lib", nullptr},
      {"/opt/dd", false, true, "/opt/dd", nullptr},
      {"$ORIGIN/lib", false, true, nullptr,
       "$ORIGIN after the first entry, which the loader of a process that runs with other rights "
       "than its user's (set-uid or set-gid) may pass over"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.entry) + (row.first ? ", first" : "") +
                 (row.secure ? ", secure" : ""));
    const platform::SearchEntry read =
        platform::ReadSearchEntry(row.entry, row.first, "/o/m", row.secure);
    EXPECT_EQ(read.followed, row.folder != nullptr);
    EXPECT_EQ(read.folder, row.folder ? row.folder : "");
    EXPECT_EQ(read.why, row.why ? row.why : "");
  }
}

}  // namespace
