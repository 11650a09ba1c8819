// Whose module a registration store may name: the module runs as whoever creates its class, so
// it is held to the store's own rule. `create` loads it only by an absolute path on a way of the
// caller's or root's, as a file of the caller's or root's that no one else may write, and loads
// the very file it checked; `register`, and a module's own registration through the platform,
// refuse what `create` would refuse, before anything is loaded or made.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "module_copy.h"
#include "platform/com.h"
#include "platform/trust/loader.h"
#include "platform/trust/module_file.h"
#include "refhost/message.h"
#include "search_object.h"
#include "search_programs.h"
#include "store_module/classes.h"
#include "store_processes.h"
#include "store_trust.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Ddhost;
using testing_support::OtherUser;
using testing_support::Result;
using testing_support::StoreTrustTest;
using testing_support::Tree;

// How a refused module goes on, after what is refused.
const std::string kRunsAsYou = ", and its code would run as you; ";

// A copy of the store's test module at `path` (which leaves a mark when loaded), root's, mode
// 0644.
fs::path ModuleAt(const fs::path& path) {
  fs::create_directories(path.parent_path());
  fs::copy_file(std::string(DD_BIN_DIR) + "/" + DD_STORE_MODULE_FILE, path);
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::others_read);
  return path;
}

class ModuleTrustTest : public testing_support::StoreWithOtherUserTest {
 protected:
  std::string User() const { return "user nobody (uid " + std::to_string(nobody_->uid) + ")"; }

  // ddhost `command` with `other` put in the place of `module` (by a rename) once the module is
  // open for its checks: the open of the walk, which the preloaded library sees (the loader's
  // own opens it does not). Modules leave their mark at mark_.
  void SwappedAtOpen(const fs::path& module, const fs::path& other, const std::string& command,
                     Result* r) {
    const testing_support::Preloaded swap("swap-at-open",
                                          {{"DD_SWAP_PATH", module.string()},
                                           {"DD_SWAP_AFTER", other.string()},
                                           {"DD_STORE_MODULE_MARK", mark_.string()}});
    *r = Ddhost(command);
    ASSERT_FALSE(fs::exists(other)) << "no other file was put in the module's place";
  }

  // Why a module found replaced after its checks is not loaded.
  static std::string Replaced(const fs::path& module) {
    return "the file at " + module.string() +
           " was replaced after it was checked, so it is not loaded; try again";
  }
};

// The folders that the loader reads $LIB and $PLATFORM in a path as, asked of the loader itself:
// the entries of a search list "/x/$LIB:/x/$PLATFORM" as it expands them (RTLD_DI_SERINFO), in a
// process of its own that loads an object with that list (written in `folder`).
void LoaderWords(const fs::path& folder, std::vector<std::string>* words) {
  const fs::path object = folder / "expands.so";
  ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(
      object, {"expands.so", {}, testing_support::List::Runpath, "/x/$LIB:/x/$PLATFORM"}));
  const testing_support::ChildChange told =
      testing_support::ChangeAs(std::nullopt, [&object](std::string* words) -> HRESULT {
        const std::vector<std::string> folders =
            testing_support::LoaderSays(dlopen(object.c_str(), RTLD_NOW | RTLD_LOCAL));
        if (folders.empty()) return E_FAIL;
        for (const std::string& folder : folders)
          if (folder.starts_with("/x/")) *words += folder.substr(3) + "\n";
        return S_OK;
      });
  ASSERT_EQ(told.hr, S_OK) << "the loader does not say how it reads its words";
  std::istringstream lines(told.why);
  for (std::string line; std::getline(lines, line);) words->push_back(line);
}

// Why a module whose path holds "$" in `part` is refused.
std::string DollarRefused(const fs::path& part) {
  return "its path holds \"$\" in " + part.string() +
         ", and the loader reads $ORIGIN, $LIB and $PLATFORM in a path as other folders, so it "
         "would load another file than the one checked" +
         kRunsAsYou + "move the module to a folder whose path holds no \"$\"";
}

