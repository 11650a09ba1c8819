// The walk's group rule, on user databases of the test's own: a folder of root's that a group may
// write is used only where that group is root's own by the whole of the user, group and shadow
// group files (members matched by user id, every entry of the group's id, the shadow group
// database's members, administrators and password), where the name service switch, read as the
// C library reads it, reads those databases from their files alone, and where each file is read
// whole; else it is refused with a line that says why. Another thread that lists the user
// database at the same time changes no answer.
#include "platform/trust/group_rule.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ddhost_process.h"
#include "other_user.h"
#include "platform/trust/path_walk.h"
#include "platform/trust/words.h"
#include "store_fixture.h"
#include "store_processes.h"
#include "user_database.h"

namespace {

namespace fs = std::filesystem;
using platform::GroupFinding;
using testing_support::UserDatabase;

// Lines a row adds to the test's standard database (UserDatabase), and the name service
// switch's file in place of its own, when given; or no shadow group file at all.
struct Lines {
  std::string passwd = {}, group = {}, gshadow = {}, nsswitch = {};
  bool no_shadow_file = false;
};

UserDatabase With(const Lines& lines) {
  UserDatabase database;
  database.passwd += lines.passwd;
  database.group += lines.group;
  *database.gshadow += lines.gshadow;
  if (lines.no_shadow_file) database.gshadow.reset();
  if (!lines.nsswitch.empty()) database.nsswitch = lines.nsswitch;
  return database;
}

// What a line says after a group's fault, where who is in the group cannot be told.
const std::string kHidden =
    ", so who is in that group cannot be told; whoever is could put another file there";

// What a line says after a group's fault where the line `number` of the name service switch,
// `shown` (in its quotes), has `database` looked up in `service`, with `note` after.
std::string LookedUp(int number, const std::string& shown, const std::string& database,
                     const std::string& service, const std::string& note = {}) {
  return ", and line " + std::to_string(number) + " of /etc/nsswitch.conf (" + shown +
         ") has the " + database + " database looked up in " + service +
         ", a service that this check cannot list whole" + note + kHidden;
}

// A passwd or group line's field larger than the most the rule reads of one entry.
const std::string kOverLong(std::size_t{1} << 21, 'a');

// What the lines of these tests say after the folder's writers.
const platform::RefusalSubject kSubject{", and so on", "use a file of your own",
                                        "use a folder of your own", "another file"};

// One row: a database, the folder's group, who walks, and what the line says after "its group
// (NAME) may write the folder FOLDER (mode 0775)" ("" where the folder is used).
struct Row {
  const char* what;
  Lines lines;
  gid_t group;
  const char* name;  // the group as the line names it
  std::string says;
  bool as_nobody = false;
};

class GroupRuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nobody_ = testing_support::Nobody();
    if (!nobody_) GTEST_SKIP() << testing_support::kNoOtherUser;
    const fs::path probe = temp_.Path() / "probe";
    testing_support::WriteUserDatabase(probe);
    if (!testing_support::CanUseUserDatabase(probe))
      GTEST_SKIP() << "needs a mount namespace of a child's own, which the system does not give";
    fs::permissions(temp_.Path(),
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  }

