// The names of a registration store's own files beside it (its lock file, its turn file, its
// temporary files, the new lock files that replace a lock file) are no store's: a store path of
// such a name is refused by every command before anything is made, with the names to use, and a
// store that stands at such a name is left as it is by a change of the store beside it. A lock or
// turn file that is no such file (one that holds bytes, or no regular file) is refused, named as
// what it is, and left as it is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/registration_store.h"
#include "platform/store_names.h"
#include "platform/trust/path_walk.h"
#include "platform/trust/words.h"
#include "platform/unique_file.h"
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

// A name drawn as a writer of a store draws it, with `prefix`, its drawn letters
// "k3Xq9ZbTw2".
std::string Drawn(const std::string& prefix) {
  return testing_support::DrawnName(prefix, "k3Xq9ZbTw2");
}

// Which names are a store's own, whose, and the name of its own that a line proposes instead:
// the store's name and a suffix, a drawn suffix only of the drawn form (with its check
// characters), and never a suffix alone. A user's names after a drawn suffix (a date, a word with
// digits) and the eight letters and digits that earlier versions drew are no store's own.
TEST(StoreNames, AStoresOwnNamesAreItsNameAndTheSuffixesOfItsFiles) {
  struct Row {
    std::string name;
    std::string store, renamed;  // "" where the name is no store's own
  };
  const std::string drawn = Drawn("");
  const Row rows[] = {
      {"registrations", "", ""},
      {"registrations.lock", "registrations", "registrations-lock"},
      {"registrations.lock.turn", "registrations", "registrations-lock-turn"},
      {"registrations.new", "registrations", "registrations-new"},
      {"registrations.new-" + drawn, "registrations", "registrations-new-" + drawn},
      {"registrations.lock-" + drawn, "registrations", "registrations-lock-" + drawn},
      {"registrations.lock.turn-" + drawn, "registrations", "registrations-lock-turn-" + drawn},
      {"registrations.new-k3Xq9ZbT", "", ""},
      {"registrations.lock-k3Xq9ZbT", "", ""},
      {"registrations.lock.turn-k3Xq9ZbT", "", ""},
      {"registrations.new-20261215", "", ""},
      {"registrations.new-backup01", "", ""},
      {"registrations.lock-backup01", "", ""},
      {"registrations.lock.turn-short", "", ""},
      {"a.new.lock", "a.new", "a.new-lock"},
      {"registrations.new-short", "", ""},
      {"registrations.new-tooLong123", "", ""},
      {"registrations.new-" + drawn.substr(0, drawn.size() - 1) + "_", "", ""},
      {"registrations.lockfile", "", ""},
      {"registrations.turn", "", ""},
      {".lock", "", ""},
      {".lock.turn", "", ""},
      {".new-" + drawn, "", ""},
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

// A drawn name is told by its form alone: after its prefix, ten letters and digits among which
// an upper-case letter, a lower-case letter and a digit, and the check characters of those ten,
// whatever the prefix. Every name that MakeUniqueFile draws is one; a user's names (a date, a
// word with digits), the older form of eight letters and digits, and a drawn name with one
// character changed are none.
TEST(StoreNames, ADrawnNameIsToldByItsFormAndItsCheckCharacters) {
  const std::string prefix = "registrations.new-";
  const std::string drawn = testing_support::DrawnName(prefix, "k3Xq9ZbTw2");
  // `name` with the character at `at` (from its end where negative) changed.
  const auto changed = [](std::string name, int at) {
    char& c = name[at < 0 ? name.size() + at : static_cast<std::size_t>(at)];
    c = c == 'x' ? 'y' : 'x';
    return name;
  };
  struct Row {
    const char* what;
    std::string name, prefix;
    bool drawn;
  };
  const Row rows[] = {
      {"a drawn name", drawn, prefix, true},
      {"the same letters after another prefix", testing_support::DrawnName("a.lock-", "k3Xq9ZbTw2"),
       "a.lock-", true},
      {"a drawn name after a prefix of another", drawn, "registrations.lock-", false},
      {"a date", prefix + "20261215", prefix, false},
      {"a word with digits", prefix + "backup01", prefix, false},
      {"the older drawn form", prefix + "k3Xq9ZbT", prefix, false},
      {"a check character changed", changed(drawn, -1), prefix, false},
      {"a drawn letter changed", changed(drawn, static_cast<int>(prefix.size())), prefix, false},
      {"one character more", drawn + "a", prefix, false},
      {"no upper-case letter", testing_support::DrawnName(prefix, "backup0123"), prefix, false},
      {"no lower-case letter", testing_support::DrawnName(prefix, "BACKUP0123"), prefix, false},
      {"no digit", testing_support::DrawnName(prefix, "BackupCopy"), prefix, false},
      {"a character that is no letter or digit", testing_support::DrawnName(prefix, "Backup-012"),
       prefix, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(platform::IsUniqueName(row.name, row.prefix), row.drawn) << row.name;
  }
  const testing_support::TempFolder temp;
  const platform::Descriptor folder(open(temp.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(folder);
  for (int n = 0; n < 200; ++n) {
    std::string name;
    const platform::Descriptor made(
        platform::MakeUniqueFile(folder.Get(), prefix, O_RDONLY, &name));
    ASSERT_TRUE(made) << std::strerror(errno);
    EXPECT_TRUE(platform::IsUniqueName(name, prefix)) << name;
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
      {"a temporary file of a drawn name", Drawn("registrations.new-"),
       "one of its temporary files", Drawn("registrations-new-"), false, done},
      {"the lock file", "registrations.lock", "its lock file", "registrations-lock", true,
       [](const fs::path& folder, std::uintmax_t size) {
         return NotEmpty(folder, "lock file", "registrations.lock", size, "registrations-lock");
       }},
      {"a new lock file of a drawn name", Drawn("registrations.lock-"), "one of its new lock files",
       Drawn("registrations-lock-"), true, done},
      {"a new turn file of a drawn name", Drawn("registrations.lock.turn-"),
       "one of its new turn files", Drawn("registrations-lock-turn-"), true, done},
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
      {"a new turn file's name, where nothing is yet", Drawn("registrations.lock.turn-"),
       "one of its new turn files", Drawn("registrations-lock-turn-"), false},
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
