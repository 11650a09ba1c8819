// The way to the registration store and to a module it names, as every reader, every change
// and every module check walks it: each kind of part (a link, a folder, the file itself) owned
// by the caller, by root or by another user, in a folder that others may write or not, for a
// caller that is root, another user, and root with another user's real user id (as a set-uid
// host is). A part is used when it is the caller's or root's, and a folder that every user may
// write only when sticky; anything else is refused with E_ACCESSDENIED and a line that names it.
#include "platform/path_walk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "other_user.h"
#include "platform/module_file.h"
#include "platform/registration_store.h"
#include "store_fixture.h"
#include "store_processes.h"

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

  // Runs `walk` in a process of its own as this test's caller; how it ended.
  testing_support::ChildChange AsCaller(const std::function<HRESULT(std::string*)>& walk) {
    testing_support::Gate gate;
    const OtherUser nobody = *nobody_;
    const Caller caller = GetParam();
    testing_support::ChangeInChild child(
        [&walk, nobody, caller](std::string* why) -> HRESULT {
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

  // A user id that no user has, for the other user of a caller that is not root.
  static constexpr uid_t kUnnamed = 54321;
  std::optional<OtherUser> nobody_;
};

// One row: the part under test at `base`/part, what it is, and whether the walk uses it.
struct Row {
  const char* what;
  enum class Kind { Folder, Link, File } kind;
  Owner owner;
  mode_t mode;  // a folder's or the file's; unused for a link
  bool used;
};

// Builds the row's way below `base`: `base`/part, a folder, a link to the folder `base`/real, or
// a folder holding the file under test (the store, and a module file beside it). The store path
// and the module path.
struct Way {
  fs::path store, module;
};

Way Build(const Row& row, const fs::path& base, uid_t owner) {
  fs::create_directories(base);
  const fs::path part = base / "part";
  auto own = [](const fs::path& path, uid_t uid, mode_t mode) {
    EXPECT_EQ(lchown(path.c_str(), uid, static_cast<gid_t>(-1)), 0);
    if (mode != 0) {
      EXPECT_EQ(chmod(path.c_str(), mode), 0);
    }
  };
  switch (row.kind) {
    case Row::Kind::Folder:
      fs::create_directory(part);
      own(part, owner, row.mode);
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
  for (const fs::path& path : {way.store, way.module})
    own(path, file ? owner : 0, file ? row.mode : 0644);
  return way;
}

TEST_P(PathWalkTest, EachPartIsTheCallersOrRootsOrRefused) {
  using Kind = Row::Kind;
  const Row rows[] = {
      {"the caller's folder", Kind::Folder, Owner::Caller, 0755, true},
      {"the caller's folder that its group may write", Kind::Folder, Owner::Caller, 0775, true},
      {"the caller's folder that every user may write", Kind::Folder, Owner::Caller, 0777, false},
      {"the caller's sticky folder that every user may write", Kind::Folder, Owner::Caller, 01777,
       true},
      {"root's folder", Kind::Folder, Owner::Root, 0755, true},
      {"root's folder that every user may write", Kind::Folder, Owner::Root, 0777, false},
      {"root's sticky folder that every user may write", Kind::Folder, Owner::Root, 01777, true},
      {"another user's folder", Kind::Folder, Owner::Other, 0755, false},
      {"another user's sticky folder", Kind::Folder, Owner::Other, 01777, false},
      {"the caller's link", Kind::Link, Owner::Caller, 0, true},
      {"root's link", Kind::Link, Owner::Root, 0, true},
      {"another user's link", Kind::Link, Owner::Other, 0, false},
      {"the caller's file", Kind::File, Owner::Caller, 0644, true},
      {"the caller's file that its group may write", Kind::File, Owner::Caller, 0664, false},
      {"root's file", Kind::File, Owner::Root, 0644, true},
      {"root's file that every user may write", Kind::File, Owner::Root, 0646, false},
      {"another user's file", Kind::File, Owner::Other, 0644, false},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const fs::path base = temp_.Path() / ("row" + std::to_string(++n));
    const Way way = Build(row, base, IdOf(row.owner));
    ASSERT_FALSE(HasFailure());
    UseStore(way.store);
    // The part the line names: the file itself, else the part of the way.
    const std::string named = row.kind == Kind::File ? "it" : (base / "part").string();

    const auto read = AsCaller([](std::string* why) {
      std::vector<ClassRegistration> classes;
      const HRESULT hr = platform::ReadRegistrations(&classes, why);
      return SUCCEEDED(hr) && classes.size() != 1 ? E_UNEXPECTED : hr;
    });
    const auto change = AsCaller([](std::string* why) {
      const ClassRegistration added{
          platform::Guid::FromName("added"), "Added.Class", "/added.so", "Both", {}, "1.0"};
      return platform::RegisterClasses(std::span(&added, 1), why);
    });
    const std::string module = way.module.string();
    const auto load = AsCaller(
        [&module](std::string* why) { return platform::CheckRegisteredModulePath(module, why); });
    if (row.used) {
      EXPECT_EQ(read.hr, S_OK) << read.why;
      // A caller that may not write the folder fails later, at its lock file: not refused.
      EXPECT_NE(change.hr, E_ACCESSDENIED) << change.why;
      EXPECT_EQ(load.hr, S_OK) << load.why;
    } else {
      for (const testing_support::ChildChange* c : {&read, &change, &load}) {
        EXPECT_EQ(c->hr, E_ACCESSDENIED) << c->why;
        EXPECT_NE(c->why.find(named), std::string::npos) << c->why;
      }
      EXPECT_NE(read.why.find("the modules a store names would run as you"), std::string::npos);
      EXPECT_NE(load.why.find("its code would run as you"), std::string::npos) << load.why;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Callers, PathWalkTest,
                         ::testing::Values(Caller::Root, Caller::Nobody,
                                           Caller::RootWithNobodysRealId),
                         CallerName);

}  // namespace
