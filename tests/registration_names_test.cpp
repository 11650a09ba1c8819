// The names of a registration store's own files beside it (its lock file, its turn file, its
// temporary files, the new lock files that replace a lock file) are no store's: a store path of
// such a name is refused by every command before anything is made, with the names to use, and a
// store that stands at such a name is left as it is by a change of the store beside it. A lock or
// turn file that is no such file (one that holds bytes, or no regular file) is refused, named as
// what it is, and left as it is.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/registration_store.h"
#include "platform/store_names.h"
#include "platform/trust/words.h"
#include "store_trust.h"

namespace {

namespace fs = std::filesystem;
using platform::ClassRegistration;
using platform::Guid;
using testing_support::ReadFile;
using testing_support::StoreTrustTest;
using testing_support::Tree;

const ClassRegistration kFirst = testing_support::TestClass("names", "first");
const ClassRegistration kSecond = testing_support::TestClass("names", "second");

// What a line says of a store whose file is named `name`, one of the files of the store
// `registrations` in `folder` (`what` it is to that store), in a path `given` that leads there;
// `renamed` is the name of its own that the line proposes. `beside` says whether something
// stands at the name `registrations` (else the line speaks of a store that would keep the name).
std::string OwnNameRefused(const fs::path& folder, const std::string& name, const std::string& what,
                           const std::string& renamed, bool beside = true) {
  return name +
         (beside ? " is a name that the store registrations beside it keeps"
                 : " is a name that a store registrations would keep") +
         " for its own files (" + what +
         "), which a change of that store may make, replace or remove, so no store may have it; "
         "give the store a name of its own (DD_REGISTRATION_STORE=" +
         platform::ShellWord((folder / renamed).string()) +
         "), or name that store (DD_REGISTRATION_STORE=" +
         platform::ShellWord((folder / "registrations").string()) + ")";
}

// What a change of a store says of its lock or turn file (`noun`) `name` in `folder` that holds
// `size` bytes: no such file, which it neither uses nor removes.
std::string NotEmpty(const fs::path& folder, const std::string& noun, const std::string& name,
                     std::uintmax_t size, const std::string& renamed) {
  return "its " + noun + " " + name + " holds " + std::to_string(size) + " bytes, and a " + noun +
         " is always empty: it is another file under that name (a store, say), which no change "
         "uses or removes; rename it (mv " +
         platform::ShellWord((folder / name).string()) + " " +
         platform::ShellWord((folder / renamed).string()) + "), and the next change makes a " +
         noun + " anew";
}

// The line of `tree` (Tree's) for the file `name`; "" where there is none.
std::string LineOf(const std::vector<std::string>& tree, const std::string& name) {
  for (const std::string& line : tree)
    if (line.starts_with(name + " ")) return line;
  return {};
}

// Which names are a store's own, whose, and the name of its own that a line proposes instead:
// the store's name and a suffix, a drawn suffix only with as many letters and digits as are drawn,
// and never a suffix alone.
TEST(StoreNames, AStoresOwnNamesAreItsNameAndTheSuffixesOfItsFiles) {
  struct Row {
    const char* name;
    std::string store, renamed;  // "" where the name is no store's own
  };
  const Row rows[] = {
      {"registrations", "", ""},
      {"registrations.lock", "registrations", "registrations-lock"},
      {"registrations.lock.turn", "registrations", "registrations-lock-turn"},
      {"registrations.new", "registrations", "registrations-new"},
      {"registrations.new-k3Xq9ZbT", "registrations", "registrations-new-k3Xq9ZbT"},
      {"registrations.lock-k3Xq9ZbT", "registrations", "registrations-lock-k3Xq9ZbT"},
      {"registrations.lock.turn-k3Xq9ZbT", "registrations", "registrations-lock-turn-k3Xq9ZbT"},
      {"registrations.lock.turn-short", "", ""},
      {"a.new.lock", "a.new", "a.new-lock"},
      {"registrations.new-short", "", ""},
      {"registrations.new-tooLong123", "", ""},
      {"registrations.new-k3Xq9Zb_", "", ""},
      {"registrations.lockfile", "", ""},
      {"registrations.turn", "", ""},
      {".lock", "", ""},
      {".lock.turn", "", ""},
      {".new-k3Xq9ZbT", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    platform::OwnFile own;
    ASSERT_EQ(platform::IsStoresOwnFile(row.name, &own), !row.store.empty());
    if (row.store.empty()) continue;
    EXPECT_EQ(own.store, row.store);
    EXPECT_EQ(platform::NameOfItsOwn(own), row.renamed);
  }
}

// A second store named as a file of the first one's, in the first one's folder: every command
// refuses it, saying whose name it is and which names to use, and makes nothing, whether
// something is there or not; the platform's own change likewise. A store put at that name by
// hand (as `cp registrations registrations.new` makes one, or an earlier version's change) is
// refused the same way, no module it names is loaded, and a change of the first store leaves it
// as it was: where it stands at the lock file's or the turn file's name, that change is refused,
// as no such file holds bytes. A name of one of the temporary files is the first store's own:
// what a killed writer left there is removed, so nothing is put there by hand.
TEST_F(StoreTrustTest, AStoreNamedAsAnotherStoresOwnFileIsRefusedAndLeftAsItIs) {
  struct Row {
    const char* what;
    std::string name;     // of the second store's file, in the first one's folder
    std::string is;       // what it is to the first store, as the line says
    std::string renamed;  // the name of its own that the line proposes
    bool planted;         // a store is put at that name by hand too
    std::function<std::string(const fs::path& folder, std::uintmax_t size)> change;  // its why
  };
  const auto done = [](const fs::path&, std::uintmax_t) { return std::string(); };
  const Row rows[] = {
      {"the temporary file", "registrations.new",
       "its temporary file, as earlier versions named it", "registrations-new", true, done},
      {"a temporary file of a drawn name", "registrations.new-backup01",
       "one of its temporary files", "registrations-new-backup01", false, done},
      {"the lock file", "registrations.lock", "its lock file", "registrations-lock", true,
       [](const fs::path& folder, std::uintmax_t size) {
         return NotEmpty(folder, "lock file", "registrations.lock", size, "registrations-lock");
       }},
      {"a new lock file of a drawn name", "registrations.lock-backup01",
       "one of its new lock files", "registrations-lock-backup01", true, done},
      {"a new turn file of a drawn name", "registrations.lock.turn-backup01",
       "one of its new turn files", "registrations-lock-turn-backup01", true, done},
      {"the turn file", "registrations.lock.turn", "its turn file", "registrations-lock-turn", true,
       [](const fs::path& folder, std::uintmax_t size) {
         return NotEmpty(folder, "turn file", "registrations.lock.turn", size,
                         "registrations-lock-turn");
       }},
  };
  int made = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const fs::path folder = temp_.Path() / ("store" + std::to_string(++made));
    const fs::path first = folder / "registrations", second = folder / row.name;
    UseStore(first);
    ASSERT_EQ(platform::RegisterClasses(std::span(&kFirst, 1)), S_OK);
    const std::string why = OwnNameRefused(folder, row.name, row.is, row.renamed);

    UseStore(second);
    std::string refused;
    EXPECT_EQ(platform::RegisterClasses(std::span(&kSecond, 1), &refused), E_ACCESSDENIED);
    EXPECT_EQ(refused, why);
    ExpectRefusedByEveryCommand(second, why, folder);
    if (!row.planted) continue;

    Plant(second);
    ExpectRefusedByEveryCommand(second, why, folder);
    const std::vector<std::string> kept = Tree(folder);
    const std::string text = ReadFile(second);
    UseStore(first);
    std::string changed;
    const std::string expected = row.change(folder, fs::file_size(second));
    EXPECT_EQ(platform::RegisterClasses(std::span(&kSecond, 1), &changed),
              expected.empty() ? S_OK : REGDB_E_WRITEREGDB);
    EXPECT_EQ(changed, expected);
    EXPECT_EQ(ReadFile(second), text);
    EXPECT_EQ(LineOf(Tree(folder), row.name), LineOf(kept, row.name))
        << "the store at " << row.name << " was replaced or changed";
  }
}

// A store path that leads, through a link, to a file named as another store's own is refused
// as that file's name is: the file the store is, not the link, lies beside that other store. So
// is one whose link leads to such a name where nothing is yet, in a folder where that other store
// is not used yet either (a store made there would keep that store's changes out for good), and
// nothing is made.
TEST_F(StoreTrustTest, AStorePathThatLeadsToAnotherStoresOwnFileIsRefused) {
  struct Row {
    const char* what;
    std::string name;  // the file the link leads to, beside the store registrations
    std::string is, renamed;
    bool used;  // the store registrations is there, and its lock file
  };
  const Row rows[] = {
      {"its lock file", "registrations.lock", "its lock file", "registrations-lock", true},
      {"its lock file's name, where nothing is yet", "registrations.lock", "its lock file",
       "registrations-lock", false},
      {"a new turn file's name, where nothing is yet", "registrations.lock.turn-k3Xq9ZbT",
       "one of its new turn files", "registrations-lock-turn-k3Xq9ZbT", false},
  };
  int made = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const fs::path folder = temp_.Path() / ("store" + std::to_string(++made));
    const fs::path link = temp_.Path() / ("mine" + std::to_string(made));
    fs::create_directories(folder);
    if (row.used) {
      UseStore(folder / "registrations");
      ASSERT_EQ(platform::RegisterClasses(std::span(&kFirst, 1)), S_OK);
      ASSERT_TRUE(fs::exists(folder / row.name));
    }
    fs::create_symlink(folder / row.name, link);
    ExpectRefusedByEveryCommand(link,
                                "it leads to " + platform::ShellWord((folder / row.name).string()) +
                                    ", and " +
                                    OwnNameRefused(folder, row.name, row.is, row.renamed, row.used),
                                temp_.Path());
    EXPECT_EQ(fs::exists(folder / row.name), row.used);
  }
}

// A store named as a file of a store that is not there (team.new, with no store team beside it)
// is refused as well, and the line speaks of a store that would keep that name, not of one
// beside it.
TEST_F(StoreTrustTest, AStoreNamedAsTheFileOfAStoreThatIsNotThereIsRefused) {
  const fs::path folder = temp_.Path() / "team";
  fs::create_directories(folder);
  ExpectRefusedByEveryCommand(
      folder / "team.new",
      "team.new is a name that a store team would keep for its own files (its temporary file, as "
      "earlier versions named it), which a change of that store may make, replace or remove, so no "
      "store may have it; give the store a name of its own (DD_REGISTRATION_STORE=" +
          platform::ShellWord((folder / "team-new").string()) +
          "), or name that store (DD_REGISTRATION_STORE=" +
          platform::ShellWord((folder / "team").string()) + ")",
      temp_.Path());
}

}  // namespace
