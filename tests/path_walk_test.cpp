// The way to the registration store and to a module it names, as every reader, every change
// and every module check walks it: each kind of part (a link, a folder, the file itself) owned
// by the caller, by root or by another user, in a folder that others may write or not, for a
// caller that is root, another user, and root with another user's real user id (as a set-uid
// host is). A part is used when it is the caller's or root's, and a folder that others may write
// only when sticky, or when the only other who may write it is a group whose one member is its
// owner (also by an access control list); anything else is refused with E_ACCESSDENIED and a
// line that names it.
#include "platform/trust/path_walk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "other_user.h"
#include "platform/registration_store.h"
#include "platform/trust/module_file.h"
#include "store_fixture.h"
#include "store_processes.h"
#include "store_trust.h"
#include "user_database.h"

namespace {

namespace fs = std::filesystem;
using platform::ClassRegistration;
using testing_support::OtherUser;

// Who a part of a row belongs to.
enum class Owner { Caller, Root, Other };

// Who runs the walk: root; the user nobody; root by its effective user id with nobody's real
// one, as a set-uid host runs (the effective user is the one whose code would run).
enum class Caller { Root, Nobody, RootWithNobodysRealId };

std::string CallerName(const ::testing::TestParamInfo<Caller>& info) {
  switch (info.param) {
    case Caller::Root:
      return "Root";
    case Caller::Nobody:
      return "Nobody";
    case Caller::RootWithNobodysRealId:
      return "RootWithNobodysRealId";
  }
  return "Unknown";
}

// Which group a folder of a row is given.
enum class Group {
  Kept,          // the one it was made with (root's)
  OwnersOwn,     // its owner's own: root's root, nobody's nogroup, whose one member is the owner
  PeersPrimary,  // another user's primary group
  ListsThePeer,  // a group whose member list names another user
  Memberless,    // a group no user is in
};

// The access control list a part of a row is given.
enum class List {
  None,
  PeerWrites,         // names another user, who may write
  PeerReads,          // names another user, who may read only; its group (the owner's own) writes
  ListedGroupWrites,  // names a group with another member, which may write
  OwningGroupWrites,  // names no one; its owning group may write
  OwningGroupReads,   // names no one; its owning group may read only, though the mask grants write
  OwnerWrites,        // names its owner, who may write; its owning group may read only
};

// One row: the part under test at `base`/part, what it is, whether the walk uses it, and what
// the line that refuses it says: "{part}" stands for the part's path, "{owner}" for its owner,
// "{not}" for who else would be trusted, "{group}" for the file's group.
struct Row {
  const char* what;
  enum class Kind { Folder, Link, File } kind;
  Owner owner;
  mode_t mode;  // a folder's or the file's; unused for a link
  bool used;
  std::string says = {};
  Group group = Group::Kept;
  List list = List::None;
};

class PathWalkTest : public testing_support::StoreTest,
                     public ::testing::WithParamInterface<Caller> {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    nobody_ = testing_support::Nobody();
    if (!nobody_) GTEST_SKIP() << testing_support::kNoOtherUser;
    OpenToOthers();
  }

  // The user id of an owner, for this test's caller: another user is nobody for root, and a
  // user with no name for nobody.
  uid_t IdOf(Owner owner) const {
    const bool as_nobody = GetParam() == Caller::Nobody;
    switch (owner) {
      case Owner::Caller:
        return as_nobody ? nobody_->uid : 0;
      case Owner::Root:
        return 0;
      case Owner::Other:
        return as_nobody ? kUnnamed : nobody_->uid;
    }
    return 0;
  }