  // Walks to a folder of root's of the group `gid`, of `mode`, in a child that reads `database`,
  // as root or as the user nobody, and gives the line of its refusal in *line ("" where the
  // folder is used), and the folder's path in *folder.
  void Walk(const UserDatabase& database, gid_t gid, bool as_nobody, std::string* line,
            fs::path* folder, mode_t mode = 0775) {
    const fs::path row = temp_.Path() / ("row" + std::to_string(++rows_));
    const fs::path files = row / "database";
    *folder = row / "folder";
    testing_support::WriteUserDatabase(files, database);
    fs::create_directory(*folder);
    ASSERT_EQ(chown(folder->c_str(), 0, gid), 0);
    ASSERT_EQ(chmod(folder->c_str(), mode), 0);
    fs::permissions(row, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const std::optional<testing_support::OtherUser> nobody = nobody_;
    const std::string path = folder->string() + "/";
    const testing_support::ChildChange c = testing_support::ChangeAs(
        std::nullopt, [&files, &path, nobody, as_nobody](std::string* why) -> HRESULT {
          if (!testing_support::UseUserDatabase(files) ||
              (as_nobody && !testing_support::Become(*nobody)))
            return *why = "cannot use the test's user database as the caller", E_UNEXPECTED;
          platform::WalkedPath walked;
          const platform::Walk walk = walked.Go(path, {});
          if (walk == platform::Walk::Found) return S_OK;
          if (walk != platform::Walk::Refused)
            return *why = "the walk ended " + std::to_string(static_cast<int>(walk)), E_UNEXPECTED;
          *why = platform::RefusalWords(walked.Refused(), kSubject);
          return E_ACCESSDENIED;
        });
    ASSERT_TRUE(c.hr == S_OK || c.hr == E_ACCESSDENIED) << c.why;
    *line = c.hr == S_OK ? "" : c.why;
  }

  // Walks each row's folder and checks that it is used, or refused with the line the row says.
  void ExpectRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.what);
      std::string line;
      fs::path folder;
      ASSERT_NO_FATAL_FAILURE(Walk(With(row.lines), row.group, row.as_nobody, &line, &folder));
      if (row.says.empty()) {
        EXPECT_EQ(line, "");
        continue;
      }
      const std::string begins = std::string("its group (") + row.name + ") may write the folder " +
                                 folder.string() + " (mode 0775)" + row.says;
      EXPECT_EQ(line.rfind(begins, 0), 0u) << line << "\ndoes not begin with\n" << begins;
    }
  }

  testing_support::TempFolder temp_;
  std::optional<testing_support::OtherUser> nobody_;
  int rows_ = 0;
};

