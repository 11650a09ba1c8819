// The lines that refuse a registration store, each saying what is wrong and a way on that the
// reader can take as it is shown: the owner's command where the reader is the owner, else whom
// to ask; an access control list said as one; a path with a line break or a quote written so
// that the shell reads it back; a "~" or "$" that no shell expanded; a store that the reader may
// not read. And a change keeps the mode of the store it replaces.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/trust/words.h"
#include "refhost/message.h"
#include "store_processes.h"
#include "store_trust.h"
#include "user_database.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Ddhost;
using testing_support::GroupOf;
using testing_support::kRunsAsYou;
using testing_support::OtherUser;
using testing_support::Result;
using testing_support::StoreTrustTest;

const fs::perms kReadable =
    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;

// `ddhost registrations` of the store at `store`, through `launcher` (another user) when given,
// exits with 1 and says `why` of it.
void ExpectRefused(const fs::path& store, const std::string& why,
                   const std::string& launcher = {}) {
  const testing_support::Setting use("DD_REGISTRATION_STORE", store.string());
  const Result r = Ddhost("registrations", {}, {}, {}, launcher);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ddhost: will not use the registration store " +
                       testing_support::ShownPath(store) + ": " + why + "\n");
}

// A store that its group or others may write, or that another user owns, read by a user who is
// not its owner: the line says who may mend it, and that "you or root" would be trusted.
TEST_F(StoreTrustTest, AReaderWhoIsNotTheOwnerIsToldWhomToAsk) {
  const std::optional<OtherUser> nobody = testing_support::Nobody();
  if (!nobody) GTEST_SKIP() << testing_support::kNoOtherUser;
  const std::string asNobody = testing_support::AsUserInShell(*nobody);
  const fs::path roots = temp_.Path() / "roots" / "registrations";
  Plant(roots, kReadable | fs::perms::group_write);
  ExpectRefused(roots,
                "its group (" + GroupOf(roots) + ") may write it (mode 0664)" + kRunsAsYou +
                    "ask user root (uid 0), its owner, to take that right away (chmod go-w " +
                    roots.string() + "), or use a store of your own",
                asNobody);
  // A user with no name, who is neither root nor the reader.
  constexpr uid_t kUnnamed = 54321;
  const fs::path theirs = temp_.Path() / "theirs" / "registrations";
  Plant(theirs);
  ASSERT_EQ(chown(theirs.c_str(), kUnnamed, kUnnamed), 0);
  ExpectRefused(theirs,
                "uid " + std::to_string(kUnnamed) + " owns it, not you or root" + kRunsAsYou +
                    "use a store of your own",
                asNobody);
}

// An access control list that lets another user write the store: the group's bits are the
// most it grants, and the line names the user that the list lets write.
TEST_F(StoreTrustTest, AnAccessControlListThatLetsOthersWriteIsSaidSo) {
  const fs::path store = temp_.Path() / "listed" / "registrations";
  Plant(store);
  // The list as the system keeps it: its version, then entries of a tag, permissions and id.
  struct Entry {
    std::uint16_t tag, perm;
    std::uint32_t id;
  };
  constexpr std::uint32_t kAnyone = 0xFFFFFFFF;
  const Entry entries[] = {{0x01, 6, kAnyone},   // the owner: read and write
                           {0x02, 6, 65534},     // one user more: read and write
                           {0x04, 4, kAnyone},   // the owning group: read
                           {0x10, 6, kAnyone},   // the most any entry grants: read and write
                           {0x20, 4, kAnyone}};  // others: read
  std::string list(4, '\0');
  const std::uint32_t version = 2;
  std::memcpy(list.data(), &version, sizeof version);
  for (const Entry& e : entries) list.append(reinterpret_cast<const char*>(&e), sizeof e);
  if (setxattr(store.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) != 0)
    GTEST_SKIP() << "this file system keeps no access control lists: " << std::strerror(errno);
  ExpectRefused(store, platform::UserInWords(65534) +
                           ", whom its access control list names, may write it (mode 0664, with an "
                           "access control list)" +
                           kRunsAsYou + "take that right away (chmod go-w " + store.string() +
                           "), or use a store of your own");
}