// Creates a class of `module` through the platform, in a process of its own: the code, and why
// it failed in *why.
HRESULT CreateInChild(const fs::path& module, std::string* why) {
  const platform::ClassRegistration entry = store_module::ClassesOf(module.string()).front();
  const testing_support::ChildChange created =
      testing_support::ChangeAs(std::nullopt, [&entry](std::string* words) {
        platform::ComPtr<platform::IUnknown> object;
        platform::ModuleLoadError error;
        const HRESULT hr = platform::CreateRegisteredInstance(entry, platform::IUnknown::iid,
                                                              object.put_void(), &error);
        *words = error.reason;
        return hr;
      });
  *why = created.why;
  return created.hr;
}

class DollarPathTest : public ModuleTrustTest {
 protected:
  // Root's module at `shared` (a sticky folder) / `word` / mod.so, and another user's where the
  // loader may read it (`shared` / each of `read_as` / mod.so, in folders of that user's own),
  // one of which the loader takes for the first when the platform hands it over without a
  // check: *module is root's.
  void PlantModule(const fs::path& shared, const std::string& word,
                   const std::vector<std::string>& read_as, fs::path* module) {
    *module = ModuleAt(shared / word / "mod.so");
    for (const std::string& folder : read_as) {
      const fs::path standin = fs::path(shared.string() + "/" + folder) / "mod.so";
      if (!fs::exists(standin)) ModuleAt(standin);
      for (fs::path part = standin; part != shared; part = part.parent_path())
        ASSERT_EQ(chown(part.c_str(), nobody_->uid, nobody_->gid), 0) << part;
    }
    const fs::path alone = temp_.Path() / "loaded alone";
    const testing_support::Setting marking("DD_STORE_MODULE_MARK", alone.string());
    const testing_support::ChildChange loaded =
        testing_support::ChangeAs(std::nullopt, [&module](std::string* why) {
          void* handle = nullptr;
          return platform::HandToLoader(module->string(), module->string(), &handle, why);
        });
    ASSERT_EQ(loaded.hr, S_OK) << loaded.why;
    ASSERT_TRUE(fs::exists(alone)) << "the loader alone does not take the stand-in";
    fs::remove(alone);
  }

  // The folders that the loader reads $LIB and $PLATFORM as (LoaderWords).
  void SetUp() override {
    ModuleTrustTest::SetUp();
    if (IsSkipped()) return;
    std::vector<std::string> words;
    ASSERT_NO_FATAL_FAILURE(LoaderWords(temp_.Path(), &words));
    ASSERT_EQ(words.size(), 2u) << "the loader does not say how it reads $LIB and $PLATFORM";
    lib_ = words[0], platform_ = words[1];
  }
  std::string lib_, platform_;
};