// Who is in the group, by the user file, the group file and the shadow group file.
TEST_F(GroupRuleTest, TheGroupIsRootsOwnOnlyWhenNoOneElseIsInItByAnyFile) {
  const std::string peer = testing_support::kPeer;
  const std::string nobody = "user nobody (uid " + std::to_string(nobody_->uid) + ")";
  const std::string shadow = ", and the shadow group database (/etc/gshadow) ";
  const std::string hidden =
      ", so who is in that group cannot be told; whoever is could put another file there";
  const Lines team{.group = "team:x:4200:root\n"};
  auto with_shadow = [&team](const std::string& entry) {
    Lines lines = team;
    lines.gshadow = entry;
    return lines;
  };
  const std::vector<Row> rows = {
      {"a group that lists root alone", team, 4200, "team", ""},
      {"a group that lists root by an alias of its user id",
       {.passwd = "toor:x:0:0:root's alias:/root:/bin/sh\n", .group = "ddtoor:x:4201:toor\n"},
       4201,
       "ddtoor",
       ""},
      {"a group that lists another user after root",
       {.group = "ddboth:x:4202:root,nobody\n"},
       4202,
       "ddboth",
       ", and " + nobody + " is in that group, who could put another file there"},
      {"a group that lists a name no user has",
       {.group = "ddghost:x:4203:root,ghost\n"},
       4203,
       "ddghost",
       ", and user ghost (a name that /etc/passwd does not hold) is in that group"},
      {"a group that lists a name of 4 KiB that no user has",
       {.group = "ddlong:x:4209:root," + std::string(4096, 'g') + "\n"},
       4209,
       "ddlong",
       ", and user " + std::string(100, 'g') +
           "... (a name that /etc/passwd does not hold) is in that group"},
      {"a group of two entries, the second listing another user",
       {.group = "ddtwin:x:4204:root\nddtwin2:x:4204:ddpeer\n"},
       4204,
       "ddtwin",
       ", and " + peer + " is in that group"},
      // A name that two users hold is each of them: one of them is not root.
      {"a group that lists a name that root, and then another user, hold",
       {.passwd = "ddtwo:x:0:0:root's alias:/root:/bin/sh\n"
                  "ddtwo:x:4400:4400::/nonexistent:/bin/false\n",
        .group = "ddpair:x:4207:ddtwo\n"},
       4207,
       "ddpair",
       ", and user ddtwo (uid 4400) is in that group, who could put another file there"},
      {"a group that lists a name that another user, and then root, hold",
       {.passwd = "ddtwo:x:4400:4400::/nonexistent:/bin/false\n"
                  "ddtwo:x:0:0:root's alias:/root:/bin/sh\n",
        .group = "ddpair:x:4207:ddtwo\n"},
       4207,
       "ddpair",
       ", and user ddtwo (uid 4400) is in that group, who could put another file there"},
      // Users are the same user by their user id, whatever their names.
      {"root's own group, the primary group of root's alias too",
       {.passwd = "toor:x:0:0:root's alias:/root:/bin/sh\n"},
       0,
       "root",
       ""},
      {"a group that no entry gives, though it is root's primary group by an alias",
       {.passwd = "ddalias:x:0:4205:root's alias:/root:/bin/sh\n"},
       4205,
       "gid 4205",
       ", and the group database (/etc/group) does not know that group" + hidden},
      {"a group that no one is in, root neither",
       {.group = "ddnone:x:4206:\n"},
       4206,
       "ddnone",
       ", which is not its owner's own group (one whose only member is its owner): its owner is "
       "not in it, and whoever runs with it could put another file there"},
      {"the shadow group database lists another member", with_shadow("team:!::ddpeer\n"), 4200,
       "team", shadow + "lets " + peer + " join that group, who could put another file there"},
      {"the shadow group database names another administrator", with_shadow("team:!:ddpeer:\n"),
       4200, "team",
       shadow + "makes " + peer +
           " an administrator of that group, who could join it and put another file there"},
      {"the shadow group database gives a password", with_shadow("team:$6$salt$hash::\n"), 4200,
       "team",
       ", and /etc/gshadow gives that group a password, with which whoever knows it may join it "
       "(sg, newgrp) and put another file there"},
      {"the group file gives a password",
       {.group = "team:$6$salt$hash:4200:root\n"},
       4200,
       "team",
       ", and /etc/group gives that group a password"},
      {"the shadow group database locks its password", with_shadow("team:!$6$salt$hash::\n"), 4200,
       "team", ""},
      {"the shadow group database gives an empty password", with_shadow("team:::\n"), 4200, "team",
       ""},
      {"the shadow group database disables its password", with_shadow("team:*::\n"), 4200, "team",
       ""},
      // Each name of the group may be asked for by sg or newgrp, and has an entry of its own in
      // the shadow group database.
      {"the shadow group database lists another member for the group's second name",
       {.group = "ddtwin:x:4208:root\nddtwin2:x:4208:root\n", .gshadow = "ddtwin2:!::ddpeer\n"},
       4208,
       "ddtwin",
       shadow + "lets " + peer + " join that group, who could put another file there"},
      {"the shadow group database gives the group's second name a password",
       {.group = "ddtwin:x:4208:root\nddtwin2:x:4208:root\n",
        .gshadow = "ddtwin:!::\nddtwin2:$6$salt$hash::\n"},
       4208,
       "ddtwin",
       ", and /etc/gshadow gives that group a password"},
      // A system without shadow groups has no shadow group file, which gives no one the group.
      {"no shadow group file at all",
       {.group = "team:x:4200:root\n", .no_shadow_file = true},
       4200,
       "team",
       ""},
      {"the shadow group database names root alone, by an alias of its user id",
       {.passwd = "toor:x:0:0:root's alias:/root:/bin/sh\n",
        .group = "team:x:4200:root\n",
        .gshadow = "team:!:toor:toor,root\n"},
       4200,
       "team",
       ""},
      // Only root and the group shadow may read the shadow group file: another user cannot see
      // who else it lets join.
      {"another member in a shadow group file that the caller may not read",
       with_shadow("team:!::ddpeer\n"), 4200, "team", "", true},
  };
  ExpectRows(rows);
}

