// The walk's group rule, on user databases of the test's own: a folder of root's that a group may
// write is used only where that group is root's own by the whole of the user, group and shadow
// group files (members matched by user id, every entry of the group's id, the shadow group
// database's members, administrators and password), where the name service switch reads those
// databases from their files alone, and where each file is read whole; else it is refused with
// a line that says why. Another thread that lists the user database at the same time changes no
// answer.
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
// switch's file in place of its own, when given.
struct Lines {
  std::string passwd = {}, group = {}, gshadow = {}, nsswitch = {};
};

UserDatabase With(const Lines& lines) {
  UserDatabase database;
  database.passwd += lines.passwd;
  database.group += lines.group;
  database.gshadow += lines.gshadow;
  if (!lines.nsswitch.empty()) database.nsswitch = lines.nsswitch;
  return database;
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

  // Walks to a folder of root's of the group `gid`, mode 0775, in a child that reads `database`,
  // as root or as the user nobody, and gives the line of its refusal in *line ("" where the
  // folder is used), and the folder's path in *folder.
  void Walk(const UserDatabase& database, gid_t gid, bool as_nobody, std::string* line,
            fs::path* folder) {
    const fs::path row = temp_.Path() / ("row" + std::to_string(++rows_));
    const fs::path files = row / "database";
    *folder = row / "folder";
    testing_support::WriteUserDatabase(files, database);
    fs::create_directory(*folder);
    ASSERT_EQ(chown(folder->c_str(), 0, gid), 0);
    ASSERT_EQ(chmod(folder->c_str(), 0775), 0);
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
      {"a group of two entries, the second listing another user",
       {.group = "ddtwin:x:4204:root\nddtwin2:x:4204:ddpeer\n"},
       4204,
       "ddtwin",
       ", and " + peer + " is in that group"},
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
// service than their files, or the groups a user is given at login, on any line, whatever the
// case of its name: the rule cannot list it whole, and refuses. A switch that names the files
// alone, with an action or a comment, or none at all, is read as the files.
TEST_F(GroupRuleTest, ADatabaseThatAnotherServiceGivesIsRefused) {
  const std::string group = "ddmine:x:4210:root\n";
  auto switched = [&group](const char* nsswitch) {
    return Lines{.group = group, .nsswitch = nsswitch};
  };
  auto looked_up = [](const char* database, const char* service) {
    return std::string(", and /etc/nsswitch.conf has the ") + database + " database looked up in " +
           service +
           ", a service that this check cannot list whole, so who is in that group cannot be "
           "told; whoever is could put another file there";
  };
  const std::vector<Row> rows = {
      {"the files alone", switched("passwd: files\ngroup: files\ngshadow: files\n"), 4210, "ddmine",
       ""},
      {"the files alone, with an action", switched("passwd:files [ NOTFOUND = return ] files\n"),
       4210, "ddmine", ""},
      {"the files alone, and a comment", switched("passwd: files # or sss, some day\n"), 4210,
       "ddmine", ""},
      {"no line for them", switched("hosts: files dns\n"), 4210, "ddmine", ""},
      {"the user database from systemd too",
       switched("passwd: files systemd\ngroup: files\ngshadow: files\n"), 4210, "ddmine",
       looked_up("passwd", "systemd")},
      {"the group database from sss first", switched("passwd: files\ngroup: sss files\n"), 4210,
       "ddmine", looked_up("group", "sss")},
      {"the shadow group database from ldap after an action",
       switched("gshadow: files [NOTFOUND=return]ldap\n"), 4210, "ddmine",
       looked_up("gshadow", "ldap")},
      {"the groups given at login from another service", switched("initgroups: compat\n"), 4210,
       "ddmine", looked_up("initgroups", "compat")},
      {"a second line for the user database", switched("passwd: files\npasswd: ldap\n"), 4210,
       "ddmine", looked_up("passwd", "ldap")},
      {"a database named in capitals", switched("PASSWD: ldap\n"), 4210, "ddmine",
       looked_up("PASSWD", "ldap")},
  };
  ExpectRows(rows);
}

// A file that cannot be read whole within the rule's bounds (an entry larger than 1 MiB, a name
// service switch larger than 64 KiB) leaves the group unknown: the line says which file, and that
// the entry is the group's own where it is. Another user who is in the group by an entry after it
// is never missed for it. (The C library, which names the group in the line, stops at such an entry
// too.)
TEST_F(GroupRuleTest, AFileThatCannotBeReadWholeIsRefused) {
  const std::string hidden =
      ", so who is in that group cannot be told; whoever is could put another file there";
  const std::vector<Row> rows = {
      {"an over-long user before another user of the group",
       {.passwd = "ddlong:x:4300:4300:" + kOverLong +
                  ":/nonexistent:/bin/false\nddlate:x:4301:4220::/nonexistent:/bin/false\n",
        .group = "ddlate:x:4220:root\n"},
       4220,
       "ddlate",
       ", and /etc/passwd could not be read whole (an entry in it is larger than 1 MiB)" + hidden},
      {"a name service switch file larger than 64 KiB",
       {.group = "ddmine:x:4224:root\n",
        .nsswitch = "#" + std::string(std::size_t{64} << 10, ' ') + "\npasswd: files ldap\n"},
       4224,
       "ddmine",
       ", and /etc/nsswitch.conf could not be read whole (it is larger than 64 KiB)" + hidden},
      {"the group's own entry over-long",
       {.group = "ddhuge:x:4221:root," + kOverLong + "\n"},
       4221,
       "gid 4221",
       ", and its entry in /etc/group is larger than this check reads (1 MiB)" + hidden},
      {"another group's entry over-long, before another entry of the group",
       {.group = "ddhuge:x:4222:" + kOverLong + "\nddlate:x:4223:ddpeer\nddearly:x:4223:root\n"},
       4223,
       "gid 4223",
       ", and /etc/group could not be read whole (an entry in it is larger than 1 MiB)" + hidden},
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
