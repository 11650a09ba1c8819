// Self-registration: the module's entries in the registration store, creation by class id
// through the store, and a store that cannot be written or read.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "ddhost_process.h"
#include "fixture.h"
#include "frame/component.h"
#include "module_copy.h"
#include "platform/com.h"
#include "platform/registration_store.h"
#include "refhost/identity.h"
#include "store_fixture.h"

namespace {

using platform::ClassRegistration;
using platform::ComPtr;
using testing_support::Module;
using testing_support::ReadFile;

// Every test works on a store of its own in a temporary folder.
using RegistrationTest = testing_support::StoreTest;

// The store path comes from DD_REGISTRATION_STORE first; unset or empty, it is the one below
// the configuration folder.
TEST_F(RegistrationTest, StorePathComesFromTheEnvironmentFirst) {
  EXPECT_EQ(platform::RegistrationStorePath(), store_.string());
  const testing_support::Setting config("XDG_CONFIG_HOME", temp_.Path().string());
  const std::string configured = (temp_.Path() / "ddplatform" / "registrations").string();
  setenv("DD_REGISTRATION_STORE", "", 1);
  EXPECT_EQ(platform::RegistrationStorePath(), configured) << "set, but empty";
  unsetenv("DD_REGISTRATION_STORE");
  EXPECT_EQ(platform::RegistrationStorePath(), configured);
}

TEST_F(RegistrationTest, RegisterCreateByIdAndUnregister) {
  ASSERT_EQ(refhost::RegisterServer(Module()), S_OK);
  std::vector<ClassRegistration> entries = Entries();
  ASSERT_EQ(entries.size(), 2u);
  const std::string module =
      std::filesystem::path(testing_support::BuiltModulePath()).lexically_normal().string();
  const std::pair<platform::Guid, std::string> classes[] = {
      {frame::CLSID_KernelInformation, "ZUZEVER26190401.KernelInformation"},
      {frame::CLSID_DDDataModel, "ZUZEVER26190401.DDDataModel"},
  };
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].clsid, classes[i].first);
    EXPECT_EQ(entries[i].name, classes[i].second);
    EXPECT_EQ(entries[i].module, module);
    EXPECT_EQ(entries[i].threading, "Apartment");
    EXPECT_EQ(entries[i].typelib, frame::LIBID_Component);
    EXPECT_EQ(entries[i].typelib_version, "1.0");
  }

  ComPtr<host::IKernelInformation> info;
  ASSERT_EQ(platform::CreateInstance(frame::CLSID_KernelInformation, &info), S_OK);
  std::string name;
  ASSERT_EQ(info->get_DeviceName(&name), S_OK);
  EXPECT_EQ(name, "7720T V04.01");
  ComPtr<host::IDDDataModel> model;
  EXPECT_EQ(platform::CreateInstance(frame::CLSID_DDDataModel, &model), S_OK);

  ASSERT_EQ(refhost::UnregisterServer(Module()), S_OK);
  EXPECT_TRUE(Entries().empty());
  EXPECT_EQ(platform::CreateInstance(frame::CLSID_KernelInformation, &info), REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(info);
  EXPECT_TRUE(Strays().empty());
}

// Registering again, from another copy of the module, leaves one entry per class, and the
// class is then created from the module last registered.
TEST_F(RegistrationTest, RegisteringAgainReplacesTheEntries) {
  ASSERT_EQ(refhost::RegisterServer(Module()), S_OK);
  ASSERT_EQ(refhost::RegisterServer(Module()), S_OK);
  EXPECT_EQ(Entries().size(), 2u);

  std::filesystem::path folder = temp_.Path() / "other place";
  auto copy = testing_support::LoadModule(testing_support::CopyModule(folder, "copy.so").string());
  ASSERT_TRUE(copy);
  ASSERT_EQ(refhost::RegisterServer(*copy), S_OK);
  std::vector<ClassRegistration> entries = Entries();
  ASSERT_EQ(entries.size(), 2u);
  for (const ClassRegistration& e : entries) EXPECT_EQ(e.module, (folder / "copy.so").string());

  ComPtr<host::IKernelInformation> info;
  ASSERT_EQ(platform::CreateInstance(frame::CLSID_KernelInformation, &info), S_OK);
  std::string path;
  ASSERT_EQ(info->get_ServerPath(&path), S_OK);
  EXPECT_EQ(path, folder.string());
}

