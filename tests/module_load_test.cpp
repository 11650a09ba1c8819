// How a module that a registration store names is loaded, as any host loads it through the
// platform: by the path its walk checked, the file that the loader mapped compared with the file
// checked before any of its classes is used, no descriptor kept; the libraries it needs from its
// own folder held to the same rule; and the path the component registers itself by.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ddhost_process.h"
#include "load_observing.h"
#include "module_copy.h"
#include "other_user.h"
#include "platform/com.h"
#include "platform/mapped_file.h"
#include "platform/registration_store.h"
#include "platform/trust/module_file.h"
#include "platform/trust/search_list.h"
#include "refhost/identity.h"
#include "search_object.h"
#include "store_fixture.h"
#include "store_module/classes.h"
#include "store_processes.h"
#include "store_trust.h"

namespace {

namespace fs = std::filesystem;

// How many descriptors this process has open.
int OpenDescriptors() {
  int count = 0;
  for (auto i = fs::directory_iterator("/proc/self/fd"); i != fs::directory_iterator(); ++i)
    ++count;
  return count;
}

// How many objects the loader holds.
int LoadedObjects() {
  int count = 0;
  dl_iterate_phdr(
      [](dl_phdr_info*, std::size_t, void* data) {
        ++*static_cast<int*>(data);
        return 0;
      },
      &count);
  return count;
}

// Creates a class of the module at `module` through the registration store's loading, as a host
// does: its code, and what went wrong in *why.
HRESULT CreateFrom(const fs::path& module, std::string* why) {
  platform::ClassRegistration entry = store_module::ClassesOf(module.string()).front();
  platform::ComPtr<platform::IUnknown> object;
  platform::ModuleLoadError error;
  const HRESULT hr =
      platform::CreateRegisteredInstance(entry, platform::IUnknown::iid, object.put_void(), &error);
  *why = error.reason;
  return hr;
}

class ModuleLoadTest : public ::testing::Test {
 protected:
  // A copy of the store's test module (which serves no class) in the test's folder `folder`.
  fs::path ModuleIn(const std::string& folder) {
    return testing_support::StoreModuleCopy(temp_.Path() / folder);
  }
  testing_support::TempFolder temp_;
};

// A module created twice is loaded once, and no descriptor is kept for it. Another file put at
// its path since is not what the loader hands out for that path (the one it loaded): its
// classes are not used, and the line says how to load the new one.
TEST_F(ModuleLoadTest, AModuleIsLoadedOnceAndKeepsNoDescriptor) {
  const fs::path module = ModuleIn("module");
  std::string why;
  const int descriptors = OpenDescriptors();
  ASSERT_EQ(CreateFrom(module, &why), CLASS_E_CLASSNOTAVAILABLE) << why;
  EXPECT_EQ(OpenDescriptors(), descriptors) << "a descriptor was kept for the module";
  const int objects = LoadedObjects();
  EXPECT_EQ(CreateFrom(module, &why), CLASS_E_CLASSNOTAVAILABLE) << why;
  EXPECT_EQ(LoadedObjects(), objects) << "the module was loaded again";
  EXPECT_EQ(OpenDescriptors(), descriptors) << "a descriptor was kept for the module";

  fs::rename(ModuleIn("other"), module);
  EXPECT_EQ(CreateFrom(module, &why), E_ACCESSDENIED);
  EXPECT_EQ(why, "the file at " + module.string() +
                     " was replaced since this process loaded it, and the loader keeps the file it "
                     "loaded for that path, so its classes are not used; restart the host to load "
                     "the new one");
}

// The file to put at `swap_at` (in the place of the one there, if any) as the module at
// `swap_when` is handed to the loader, after its checks (the observer of loads takes no
// context).
fs::path swap_when, swap_at, swap_with;
void SwapAtLoading(platform::ModuleLoad step, const std::string& path) {
  if (step == platform::ModuleLoad::Loading && path == swap_when.string())
    std::rename(swap_with.c_str(), swap_at.c_str());
}

using testing_support::Observing;

// A file put in the module's place after its checks, just before the loader opens it: the
// loader maps that file, whose code runs as it loads, but none of its classes is used.
TEST_F(ModuleLoadTest, AFileOtherThanTheOneCheckedServesNoClass) {
  swap_at = swap_when = ModuleIn("module");
  swap_with = ModuleIn("other");
  const fs::path mark = temp_.Path() / "mark";
  const testing_support::Setting marking("DD_STORE_MODULE_MARK", mark.string());
  std::string why;
  HRESULT hr = S_OK;
  {
    const Observing swapping(&SwapAtLoading);
    hr = CreateFrom(swap_at, &why);
  }
  ASSERT_FALSE(fs::exists(swap_with)) << "no other file was put in the module's place";
  EXPECT_EQ(hr, E_ACCESSDENIED);
  EXPECT_EQ(why, "the loader mapped another file than the one checked at " + swap_at.string() +
                     " (it was replaced while it was loaded), so its classes are not used; restart "
                     "the host to load the file there now");
  EXPECT_TRUE(fs::exists(mark)) << "the loader did not take the other file";
}

// A library put where the loader looks after the checks, as the module is handed to the loader,
// which the loader then takes: the module needs libextra.so, which its RUNPATH finds in its
// second folder, b; the loader looks in the first folder, a, first: there, a folder that was not
// there at the checks now holds another, another user's; or, where a is there, in the processor
// level subfolder of a that the loader tries first. Its code runs as it loads, but the module's
// classes are not used, and the line names the file and whose it is.
TEST_F(ModuleLoadTest, ALibraryPutWhereTheLoaderLooksSinceTheChecksServesNoClass) {
  const std::optional<testing_support::OtherUser> nobody = testing_support::Nobody();
  if (!nobody) GTEST_SKIP() << testing_support::kNoOtherUser;
  std::vector<std::string> places = {""};
  if (!platform::LevelSubfolders().empty()) places.push_back(platform::LevelSubfolders().front());
  int n = 0;
  for (const std::string& place : places) {
    SCOPED_TRACE(place.empty() ? "the folder itself" : place);
    const fs::path folder = temp_.Path() / ("module" + std::to_string(++n));
    swap_when = folder / "m.so";
    swap_at = place.empty() ? folder / "a" : folder / "a" / place;
    swap_with = temp_.Path() / ("later" + std::to_string(n));
    if (!place.empty()) fs::create_directories(swap_at.parent_path());
    ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(
        swap_when,
        {"m.so", {"libextra.so"}, testing_support::List::Runpath, "$ORIGIN/a:$ORIGIN/b"}));
    ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(
        folder / "b" / "libextra.so", {"libextra.so", {}, testing_support::List::None, {}}));
    ASSERT_NO_FATAL_FAILURE(testing_support::WriteSearchObject(
        swap_with / "libextra.so", {"libextra.so", {}, testing_support::List::None, {}}));
    ASSERT_EQ(chown((swap_with / "libextra.so").c_str(), nobody->uid, nobody->gid), 0);
    const fs::path mark = temp_.Path() / ("mark" + std::to_string(n));
    const testing_support::Setting marking("DD_ORIGIN_LOADED", mark.string());
    const testing_support::ChildChange loaded =
        testing_support::ChangeAs(std::nullopt, [](std::string* why) {
          const Observing swapping(&SwapAtLoading);
          void* handle = nullptr;
          return platform::OpenRegisteredModule(swap_when.string(), &handle, why);
        });
    ASSERT_FALSE(fs::exists(swap_with)) << "no folder was put where the loader looks";
    EXPECT_EQ(loaded.hr, E_ACCESSDENIED);
    const fs::path taken = swap_at / "libextra.so";
    EXPECT_EQ(loaded.why, testing_support::HeldOfNobody(taken.string(), *nobody, true));
    EXPECT_EQ(testing_support::ReadFile(mark.string()),
              taken.string() + "\n" + swap_when.string() + "\n")
        << "the loader did not take the library put there";
  }
}