// The command of a way on is written so that the shell reads back the path as it is: in single
// quotes with a quote written '\'', in $'...' with a line break written \n. The line itself
// shows the store's path with its line break escaped.
TEST_F(StoreTrustTest, TheWayOnCanBePastedWhateverThePathHolds) {
  struct Row {
    const char* folder;
    std::string quoted;  // the path as the command gives it, after the test's folder
  };
  const std::string base = temp_.Path().string();
  const Row rows[] = {
      {"it's", "'" + base + "/it'\\''s/registrations'"},
      {"line\nbreak", "$'" + base + "/line\\nbreak/registrations'"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.quoted);
    const fs::path store = temp_.Path() / row.folder / "registrations";
    Plant(store, kReadable | fs::perms::others_write);
    ExpectRefused(store, "every other user may write it (mode 0646)" + kRunsAsYou +
                             "take that right away (chmod go-w " + row.quoted +
                             "), or use a store of your own");
  }
}

// A store path that begins with "~" or "$", which only a shell expands (and no shell did: the
// word was quoted, or set where no shell reads it), whichever variable gave it: refused by
// every command, with the variable and the value to write instead, and nothing made in the
// current folder. HOME holds a folder of the test's; with HOME itself unexpanded, the home
// folder is the user database's, a database of the test's own (tests/user_database.h) that gives
// root a folder of the test's, so that the machine's own is never read (that row is passed over
// where the database cannot be used). A home folder that does not exist is never proposed: the
// line says so instead.
TEST_F(StoreTrustTest, AHomeFolderThatNoShellExpandedIsRefused) {
  const fs::path here = temp_.Path() / "here";
  const fs::path home = temp_.Path() / "home";
  const fs::path gone = temp_.Path() / "gone";
  fs::create_directories(here);
  fs::create_directories(home);
  const fs::path own = temp_.Path() / "home-of-root";
  fs::create_directories(own);
  const fs::path database = temp_.Path() / "database";
  testing_support::UserDatabase files;
  files.passwd = "root:x:0:0:root:" + own.string() + ":/bin/sh\n";
  testing_support::WriteUserDatabase(database, files);
  const bool inDatabase = geteuid() == 0 && testing_support::CanUseUserDatabase(database);
  const std::string tilde =
      "\"~\", which only a shell expands (at the start of a word, unquoted), and none did here; "
      "write the home folder out, as in ";
  const std::string dollar =
      "\"$\", which only a shell expands (unquoted, or in double quotes), and none did here; "
      "write its value out, as in ";
  struct Row {
    const char* variable;
    std::string value;
    std::string store;  // the path the line names
    std::string why;
    fs::path homeFolder = {};  // HOME, where not the test's home folder
    bool database = false;     // run with the test's user database
  };
  const Row rows[] = {
      {"DD_REGISTRATION_STORE", "~/dd-try/registrations", "~/dd-try/registrations",
       "DD_REGISTRATION_STORE begins with " + tilde + "DD_REGISTRATION_STORE=" + home.string() +
           "/dd-try/registrations"},
      {"XDG_CONFIG_HOME", "~/.config", "~/.config/ddplatform/registrations",
       "XDG_CONFIG_HOME begins with " + tilde + "XDG_CONFIG_HOME=" + home.string() + "/.config"},
      {"XDG_CONFIG_HOME", "${HOME}/.config", "${HOME}/.config/ddplatform/registrations",
       "XDG_CONFIG_HOME begins with " + dollar + "XDG_CONFIG_HOME=" + home.string() + "/.config"},
      {"HOME",
       "~",
       "~/.config/ddplatform/registrations",
       "HOME begins with " + tilde + "HOME=" + own.string(),
       {},
       true},
      {"DD_REGISTRATION_STORE", "~/dd-try/registrations", "~/dd-try/registrations",
       "DD_REGISTRATION_STORE begins with \"~\", which only a shell expands (at the start of a "
       "word, unquoted), and none did here; your home folder, as HOME gives it, " +
           gone.string() + ", does not exist: write the path out in full",
       gone},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.variable) + "=" + row.value + " HOME=" + row.homeFolder.string());
    if (row.database && !inDatabase) continue;
    const testing_support::Setting store("DD_REGISTRATION_STORE", "");
    const testing_support::Setting config("XDG_CONFIG_HOME", "");
    const testing_support::Setting homeFolder(
        "HOME", (row.homeFolder.empty() ? home : row.homeFolder).string());
    const testing_support::Setting set(row.variable, row.value);
    for (const char* command : {"registrations", "register"}) {
      SCOPED_TRACE(command);
      const Result r = Ddhost(command, here.string(), {}, {},
                              row.database ? testing_support::InUserDatabase(database) : "");
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "ddhost: will not use the registration store " +
                           testing_support::ShownPath(row.store) + ": " + row.why + "\n");
      EXPECT_TRUE(fs::is_empty(here));
    }
  }
}