// A name service switch that looks the user, group or shadow group database up in another
// service than their files, or the groups a user is given at login, on its last line of that
// database: the rule cannot list it whole, and refuses, naming the line. A switch that names the
// files alone, with an action, or none at all, is read as the files; so is a line of a name that
// the C library does not know (one in capitals).
TEST_F(GroupRuleTest, ADatabaseThatAnotherServiceGivesIsRefused) {
  const std::string group = "ddmine:x:4210:root\n";
  auto switched = [&group](const char* nsswitch) {
    return Lines{.group = group, .nsswitch = nsswitch};
  };
  const std::vector<Row> rows = {
      {"the files alone", switched("passwd: files\ngroup: files\ngshadow: files\n"), 4210, "ddmine",
       ""},
      {"the files alone, with an action", switched("passwd:files [ NOTFOUND = return ] files\n"),
       4210, "ddmine", ""},
      {"the files alone, and a comment on a line of its own",
       switched("# passwd: files sss, some day\npasswd: files\n"), 4210, "ddmine", ""},
      {"no line for them", switched("hosts: files dns\n"), 4210, "ddmine", ""},
      {"the user database from systemd too",
       switched("passwd: files systemd\ngroup: files\ngshadow: files\n"), 4210, "ddmine",
       LookedUp(1, "'passwd: files systemd'", "passwd", "systemd")},
      {"the group database from sss first", switched("passwd: files\ngroup: sss files\n"), 4210,
       "ddmine", LookedUp(2, "'group: sss files'", "group", "sss")},
      {"the shadow group database from ldap after an action",
       switched("gshadow: files [NOTFOUND=return]ldap\n"), 4210, "ddmine",
       LookedUp(1, "'gshadow: files [NOTFOUND=return]ldap'", "gshadow", "ldap")},
      {"the groups given at login from another service", switched("initgroups: compat\n"), 4210,
       "ddmine", LookedUp(1, "'initgroups: compat'", "initgroups", "compat")},
      {"a second line for the user database", switched("passwd: files\npasswd: ldap\n"), 4210,
       "ddmine", LookedUp(2, "'passwd: ldap'", "passwd", "ldap")},
      {"a database named in capitals, which the C library does not know",
       switched("PASSWD: ldap\n"), 4210, "ddmine", ""},
      // To a member of the group whom the files show as its only member but its owner, the line
      // says that the switch keeps the other members from being listed; where the files show
      // another member, it names that one.
      {"the caller's primary group, the group database from systemd too",
       {.nsswitch = "passwd: files\ngroup: files systemd\n"},
       65534,
       "nogroup",
       ", and you are in that group, whose members cannot be listed: line 2 of "
       "/etc/nsswitch.conf ('group: files systemd') has the group database looked up in systemd, "
       "a service that this check cannot list whole, so who else is in it cannot be told; "
       "whoever is could put another file there",
       true},
      {"a group that lists the caller and then another user, the group database from systemd too",
       {.group = "ddmine2:x:4211:nobody,ddpeer\n", .nsswitch = "group: files systemd\n"},
       4211,
       "ddmine2",
       ", and " + testing_support::kPeer + " is in that group, who could put another file there",
       true},
  };
  ExpectRows(rows);
}