// A module path with a folder named $LIB, $PLATFORM or $ORIGIN: the walk would check the folder
// of that name, and the loader reads the word as another folder ($ORIGIN: that of the platform,
// which hands the path over). Root's module in a sticky folder, and another user's where the
// loader would read it, which the loader alone takes: neither `register` nor `create`, of ddhost
// or of the platform, nor `--module`, `unregister` or a host's OpenModule, loads anything; each
// refuses the path, naming the part that holds "$", a relative path as it was given.
TEST_F(DollarPathTest, APathThatHoldsADollarIsNeverHandedToTheLoader) {
  // $ORIGIN is the folder of the library that calls the loader: the platform's, or one that
  // takes that call first and passes it on (a sanitizer's, in a build with sanitizers).
  std::vector<std::string> origins;
  for (void* caller :
       {reinterpret_cast<void*>(&platform::HandToLoader), reinterpret_cast<void*>(&dlopen)}) {
    Dl_info library{};
    ASSERT_NE(dladdr(caller, &library), 0);
    origins.push_back(fs::path(library.dli_fname).parent_path().string());
  }
  struct Row {
    const char* word;
    std::vector<std::string> read_as;  // the folders the loader may read in its place
  };
  const Row rows[] = {{"$LIB", {lib_}}, {"$PLATFORM", {platform_}}, {"$ORIGIN", origins}};
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.word);
    const fs::path shared =
        testing_support::SharedFolder(temp_.Path() / ("row" + std::to_string(++n)) / "S");
    fs::path module;
    ASSERT_NO_FATAL_FAILURE(PlantModule(shared, row.word, row.read_as, &module));
    const std::string why = DollarRefused(shared / row.word);
    const fs::path store = temp_.Path() / ("store" + std::to_string(n)) / "registrations";
    UseStore(store);
    const testing_support::Setting mark("DD_STORE_MODULE_MARK", mark_.string());
    Result r = Ddhost("register " + testing_support::ShellWord(module.string()));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ddhost: will not register the module " + testing_support::ShownPath(module) +
                         " in the registration store " + testing_support::ShownPath(store) + ": " +
                         why + "\n");
    Plant(store,
          fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
              fs::perms::others_read,
          module.string());
    r = Ddhost("create KernelInformation");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ddhost: will not load the module " + testing_support::ShownPath(module) +
                         " that the registration store " + testing_support::ShownPath(store) +
                         " names: " + why + "\n");
    const platform::ClassRegistration entry = store_module::ClassesOf(module.string()).front();
    std::string reason;
    EXPECT_EQ(platform::RegisterClasses(std::span(&entry, 1), &reason), E_ACCESSDENIED);
    EXPECT_EQ(reason, why);
    EXPECT_EQ(CreateInChild(module, &reason), E_ACCESSDENIED);
    EXPECT_EQ(reason, why);

    // A module named on the command line, whose code runs as whoever names it.
    const std::string relative = fs::path(module).lexically_relative(shared).string();
    const struct {
      std::string module, workdir;
      fs::path part;  // the part that holds "$", as the line names it
      std::string command;
    } named[] = {
        {module.string(), {}, shared / row.word, "--module % show tag"},
        {relative, shared.string(), row.word, "--module % show tag"},
        {module.string(), {}, shared / row.word, "unregister %"},
    };
    for (const auto& run : named) {
      std::string command = run.command;
      command.replace(command.find('%'), 1, testing_support::ShellWord(run.module));
      SCOPED_TRACE(command);
      r = Ddhost(command, run.workdir);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "ddhost: cannot load module " + testing_support::ShownPath(run.module) +
                           ": " + DollarRefused(run.part) + "\n");
    }
    const testing_support::ChildChange opened =
        testing_support::ChangeAs(std::nullopt, [&module](std::string* words) {
          void* handle = nullptr;
          return platform::OpenModule(module.string(), &handle, words);
        });
    EXPECT_EQ(opened.hr, E_ACCESSDENIED);
    EXPECT_EQ(opened.why, why);
    EXPECT_FALSE(fs::exists(mark_)) << "a module was loaded";
  }
}

// A path that holds no "$" but leads to one through a link of root's, and one whose folder with
// "$" is not there yet: the platform neither registers nor loads either, and the line names the
// part that holds "$" as the system reads the path.
TEST_F(DollarPathTest, APathThatLeadsToADollarIsRefusedToo) {
  const fs::path shared = testing_support::SharedFolder(temp_.Path() / "S");
  fs::path module;
  ASSERT_NO_FATAL_FAILURE(PlantModule(shared, "$LIB", {lib_}, &module));
  fs::create_directory_symlink(shared / "$LIB", shared / "link");
  const testing_support::Setting mark("DD_STORE_MODULE_MARK", mark_.string());
  for (const fs::path& path : {shared / "link" / "mod.so", shared / "$LIB" / "new" / "mod.so"}) {
    SCOPED_TRACE(path);
    const platform::ClassRegistration entry = store_module::ClassesOf(path.string()).front();
    std::string reason;
    EXPECT_EQ(platform::RegisterClasses(std::span(&entry, 1), &reason), E_ACCESSDENIED);
    EXPECT_EQ(reason, DollarRefused(shared / "$LIB"));
    EXPECT_EQ(CreateInChild(path, &reason), E_ACCESSDENIED);
    EXPECT_EQ(reason, DollarRefused(shared / "$LIB"));
  }
  EXPECT_FALSE(fs::exists(mark_)) << "a module was loaded";
}