// An unregister of classes the store does not hold changes nothing, and makes nothing: no
// store, and no lock file, as it takes no lock.
TEST_F(RegistrationTest, UnregisteringWhatIsNotRegisteredChangesNothing) {
  const std::filesystem::path lock = store_.string() + platform::kRegistrationLockSuffix;
  ASSERT_EQ(refhost::UnregisterServer(Module()), S_FALSE);
  EXPECT_FALSE(std::filesystem::exists(store_)) << "no store is made for nothing";
  EXPECT_FALSE(std::filesystem::exists(lock));

  const ClassRegistration other{platform::Guid::FromName("another class"),
                                "Other.Class",
                                "/opt/other module.so",
                                "Both",
                                platform::Guid{},
                                "2.1"};
  ASSERT_EQ(platform::RegisterClasses(std::span(&other, 1)), S_OK);
  ASSERT_TRUE(std::filesystem::remove(lock));
  const std::string before = ReadFile(store_);
  ASSERT_EQ(refhost::UnregisterServer(Module()), S_FALSE);
  EXPECT_EQ(ReadFile(store_), before);
  EXPECT_EQ(Entries(), std::vector<ClassRegistration>{other});
  EXPECT_FALSE(std::filesystem::exists(lock));
}

// An unregister that fails removes nothing, and says it removed nothing: the store still holds
// the classes, and LastStoreChangeRemoved is empty, whether the change stopped before its edit
// (a folder where its lock file goes) or after it (its write failed).
TEST_F(RegistrationTest, AnUnregisterThatFailsRemovesNothing) {
  const ClassRegistration held{
      platform::Guid::FromName("held"), "Held", "/held/module.so", "Both", {}, "1.0"};
  const std::filesystem::path lock = store_.string() + platform::kRegistrationLockSuffix;
  struct Row {
    const char* what;
    std::function<void()> set, reset;
    std::string why;
  };
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto handler = SIG_DFL;
  const Row rows[] = {
      {"a folder at the lock file's name",
       [&] {
         std::filesystem::remove(lock);
         std::filesystem::create_directory(lock);
       },
       [&] { std::filesystem::remove(lock); },
       "its lock file registrations.lock is a directory, not a regular file"},
      {"a write that fails",
       [&] {
         handler = std::signal(SIGXFSZ, SIG_IGN);
         const rlimit none{0, old.rlim_max};
         setrlimit(RLIMIT_FSIZE, &none);
       },
       [&] {
         setrlimit(RLIMIT_FSIZE, &old);
         std::signal(SIGXFSZ, handler);
       },
       "cannot write its temporary file registrations.new-*: File too large"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_EQ(platform::RegisterClasses(std::span(&held, 1)), S_OK);
    row.set();
    std::string why;
    const HRESULT hr = platform::UnregisterClasses(std::span(&held.clsid, 1), &why);
    const std::vector<ClassRegistration> removed = platform::LastStoreChangeRemoved();
    row.reset();
    EXPECT_EQ(hr, REGDB_E_WRITEREGDB);
    EXPECT_EQ(testing_support::WithDrawnLettersAsStar(why), row.why);
    EXPECT_EQ(removed, std::vector<ClassRegistration>{});
    EXPECT_EQ(Entries(), std::vector<ClassRegistration>{held});
  }
}

TEST_F(RegistrationTest, AStoreThatCannotBeWrittenIsAClearFailure) {
  std::ofstream(temp_.Path() / "a file") << "not a folder";
  UseStore(temp_.Path() / "a file" / "registrations");
  EXPECT_EQ(refhost::RegisterServer(Module()), REGDB_E_WRITEREGDB);
  // The module's export hands back the code; the store keeps why for its caller.
  EXPECT_EQ(platform::LastStoreChangeFailure(), "cannot make its folder: Not a directory");
  EXPECT_EQ(ReadFile(temp_.Path() / "a file"), "not a folder");
}

// A write that fails half way (here: the file size limit) leaves the store as it was and no
// temporary file behind.
TEST_F(RegistrationTest, AFailedWriteLeavesTheStoreWhole) {
  const ClassRegistration other{platform::Guid::FromName("another class"),
                                "Other.Class",
                                "/opt/other.so",
                                "Apartment",
                                platform::Guid{},
                                "1.0"};
  ASSERT_EQ(platform::RegisterClasses(std::span(&other, 1)), S_OK);
  const std::string before = ReadFile(store_);

  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = before.size() + 10;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  HRESULT hr = refhost::RegisterServer(Module());
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_EQ(hr, REGDB_E_WRITEREGDB);
  EXPECT_EQ(ReadFile(store_), before);
  EXPECT_TRUE(Strays().empty());
}

TEST_F(RegistrationTest, AMalformedStoreIsReportedAndLeftAlone) {
  std::filesystem::create_directories(store_.parent_path());
  std::ofstream(store_) << "{not an id}\tname\n";
  const std::string before = ReadFile(store_);
  EXPECT_EQ(refhost::RegisterServer(Module()), REGDB_E_READREGDB);
  EXPECT_EQ(refhost::UnregisterServer(Module()), REGDB_E_READREGDB);
  // Called in the process, the store's functions say why.
  const ClassRegistration entry{platform::Guid::FromName("a"), "A", "/a.so", "Both", {}, "1.0"};
  const std::string malformed = "line 1: expected 6 fields separated by tabs, not 2";
  std::string why;
  EXPECT_EQ(platform::RegisterClasses(std::span(&entry, 1), &why), REGDB_E_READREGDB);
  EXPECT_EQ(why, malformed);
  why.clear();
  EXPECT_EQ(platform::UnregisterClasses(std::span(&entry.clsid, 1), &why), REGDB_E_READREGDB);
  EXPECT_EQ(why, malformed);
  EXPECT_EQ(ReadFile(store_), before);
  ComPtr<host::IKernelInformation> info;
  EXPECT_EQ(platform::CreateInstance(frame::CLSID_KernelInformation, &info), REGDB_E_READREGDB);
}

// A field holding what separates fields and lines, or backslashes, comes back as it was, and
// every class stays one line of the store. A backslash that escapes nothing, as a store written
// by hand may hold, stands for itself.
TEST_F(RegistrationTest, FieldsComeBackWhateverTheyHold) {
  const ClassRegistration entries[] = {
      {platform::Guid::FromName("a"),
       "Name\twith tab",
       "/line\nbreak.so",
       "Apart\rment",
       {},
       "1.0"},
      {platform::Guid::FromName("b"), "Name", "/back\\slash\\n/\\\\.so", "Both", {}, "1\\"},
  };
  ASSERT_EQ(platform::RegisterClasses(entries), S_OK);
  EXPECT_EQ(Entries(), std::vector<ClassRegistration>(std::begin(entries), std::end(entries)));
  std::istringstream text(ReadFile(store_));
  int classes = 0;
  for (std::string line; std::getline(text, line);) classes += !line.starts_with("#");
  EXPECT_EQ(classes, 2) << "one line per class";

  std::ofstream(store_, std::ios::binary)
      << platform::Guid::FromName("c").ToString() << "\tName\tC:\\dir\\module.so\tBoth\t"
      << platform::Guid{}.ToString() << "\t1.0\n";
  const std::vector<ClassRegistration> read = Entries();
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].module, "C:\\dir\\module.so");
}

