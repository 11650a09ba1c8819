// What a change of the store says of where the store is: a relative HOME or XDG_CONFIG_HOME
// counts as unset, so the store is not below it, and the user who set it would look for the
// store there; `register` and `unregister` say that it was passed over, in the line that names
// the store.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ddhost_process.h"
#include "module_copy.h"
#include "user_database.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Ddhost;
using testing_support::Result;

// Each row runs `register` and then `unregister` of a copy of the component with the variables
// it sets (and no other store variable), as root with a user database of the test's own, which
// gives root a home folder of the test's; in a folder of its own, where a relative HOME would
// put the store if it were taken.
TEST(StoreLocationTest, AChangeSaysWhichVariablesWerePassedOver) {
  const testing_support::TempFolder temp;
  const fs::path home = temp.Path() / "home", database = temp.Path() / "database";
  fs::create_directories(home);
  testing_support::UserDatabase files;
  files.passwd = "root:x:0:0:root:" + home.string() + ":/bin/sh\n";
  testing_support::WriteUserDatabase(database, files);
  if (!testing_support::CanUseUserDatabase(database))
    GTEST_SKIP() << "needs a mount namespace of a child's own, which the system does not give";
  const fs::path module = testing_support::CopyModule(temp.Path() / "module", "component.so");
  const std::string store = home.string() + "/.config/ddplatform/registrations";
  const std::string homeSet = "HOME=" + testing_support::ShellWord(home.string());
  const std::string unset = "counts as unset: the store is below ";
  const std::string database_home = "the home folder that the user database gives you";
  struct Row {
    const char* what;
    std::string settings;
    std::string words;  // after the store's path
  };
  const Row rows[] = {
      {"HOME relative", "HOME=me",
       " (HOME=me is a relative path, which " + unset + database_home +
           "; give it as a full path to use the store below it)"},
      {"XDG_CONFIG_HOME relative", homeSet + " XDG_CONFIG_HOME=cfg",
       " (XDG_CONFIG_HOME=cfg is a relative path, which " + unset +
           "HOME; give it as a full path to use the store below it)"},
      {"both relative", "HOME=me XDG_CONFIG_HOME=./cfg",
       " (XDG_CONFIG_HOME=./cfg and HOME=me are relative paths, which count as unset: the store "
       "is below " +
           database_home + "; give one of them as a full path to use the store below it)"},
      {"HOME a full path", homeSet, ""},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const fs::path here = temp.Path() / ("here" + std::to_string(++n));
    fs::create_directories(here);
    const std::string launcher = "env -u DD_REGISTRATION_STORE -u XDG_CONFIG_HOME " + row.settings +
                                 " " + testing_support::InUserDatabase(database);
    const std::string named = testing_support::ShellWord(module.string());
    Result r = Ddhost("register " + named, here.string(), {}, {}, launcher);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "registered " + module.string() + " in " + store + row.words + "\n");
    EXPECT_TRUE(fs::is_regular_file(store)) << "no store below the home folder";
    r = Ddhost("unregister " + named, here.string(), {}, {}, launcher);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "unregistered " + module.string() + " from " + store + row.words + "\n");
    EXPECT_TRUE(fs::is_empty(here)) << "a store was made in the current folder";
  }
}

}  // namespace
