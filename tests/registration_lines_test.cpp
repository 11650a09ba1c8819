// The lines that refuse a registration store, each saying what is wrong and a way on that the
// reader can take as it is shown: the owner's command where the reader is the owner, else whom
// to ask; an access control list said as one; a path with a line break or a quote written so
// that the shell reads it back; a "~" that no shell expanded. And a change keeps the mode of the
// store it replaces.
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

#include "refhost/message.h"
#include "store_trust.h"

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
                       refhost::PathForMessage(store.string()) + ": " + why + "\n");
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
// most it grants, and the line says that a list grants them.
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
  ExpectRefused(store,
                "users or groups that its access control list names may write it (mode "
                "0664, with an access control list)" +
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

// A store path that begins with "~", which a shell expands only unquoted at the start of a word:
// refused with the path to write instead, and nothing made in the current folder.
TEST_F(StoreTrustTest, AHomeFolderThatNoShellExpandedIsRefused) {
  const fs::path here = temp_.Path() / "here";
  fs::create_directories(here);
  const testing_support::Setting use("DD_REGISTRATION_STORE", "~/dd-try/registrations");
  for (const char* command : {"registrations", "register"}) {
    SCOPED_TRACE(command);
    const Result r = Ddhost(command, here.string());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "ddhost: will not use the registration store ~/dd-try/registrations: its path "
              "begins with \"~\", which only a shell expands (at the start of a word, unquoted), "
              "and none did here; write the home folder out, as in "
              "DD_REGISTRATION_STORE=$HOME/dd-try/registrations\n");
    EXPECT_TRUE(fs::is_empty(here));
  }
}

// A change keeps the mode of the store it replaces, a private one included, and its group; a
// new store is 0644.
TEST_F(StoreTrustTest, AChangeKeepsTheStoresMode) {
  const platform::ClassRegistration added{
      platform::Guid::FromName("kept"), "Kept.Class", "/kept.so", "Both", {}, "1.0"};
  struct Row {
    mode_t mode;
    gid_t group;
  };
  // A group other than the creator's own where the store's owner may give one (root may).
  const gid_t other = geteuid() == 0 ? 65534 : getegid();
  for (const Row row : {Row{0600, getegid()}, Row{0640, other}, Row{0444, getegid()}}) {
    SCOPED_TRACE(row.mode);
    const fs::path store = temp_.Path() / ("kept" + std::to_string(row.mode)) / "registrations";
    Plant(store);
    ASSERT_EQ(chown(store.c_str(), geteuid(), row.group), 0);
    ASSERT_EQ(chmod(store.c_str(), row.mode), 0);
    UseStore(store);
    ASSERT_EQ(platform::RegisterClasses(std::span(&added, 1)), S_OK)
        << platform::LastStoreChangeFailure();
    struct stat status {};
    ASSERT_EQ(stat(store.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, row.mode);
    EXPECT_EQ(status.st_gid, row.group);
  }
  UseStore(temp_.Path() / "new" / "registrations");
  ASSERT_EQ(platform::RegisterClasses(std::span(&added, 1)), S_OK);
  struct stat status {};
  ASSERT_EQ(stat((temp_.Path() / "new" / "registrations").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0644u);
}

}  // namespace