// The name service switch's lines, as the C library reads them and as the rule does. For each
// switch, in a program that reads it (and the test's databases) in place of the system's, getent
// looks up the user, group or shadow group entry that only the test's own service `ddwitness`
// knows: that it finds it says that the C library looks that database up in that service. The
// rule, on the same switch, uses root's folder of a group that the files make root's own, or
// refuses it with the line the row says; it never uses the folder where the C library looks a
// database up in a service other than the files.
TEST_F(GroupRuleTest, TheSwitchIsReadAsTheCLibraryReadsIt) {
  using namespace std::string_literals;
  struct SwitchRow {
    const char* what;
    std::string nsswitch;
    const char* database;  // where getent looks ddwitness up
    bool seen;             // whether it finds it there
    const char* name;      // the group as the line names it (its number, where the switch
                           // names no service for the group database that this process has)
    std::string says;      // "" where the folder is used
  };
  auto witness = [](int number, const std::string& shown, const char* database = "group") {
    return LookedUp(number, shown, database, "ddwitness");
  };
  const std::string hash_note =
      " (the C library takes a '#' on a database's line, and each word after it, for a service, "
      "not for a comment: put a comment on a line of its own)";
  auto malformed = [](const std::string& shown) {
    return ", and the C library cannot read line 1 of /etc/nsswitch.conf (" + shown +
           "): an action in brackets there is not one it knows (one is written as "
           "[NOTFOUND=return] is), so it reads none of that file, and no user or group can be "
           "looked up until that line is mended" +
           kHidden;
  };
  const std::vector<SwitchRow> rows = {
      {"the witness after the files", "group: files ddwitness\n", "group", true, "ddmine",
       witness(1, "'group: files ddwitness'")},
      {"a line without a colon", "group ddwitness\n", "group", true, "gid 4210",
       witness(1, "'group ddwitness'")},
      {"a line of the user database without a colon", "passwd ddwitness\n", "passwd", true,
       "ddmine", witness(1, "'passwd ddwitness'", "passwd")},
      {"a line of the shadow group database without a colon", "gshadow ddwitness\n", "gshadow",
       true, "ddmine", witness(1, "'gshadow ddwitness'", "gshadow")},
      {"the shadow group database, without a line, taking the group database's services",
       "group: files ddwitness\n", "gshadow", true, "ddmine",
       witness(1, "'group: files ddwitness'")},
      {"two colons", "group:: files\n", "group", false, "ddmine", ""},
      {"two colons before the witness", "group::ddwitness\n", "group", true, "gid 4210",
       witness(1, "'group::ddwitness'")},
      {"white space before the colon", " group :files\n", "group", false, "ddmine", ""},
      {"white space before the colon, and the witness", " group :ddwitness\n", "group", true,
       "gid 4210", witness(1, "' group :ddwitness'")},
      {"names in capitals", "GROUP: ddwitness\nPASSWD: ddwitness\n", "group", false, "ddmine", ""},
      {"a service that does not exist, before the witness", "group: nosuch ddwitness\n", "group",
       true, "gid 4210", LookedUp(1, "'group: nosuch ddwitness'", "group", "nosuch")},
      {"an indented line", "  group: files ddwitness\n", "group", true, "ddmine",
       witness(1, "'  group: files ddwitness'")},
      {"a line of tabs", "\tgroup\tfiles\tddwitness\n", "group", true, "ddmine",
       witness(1, "$'\\tgroup\\tfiles\\tddwitness'")},
      {"comment lines", "# group: ddwitness\n#group: ddwitness\n", "group", false, "ddmine", ""},
      {"a comment after the services", "group: files # ddwitness\n", "group", true, "ddmine",
       LookedUp(1, "'group: files # ddwitness'", "group", "#", hash_note)},
      {"a later line in place of an earlier", "group: ddwitness\ngroup: files\n", "group", false,
       "ddmine", ""},
      {"an earlier line, and the witness on a later one", "group: files\ngroup: files ddwitness\n",
       "group", true, "ddmine", witness(2, "'group: files ddwitness'")},
      {"an action that the C library reads", "group:files[NOTFOUND=continue]ddwitness\n", "group",
       true, "ddmine", witness(1, "'group:files[NOTFOUND=continue]ddwitness'")},
      {"a negated status", "group: files [!SUCCESS=continue] ddwitness\n", "group", true, "ddmine",
       witness(1, "'group: files [!SUCCESS=continue] ddwitness'")},
      {"a negated status after another, in small letters",
       "group: files [SUCCESS=return !success=continue] ddwitness\n", "group", true, "ddmine",
       witness(1, "'group: files [SUCCESS=return !success=continue] ddwitness'")},
      {"a negated status that returns before the witness",
       "group: files [!UNAVAIL=return] ddwitness\n", "group", false, "ddmine",
       witness(1, "'group: files [!UNAVAIL=return] ddwitness'")},
      {"white space after the negation", "group: files [! SUCCESS=continue] ddwitness\n", "group",
       false, "gid 4210", malformed("'group: files [! SUCCESS=continue] ddwitness'")},
      {"a bracket where a service would begin", "group: files [SUCCESS=return] [x] ddwitness\n",
       "group", false, "ddmine", ""},
      {"a malformed action", "group: files [NOTFOUND=nah] ddwitness\n", "group", false, "gid 4210",
       malformed("'group: files [NOTFOUND=nah] ddwitness'")},
      {"a malformed action on another database's line", "hosts: files [nah]\ngroup: files\n",
       "group", false, "gid 4210", malformed("'hosts: files [nah]'")},
      {"a NUL byte, which ends a line", "group: files\0 ddwitness\n"s, "group", false, "ddmine",
       ""},
      {"a line that names no service", "group:\n", "group", false, "ddmine", ""},
      {"the witness on a last line without a line break", "passwd: files\ngroup: files ddwitness",
       "group", false, "ddmine",
       ", and line 2 of /etc/nsswitch.conf ('group: files ddwitness'), the file's last, ends "
       "without a line break: this system's C library passes over such a line, where others "
       "read it and look the group database up in ddwitness too (end it with a line break, or "
       "remove it)" +
           kHidden},
      {"a last line without a line break that changes nothing", "group: files\nhosts: files dns",
       "group", false, "ddmine", ""},
  };
  for (const SwitchRow& row : rows) {
    SCOPED_TRACE(row.what);
    const UserDatabase database = With({.group = "ddmine:x:4210:root\n", .nsswitch = row.nsswitch});
    const fs::path files = temp_.Path() / ("witness" + std::to_string(++rows_));
    testing_support::WriteUserDatabase(files, database);
    std::optional<int> status;
    testing_support::CommandOutput(
        testing_support::StoppedAfter(60) + testing_support::InUserDatabase(files) +
            "/usr/bin/env LD_LIBRARY_PATH=" DD_WITNESS_FOLDER " /usr/bin/getent " + row.database +
            " ddwitness >/dev/null",
        &status);
    ASSERT_TRUE(status && WIFEXITED(*status)) << "getent did not end by itself";
    // getent ends with 0 where it found the entry, 2 where it did not.
    ASSERT_TRUE(WEXITSTATUS(*status) == 0 || WEXITSTATUS(*status) == 2)
        << "getent ended with " << WEXITSTATUS(*status);
    const bool seen = WEXITSTATUS(*status) == 0;
    EXPECT_EQ(seen, row.seen) << "getent " << row.database << " ddwitness";
    std::string line;
    fs::path folder;
    ASSERT_NO_FATAL_FAILURE(Walk(database, 4210, false, &line, &folder));
    if (seen) {
      EXPECT_NE(line, "") << "the folder is used where the C library reads ddwitness";
    }
    if (row.says.empty()) {
      EXPECT_EQ(line, "");
      continue;
    }
    const std::string says = std::string("its group (") + row.name + ") may write the folder " +
                             folder.string() + " (mode 0775)" + row.says;
    EXPECT_EQ(line.substr(0, says.size()), says);
  }
}