// A host that creates classes of a few hundred modules, each a file of its own, is not held
// back by its limit of open descriptors: none is kept for a module.
TEST_F(ModuleLoadTest, AHostLoadsHundredsOfModulesWithFewDescriptors) {
  constexpr int kModules = 300;
  constexpr rlim_t kDescriptors = 64;
  std::vector<fs::path> modules;
  for (int n = 0; n < kModules; ++n) modules.push_back(ModuleIn("module" + std::to_string(n)));
  testing_support::Gate gate;
  testing_support::ChangeInChild host(
      [&modules](std::string* why) -> HRESULT {
        const rlimit limit{kDescriptors, kDescriptors};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return *why = "cannot set the limit", E_FAIL;
        for (const fs::path& module : modules) {
          const HRESULT hr = CreateFrom(module, why);
          if (hr != CLASS_E_CLASSNOTAVAILABLE)
            return *why = module.string() + ": " + *why, FAILED(hr) ? hr : E_UNEXPECTED;
        }
        return S_OK;
      },
      gate);
  gate.Open();
  const testing_support::ChildChange created = host.Wait();
  EXPECT_EQ(created.exit, 0) << created.why;
  EXPECT_EQ(created.hr, S_OK) << platform::DescribeResult(created.hr) << ": " << created.why;
}