// A store of root's names a module that is another user's, that others may write, that lies in
// another user's folder, or whose path is relative: `create` does not load it, and says why and
// how to go on.
TEST_F(ModuleTrustTest, CreateLoadsNoModuleThatAnotherUserMayChange) {
  struct Row {
    const char* what;
    std::string module;  // as the store names it
    std::string why;
  };
  const fs::path theirs = ModuleAt(temp_.Path() / "theirs" / "mod.so");
  ASSERT_EQ(chown(theirs.c_str(), nobody_->uid, nobody_->gid), 0);
  const fs::path open = ModuleAt(temp_.Path() / "open" / "mod.so");
  fs::permissions(open, fs::perms::group_write, fs::perm_options::add);
  const fs::path folder = temp_.Path() / "their folder";
  const fs::path inTheirFolder = ModuleAt(folder / "mod.so");
  ASSERT_EQ(chown(folder.c_str(), nobody_->uid, nobody_->gid), 0);
  const fs::path here = ModuleAt(temp_.Path() / "here" / "mod.so");
  const Row rows[] = {
      {"another user's module", theirs.string(),
       User() + " owns it, not root" + kRunsAsYou + "use a module that you or root own"},
      {"a module that its group may write", open.string(),
       "its group (" + testing_support::GroupOf(open) + ") may write it (mode 0664)" + kRunsAsYou +
           "take that right away (chmod go-w " + open.string() +
           "), or use a module that you or root own"},
      {"a module in another user's folder", inTheirFolder.string(),
       "the folder " + folder.string() + " is owned by " + User() +
           ", not root, who could put other code there" + kRunsAsYou +
           "move the module to a folder of your own or root's"},
      {"a relative path, mod.so here", "mod.so",
       "a relative path, which would be looked for in whatever folder the process runs in, and "
       "its code would run as you; register it again by its full path"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const fs::path store = temp_.Path() / row.what / "registrations";
    Plant(store,
          fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
              fs::perms::others_read,
          row.module);
    UseStore(store);
    const testing_support::Setting mark("DD_STORE_MODULE_MARK", mark_.string());
    const Result r = Ddhost("create KernelInformation", here.parent_path().string());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ddhost: will not load the module " + testing_support::ShownPath(row.module) +
                         " that the registration store " + testing_support::ShownPath(store) +
                         " names: " + row.why + "\n");
    EXPECT_FALSE(fs::exists(mark_)) << "the module was loaded";
  }
}

// What `create` loads is the file it checked: a file put in the module's place once the module
// is open (the open of its walk, which the preloaded library sees; the loader's own opens it
// does not) is not what runs: the module is not loaded at all, and the line says so.
TEST_F(ModuleTrustTest, CreateLoadsTheFileItChecked) {
  const fs::path module = testing_support::CopyModule(temp_.Path() / "checked", "component.so");
  const fs::path other = ModuleAt(temp_.Path() / "other" / "mod.so");
  const fs::path store = temp_.Path() / "store" / "registrations";
  UseStore(store);
  ASSERT_EQ(Ddhost("register " + module.string()).status, 0);
  Result r;
  ASSERT_NO_FATAL_FAILURE(SwappedAtOpen(module, other, "create KernelInformation", &r));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "ddhost: will not load the module " + testing_support::ShownPath(module) +
                       " that the registration store " + testing_support::ShownPath(store) +
                       " names: " + Replaced(module) + "\n");
  EXPECT_FALSE(fs::exists(mark_)) << "the file put in the module's place was loaded";
}