// A store is read up to 1 MiB: one of exactly that size is read whole, a byte more is refused.
TEST_F(RegistrationTest, AStoreIsReadUpToItsBound) {
  const ClassRegistration entry{
      platform::Guid::FromName("last"), "Last.Class", "/last.so", "Both", {}, "1.0"};
  ASSERT_EQ(platform::RegisterClasses(std::span(&entry, 1)), S_OK);
  const std::string written = ReadFile(store_);
  ASSERT_LT(written.size(), platform::kRegistrationStoreLimit);
  const std::string filler(platform::kRegistrationStoreLimit - written.size() - 1, '#');
  std::ofstream(store_, std::ios::binary) << filler << "\n" << written;
  ASSERT_EQ(std::filesystem::file_size(store_), platform::kRegistrationStoreLimit);
  EXPECT_EQ(Entries(), std::vector<ClassRegistration>{entry});

  std::ofstream(store_, std::ios::binary) << filler << "#\n" << written;
  std::vector<ClassRegistration> read;
  std::string why;
  EXPECT_EQ(platform::ReadRegistrations(&read, &why), REGDB_E_READREGDB);
  EXPECT_EQ(why,
            "larger than 1 MiB, the most a registration store may hold; move it aside, or remove "
            "classes from it by hand, to use it again");
  EXPECT_TRUE(read.empty());
}

