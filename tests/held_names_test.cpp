// Where the search of a module's libraries refuses it, the platform asks the loader which
// libraries the process holds for the names it refused, as the loader takes such a library for its
// name without a search: the names refused are asked first, within the bound of the questions of
// one load; a needed path counts as such a name; and a question never makes the loader open a file
// that the search refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "held_hosts.h"
#include "platform/trust/search_list.h"
#include "search_trees.h"

namespace {

namespace fs = std::filesystem;
using testing_support::kQuickBound;
using testing_support::List;
using testing_support::OpenWatch;
using testing_support::Result;
using testing_support::SearchObject;

class HeldNamesTest : public testing_support::HeldHostTest {
 protected:
  // Writes each of `objects` in the test's folder.
  void WriteAll(const std::vector<SearchObject>& objects) {
    for (const SearchObject& object : objects)
      ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(In(object.path), object));
  }

  // The dense tree of 200 libraries (search_trees.h), whose module m.so needs `more` too, found
  // along `folder` beside it: a host that holds them all (the loader alone loads m.so) asks the
  // loader what it holds at a cost that grows with all of them.
  void WriteDense(const std::vector<std::string>& more, const std::string& folder) {
    testing_support::SearchTree dense = testing_support::Dense(200);
    SearchObject& held = dense.objects.front();
    held.needed.insert(held.needed.end(), more.begin(), more.end());
    held.search += ":$ORIGIN/" + folder;
    ASSERT_NO_FATAL_FAILURE(WriteAll(dense.objects));
  }
};