// A module whose RPATH or RUNPATH finds a library of its own beside it ($ORIGIN) gets that
// library, which is held to the module's rule: one that another user owns or may write fails the
// load, named, before any code of it runs; a text in its place, at which the loader stops before
// it maps anything, fails the load, named as a text. Each load is
// made in a process of its own, where no library of that name is loaded yet.
TEST_F(ModuleLoadTest, TheLibrariesBesideAModuleAreHeldToItsRule) {
  const std::optional<testing_support::OtherUser> nobody = testing_support::Nobody();
  if (!nobody) GTEST_SKIP() << testing_support::kNoOtherUser;
  struct Row {
    const char* what;
    std::function<void(const fs::path& library)> make;  // after the copy beside the module
    HRESULT hr;
    std::function<std::string(const fs::path& library)> why;  // where the load fails
    std::string mark;
  };
  const std::string user = "user nobody (uid " + std::to_string(nobody->uid) + ")";
  const std::string runs = ", and its code would run as you; ";
  const auto its = [](const fs::path& library) {
    return "its library libdep.so at " + library.string() + ": ";
  };
  std::string list;  // the module's own search list, as a line names it
  const Row rows[] = {
      {"root's, that no one else may write", [](const fs::path&) {}, CLASS_E_CLASSNOTAVAILABLE,
       [](const fs::path&) { return std::string(); }, "beside\n"},
      {"another user's",
       [&nobody](const fs::path& library) {
         ASSERT_EQ(chown(library.c_str(), nobody->uid, nobody->gid), 0);
       },
       E_ACCESSDENIED,
       [&](const fs::path& library) {
         return its(library) + user + " owns it, not root" + runs +
                "use a library that you or root own";
       },
       ""},
      {"one its group may write",
       [](const fs::path& library) {
         fs::permissions(library, fs::perms::group_write, fs::perm_options::add);
       },
       E_ACCESSDENIED,
       [&](const fs::path& library) {
         return its(library) + "its group (" + testing_support::GroupOf(library) +
                ") may write it (mode 0775)" + runs + "take that right away (chmod go-w " +
                library.string() + "), or use a library that you or root own";
       },
       ""},
      {"that is a text", [](const fs::path& library) { std::ofstream(library) << "no library\n"; },
       CO_E_DLLNOTFOUND,
       [&](const fs::path& library) {
         return "it needs libdep.so, and the only file of that name where the loader looks for it "
                "is one at which it stops: " +
                library.string() + ", found along the " + list +
                " of the module (a text, not a library: a linker script, say, which only the link "
                "editor reads); so the loader would refuse the module too; put a libdep.so of "
                "this machine where its search list names";
       },
       ""},
  };
  int n = 0;
  for (const char* module : {"origin_rpath_module.so", "origin_runpath_module.so"}) {
    list = module == std::string("origin_rpath_module.so") ? "RPATH (DT_RPATH)"
                                                           : "RUNPATH (DT_RUNPATH)";
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(module) + ", a library " + row.what);
      const fs::path folder = temp_.Path() / ("row" + std::to_string(++n));
      fs::create_directories(folder);
      const std::string built = std::string(DD_BIN_DIR) + "/origin/";
      fs::copy_file(built + module, folder / module);
      const fs::path library = folder / "libdep.so";
      fs::copy_file(built + "libdep.so", library);
      row.make(library);
      ASSERT_FALSE(HasFatalFailure());
      const fs::path mark = folder / "mark";
      const testing_support::Setting marking("DD_ORIGIN_MARK", mark.string());
      testing_support::Gate gate;
      testing_support::ChangeInChild host(
          [&folder, module](std::string* reason) {
            // Loaded, the module asks its library which it is: CLASS_E_CLASSNOTAVAILABLE from
            // the one beside it.
            void* handle = nullptr;
            const HRESULT hr =
                platform::OpenRegisteredModule((folder / module).string(), &handle, reason);
            if (FAILED(hr)) return hr;
            const auto get =
                reinterpret_cast<platform::DllGetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
            void* object = nullptr;
            return get ? get(platform::Guid{}, platform::IUnknown::iid, &object) : E_NOINTERFACE;
          },
          gate);
      gate.Open();
      const testing_support::ChildChange loaded = host.Wait();
      EXPECT_EQ(loaded.hr, row.hr) << loaded.why;
      if (row.hr != CLASS_E_CLASSNOTAVAILABLE) {
        EXPECT_EQ(loaded.why, row.why(library));
      }
      EXPECT_EQ(testing_support::ReadFile(mark.string()), row.mark);
    }
  }
}