  // Runs `walk` in a process of its own as this test's caller, with the test's user database
  // when `database` is given; how it ended.
  testing_support::ChildChange AsCaller(const std::function<HRESULT(std::string*)>& walk,
                                        const fs::path& database = {}) {
    testing_support::Gate gate;
    const OtherUser nobody = *nobody_;
    const Caller caller = GetParam();
    testing_support::ChangeInChild child(
        [&walk, &database, nobody, caller](std::string* why) -> HRESULT {
          if (!database.empty() && !testing_support::UseUserDatabase(database)) {
            *why = "cannot use the test's user database";
            return E_UNEXPECTED;
          }
          const bool became = caller == Caller::Root     ? true
                              : caller == Caller::Nobody ? testing_support::Become(nobody)
                                                         : setresuid(nobody.uid, 0, 0) == 0;
          if (!became) {
            *why = "cannot become the caller";
            return E_UNEXPECTED;
          }
          return walk(why);
        },
        gate);
    gate.Open();
    return child.Wait();
  }

  // Runs each row's walks, for a reader, a change and a module, as this test's caller, with the
  // test's user database when `database` is given, and checks that each part is used or
  // refused with the line the row says.
  void RunRows(const std::vector<Row>& rows, const fs::path& database = {});

  // Writes the test's user database at *database, where a child may use it and the test's
  // folder keeps access control lists; skips the test otherwise.
  void UseDatabaseAndLists(fs::path* database);

  // A user as a line names one.
  std::string Named(uid_t uid) const {
    if (uid == 0) return "user root (uid 0)";
    if (uid == nobody_->uid) return "user nobody (uid " + std::to_string(uid) + ")";
    return "uid " + std::to_string(uid);
  }

  // A user id that no user has, for the other user of a caller that is not root.
  static constexpr uid_t kUnnamed = 54321;
  std::optional<OtherUser> nobody_;
};

// Builds the row's way below `base`: `base`/part, a folder, a link to the folder `base`/real, or
// a folder holding the file under test (the store, and a module file beside it). The store path
// and the module path.
struct Way {
  fs::path store, module;
};

// The access control list `list` of a part of `owner`'s as the system keeps it: a version, then
// entries of a tag, permissions and id, in the order the system requires. The mask grants
// write, so the mode's group bits do.
std::string AccessListOf(List list, uid_t owner) {
  struct Entry {
    std::uint16_t tag, perm;
    std::uint32_t id;
  };
  constexpr std::uint32_t kAnyone = 0xFFFFFFFF;
  std::vector<Entry> entries = {{0x01, 7, kAnyone}};
  if (list == List::PeerWrites) entries.push_back({0x02, 7, testing_support::kPeerUid});
  if (list == List::PeerReads) entries.push_back({0x02, 5, testing_support::kPeerUid});
  if (list == List::OwnerWrites) entries.push_back({0x02, 7, owner});
  const bool group_writes = list == List::PeerReads || list == List::OwningGroupWrites;
  entries.push_back({0x04, static_cast<std::uint16_t>(group_writes ? 7 : 5), kAnyone});
  if (list == List::ListedGroupWrites) entries.push_back({0x08, 7, testing_support::kListsThePeer});
  entries.push_back({0x10, 7, kAnyone});
  entries.push_back({0x20, 5, kAnyone});
  std::string text(4, '\0');
  const std::uint32_t version = 2;
  std::memcpy(text.data(), &version, sizeof version);
  for (const Entry& e : entries) text.append(reinterpret_cast<const char*>(&e), sizeof e);
  return text;
}

// The group id of `group` for a folder of `owner`.
gid_t GroupId(Group group, uid_t owner) {
  switch (group) {
    case Group::OwnersOwn:
      return owner == 0 ? 0 : 65534;
    case Group::PeersPrimary:
      return testing_support::kPeersPrimary;
    case Group::ListsThePeer:
      return testing_support::kListsThePeer;
    case Group::Memberless:
      return testing_support::kMemberless;
    case Group::Kept:
      break;
  }
  return static_cast<gid_t>(-1);
}