// A root host loads a module that needs a library that another user keeps as a FIFO where the
// loader would look for it: at a path the module needs, behind that user's link in a sticky
// folder, or along LD_LIBRARY_PATH in a folder of theirs. The search refuses each, and the loader,
// asked whether the process holds a library of that name, would open the FIFO and wait there for a
// writer for ever (or, for a device, do what its opening does): it is not asked. The module is
// refused at once, and the FIFO is never opened.
TEST_F(HeldNamesTest, NothingTheRuleRefusesIsOpenedToAskTheLoader) {
  const fs::path sticky = In("sticky"), theirs = In("theirs");
  fs::create_directories(sticky);
  fs::permissions(sticky, fs::perms(01777));
  fs::create_directories(theirs);
  ASSERT_NO_FATAL_FAILURE(GiveToNobody(theirs));
  ASSERT_NO_FATAL_FAILURE(Fifo(sticky / "d.so"));
  ASSERT_NO_FATAL_FAILURE(Fifo(In("fifo")));
  fs::create_symlink(In("fifo"), sticky / "l.so");
  ASSERT_NO_FATAL_FAILURE(GiveToNobody(sticky / "l.so"));
  ASSERT_NO_FATAL_FAILURE(Fifo(theirs / "libfifo.so"));
  struct Row {
    const char* what;
    std::string needed, fifo;
    std::vector<std::string> library_paths;
  };
  const Row rows[] = {
      {"a needed path", (sticky / "d.so").string(), (sticky / "d.so").string(), {}},
      {"a needed path that is another user's link",
       (sticky / "l.so").string(),
       In("fifo").string(),
       {}},
      {"a name along LD_LIBRARY_PATH",
       "libfifo.so",
       (theirs / "libfifo.so").string(),
       {theirs.string()}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_NO_FATAL_FAILURE(
        testing_support::WriteSearchObject(In("needs/m.so"), {"m.so", {row.needed}}));
    const OpenWatch watch(row.fifo);
    const Result result = Run("platform_open", {In("needs/m.so").string()},
                              {.library_paths = row.library_paths}, kQuickBound);
    EXPECT_TRUE(result.status == 1 || result.status == 2)
        << "exit status " << result.status << " (-1: stopped at the bound): " << result.err;
    EXPECT_FALSE(watch.Opened()) << "the FIFO was opened";
    EXPECT_EQ(Marks(), "") << "code of the module ran";
  }
}

// A host that holds the 200 libraries of the dense tree and root's library that gives itself the
// name libghost.so, which no file has: a second module that needs the 200 and then libghost.so is
// refused by the search for that name alone, and the loader, asked for it first, answers with the
// library it holds; the module loads as under the loader alone, the 200 searched on disk as before.
TEST_F(HeldNamesTest, TheNamesTheSearchRefusedAreAskedFirst) {
  ASSERT_NO_FATAL_FAILURE(WriteDense({"libghost-impl.so"}, "g"));
  ASSERT_NO_FATAL_FAILURE(Write("g/libghost-impl.so", "libghost.so"));
  SearchObject second = testing_support::Dense(200).objects.front();
  second.path = "m2.so";
  second.needed.push_back("libghost.so");
  ASSERT_NO_FATAL_FAILURE(WriteAll({second}));
  const Result result = Run("host_steps", {"try", "{t}/m.so", "platform", "{t}/m2.so"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(Marks().ends_with(In("m2.so").string() + "\n"));
}

// The questions of one load are bounded by what they may cost the loader, each counted at the most
// it may cost a host that holds the dense tree: a module that needs 20 of the tree's libraries,
// found nowhere along its own list, takes those that the loader was asked about, and is refused
// for the first one that it was not asked about, saying so, never that the loader would refuse
// the module too.
TEST_F(HeldNamesTest, PastTheBoundOfTheQuestionsTheLineSaysSo) {
  ASSERT_NO_FATAL_FAILURE(WriteDense({}, "d"));
  std::vector<std::string> twenty;
  for (int i = 1; i <= 20; ++i) twenty.push_back("libd" + std::to_string(i) + ".so");
  ASSERT_NO_FATAL_FAILURE(WriteAll({{"m3.so", twenty, List::Runpath, "$ORIGIN/none"}}));
  const Result result = Run("host_steps", {"try", "{t}/m.so", "platform", "{t}/m3.so"});
  EXPECT_EQ(result.status, 2) << result.err;
  EXPECT_NE(result.err.find(", which lies nowhere the loader looks for it (the search lists, the "
                            "folders that the loader searches for every library and its cache), "
                            "and whether the process holds a library by that name was not asked "
                            "of the loader"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(result.err.find("the loader would refuse the module too"), std::string::npos)
      << result.err;
  EXPECT_EQ(Marks().find(In("m3.so").string()), std::string::npos) << "code of the module ran";
}

// A module that needs a library by its path, which the host loaded from there and whose file was
// removed since: the loader takes the library it holds by that path, and the platform, which finds
// nothing there, asks it for that path and takes it too.
TEST_F(HeldNamesTest, ANeededPathThatTheHostHoldsIsTheLibraryItHolds) {
  ASSERT_NO_FATAL_FAILURE(Write("held/libx.so", "libx.so"));
  const std::string held = In("held/libx.so").string();
  ASSERT_NO_FATAL_FAILURE(WriteAll({{"module/mx.so", {held}}}));
  const Result result =
      Run("host_steps", {"try", held, "remove", held, "platform", In("module/mx.so").string()});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(Marks().ends_with(In("module/mx.so").string() + "\n"));
}

// A folder asked for many names is read whole, but a name that it does not hold may still lie in
// its processor level subfolders, which the loader tries first: a library found only in
// glibc-hwcaps/x86-64-v2 after nine of the folder's own loads as under the loader alone.
TEST_F(HeldNamesTest, ANameOnlyInALevelSubfolderOfAFolderReadWholeIsFound) {
  const std::vector<std::string>& levels = platform::LevelSubfolders();
  if (std::ranges::find(levels, "glibc-hwcaps/x86-64-v2") == levels.end())
    GTEST_SKIP() << "the loader of this machine takes no glibc-hwcaps/x86-64-v2";
  std::vector<std::string> needed;
  for (int i = 1; i <= 9; ++i) {
    needed.push_back("lib" + std::to_string(i) + ".so");
    ASSERT_NO_FATAL_FAILURE(Write("f/" + needed.back()));
  }
  needed.push_back("libhw.so");
  ASSERT_NO_FATAL_FAILURE(Write("f/glibc-hwcaps/x86-64-v2/libhw.so"));
  ASSERT_NO_FATAL_FAILURE(WriteAll({{"module/mh.so", needed, List::Runpath, "$ORIGIN/../f"}}));
  const Result result = Run("platform_open", {In("module/mh.so").string()});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(Marks().find("/f/glibc-hwcaps/x86-64-v2/libhw.so\n"), std::string::npos);
}

}  // namespace
