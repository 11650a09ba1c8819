// Store paths read as the system reads them, by every command alike, a reader (`registrations`)
// as a change (`register`): a path whose last part names a folder is one whatever is there, and
// one through a file is no store, not an empty one; ".." at the root folder stays there; a
// folder that a later ".." leaves is not made; a "~" or "$" that no shell expanded is refused,
// "~user" as "~"; without HOME the store is below the home folder the user database gives, never
// in the current folder; a relative path lies in the current folder. Nothing is made where the
// path does not lead.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ddhost_process.h"
#include "store_trust.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Ddhost;
using testing_support::Result;
using testing_support::Tree;

using StorePathTest = testing_support::StoreWithOtherUserTest;

// One table, each row run in a folder of its own as the current folder, by `register` first and
// `registrations` after it. HOME is a folder of the test's; a row that unsets it runs through
// env, as a user that may write the current folder, where a store would land if it were taken
// from there.
TEST_F(StorePathTest, OddStorePathsAreReadAsTheSystemReadsThem) {
  const fs::path home = temp_.Path() / "home";
  fs::create_directories(home);
  const testing_support::Setting homeFolder("HOME", home.string());
  const testing_support::Setting config("XDG_CONFIG_HOME", "");
  const std::string nobodyHome = getpwuid(nobody_->uid)->pw_dir;
  constexpr uid_t kUnnamed = 54321;
  const std::string withoutHome = "env -u HOME -u XDG_CONFIG_HOME -u DD_REGISTRATION_STORE ";
  const std::string asNobody = withoutHome + testing_support::AsUserInShell(*nobody_);
  const std::string asUnnamed = withoutHome + testing_support::AsUserInShell({kUnnamed, kUnnamed});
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
    // The line of both commands after "ddhost: ", "%" for the store's path ("": the reader
    // succeeds); the line of register where only it is refused.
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
       fixed("~nobody/x"),
       {},
       "will not use the registration store %: DD_REGISTRATION_STORE begins with \"~\", " +
           unexpanded +
           "at the start of a word, unquoted), and none did here; write the home folder out, as "
           "in DD_REGISTRATION_STORE=" +
           nobodyHome + "/x"},
      {"$HOME",
       fixed("$HOME/x"),
       {},
       "will not use the registration store %: DD_REGISTRATION_STORE begins with \"$\", " +
           unexpanded +
           "unquoted, or in double quotes), and none did here; write its value out, as in "
           "DD_REGISTRATION_STORE=" +
           home.string() + "/x"},
      {"HOME unset", fixed(""), asNobody, "",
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
    const uid_t user = row.launcher == asNobody    ? nobody_->uid
                       : row.launcher == asUnnamed ? kUnnamed
                                                   : geteuid();
    ASSERT_EQ(chown(folder.c_str(), user, user == geteuid() ? getegid() : user), 0);
    const testing_support::Setting use("DD_REGISTRATION_STORE", store);
    const std::vector<std::string> before = Tree(folder);
    const std::string shown = store.empty() && row.launcher == asNobody
                                  ? nobodyHome + "/.config/ddplatform/registrations"
                                  : store;

    const auto line = [&shown](std::string words) {
      if (const std::size_t at = words.find('%'); at != std::string::npos)
        words.replace(at, 1, shown);
      return words.empty() ? "" : "ddhost: " + words + "\n";
    };

    const Result changed = Ddhost("register", folder.string(), {}, {}, row.launcher);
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

    const Result listed = Ddhost("registrations", folder.string(), {}, {}, row.launcher);
    EXPECT_EQ(listed.status, row.refused.empty() ? 0 : 1);
    EXPECT_EQ(listed.err, line(row.refused));
    if (!row.listed.empty()) {
      EXPECT_EQ(listed.out.substr(0, listed.out.find('\n')), shown + row.listed);
    }
  }
}

}  // namespace
