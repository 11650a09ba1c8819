// Store paths read as the system reads them, by every command alike, a reader (`registrations`)
// as a change (`register`): a path whose last part names a folder is one whatever is there, and
// one through a file is no store, not an empty one; ".." at the root folder stays there; a
// folder that a later ".." leaves is not made; a "~" or "$" that no shell expanded is refused,
// "~user" as "~", and so is a "$" anywhere in the path, or a quote that a shell takes away (one
// between two letters or digits is a name's own), with the path as a shell would give it where
// that can be told; without HOME the store is below the home folder the user database
// gives, never in the current folder, nor where a relative HOME or XDG_CONFIG_HOME would put it; a
// relative path lies in the current folder. Nothing is made where the path does not lead.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "ddhost_process.h"
#include "platform/registration_store.h"
#include "store_processes.h"
#include "store_trust.h"
#include "user_database.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Ddhost;
using testing_support::Result;
using testing_support::Tree;

using StorePathTest = testing_support::StoreWithOtherUserTest;

// One table, each row run in a folder of its own as the current folder, by `register` first and
// `registrations` after it. HOME is a folder of the test's; a row that unsets it runs through
// env, as a user that may write the current folder, where a store would land if it were taken
// from there. The users' home folders are the test's own too, in a user database of its own
// (tests/user_database.h), so that no store or folder of the machine's is read: nobody's, which
// is not there and which nobody may not make, and the peer's, which is there.
TEST_F(StorePathTest, OddStorePathsAreReadAsTheSystemReadsThem) {
  const fs::path home = temp_.Path() / "home";
  fs::create_directories(home);
  const testing_support::Setting homeFolder("HOME", home.string());
  const testing_support::Setting config("XDG_CONFIG_HOME", "");
  const fs::path database = temp_.Path() / "database";
  const std::string nobodyHome = (temp_.Path() / "home-of-nobody").string();
  const fs::path peerHome = temp_.Path() / "home-of-peer";
  fs::create_directories(peerHome);
  testing_support::UserDatabase files;
  files.passwd = "root:x:0:0:root:" + (temp_.Path() / "home-of-root").string() + ":/bin/sh\n" +
                 "nobody:x:" + std::to_string(nobody_->uid) + ":" + std::to_string(nobody_->gid) +
                 ":nobody:" + nobodyHome + ":/bin/false\n" +
                 "ddpeer:x:" + std::to_string(testing_support::kPeerUid) + ":" +
                 std::to_string(testing_support::kPeersPrimary) + ":peer:" + peerHome.string() +
                 ":/bin/false\n";
  testing_support::WriteUserDatabase(database, files);
  if (!testing_support::CanUseUserDatabase(database))
    GTEST_SKIP() << "needs a mount namespace of a child's own, which the system does not give";
  const std::string inDatabase = testing_support::InUserDatabase(database);
  constexpr uid_t kUnnamed = 54321;
  const std::string withoutHome = "env -u HOME -u XDG_CONFIG_HOME -u DD_REGISTRATION_STORE ";
  const std::string nobody = testing_support::AsUserInShell(*nobody_);
  const std::string unnamed = testing_support::AsUserInShell({kUnnamed, kUnnamed});
  const std::string asNobody = withoutHome + nobody;
  const std::string asUnnamed = withoutHome + unnamed;
  // A relative HOME or XDG_CONFIG_HOME counts as unset: the store is below the home folder of
  // the user database, as without them.
  const auto asNobodyWith = [&withoutHome, &nobody](const std::string& settings) {
    return withoutHome + settings + " " + nobody;
  };
  const std::string unexpanded = "which only a shell expands (";
  const std::string noHome =
      "will not use the registration store: HOME is not set, and the user database names no "
      "home folder for uid " +
      std::to_string(kUnnamed) + "; set HOME, or DD_REGISTRATION_STORE to the store's path";
  struct Row {
    const char* what;
    // Makes what the row needs in its folder; the store path (DD_REGISTRATION_STORE; unset when
    // "").
    std::function<std::string(const fs::path& folder)> make;
    std::string launcher;
    // The line of both commands after "ddhost: ", "%" for the store's path as ddhost shows it ("":
    // the reader succeeds); the line of register where only it is refused.
    std::string refused, change = {};
    std::string listed = {};  // what registrations prints after the store's path where it succeeds
    std::string made = {};    // the store register makes, below the row's folder ("": none)
  };
  const auto besideAFile = [this](const std::string& tail) {
    return [this, tail](const fs::path& folder) {
      Plant(folder / "registrations");
      return (folder / "registrations").string() + tail;
    };
  };
  const auto fixed = [](const std::string& path) {
    return [path](const fs::path&) { return path; };
  };
  const std::string notADirectory = "cannot read the registration store %: Not a directory";
  const Row rows[] = {
      {"a / after a file", besideAFile("/"), {}, notADirectory},
      {"a /. after a file", besideAFile("/."), {}, notADirectory},
      {"a /.. after a file", besideAFile("/.."), {}, notADirectory},
      {"a path through a file",
       besideAFile("/x"),
       {},
       notADirectory,
       "cannot change the registration store %: cannot make its folder: Not a directory"},
      {"a / after a folder",
       [](const fs::path& folder) {
         fs::create_directories(folder / "registrations");
         return (folder / "registrations").string() + "/";
       },
       {},
       "cannot read the registration store %: a directory"},
      {"a / after nothing",
       [](const fs::path& folder) { return (folder / "registrations").string() + "/"; },
       {},
       "cannot read the registration store %: its path ends in \"/\", which names a folder, not "
       "a file; name the store's file itself"},
      {".. at the root folder",
       [](const fs::path& folder) { return "/.." + (folder / "registrations").string(); },
       {},
       "",
       "",
       ": 2 classes",
       "registrations"},
      {"a folder that a later .. leaves",
       [](const fs::path& folder) { return (folder / "x" / ".." / "registrations").string(); },
       {},
       "",
       "cannot change the registration store %: cannot make its folder: No such file or "
       "directory",
       ": 0 classes"},
      {"~user",
       fixed("~ddpeer/x"),
       {},
       "will not use the registration store %: DD_REGISTRATION_STORE begins with \"~\", " +
           unexpanded +
           "at the start of a word, unquoted), and none did here; write the home folder out, as "
           "in DD_REGISTRATION_STORE=" +
           peerHome.string() + "/x"},
      {"~user whose home folder is not there",
       fixed("~nobody/x"),
       {},
       "will not use the registration store %: DD_REGISTRATION_STORE begins with \"~\", " +
           unexpanded +
           "at the start of a word, unquoted), and none did here; the home folder of user nobody "
           "(uid " +
           std::to_string(nobody_->uid) + "), as the user database gives it, " + nobodyHome +
           ", does not exist: write the path out in full"},
      {"$HOME",
       fixed("$HOME/x"),
       {},
       "will not use the registration store %: DD_REGISTRATION_STORE begins with \"$\", " +
           unexpanded +
           "unquoted, or in double quotes), and none did here; write its value out, as in "
           "DD_REGISTRATION_STORE=" +
           home.string() + "/x"},
      {"a quote and a $ that no shell read",
       fixed("\"$HOME\"/x"),
       {},
       "will not use the registration store %: DD_REGISTRATION_STORE holds a quote (\") and a "
       "\"$\", which only a shell reads (it takes quotes away, and expands a \"$\" unquoted or in "
       "double quotes), and none did here, so the path would name a folder or file of that name; "
       "write the path out as a shell would give it, as in DD_REGISTRATION_STORE=" +
           home.string() + "/x"},
      {"a path in quotes",
       fixed("'" + home.string() + "/x'"),
       {},
       "will not use the registration store %: DD_REGISTRATION_STORE holds a quote ('), which a "
       "shell takes away as it reads a word, and none did here, so the path would name a folder "
       "or file of that name; write the path out as a shell would give it, as in "
       "DD_REGISTRATION_STORE=" +
           home.string() + "/x"},
      {"a $ within the path, of a variable that is not set",
       fixed(home.string() + "/$DD_NO_SUCH_VARIABLE/x"),
       {},
       "will not use the registration store %: DD_REGISTRATION_STORE holds a \"$\", which only a "
       "shell expands (unquoted, or in double quotes), and none did here, so the path would name "
       "a folder or file of that name; write the path out as a shell would give it, with no "
       "quotes, and the value of each variable written out"},
      {"a quote between two letters, a part of the name",
       [](const fs::path& folder) { return (folder / "it's").string(); },
       {},
       "",
       "",
       ": 2 classes",
       "it's"},
      {"XDG_CONFIG_HOME with a quote and a $ that no shell read", fixed(""),
       "env XDG_CONFIG_HOME='\"$HOME\"/.config' ",
       "will not use the registration store \"$HOME\"/.config/ddplatform/registrations: "
       "XDG_CONFIG_HOME holds a quote (\") and a \"$\", which only a shell reads (it takes quotes "
       "away, and expands a \"$\" unquoted or in double quotes), and none did here, so the path "
       "would name a folder or file of that name; write the path out as a shell would give it, as "
       "in XDG_CONFIG_HOME=" +
           home.string() + "/.config"},
      {"HOME unset", fixed(""), asNobody, "",
       "cannot change the registration store %: cannot make its folder: Permission denied",
       ": 0 classes"},
      {"HOME relative", fixed(""), asNobodyWith("HOME=me"), "",
       "cannot change the registration store %: cannot make its folder: Permission denied",
       ": 0 classes"},
      {"XDG_CONFIG_HOME relative", fixed(""), asNobodyWith("XDG_CONFIG_HOME=cfg"), "",
       "cannot change the registration store %: cannot make its folder: Permission denied",
       ": 0 classes"},
      {"HOME and XDG_CONFIG_HOME relative", fixed(""),
       asNobodyWith("HOME=me XDG_CONFIG_HOME=./cfg"), "",
       "cannot change the registration store %: cannot make its folder: Permission denied",
       ": 0 classes"},
      {"HOME unset, no home folder", fixed(""), asUnnamed, noHome},
      {"a relative path", fixed("reg"), {}, "", "", ": 2 classes", "reg"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const fs::path folder = temp_.Path() / row.what;
    fs::create_directories(folder);
    std::string store;
    ASSERT_NO_FATAL_FAILURE(store = row.make(folder));
    const uid_t user = row.launcher.ends_with(nobody)    ? nobody_->uid
                       : row.launcher.ends_with(unnamed) ? kUnnamed
                                                         : geteuid();
    ASSERT_EQ(chown(folder.c_str(), user, user == geteuid() ? getegid() : user), 0);
    const testing_support::Setting use("DD_REGISTRATION_STORE", store);
    const std::vector<std::string> before = Tree(folder);
    const std::string shown = store.empty() && user == nobody_->uid
                                  ? nobodyHome + "/.config/ddplatform/registrations"
                                  : store;

    const auto line = [&shown](std::string words) {
      if (const std::size_t at = words.find('%'); at != std::string::npos)
        words.replace(at, 1, testing_support::ShownPath(shown));
      return words.empty() ? "" : "ddhost: " + words + "\n";
    };

    const Result changed = Ddhost("register", folder.string(), {}, {}, inDatabase + row.launcher);
    const std::string changeLine = line(row.change.empty() ? row.refused : row.change);
    EXPECT_EQ(changed.status, changeLine.empty() ? 0 : 1);
    EXPECT_EQ(changed.err, changeLine);
    if (row.made.empty()) {
      EXPECT_EQ(Tree(folder), before) << "nothing is made";
    } else {
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / row.made)))
          << "the store is made where the path leads";
      EXPECT_EQ(Tree(folder).size(), 2u) << "the store and its lock file, and nothing else";
    }

    const Result listed =
        Ddhost("registrations", folder.string(), {}, {}, inDatabase + row.launcher);
    EXPECT_EQ(listed.status, row.refused.empty() ? 0 : 1);
    EXPECT_EQ(listed.err, line(row.refused));
    if (!row.listed.empty()) {
      EXPECT_EQ(listed.out.substr(0, listed.out.find('\n')), shown + row.listed);
    }
  }
}