// `register` loads the file it checked, as `create` does: a file put in the module's place once
// it is open is neither loaded nor registered, and nothing is made.
TEST_F(ModuleTrustTest, RegisterLoadsTheFileItChecked) {
  const fs::path module = ModuleAt(temp_.Path() / "checked" / "mod.so");
  const fs::path other = ModuleAt(temp_.Path() / "other" / "mod.so");
  const fs::path store = temp_.Path() / "store" / "registrations";
  UseStore(store);
  Result r;
  ASSERT_NO_FATAL_FAILURE(SwappedAtOpen(module, other, "register " + module.string(), &r));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "ddhost: will not register the module " + testing_support::ShownPath(module) +
                       " in the registration store " + testing_support::ShownPath(store) + ": " +
                       Replaced(module) + "\n");
  EXPECT_FALSE(fs::exists(mark_)) << "a module was loaded";
  EXPECT_FALSE(fs::exists(store.parent_path())) << "the store's folder was made";
}

// `register` reads the module's path as the system reads it: a ".." after a link leaves the
// folder the link leads to, not the link's own. A way through another user's folder that only
// the text hides is refused before anything is loaded or made.
TEST_F(ModuleTrustTest, RegisterRefusesAWayThatTheTextHides) {
  // R/lnk, root's, leads to theirs/sub; R/lnk/../evil.so is theirs/evil.so, which is nobody's,
  // in nobody's folder (the text would say R/evil.so, which is not there).
  const fs::path theirs = temp_.Path() / "theirs";
  const fs::path evil = ModuleAt(theirs / "evil.so");
  fs::create_directories(theirs / "sub");
  for (const fs::path& part : {theirs, theirs / "sub", evil})
    ASSERT_EQ(chown(part.c_str(), nobody_->uid, nobody_->gid), 0);
  fs::create_directories(temp_.Path() / "R");
  fs::create_symlink(theirs / "sub", temp_.Path() / "R" / "lnk");
  const fs::path given = temp_.Path() / "R" / "lnk" / ".." / "evil.so";
  const fs::path store = temp_.Path() / "store" / "registrations";
  UseStore(store);
  const testing_support::Setting mark("DD_STORE_MODULE_MARK", mark_.string());
  const std::vector<std::string> before = Tree(temp_.Path());
  const Result r = Ddhost("register " + given.string());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ddhost: will not register the module " + testing_support::ShownPath(given) +
                       " in the registration store " + testing_support::ShownPath(store) +
                       ": the folder " + theirs.string() + " is owned by " + User() +
                       ", not root, who could put other code there" + kRunsAsYou +
                       "move the module to a folder of your own or root's\n");
  EXPECT_FALSE(fs::exists(mark_)) << "the module was loaded";
  EXPECT_EQ(Tree(temp_.Path()), before);
}

// `register` of a relative path through a link and "..", all root's: the store names the path
// the module was loaded by (the link replaced by its target, no ".."), and `create` loads that
// file. A decoy stands where the text of the path would lead.
TEST_F(StoreTrustTest, RegisterNamesThePathItLoaded) {
  const fs::path module = ModuleAt(temp_.Path() / "b" / "mod.so");
  fs::create_directories(temp_.Path() / "b" / "c");
  fs::create_directories(temp_.Path() / "a");
  fs::create_symlink(temp_.Path() / "b" / "c", temp_.Path() / "a" / "link");
  std::ofstream(temp_.Path() / "a" / "mod.so") << "not a module\n";
  Result r = Ddhost("register a/link/../mod.so", temp_.Path().string());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "registered " + module.string() + " in " + store_.string() + "\n");
  EXPECT_EQ(testing_support::ById(Entries()),
            testing_support::ById(store_module::ClassesOf(module.string())));
  const testing_support::Setting mark("DD_STORE_MODULE_MARK", mark_.string());
  // The test module serves no class: loaded, it answers that it has none.
  r = Ddhost("create StoreModule.First");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("CLASS_E_CLASSNOTAVAILABLE"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(mark_)) << "the module was not loaded";
}