Way Build(const Row& row, const fs::path& base, uid_t owner) {
  fs::create_directories(base);
  const fs::path part = base / "part";
  auto own = [](const fs::path& path, uid_t uid, mode_t mode, gid_t gid = static_cast<gid_t>(-1)) {
    EXPECT_EQ(lchown(path.c_str(), uid, gid), 0);
    if (mode != 0) {
      EXPECT_EQ(chmod(path.c_str(), mode), 0);
    }
  };
  auto list = [&](const fs::path& path) {
    if (row.list == List::None) return;
    const std::string text = AccessListOf(row.list, owner);
    EXPECT_EQ(setxattr(path.c_str(), "system.posix_acl_access", text.data(), text.size(), 0), 0)
        << std::strerror(errno);
  };
  switch (row.kind) {
    case Row::Kind::Folder:
      fs::create_directory(part);
      own(part, owner, row.mode, GroupId(row.group, owner));
      list(part);
      break;
    case Row::Kind::Link:
      fs::create_directory(base / "real");
      EXPECT_EQ(chmod((base / "real").c_str(), 0755), 0);
      fs::create_directory_symlink(base / "real", part);
      own(part, owner, 0);
      break;
    case Row::Kind::File:
      fs::create_directory(part);
      EXPECT_EQ(chmod(part.c_str(), 0755), 0);
      break;
  }
  const Way way{part / "registrations", part / "mod.so"};
  // The store holds one class, whose module is the file beside it.
  std::ofstream(way.store) << testing_support::StoreText({{platform::Guid::FromName("walked"),
                                                           "Walked.Class",
                                                           way.module.string(),
                                                           "Both",
                                                           {},
                                                           "1.0"}});
  fs::copy_file(std::string(DD_BIN_DIR) + "/" + DD_STORE_MODULE_FILE, way.module);
  const bool file = row.kind == Row::Kind::File;
  for (const fs::path& path : {way.store, way.module}) {
    own(path, file ? owner : 0, file ? row.mode : 0644);
    if (file) list(path);
  }
  return way;
}

// `text` with each "{name}" of `values` replaced by its value.
std::string Filled(std::string text,
                   const std::vector<std::pair<std::string, std::string>>& values) {
  for (const auto& [name, value] : values)
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at))
      text.replace(at, name.size(), value);
  return text;
}

void PathWalkTest::RunRows(const std::vector<Row>& rows, const fs::path& database) {
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const fs::path base = temp_.Path() / ("row" + std::to_string(++n));
    const Way way = Build(row, base, IdOf(row.owner));
    ASSERT_FALSE(HasFailure());
    UseStore(way.store);
    const std::string says =
        Filled(row.says, {{"{part}", (base / "part").string()},
                          {"{owner}", Named(IdOf(row.owner))},
                          {"{not}", GetParam() == Caller::Nobody ? "not you or root" : "not root"},
                          {"{group}", testing_support::GroupOf(way.store)}});

    const auto read = AsCaller(
        [](std::string* why) {
          std::vector<ClassRegistration> classes;
          const HRESULT hr = platform::ReadRegistrations(&classes, why);
          return SUCCEEDED(hr) && classes.size() != 1 ? E_UNEXPECTED : hr;
        },
        database);
    // Only a store's owner changes it: a refusal for that (another user's store that the way
    // leads to) is no refusal of the way, and counts as a change that failed later.
    const auto change = AsCaller(
        [](std::string* why) {
          const ClassRegistration added{
              platform::Guid::FromName("added"), "Added.Class", "/added.so", "Both", {}, "1.0"};
          const HRESULT hr = platform::RegisterClasses(std::span(&added, 1), why);
          return platform::LastStoreChangeNotOwner() ? REGDB_E_WRITEREGDB : hr;
        },
        database);
    const std::string module = way.module.string();
    const auto load = AsCaller(
        [&module](std::string* why) { return platform::CheckRegisteredModulePath(module, why); },
        database);
    if (row.used) {
      EXPECT_EQ(read.hr, S_OK) << read.why;
      // A caller that may not write the folder fails later, at its lock file, and one that is
      // not the store's owner as only its owner changes it: neither is refused for its way.
      EXPECT_NE(change.hr, E_ACCESSDENIED) << change.why;
      EXPECT_EQ(load.hr, S_OK) << load.why;
    } else {
      for (const testing_support::ChildChange* c : {&read, &change, &load}) {
        EXPECT_EQ(c->hr, E_ACCESSDENIED) << c->why;
        EXPECT_EQ(c->why.rfind(says, 0), 0u) << c->why << "\ndoes not begin with\n" << says;
      }
      EXPECT_NE(read.why.find("the modules a store names would run as you"), std::string::npos);
      EXPECT_NE(load.why.find("its code would run as you"), std::string::npos) << load.why;
    }
  }
}