// No change writes a store larger than every reader takes: one that brings the store to
// exactly 1 MiB is written, one that would bring it a byte past fails and leaves it byte for
// byte, through the store's functions as through ddhost's register. The store can still be
// read, listed and changed afterwards.
TEST_F(RegistrationTest, AChangeNeverWritesAStoreNoReaderTakes) {
  ClassRegistration big{platform::Guid::FromName("big"), "", "/big.so", "Both", {}, "1.0"};
  ClassRegistration small{platform::Guid::FromName("small"), "Small", "/s.so", "Both", {}, "1.0"};
  ASSERT_EQ(platform::RegisterClasses(std::span(&big, 1)), S_OK);
  const std::size_t alone = std::filesystem::file_size(store_);
  ASSERT_EQ(platform::RegisterClasses(std::span(&small, 1)), S_OK);
  const std::size_t line = std::filesystem::file_size(store_) - alone;  // small's line
  big.name.assign(platform::kRegistrationStoreLimit - alone - line, 'n');
  ASSERT_EQ(platform::RegisterClasses(std::span(&big, 1)), S_OK);
  ASSERT_EQ(std::filesystem::file_size(store_), platform::kRegistrationStoreLimit);
  ASSERT_EQ(platform::UnregisterClasses(std::span(&small.clsid, 1)), S_OK);

  const std::string before = ReadFile(store_);
  const std::string why =
      "the store would be larger than 1 MiB, the most a registration store "
      "may hold";
  small.module += "x";  // one byte more than there is room for
  std::string given;
  EXPECT_EQ(platform::RegisterClasses(std::span(&small, 1), &given), REGDB_E_WRITEREGDB);
  EXPECT_EQ(given, why);
  EXPECT_EQ(ReadFile(store_), before);

  testing_support::Result r = testing_support::Ddhost("register");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "ddhost: cannot change the registration store " +
                       testing_support::ShownPath(store_) + ": " + why + "\n");
  EXPECT_EQ(ReadFile(store_), before);
  EXPECT_TRUE(Strays().empty());
  r = testing_support::Ddhost("registrations");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Entries(), std::vector<ClassRegistration>{big});
}