// The line to the folder's own owner says what they may change, and sends them to no other
// folder; another user's says whom to ask, or to use a folder of their own. To a member of the
// group, the line says that they are in it, not which user they are.
TEST_F(GroupRuleTest, TheLineToAFoldersOwnerSaysWhatToChange) {
  const UserDatabase database =
      With({.group = "ddboth:x:4202:root,ddpeer\nddteam:x:4203:root,nobody\n"});
  const std::string in_group = "its group (ddboth) may write the folder {} (mode 0775), and " +
                               testing_support::kPeer +
                               " is in that group, who could put another file there, and so on; ";
  struct OwnerRow {
    const char* what;
    mode_t mode;
    bool as_nobody;
    std::string says;  // the whole line, "{}" standing for the folder
    gid_t group = 4202;
  };
  const std::vector<OwnerRow> rows = {
      {"root, of a folder that another member of its group may write", 0775, false,
       in_group + "take that right away (chmod g-w {})"},
      {"another user, of that folder", 0775, true,
       in_group + "ask user root (uid 0), its owner, to take that right away (chmod g-w {}), or "
                  "use a folder of your own"},
      {"a member of its group, of that folder", 0775, true,
       "its group (ddteam) may write the folder {} (mode 0775), and you are in that group: it is "
       "not its owner's alone, so whoever else is in it could put another file there, and so on; "
       "ask user root (uid 0), its owner, to take that right away (chmod g-w {}), or use a folder "
       "of your own",
       4203},
      {"root, of a folder that every user may write", 0777, false,
       "every user may write the folder {} (mode 0777), which is not sticky, so anyone could put "
       "another file there, and so on; make it sticky (chmod +t {})"},
  };
  for (const OwnerRow& row : rows) {
    SCOPED_TRACE(row.what);
    std::string line;
    fs::path folder;
    ASSERT_NO_FATAL_FAILURE(Walk(database, row.group, row.as_nobody, &line, &folder, row.mode));
    std::string says = row.says;
    for (std::size_t at = says.find("{}"); at != std::string::npos; at = says.find("{}", at))
      says.replace(at, 2, folder.string());
    EXPECT_EQ(line, says);
  }
}