// The file the loader mapped and the file checked are compared as the process's list of mappings
// shows each: the same file only with the same device, major and minor, and inode; where either
// shows no file (inode 0, or no mapping there), that tells nothing.
TEST(MappedFileTest, TwoMappingsShowOneFileOnlyWithTheSameDeviceAndInode) {
  using platform::MappingMatch;
  const platform::Mapping file{0x1000, 0x2000, 8, 1, 4242, "/opt/dd/m.so"};
  const auto with = [&file](unsigned major, unsigned minor, std::uint64_t inode) {
    platform::Mapping other = file;
    other.major = major, other.minor = minor, other.inode = inode;
    return std::optional(other);
  };
  struct Row {
    const char* what;
    std::optional<platform::Mapping> loaded, checked;
    MappingMatch same;
  };
  const Row rows[] = {
      {"the same device and inode", file, with(8, 1, 4242), MappingMatch::Same},
      {"another inode", file, with(8, 1, 4243), MappingMatch::Other},
      {"the same inode on another device", file, with(9, 1, 4242), MappingMatch::Other},
      {"the same inode on another minor device", file, with(8, 2, 4242), MappingMatch::Other},
      {"no file where it was loaded", with(0, 0, 0), with(0, 0, 0), MappingMatch::Unknown},
      {"no file where the checked one was mapped", file, with(8, 1, 0), MappingMatch::Unknown},
      {"no mapping where it was loaded", std::nullopt, file, MappingMatch::Unknown},
      {"no mapping of the checked file", file, std::nullopt, MappingMatch::Unknown},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(platform::CompareMappings(row.loaded, row.checked), row.same);
  }
}

// Where the process's list of mappings cannot be read (no /proc), the files that the objects the
// process holds were mapped from cannot be told: the module is not loaded, and the line says why.
TEST_F(ModuleLoadTest, WhereTheMappingsCannotBeReadTheModuleIsNotUsed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs a mount namespace of its own: running as root";
  const fs::path module = ModuleIn("module");
  testing_support::Gate gate;
  testing_support::ChangeInChild host(
      [&module](std::string* why) -> HRESULT {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            umount2("/proc", MNT_DETACH) != 0)
          return *why = "no mount namespace of its own", S_FALSE;
        void* handle = nullptr;
        return platform::OpenRegisteredModule(module.string(), &handle, why);
      },
      gate);
  gate.Open();
  const testing_support::ChildChange loaded = host.Wait();
  if (loaded.hr == S_FALSE) GTEST_SKIP() << loaded.why;
  EXPECT_EQ(loaded.hr, E_ACCESSDENIED);
  EXPECT_EQ(loaded.why,
            "cannot tell which files the libraries of the process were mapped from: cannot read "
            "/proc/self/maps: No such file or directory; restart the host and try again");
}

class ComponentRegistrationTest : public testing_support::StoreTest {};

// The component registers itself by the path the loader was given for it, read as the system
// reads it: a ".." after a link leaves the folder the link leads to, and the store names the
// module's own file.
TEST_F(ComponentRegistrationTest, ItRegistersThePathAsTheSystemReadsIt) {
  const fs::path module = testing_support::CopyModule(temp_.Path() / "b", "component.so");
  fs::create_directories(temp_.Path() / "b" / "c");
  fs::create_directories(temp_.Path() / "a");
  fs::create_symlink(temp_.Path() / "b" / "c", temp_.Path() / "a" / "link");
  const auto component =
      testing_support::LoadModule((temp_.Path() / "a" / "link" / ".." / "component.so").string());
  ASSERT_TRUE(component);
  ASSERT_EQ(refhost::RegisterServer(*component), S_OK) << platform::LastStoreChangeFailure();
  const std::vector<platform::ClassRegistration> entries = Entries();
  ASSERT_FALSE(entries.empty());
  for (const platform::ClassRegistration& c : entries) EXPECT_EQ(c.module, module.string());
}

// A file put in the component's place since it was loaded is not what it registers: nothing
// is registered.
TEST_F(ComponentRegistrationTest, ItRegistersNoFileButItsOwn) {
  const fs::path module = testing_support::CopyModule(temp_.Path() / "module", "component.so");
  const auto component = testing_support::LoadModule(module.string());
  ASSERT_TRUE(component);
  fs::rename(testing_support::CopyModule(temp_.Path() / "other", "component.so"), module);
  EXPECT_EQ(refhost::RegisterServer(*component), E_ACCESSDENIED);
  EXPECT_FALSE(fs::exists(store_)) << "a store was made";
}

}  // namespace
