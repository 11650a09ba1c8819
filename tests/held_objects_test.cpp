// What can bind a module that the platform loads is judged before its load, and nothing that the
// rule refuses is opened on the way: the program itself and the auditors that the loader runs; the
// libraries a host holds, in each form it may hold them (made in memory, by odd names, let go and
// opened again), judged where the process may not open a file by its mapping; and the loader,
// asked which libraries it holds, opens nothing that the search refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "held_hosts.h"

namespace {

namespace fs = std::filesystem;
using testing_support::How;
using testing_support::kQuickBound;
using testing_support::OpenWatch;
using testing_support::Result;

class HeldObjectsTest : public testing_support::HeldHostTest {};

// An auditor that the loader runs, named by LD_AUDIT or by the program's DT_AUDIT (which it looks
// for along LD_LIBRARY_PATH), may bind every symbol of the module to code of its own, as a
// library that the program preloads may: another user's refuses every module, before anything of
// it runs, and the line names it; root's serves the module.
TEST_F(HeldObjectsTest, AnAuditorIsHeldToTheRuleOfTheLibrariesHeld) {
  const fs::path auditor = In("audit/libddaudit.so");
  fs::create_directories(auditor.parent_path());
  struct Row {
    const char* what;
    bool by_tag, theirs;
  };
  const Row rows[] = {
      {"another user's, by LD_AUDIT", false, true},
      {"root's, by LD_AUDIT", false, false},
      {"another user's, by the program's DT_AUDIT", true, true},
      {"root's, by the program's DT_AUDIT", true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove(auditor);
    fs::copy_file(std::string(DD_SEARCH_FOLDER) + "/libddaudit.so", auditor);
    if (row.theirs) {
      ASSERT_NO_FATAL_FAILURE(GiveToNobody(auditor));
    }
    const testing_support::Setting auditing("LD_AUDIT", row.by_tag ? "" : auditor.string());
    const Result result =
        Run(row.by_tag ? "platform_open_audit" : "platform_open", {module_.string()},
            {.library_paths = {auditor.parent_path().string()}});
    const std::string marks = Marks();
    if (!row.theirs) {
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(marks, module_.string() + "\n");
      continue;
    }
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "the loader runs an auditor in the process (LD_AUDIT, or the program's DT_AUDIT or "
              "DT_DEPAUDIT), whose namespace holds " +
                  auditor.string() + ", and " + NobodyOwns() +
                  ", and the loader lets its auditors bind the module to code of their own; start "
                  "the host without that auditor, or with one that you or root own\n");
    EXPECT_EQ(marks, "") << "code of the module ran";
  }
}

// The program that the host runs is judged as every library it holds, and named by its path: one
// that another user owns, or that others may write, refuses every module; root's program that
// only runs (mode 0711), which another user may not read, is judged as it is and serves the
// module; so does one linked at a fixed address, whose objects' load biases are not where their
// files are mapped.
TEST_F(HeldObjectsTest, TheProgramIsJudgedAndNamed) {
  const fs::path program = In("bin/host");
  struct Row {
    const char* what;
    const char* built;
    std::function<void()> make;
    bool nobody;
    std::string refused;  // what the line says of the program's file; empty: the module loads
  };
  const Row rows[] = {
      {"another user's", "platform_open", [&] { ASSERT_NO_FATAL_FAILURE(GiveToNobody(program)); },
       false, NobodyOwns()},
      {"root's, that others may write", "platform_open",
       [&] { fs::permissions(program, fs::perms(0777)); }, false,
       "its group (root) and every other user may write it (mode 0777)"},
      {"root's, that another user may only run, run by that user", "platform_open",
       [&] { fs::permissions(program, fs::perms(0711)); }, true, ""},
      {"root's, linked at a fixed address", "platform_open_fixed", [] {}, false, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fs::create_directories(program.parent_path());
    fs::remove(program);
    fs::copy_file(std::string(DD_SEARCH_FOLDER) + "/" + row.built, program);
    ASSERT_NO_FATAL_FAILURE(row.make());
    const Result result = Run(program.string(), {module_.string()}, {.nobody = row.nobody});
    const std::string marks = Marks();
    if (row.refused.empty()) {
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(marks, module_.string() + "\n");
      continue;
    }
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.err.starts_with("the process runs the program " + program.string() +
                                       ", and " + row.refused))
        << result.err;
    EXPECT_NE(result.err.find("run the host from a program file that you or root own"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(marks, "") << "code of the module ran";
  }
}

// A host that may not open a file by its mapping (another user; root without the capability that
// allows it, as in a container) judges the libraries it holds by the paths they lie at: a library
// whose path leads through another user's folder is not followed there (root's library there,
// which that user replaced with a link to a FIFO), and what is no regular file is not opened (a
// link of the caller's own that leads to a FIFO now): whose code it is cannot be told, the module
// is refused at once, saying why and what to do, and the FIFO is never opened. Root's library,
// replaced at its path by root's (as a system update does), cannot be told either, and the line
// says which capability would let the host judge it by its mapping.
TEST_F(HeldObjectsTest, WithoutOpeningAMappingNothingButAFileOnAWayOfOnesOwnIsOpened) {
  ASSERT_NO_FATAL_FAILURE(Fifo(In("fifo")));
  fs::create_directories(In("theirs"));
  ASSERT_NO_FATAL_FAILURE(GiveToNobody(In("theirs")));
  fs::create_symlink(In("fifo"), In("theirs/link"));
  ASSERT_NO_FATAL_FAILURE(GiveToNobody(In("theirs/link")));
  ASSERT_NO_FATAL_FAILURE(Write("theirs/libroot.so"));
  fs::create_directories(In("own"));
  ASSERT_NO_FATAL_FAILURE(GiveToNobody(In("own")));
  ASSERT_NO_FATAL_FAILURE(Write("own/libown.so"));
  ASSERT_NO_FATAL_FAILURE(GiveToNobody(In("own/libown.so")));
  ASSERT_NO_FATAL_FAILURE(Write("roots/libsys.so"));
  ASSERT_NO_FATAL_FAILURE(Write("roots/libnew.so"));
  const std::string capability =
      "this process may not open a file by its mapping, which needs the capability "
      "CAP_CHECKPOINT_RESTORE or CAP_SYS_ADMIN";
  const std::string only =
      "only a process with the capability CAP_CHECKPOINT_RESTORE or CAP_SYS_ADMIN may open a file "
      "by its mapping";
  struct Row {
    const char* what;
    std::vector<std::string> steps;
    How how;
    std::string words;  // what the line says of the library's file
  };
  const auto removed = [this](const std::string& path) {
    return "its file was removed from " + In(path).string() + " since it was loaded, and ";
  };
  const Row rows[] = {
      {"root without the capability: root's library, which another user replaced with a link",
       {"try", "{t}/theirs/libroot.so", "move", "{t}/theirs/link", "{t}/theirs/libroot.so"},
       {.no_mapping = true},
       removed("theirs/libroot.so") + capability},
      {"another user: a library of their own, replaced with a link of their own to a FIFO",
       {"try", "{t}/own/libown.so", "symlink", "{t}/fifo", "{t}/own/libown.so"},
       {.nobody = true},
       removed("own/libown.so") + only},
      {"root without the capability: root's library, replaced by root's",
       {"try", "{t}/roots/libsys.so", "move", "{t}/roots/libnew.so", "{t}/roots/libsys.so"},
       {.no_mapping = true},
       removed("roots/libsys.so") + capability},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const OpenWatch watch(In("fifo"));
    std::vector<std::string> steps = row.steps;
    steps.insert(steps.end(), {"platform", module_.string()});
    const Result result = Run("host_steps", steps, row.how, kQuickBound);
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find("whose code it is cannot be told: " + row.words), std::string::npos)
        << result.err;
    EXPECT_FALSE(watch.Opened()) << "the FIFO was opened";
    EXPECT_EQ(Marks().find(module_.string()), std::string::npos) << "code of the module ran";
  }
}

// Libraries that a host holds, in forms that a reading of their paths' text would mistake, each
// judged by what others can do to its file: a copy made in memory (memfd_create, mode 0777 as the
// kernel makes it), which no one reaches by a path, serves the module when root's; files named
// as the kernel writes a removed one or a line break, held by another user's host that opened
// them through a link it removed since and judges them by their paths, serve it; as does every
// library of a host that holds more of them than it may have files open. Root's library that its
// group and others may write refuses it.
TEST_F(HeldObjectsTest, LibrariesHeldInEachFormAreJudgedByWhatOthersCanDoToThem) {
  fs::create_directories(In("odd"));
  ASSERT_NO_FATAL_FAILURE(GiveToNobody(In("odd")));
  ASSERT_NO_FATAL_FAILURE(Write("odd/libq.so (deleted)"));
  ASSERT_NO_FATAL_FAILURE(Write("odd/lib\\012q.so"));
  ASSERT_NO_FATAL_FAILURE(Write("roots/libm.so"));
  ASSERT_NO_FATAL_FAILURE(Write("roots/libw.so"));
  fs::permissions(In("roots/libw.so"), fs::perms(0666));
  std::vector<std::string> many;
  for (int i = 0; i < 60; ++i) {
    const std::string name = "many/lib" + std::to_string(i) + ".so";
    ASSERT_NO_FATAL_FAILURE(Write(name));
    many.insert(many.end(), {"try", "{t}/" + name});
  }
  struct Row {
    const char* what;
    std::vector<std::string> steps;
    How how;
    std::string refused;  // the line; empty: the module loads
  };
  const Row rows[] = {
      {"root's copy made in memory", {"memfd", "{t}/roots/libm.so"}, {}, ""},
      {"a file named as a removed one, opened through a link gone since",
       {"symlink", "{t}/odd/libq.so (deleted)", "{t}/odd/l.so", "try", "{t}/odd/l.so", "remove",
        "{t}/odd/l.so"},
       {.nobody = true},
       ""},
      {"a file whose name holds \\012, opened through a link gone since",
       {"symlink", "{t}/odd/lib\\012q.so", "{t}/odd/l.so", "try", "{t}/odd/l.so", "remove",
        "{t}/odd/l.so"},
       {.nobody = true},
       ""},
      {"60 libraries, 40 files open at most", many, {.nobody = true, .descriptors = 40}, ""},
      {"root's library that others may write",
       {"try", "{t}/roots/libw.so"},
       {},
       "the process holds " + In("roots/libw.so").string() +
           ", and its group (root) and every other user may write it (mode 0666)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<std::string> steps = row.steps;
    steps.insert(steps.end(), {"platform", module_.string()});
    const Result result = Run("host_steps", steps, row.how);
    const std::string marks = Marks();
    if (row.refused.empty()) {
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_TRUE(marks.ends_with(module_.string() + "\n")) << marks;
      continue;
    }
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.err.starts_with(row.refused)) << result.err;
    EXPECT_EQ(marks.find(module_.string()), std::string::npos) << "code of the module ran";
  }
}

// A host that opens another user's library and lets it go again, over and over, as one that
// opens a plug-in for each request: the object that the judgment found may be let go and opened
// again while it is judged (the more often, the longer the judgment takes, as where the host
// judges by paths); the module is refused before anything of it runs, every time.
TEST_F(HeldObjectsTest, ALibraryLetGoAndOpenedAgainIsRefusedBeforeTheLoad) {
  ASSERT_NO_FATAL_FAILURE(Write("theirs/libplug.so"));
  ASSERT_NO_FATAL_FAILURE(GiveToNobody(In("theirs/libplug.so")));
  const std::string plugin = In("theirs/libplug.so").string();
  for (int run = 0; run < 50; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const Result result = Run("host_steps", {"churn", plugin, "platform", module_.string()},
                              {.no_mapping = run % 2 == 1});
    ASSERT_EQ(result.status, 1) << result.err;
    ASSERT_TRUE(result.err.starts_with("the process holds " + plugin + ", and ")) << result.err;
    ASSERT_EQ(Marks().find(module_.string()), std::string::npos) << "code of the module ran";
  }
}

}  // namespace