TEST_P(PathWalkTest, EachPartIsTheCallersOrRootsOrRefused) {
  using Kind = Row::Kind;
  const std::vector<Row> rows = {
      {"the caller's folder", Kind::Folder, Owner::Caller, 0755, true},
      {"the caller's folder that every user may write", Kind::Folder, Owner::Caller, 0777, false,
       "every user may write the folder {part} (mode 0777), which is not sticky, so anyone could "
       "put "},
      {"the caller's sticky folder that every user may write", Kind::Folder, Owner::Caller, 01777,
       true},
      {"root's folder", Kind::Folder, Owner::Root, 0755, true},
      {"root's folder that every user may write", Kind::Folder, Owner::Root, 0777, false,
       "every user may write the folder {part} (mode 0777), which is not sticky"},
      {"root's sticky folder that every user may write", Kind::Folder, Owner::Root, 01777, true},
      {"another user's folder", Kind::Folder, Owner::Other, 0755, false,
       "the folder {part} is owned by {owner}, {not}, who could put "},
      {"another user's sticky folder", Kind::Folder, Owner::Other, 01777, false,
       "the folder {part} is owned by {owner}, {not}, who could put "},
      {"the caller's link", Kind::Link, Owner::Caller, 0, true},
      {"root's link", Kind::Link, Owner::Root, 0, true},
      {"another user's link", Kind::Link, Owner::Other, 0, false,
       "{part} is a symbolic link that {owner} owns, {not}, which could lead anywhere"},
      {"the caller's file", Kind::File, Owner::Caller, 0644, true},
      {"the caller's file that its group may write", Kind::File, Owner::Caller, 0664, false,
       "its group ({group}) may write it (mode 0664)"},
      {"root's file", Kind::File, Owner::Root, 0644, true},
      {"root's file that every user may write", Kind::File, Owner::Root, 0646, false,
       "every other user may write it (mode 0646)"},
      {"another user's file", Kind::File, Owner::Other, 0644, false, "{owner} owns it, {not}"},
  };
  RunRows(rows);
}

void PathWalkTest::UseDatabaseAndLists(fs::path* database) {
  *database = temp_.Path() / "database";
  testing_support::WriteUserDatabase(*database);
  if (!testing_support::CanUseUserDatabase(*database))
    GTEST_SKIP() << "needs a mount namespace of a child's own, which the system does not give";
  const fs::path probe = temp_.Path() / "probe";
  fs::create_directory(probe);
  const std::string list = AccessListOf(List::PeerWrites, 0);
  if (setxattr(probe.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) != 0)
    GTEST_SKIP() << "this file system keeps no access control lists: " << std::strerror(errno);
}