// Without HOME, the store is below the home folder that the user database gives the effective
// user, the one whose rights the process has: a program set-uid to another user uses that
// user's store, not its caller's; and only a home folder that is an absolute path, or there is
// no store, and nothing is made in the current folder. Each row changes the store in a process
// of its own, with user and group databases of the test's own.
TEST_F(StorePathTest, WithoutHomeTheStoreIsBelowTheEffectiveUsersHomeFolder) {
  constexpr uid_t kRelative = 4200;
  const fs::path database = temp_.Path() / "database";
  const fs::path rootHome = temp_.Path() / "root home", nobodyHome = temp_.Path() / "nobody home";
  for (const fs::path& folder : {database, rootHome, nobodyHome}) {
    fs::create_directories(folder);
  }
  ASSERT_EQ(chown(nobodyHome.c_str(), nobody_->uid, nobody_->gid), 0);
  const std::string nobody = std::to_string(nobody_->uid);
  testing_support::UserDatabase files;
  files.passwd = "root:x:0:0:root:" + rootHome.string() + ":/bin/sh\n" + "nobody:x:" + nobody +
                 ":" + std::to_string(nobody_->gid) + ":nobody:" + nobodyHome.string() +
                 ":/bin/false\n" + "ddrelative:x:4200:4200:relative:home:/bin/false\n";
  files.group = "root:x:0:\n";
  testing_support::WriteUserDatabase(database, files);
  if (!testing_support::CanUseUserDatabase(database))
    GTEST_SKIP() << "needs a mount namespace of its own, which the system does not give";
  const std::string below = "/.config/ddplatform/registrations";
  struct Row {
    const char* what;
    uid_t real, effective;
    fs::path home;  // the effective user's, where the store is made; "" where there is none
  };
  const Row rows[] = {
      {"a relative home folder in the user database", kRelative, kRelative, {}},
      {"nobody runs a program set-uid to root", nobody_->uid, 0, rootHome},
      {"root runs a program set-uid to nobody", 0, nobody_->uid, nobodyHome},
  };
  const platform::ClassRegistration c{
      platform::Guid::FromName("without home"), "Without.Home", "/opt/a.so", "Both", {}, "1.0"};
  int run = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The current folder is the effective user's, where a store would be made if it were put
    // there.
    const fs::path here = temp_.Path() / ("here" + std::to_string(++run));
    fs::create_directories(here);
    ASSERT_EQ(chown(here.c_str(), row.effective, row.effective), 0);
    const std::vector<std::string> roots = Tree(rootHome), nobodys = Tree(nobodyHome);
    const testing_support::ChildChange changed =
        testing_support::ChangeAs({}, [&](std::string* why) -> HRESULT {
          if (!testing_support::UseUserDatabase(database) || chdir(here.c_str()) != 0 ||
              unsetenv("HOME") != 0 || unsetenv("XDG_CONFIG_HOME") != 0 ||
              unsetenv("DD_REGISTRATION_STORE") != 0 ||
              setresuid(row.real, row.effective, 0) != 0) {
            *why = "cannot take the row's database, folder and user ids";
            return E_UNEXPECTED;
          }
          std::string reason;
          const HRESULT hr = platform::RegisterClasses(std::span(&c, 1), &reason);
          *why = platform::RegistrationStorePath() + "\n" + reason;
          return hr;
        });
    EXPECT_TRUE(fs::is_empty(here)) << "the current folder is left as it was";
    if (row.home.empty()) {
      EXPECT_EQ(changed.hr, E_ACCESSDENIED);
      EXPECT_EQ(changed.why,
                "\nHOME is not set, and the user database names no home folder for user "
                "ddrelative (uid 4200), only the relative path home; set HOME, or "
                "DD_REGISTRATION_STORE to the store's path");
    } else {
      ASSERT_EQ(changed.hr, S_OK) << changed.why;
      EXPECT_EQ(changed.why, row.home.string() + below + "\n");
      EXPECT_TRUE(fs::is_regular_file(row.home.string() + below));
    }
    if (row.home != rootHome) {
      EXPECT_EQ(Tree(rootHome), roots) << "root's home folder changed";
    }
    if (row.home != nobodyHome) {
      EXPECT_EQ(Tree(nobodyHome), nobodys) << "nobody's home folder changed";
    }
  }
}

}  // namespace