// A store that the reader may not read, another user's: the line says whose it is, whom its
// owner lets read it and how to go on (the system's own word, "Permission denied", would say
// none of that); and no line says "cannot read" twice. Read by the user nobody.
TEST_F(StoreTrustTest, AStoreThatTheReaderMayNotReadSaysWhoseItIs) {
  const std::optional<OtherUser> nobody = testing_support::Nobody();
  if (!nobody) GTEST_SKIP() << testing_support::kNoOtherUser;
  struct Row {
    fs::perms given;
    std::string why;  // after the store's owner
  };
  const Row rows[] = {
      {fs::perms::owner_read | fs::perms::owner_write, "lets no one else read it (mode 0600)"},
      {fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
       "lets only its group (root) read it (mode 0640)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const fs::path store =
        temp_.Path() / ("private" + std::to_string(static_cast<int>(row.given))) / "registrations";
    Plant(store, row.given);
    ASSERT_EQ(chown(store.c_str(), 0, 0), 0);
    const testing_support::Setting use("DD_REGISTRATION_STORE", store.string());
    for (const char* command : {"registrations", "create KernelInformation", "register"}) {
      SCOPED_TRACE(command);
      const Result r = Ddhost(command, {}, {}, {}, testing_support::AsUserInShell(*nobody));
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "ddhost: cannot read the registration store " +
                           testing_support::ShownPath(store) + ": user root (uid 0) owns it, and " +
                           row.why + "; ask user root (uid 0) to let others read it (chmod go+r " +
                           store.string() + "), or use a store of your own\n");
    }
  }
}

// A change keeps the mode of the store it replaces, a private one included, and its group; a
// new store is 0644. A group that the store's owner may not give it (nobody, who is in no group
// but its own, of a store in group root) is left, and the group's permissions with it, so that
// the store's next version is no more readable than the one it replaces: the group the new file
// gets (nobody's own) may not read it.
TEST_F(StoreTrustTest, AChangeKeepsTheStoresMode) {
  const platform::ClassRegistration added{
      platform::Guid::FromName("kept"), "Kept.Class", "/kept.so", "Both", {}, "1.0"};
  const std::optional<OtherUser> nobody = testing_support::Nobody();
  struct Row {
    mode_t mode;
    gid_t group;
    std::optional<OtherUser> owner;  // the store's, who changes it; this user where not given
    mode_t kept;                     // the mode and group of the store after the change
    gid_t kept_group;
  };
  // A group other than the creator's own where the store's owner may give one (root may).
  const gid_t other = geteuid() == 0 ? 65534 : getegid();
  std::vector<Row> rows = {{0600, getegid(), {}, 0600, getegid()},
                           {0640, other, {}, 0640, other},
                           {0444, getegid(), {}, 0444, getegid()}};
  if (nobody) {
    rows.push_back({0640, 0, nobody, 0600, nobody->gid});
    rows.push_back({0640, nobody->gid, nobody, 0640, nobody->gid});
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.mode) + " in group " + std::to_string(row.group) +
                 (row.owner ? " of nobody's" : ""));
    const fs::path store = temp_.Path() /
                           ("kept" + std::to_string(row.mode) + "-" + std::to_string(row.group) +
                            (row.owner ? "-nobody" : "")) /
                           "registrations";
    Plant(store);
    const uid_t owner = row.owner ? row.owner->uid : geteuid();
    for (const fs::path& part : {store.parent_path(), store}) {
      ASSERT_EQ(chown(part.c_str(), owner, part == store ? row.group : static_cast<gid_t>(-1)), 0);
    }
    ASSERT_EQ(chmod(store.c_str(), row.mode), 0);
    UseStore(store);
    const testing_support::ChildChange c =
        testing_support::ChangeAs(row.owner, [&added](std::string* why) {
          return platform::RegisterClasses(std::span(&added, 1), why);
        });
    ASSERT_EQ(c.hr, S_OK) << c.why;
    struct stat status {};
    ASSERT_EQ(stat(store.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, row.kept);
    EXPECT_EQ(status.st_gid, row.kept_group);
  }
  UseStore(temp_.Path() / "new" / "registrations");
  ASSERT_EQ(platform::RegisterClasses(std::span(&added, 1)), S_OK);
  struct stat status {};
  ASSERT_EQ(stat((temp_.Path() / "new" / "registrations").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0644u);
}

}  // namespace