// What a change leaves for LastStoreChangeFailure and LastStoreChangeRemoved belongs to the
// thread that made it, and the next change on that thread replaces it: a success clears a
// failure; a failure, a register or an unregister that found nothing clears what an unregister
// removed.
TEST_F(RegistrationTest, TheLastChangeIsTheThreadsOwnAndTheNextReplacesIt) {
  const ClassRegistration held{
      platform::Guid::FromName("held"), "Held", "/held/module.so", "Both", {}, "1.0"};
  auto elsewhere = [](std::string* failure, std::vector<ClassRegistration>* removed) {
    std::thread([=] {
      *failure = platform::LastStoreChangeFailure();
      *removed = platform::LastStoreChangeRemoved();
    }).join();
  };
  std::string failure;
  std::vector<ClassRegistration> removed;

  ASSERT_EQ(platform::RegisterClasses(std::span(&held, 1)), S_OK);
  ASSERT_EQ(platform::UnregisterClasses(std::span(&held.clsid, 1)), S_OK);
  EXPECT_EQ(platform::LastStoreChangeRemoved(), std::vector<ClassRegistration>{held});
  elsewhere(&failure, &removed);
  EXPECT_EQ(removed, std::vector<ClassRegistration>{}) << "another thread's";
  EXPECT_EQ(platform::UnregisterClasses(std::span(&held.clsid, 1)), S_FALSE);
  EXPECT_EQ(platform::LastStoreChangeRemoved(), std::vector<ClassRegistration>{});

  const std::filesystem::path good = store_;
  std::ofstream(temp_.Path() / "a file") << "not a folder";
  UseStore(temp_.Path() / "a file" / "registrations");
  EXPECT_EQ(platform::RegisterClasses(std::span(&held, 1)), REGDB_E_WRITEREGDB);
  EXPECT_EQ(platform::LastStoreChangeFailure(), "cannot make its folder: Not a directory");
  elsewhere(&failure, &removed);
  EXPECT_EQ(failure, "") << "another thread's";

  UseStore(good);
  ASSERT_EQ(platform::RegisterClasses(std::span(&held, 1)), S_OK);
  EXPECT_EQ(platform::LastStoreChangeFailure(), "") << "left over after a success";
  ASSERT_EQ(platform::UnregisterClasses(std::span(&held.clsid, 1)), S_OK);
  UseStore(temp_.Path() / "a file" / "registrations");
  ASSERT_EQ(platform::RegisterClasses(std::span(&held, 1)), REGDB_E_WRITEREGDB);
  EXPECT_EQ(platform::LastStoreChangeRemoved(), std::vector<ClassRegistration>{})
      << "left over after a failure";
}

TEST_F(RegistrationTest, AClassWhoseModuleIsGoneCannotBeCreated) {
  const ClassRegistration gone{platform::Guid::FromName("gone class"),
                               "Gone.Class",
                               (temp_.Path() / "missing.so").string(),
                               "Apartment",
                               {},
                               "1.0"};
  ASSERT_EQ(platform::RegisterClasses(std::span(&gone, 1)), S_OK);
  ComPtr<platform::IUnknown> object;
  EXPECT_EQ(platform::CreateInstance(gone.clsid, platform::IUnknown::iid, object.put_void()),
            CO_E_DLLNOTFOUND);
}

// A registered module that cannot be loaded fails the creation with a code that says whether
// there is no module file or a file that is no module, and names the module and the reason.
TEST_F(RegistrationTest, AClassWhoseModuleCannotBeLoadedSaysWhichAndWhy) {
  std::ofstream(temp_.Path() / "text.so") << "not a module\n";
  struct Case {
    std::string module;
    HRESULT code;
    std::string reason;
  };
  const Case cases[] = {
      {(temp_.Path() / "missing.so").string(), CO_E_DLLNOTFOUND,
       "cannot be read: No such file or directory"},
      {temp_.Path().string(), CO_E_DLLNOTFOUND, "a directory"},
      {(temp_.Path() / "text.so").string(), CO_E_ERRORINDLL, "not an ELF file"},
      {"", CO_E_DLLNOTFOUND, "no module path given"},
      {std::string(DD_BIN_DIR) + "/libddplatform.so", CO_E_ERRORINDLL,
       "it does not export DllGetClassObject"},
      // Found from whatever folder the process runs in, it is never loaded.
      {"text.so", E_ACCESSDENIED,
       "a relative path, which would be looked for in whatever folder the process runs in, and "
       "its code would run as you; register it again by its full path"},
  };
  // Put in place by hand: no change registers a module path that is no absolute one.
  std::filesystem::create_directories(store_.parent_path());
  const testing_support::InFolder here(temp_.Path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    const ClassRegistration entry{platform::Guid::FromName("unloadable class"),
                                  "Unloadable.Class",
                                  c.module,
                                  "Apartment",
                                  {},
                                  "1.0"};
    std::ofstream(store_) << testing_support::StoreText({entry});
    ComPtr<platform::IUnknown> object;
    platform::ModuleLoadError error;
    EXPECT_EQ(
        platform::CreateInstance(entry.clsid, platform::IUnknown::iid, object.put_void(), &error),
        c.code);
    EXPECT_FALSE(object);
    EXPECT_EQ(error.module, c.module);
    EXPECT_EQ(error.reason, c.reason);
  }
}

}  // namespace
