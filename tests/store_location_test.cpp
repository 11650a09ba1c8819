// What a change of the store says of where the store is: a relative HOME or XDG_CONFIG_HOME
// counts as unset, so the store is not below it, and the user who set it would look for the
// store there; `register` and `unregister` say that it was passed over, in the line that names
// the store. A HOME or XDG_CONFIG_HOME that leads into another user's folder (root's, as sudo -E
// leaves it) is named in the line that refuses the store, with the way to a store of root's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "ddhost_process.h"
#include "module_copy.h"
#include "other_user.h"
#include "platform/trust/words.h"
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

// Root with a HOME, or an XDG_CONFIG_HOME, of another user's (here nobody's), as sudo -E leaves
// them: the store below it is refused for that user's folder, and the line says which variable
// leads there, whose folder it is, and how root uses a store of its own (sudo -H, or
// DD_REGISTRATION_STORE below root's home folder, as the user database gives it): for a HOME
// written with slashes at its end too, and for an XDG_CONFIG_HOME that lies in that user's folder
// (their .config, their home folder refused), with sudo -H as well where HOME leads there too. A
// store that DD_REGISTRATION_STORE names in that folder gets the line of any other folder of
// another user's.
TEST(StoreLocationTest, AnotherUsersHomeSaysWhoseItIsAndHowToUseYourOwn) {
  const std::optional<testing_support::OtherUser> nobody = testing_support::Nobody();
  if (!nobody) GTEST_SKIP() << testing_support::kNoOtherUser;
  const testing_support::TempFolder temp;
  const fs::path root_home = temp.Path() / "root", database = temp.Path() / "database";
  const fs::path theirs = temp.Path() / "theirs", above = temp.Path() / "above";
  for (const fs::path& folder : {root_home, theirs / ".config", above / ".config"})
    fs::create_directories(folder);
  for (const fs::path& folder : {theirs, theirs / ".config", above / ".config"})
    ASSERT_EQ(chown(folder.c_str(), nobody->uid, nobody->gid), 0);
  testing_support::UserDatabase files;
  files.passwd.replace(0, files.passwd.find('\n') + 1,
                       "root:x:0:0:root:" + root_home.string() + ":/bin/sh\n");
  testing_support::WriteUserDatabase(database, files);
  if (!testing_support::CanUseUserDatabase(database))
    GTEST_SKIP() << "needs a mount namespace of a child's own, which the system does not give";
  const std::string own =
      "DD_REGISTRATION_STORE=" +
      platform::ShellWord(root_home.string() + "/.config/ddplatform/registrations");
  const std::string home_way =
      "use a store of root's, with sudo -H, which sets HOME to root's home "
      "folder, or with " +
      own;
  struct Row {
    const char* what;
    std::string settings;
    std::string store;
    fs::path refused;  // the folder of nobody's that the line names
    std::string way;   // how the line goes on
  };
  const std::string theirs_word = platform::ShellWord(theirs.string());
  const std::string config_word = platform::ShellWord((above / ".config").string());
  const Row rows[] = {
      {"HOME, their folder", "HOME=" + theirs_word,
       theirs.string() + "/.config/ddplatform/registrations", theirs,
       "HOME (" + theirs_word +
           ") is a folder of user nobody (uid 65534), not yours, as sudo -E "
           "leaves it: " +
           home_way},
      {"HOME, a folder of theirs below it", "HOME=" + platform::ShellWord(above.string()),
       above.string() + "/.config/ddplatform/registrations", above / ".config",
       "HOME (" + platform::ShellWord(above.string()) +
           ") leads into a folder of user nobody (uid "
           "65534), not yours, as sudo -E leaves it: " +
           home_way},
      {"XDG_CONFIG_HOME, their folder", "XDG_CONFIG_HOME=" + config_word,
       (above / ".config").string() + "/ddplatform/registrations", above / ".config",
       "XDG_CONFIG_HOME (" + config_word +
           ") is a folder of user nobody (uid 65534), not yours, "
           "as sudo -E leaves it: use a store of root's, with XDG_CONFIG_HOME unset (env -u "
           "XDG_CONFIG_HOME), or with " +
           own},
      {"HOME, their folder, ending in /", "HOME=" + theirs_word + "/",
       theirs.string() + "//.config/ddplatform/registrations", theirs,
       "HOME (" + platform::ShellWord(theirs.string() + "/") +
           ") is a folder of user nobody (uid 65534), not yours, as sudo -E leaves it: " +
           home_way},
      {"HOME, their folder, ending in //", "HOME=" + theirs_word + "//",
       theirs.string() + "///.config/ddplatform/registrations", theirs,
       "HOME (" + platform::ShellWord(theirs.string() + "//") +
           ") is a folder of user nobody (uid 65534), not yours, as sudo -E leaves it: " +
           home_way},
      {"XDG_CONFIG_HOME, the .config of their home folder",
       "XDG_CONFIG_HOME=" + theirs_word + "/.config",
       theirs.string() + "/.config/ddplatform/registrations", theirs,
       "XDG_CONFIG_HOME (" + platform::ShellWord(theirs.string() + "/.config") +
           ") lies in a folder of user nobody (uid 65534), not yours, as sudo -E leaves it: use a "
           "store of root's, with XDG_CONFIG_HOME unset (env -u XDG_CONFIG_HOME), or with " +
           own},
      {"XDG_CONFIG_HOME and HOME in their home folder, as sudo -E keeps both",
       "HOME=" + theirs_word + " XDG_CONFIG_HOME=" + theirs_word + "/.config",
       theirs.string() + "/.config/ddplatform/registrations", theirs,
       "XDG_CONFIG_HOME (" + platform::ShellWord(theirs.string() + "/.config") +
           ") lies in a folder of user nobody (uid 65534), not yours, as sudo -E leaves it: use a "
           "store of root's, with XDG_CONFIG_HOME unset (env -u XDG_CONFIG_HOME) and sudo -H, "
           "which sets HOME to root's home folder, as HOME leads there too, or with " +
           own},
      {"DD_REGISTRATION_STORE in their folder",
       "DD_REGISTRATION_STORE=" + theirs_word + "/registrations",
       theirs.string() + "/registrations", theirs, "use a store in a folder of your own"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string launcher = "env -u DD_REGISTRATION_STORE -u XDG_CONFIG_HOME HOME=" +
                                 platform::ShellWord(root_home.string()) + " " + row.settings +
                                 " " + testing_support::InUserDatabase(database);
    const Result r = Ddhost("registrations", temp.Path().string(), {}, {}, launcher);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ddhost: will not use the registration store " +
                         testing_support::ShownPath(row.store) + ": the folder " +
                         row.refused.string() +
                         " is owned by user nobody (uid 65534), not root, who could put another "
                         "store there, and the modules a store names would run as you; " +
                         row.way + "\n");
    EXPECT_FALSE(fs::exists(root_home / ".config")) << "a store of root's was made";
  }
}

}  // namespace