// A file that cannot be read whole within the rule (an entry larger than 1 MiB, a name
// service switch larger than 64 KiB) leaves the group unknown: the line says which file, and that
// the entry is the group's own where it is. Another user who is in the group by an entry after it
// is never missed for it. An entry within the bound is read, however much more room it takes once
// read (a pointer for each of its members).
TEST_F(GroupRuleTest, AFileThatCannotBeReadWholeIsRefused) {
  std::string root_often;
  for (int i = 0; i < 100'000; ++i) root_often += "root,";
  const std::vector<Row> rows = {
      {"the group's own entry of 500 KB, which lists root 100,000 times",
       {.group = "ddbig:x:4225:" + root_often + "root\n"},
       4225,
       "ddbig",
       ""},
      {"an over-long user before another user of the group",
       {.passwd = "ddlong:x:4300:4300:" + kOverLong +
                  ":/nonexistent:/bin/false\nddlate:x:4301:4220::/nonexistent:/bin/false\n",
        .group = "ddlate:x:4220:root\n"},
       4220,
       "ddlate",
       ", and /etc/passwd could not be read whole (an entry in it is larger than 1 MiB)" + kHidden},
      {"a name service switch file larger than 64 KiB",
       {.group = "ddmine:x:4224:root\n",
        .nsswitch = "#" + std::string(std::size_t{64} << 10, ' ') + "\npasswd: files ldap\n"},
       4224,
       "ddmine",
       ", and /etc/nsswitch.conf could not be read whole (it is larger than 64 KiB)" + kHidden},
      {"the group's own entry over-long",
       {.group = "ddhuge:x:4221:root," + kOverLong + "\n"},
       4221,
       "ddhuge",
       ", and its entry in /etc/group is larger than this check reads (1 MiB)" + kHidden},
      {"another group's entry over-long, before another entry of the group",
       {.group = "ddhuge:x:4222:" + kOverLong + "\nddlate:x:4223:ddpeer\nddearly:x:4223:root\n"},
       4223,
       "ddlate",
       ", and /etc/group could not be read whole (an entry in it is larger than 1 MiB)" + kHidden},
  };
  ExpectRows(rows);
}

// Another thread of the process that lists the user database through the C library's one
// cursor (setpwent, getpwent, endpwent) while the rule is asked again and again: every answer
// is the one the rule gives alone. In a child with the test's database, which ends itself should
// it hang.
TEST_F(GroupRuleTest, AnotherThreadListingTheUserDatabaseChangesNoAnswer) {
  UserDatabase database;
  for (int i = 0; i < 100; ++i)
    database.passwd += "ddfill" + std::to_string(i) + ":x:" + std::to_string(5000 + i) +
                       ":5000::/nonexistent:/bin/false\n";
  database.passwd += "ddlate:x:4301:4230::/nonexistent:/bin/false\n";
  database.group += "ddlate:x:4230:root\n";
  const fs::path files = temp_.Path() / "database";
  testing_support::WriteUserDatabase(files, database);
  const testing_support::ChildChange c =
      testing_support::ChangeAs(std::nullopt, [&files](std::string* why) -> HRESULT {
        alarm(120);
        if (!testing_support::UseUserDatabase(files))
          return *why = "cannot use the test's user database", E_UNEXPECTED;
        GroupFinding alone;
        if (platform::OwnersOwnGroup(4230, 0, &alone) ||
            alone.reason != GroupFinding::Reason::Member || alone.other.uid != 4301)
          return *why = "alone, the rule did not find ddlate in the group", E_UNEXPECTED;
        std::atomic<bool> done = false;
        std::thread lister([&done] {
          while (!done) {
            setpwent();
            while (getpwent()) {
            }
            endpwent();
          }
        });
        int differing = 0;
        for (int i = 0; i < 2000; ++i) {
          GroupFinding finding;
          const bool own = platform::OwnersOwnGroup(4230, 0, &finding);
          differing += own || finding.reason != alone.reason || finding.other.uid != 4301;
        }
        done = true;
        lister.join();
        *why = std::to_string(differing) + " of 2000 answers differ from the rule's alone";
        return differing == 0 ? S_OK : E_FAIL;
      });
  EXPECT_EQ(c.signal, 0) << "the child was stopped";
  EXPECT_EQ(c.hr, S_OK) << c.why;
}

}  // namespace