// A module path through the process file system names another file in each process that reads
// it: /proc/self/cwd/mod.so is the mod.so of whatever folder a process runs in, and /dev/fd
// leads there too. `create` does not load it, the platform does not register it, and `register`
// refuses it, each before any code of the module runs.
TEST_F(StoreTrustTest, AModulePathThroughTheProcessFileSystemIsRefused) {
  std::error_code error;
  ASSERT_EQ(fs::read_symlink("/dev/fd", error), "/proc/self/fd") << "/dev/fd as on this system";
  const fs::path here = ModuleAt(temp_.Path() / "here" / "mod.so").parent_path();
  const std::string why =
      "the way to it leads through /proc, the process file system, where a path names another "
      "file in every process that reads it, and its code would run as you; register the module "
      "by the path it leads to";
  const testing_support::Setting mark("DD_STORE_MODULE_MARK", mark_.string());
  int n = 0;
  for (const std::string path : {"/proc/self/cwd/mod.so", "/dev/fd/3/mod.so"}) {
    SCOPED_TRACE(path);
    const fs::path store = temp_.Path() / ("store" + std::to_string(++n)) / "registrations";
    Plant(store,
          fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
              fs::perms::others_read,
          path);
    UseStore(store);
    Result r = Ddhost("create KernelInformation", here.string());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ddhost: will not load the module " + testing_support::ShownPath(path) +
                         " that the registration store " + testing_support::ShownPath(store) +
                         " names: " + why + "\n");

    const platform::ClassRegistration c{
        platform::Guid::FromName("through /proc"), "Process.Class", path, "Both", {}, "1.0"};
    std::string reason;
    EXPECT_EQ(platform::RegisterClasses(std::span(&c, 1), &reason), E_ACCESSDENIED);
    EXPECT_EQ(reason, why);

    const std::vector<std::string> before = Tree(temp_.Path());
    r = Ddhost("register " + path, here.string());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ddhost: will not register the module " + testing_support::ShownPath(path) +
                         " in the registration store " + testing_support::ShownPath(store) + ": " +
                         why + "\n");
    EXPECT_EQ(Tree(temp_.Path()), before);
    EXPECT_FALSE(fs::exists(mark_)) << "the module was loaded";
  }
}

// `register` of a module that `create` would refuse is refused before the module is loaded, and
// nothing is made; the platform refuses it too, for a module that registers itself.
TEST_F(ModuleTrustTest, RegisterRefusesWhatCreateWouldRefuse) {
  const fs::path folder = temp_.Path() / "their folder";
  const fs::path module = ModuleAt(folder / "mod.so");
  ASSERT_EQ(chown(folder.c_str(), nobody_->uid, nobody_->gid), 0);
  const std::string why = "the folder " + folder.string() + " is owned by " + User() +
                          ", not root, who could put other code there" + kRunsAsYou +
                          "move the module to a folder of your own or root's";
  const fs::path store = temp_.Path() / "store" / "registrations";
  UseStore(store);
  const testing_support::Setting mark("DD_STORE_MODULE_MARK", mark_.string());
  const std::vector<std::string> before = Tree(temp_.Path());
  const Result r = Ddhost("register '" + module.string() + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ddhost: will not register the module " + testing_support::ShownPath(module) +
                       " in the registration store " + testing_support::ShownPath(store) + ": " +
                       why + "\n");
  EXPECT_FALSE(fs::exists(mark_)) << "the module was loaded";
  EXPECT_EQ(Tree(temp_.Path()), before);

  for (const std::string& path : {module.string(), std::string("mod.so")}) {
    SCOPED_TRACE(path);
    const platform::ClassRegistration c{
        platform::Guid::FromName("refused"), "Refused.Class", path, "Both", {}, "1.0"};
    std::string reason;
    EXPECT_EQ(platform::RegisterClasses(std::span(&c, 1), &reason), E_ACCESSDENIED);
    EXPECT_EQ(platform::LastStoreChangeRefusedModule(), path);
    EXPECT_EQ(platform::LastStoreChangeFailure(), reason);
    if (path.starts_with('/')) {
      EXPECT_EQ(reason, why);
    }
    EXPECT_EQ(Tree(temp_.Path()), before);
  }
}