// A folder that a group may write is the owner's only where that group is the owner's own; an
// access control list is held to the same rule: each user it names but the owner, and each
// group, its owning group too, that it lets write; an entry that grants no write does not
// count. A folder that the caller may pass through but not list is read all the same. Read with
// a user database of the test's own.
TEST_P(PathWalkTest, AFolderThatAGroupMayWriteIsUsedOnlyWhenTheGroupIsItsOwnersOwn) {
  fs::path database;
  UseDatabaseAndLists(&database);
  if (IsSkipped()) return;
  using Kind = Row::Kind;
  const std::string peer = testing_support::kPeer;
  const std::vector<Row> rows = {
      {"the caller's folder of its own group",
       Kind::Folder,
       Owner::Caller,
       0775,
       true,
       {},
       Group::OwnersOwn},
      {"root's folder of root's own group",
       Kind::Folder,
       Owner::Root,
       0775,
       true,
       {},
       Group::OwnersOwn},
      {"the caller's folder of another user's primary group", Kind::Folder, Owner::Caller, 0775,
       false,
       "its group (ddprimary) may write the folder {part} (mode 0775), and " + peer +
           " is in that group, who could put ",
       Group::PeersPrimary},
      {"root's folder of a group that lists another user", Kind::Folder, Owner::Root, 0775, false,
       "its group (ddlisted) may write the folder {part} (mode 0775), and " + peer +
           " is in that group",
       Group::ListsThePeer},
      {"the caller's folder of a group that no user is in", Kind::Folder, Owner::Caller, 0775,
       false,
       "its group (ddmemberless) may write the folder {part} (mode 0775), which is not its "
       "owner's own group",
       Group::Memberless},
      {"root's sticky folder of another user's primary group",
       Kind::Folder,
       Owner::Root,
       01775,
       true,
       {},
       Group::PeersPrimary},
      {"the caller's folder whose access list lets another user write", Kind::Folder, Owner::Caller,
       0755, false,
       peer + ", whom its access control list names, may write the folder {part} (mode 0775, "
              "with an access control list)",
       Group::OwnersOwn, List::PeerWrites},
      {"the caller's folder whose access list lets another user read",
       Kind::Folder,
       Owner::Caller,
       0755,
       true,
       {},
       Group::OwnersOwn,
       List::PeerReads},
      {"root's folder whose access list lets a group with another member write", Kind::Folder,
       Owner::Root, 0755, false,
       "the group ddlisted may write the folder {part} (mode 0775, with an access control list), "
       "and " +
           peer + " is in that group",
       Group::OwnersOwn, List::ListedGroupWrites},
      {"the caller's folder of another user's primary group, which its access list lets write",
       Kind::Folder, Owner::Caller, 0755, false,
       "its group (ddprimary) may write the folder {part} (mode 0775, with an access control "
       "list), and " +
           peer + " is in that group, who could put ",
       Group::PeersPrimary, List::OwningGroupWrites},
      {"the caller's folder of another user's primary group, which its access list lets read",
       Kind::Folder,
       Owner::Caller,
       0755,
       true,
       {},
       Group::PeersPrimary,
       List::OwningGroupReads},
      {"the caller's folder whose access list lets its owner write",
       Kind::Folder,
       Owner::Caller,
       0755,
       true,
       {},
       Group::PeersPrimary,
       List::OwnerWrites},
      {"root's folder of root's own group that others may pass through but not list",
       Kind::Folder,
       Owner::Root,
       0771,
       true,
       {},
       Group::OwnersOwn},
  };
  RunRows(rows, database);
}

// A file that an access control list lets another user or group write is refused naming whom
// the list lets write, as a folder's line does.
TEST_P(PathWalkTest, AFileThatAnAccessListLetsOthersWriteIsRefusedNamingThem) {
  fs::path database;
  UseDatabaseAndLists(&database);
  if (IsSkipped()) return;
  using Kind = Row::Kind;
  const std::vector<Row> rows = {
      {"the caller's file whose access list lets another user write", Kind::File, Owner::Caller,
       0644, false,
       testing_support::kPeer +
           ", whom its access control list names, may write it (mode 0775, with an access "
           "control list)",
       Group::Kept, List::PeerWrites},
      {"root's file whose access list lets a group write", Kind::File, Owner::Root, 0644, false,
       "the group ddlisted, which its access control list names, may write it (mode 0775, with "
       "an access control list)",
       Group::Kept, List::ListedGroupWrites},
      {"the caller's file whose access list lets its owning group write", Kind::File, Owner::Caller,
       0644, false, "its group ({group}) may write it (mode 0775, with an access control list)",
       Group::Kept, List::OwningGroupWrites},
  };
  RunRows(rows, database);
}

INSTANTIATE_TEST_SUITE_P(Callers, PathWalkTest,
                         ::testing::Values(Caller::Root, Caller::Nobody,
                                           Caller::RootWithNobodysRealId),
                         CallerName);

}  // namespace