// A module of root's, on a way of root's, serves another user: registered by that user into a
// store of its own, and created from there.
TEST_F(ModuleTrustTest, RootsModuleServesAnotherUser) {
  const std::string asNobody = testing_support::AsUserInShell(*nobody_);
  const fs::path module = ModuleAt(temp_.Path() / "roots" / "mod.so");
  const fs::path own = temp_.Path() / "nobody";
  fs::create_directories(own);
  ASSERT_EQ(chown(own.c_str(), nobody_->uid, nobody_->gid), 0);
  UseStore(own / "registrations");
  Result r = Ddhost("register " + module.string(), {}, {}, {}, asNobody);
  ASSERT_EQ(r.status, 0) << r.err;
  // The mark lies where the other user may make it.
  const fs::path loaded = own / "mark";
  const testing_support::Setting mark("DD_STORE_MODULE_MARK", loaded.string());
  // The test module serves no class: loaded, it answers that it has none.
  r = Ddhost("create StoreModule.First", {}, {}, {}, asNobody);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("CLASS_E_CLASSNOTAVAILABLE"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(loaded)) << "the module was not loaded";
}

// A module whose RPATH or RUNPATH finds a library of its own beside it ($ORIGIN) gets, when
// `create` loads it, the library that the loader alone gives it (as when a user names the module,
// --module), in the loader's order: along an RPATH before LD_LIBRARY_PATH, along LD_LIBRARY_PATH
// before a RUNPATH, whether the library gives itself a name (DT_SONAME) or none.
TEST_F(StoreTrustTest, CreateLoadsTheLibrariesTheLoaderFinds) {
  struct Row {
    const char* module;
    const char* library;
    bool elsewhere;    // another library of that name lies on LD_LIBRARY_PATH
    std::string mark;  // the library loaded
  };
  const Row rows[] = {
      {"origin_rpath_module.so", "libdep.so", true, "beside\n"},
      {"origin_runpath_module.so", "libdep.so", true, "other\n"},
      {"origin_runpath_module.so", "libdep.so", false, "beside\n"},
      {"origin_plain_module.so", "libplain.so", false, "beside\n"},
      {"origin_plain_module.so", "libplain.so", true, "other\n"},
  };
  const std::string built = std::string(DD_BIN_DIR) + "/origin/";
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.module) + (row.elsewhere ? ", another library elsewhere" : ""));
    const fs::path folder = temp_.Path() / ("row" + std::to_string(++n));
    const fs::path elsewhere = temp_.Path() / ("elsewhere" + std::to_string(n));
    fs::create_directories(folder);
    fs::create_directories(elsewhere);
    const fs::path module = folder / row.module;
    fs::copy_file(built + row.module, module);
    fs::copy_file(built + row.library, folder / row.library);
    if (row.elsewhere) fs::copy_file(built + "other/" + row.library, elsewhere / row.library);
    const fs::path store = folder / "registrations";
    Plant(store,
          fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
              fs::perms::others_read,
          module.string());
    UseStore(store);
    const fs::path mark = folder / "mark";
    const testing_support::Setting marking("DD_ORIGIN_MARK", mark.string());
    const testing_support::Setting path("LD_LIBRARY_PATH", elsewhere.string());
    // The loader alone: the module is no component, so ddhost refuses it once loaded.
    const Result alone = Ddhost("--module " + module.string());
    EXPECT_NE(alone.status, 0);
    ASSERT_EQ(testing_support::ReadFile(mark.string()), row.mark) << alone.err;
    fs::remove(mark);
    const Result r = Ddhost("create KernelInformation");
    EXPECT_EQ(r.status, 1);
    // Loaded, the module serves no class, and says which library answered it.
    const char* answer = row.mark == "beside\n" ? "CLASS_E_CLASSNOTAVAILABLE" : "E_UNEXPECTED";
    EXPECT_NE(r.err.find(answer), std::string::npos) << r.err;
    EXPECT_EQ(testing_support::ReadFile(mark.string()), row.mark);
  }
}

}  // namespace
