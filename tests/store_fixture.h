// A registration store of a test's own, in a temporary folder: its path in
// DD_REGISTRATION_STORE (inherited by the processes a test starts), what it holds, and the
// files beside it other than the store and its lock file.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "ddhost_process.h"
#include "module_copy.h"
#include "platform/registration_store.h"
#include "platform/unique_file.h"

namespace platform {

// A class as a failed comparison shows it: its id, name and module.
inline void PrintTo(const ClassRegistration& c, std::ostream* os) {
  *os << c.clsid.ToString() << " " << c.name << " " << c.module;
}

}  // namespace platform

namespace testing_support {

// A class of a test's own, one of several it registers: `which` ("first") names it in `suite`
// ("owner"), as "First.Class" of the module /opt/first.so.
inline platform::ClassRegistration TestClass(const std::string& suite, std::string which) {
  const platform::Guid id = platform::Guid::FromName(suite + ": " + which);
  const std::string module = "/opt/" + which + ".so";
  which[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(which[0])));
  return {id, which + ".Class", module, "Both", {}, "1.0"};
}

inline std::vector<platform::Guid> IdsOf(const std::vector<platform::ClassRegistration>& classes) {
  std::vector<platform::Guid> ids;
  for (const platform::ClassRegistration& c : classes) ids.push_back(c.clsid);
  return ids;
}

// Classes in the order of their ids, to compare what a store holds whatever its order.
inline std::vector<platform::ClassRegistration> ById(
    std::vector<platform::ClassRegistration> classes) {
  std::sort(classes.begin(), classes.end(),
            [](const platform::ClassRegistration& a, const platform::ClassRegistration& b) {
              return a.clsid < b.clsid;
            });
  return classes;
}

// A copy of the store's test module (tests/store_module) at `folder`/store_module.so, a file of
// its own: the module registers classes made from the path it was loaded by, which is the
// file's own path (a link would be loaded by the path of the file it leads to).
inline std::filesystem::path StoreModuleCopy(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  const std::filesystem::path copy = folder / DD_STORE_MODULE_FILE;
  std::filesystem::copy_file(std::string(DD_BIN_DIR) + "/" + DD_STORE_MODULE_FILE, copy);
  return copy;
}

// The current folder changed to `folder` for the helper's life, and back.
class InFolder {
 public:
  explicit InFolder(const std::filesystem::path& folder) : was_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~InFolder() { std::filesystem::current_path(was_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  std::filesystem::path was_;
};

// The text of a store that holds `classes`, as the store writes one (fields escaped), for a test
// that puts a store in place by hand: one that no change would write.
inline std::string StoreText(const std::vector<platform::ClassRegistration>& classes) {
  auto escaped = [](const std::string& field) {
    std::string out;
    for (const char c : field) {
      const std::size_t at = std::string_view("\\\t\n\r").find(c);
      out += at == std::string_view::npos ? std::string(1, c) : std::string("\\") + "\\tnr"[at];
    }
    return out;
  };
  std::string text;
  for (const platform::ClassRegistration& c : classes)
    text += c.clsid.ToString() + "\t" + escaped(c.name) + "\t" + escaped(c.module) + "\t" +
            escaped(c.threading) + "\t" + c.typelib.ToString() + "\t" + escaped(c.typelib_version) +
            "\n";
  return text;
}

// Everything under `folder`, one line each: its path (from `folder`), its kind, and for a
// regular file its size, modification time, file number, owner and permissions, so that a file
// made, replaced, written, stamped or handed over anywhere below shows.
inline std::vector<std::string> Tree(const std::filesystem::path& folder) {
  std::vector<std::string> tree;
  std::error_code ec;
  for (auto i = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && i != std::filesystem::end(i); i.increment(ec)) {
    struct stat status {};
    if (lstat(i->path().c_str(), &status) != 0) continue;
    std::string line = i->path().lexically_relative(folder).string() + " " +
                       std::to_string(status.st_mode & S_IFMT);
    if (S_ISREG(status.st_mode))
      for (const auto field :
           {std::int64_t{status.st_size}, std::int64_t{status.st_mtim.tv_sec},
            std::int64_t{status.st_mtim.tv_nsec}, static_cast<std::int64_t>(status.st_ino),
            std::int64_t{status.st_uid}, std::int64_t{status.st_mode & 07777}})
        line += " " + std::to_string(field);
    tree.push_back(line);
  }
  std::sort(tree.begin(), tree.end());
  return tree;
}

// `text` with the part drawn for the names of a store's temporary files (".new-" and
// kUniqueNameLetters letters and digits) written as "*", so that a line that names one compares
// whatever was drawn.
inline std::string WithDrawnLettersAsStar(std::string text) {
  const std::string drawn = std::string(platform::kRegistrationTempSuffix) + "-";
  for (std::size_t at = text.find(drawn); at != std::string::npos; at = text.find(drawn, at + 1)) {
    const std::size_t letters = at + drawn.size();
    if (text.size() >= letters + platform::kUniqueNameLetters &&
        std::all_of(text.begin() + letters, text.begin() + letters + platform::kUniqueNameLetters,
                    [](unsigned char c) { return std::isalnum(c) != 0; }))
      text.replace(letters, platform::kUniqueNameLetters, "*");
  }
  return text;
}

// A name that a writer of a store could draw with `prefix` ("registrations.new-"): `letters`
// (platform::kUniqueNameDrawn letters and digits, among them an upper-case letter, a lower-case
// letter and a digit) and their check characters.
inline std::string DrawnName(const std::string& prefix, const std::string& letters) {
  return prefix + letters + platform::UniqueNameCheck(letters);
}

// Waits until a temporary file of the store at `store` is there (its name, ".new-" and the
// letters drawn), for at most `bound`; its path, or "" where none came.
inline std::filesystem::path AwaitTemporaryFile(const std::filesystem::path& store,
                                                std::chrono::milliseconds bound) {
  const std::string prefix = store.filename().string() + platform::kRegistrationTempSuffix + "-";
  const auto until = std::chrono::steady_clock::now() + bound;
  for (;;) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(store.parent_path(), ec))
      if (platform::IsUniqueName(entry.path().filename().string(), prefix)) return entry.path();
    if (std::chrono::steady_clock::now() > until) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override { UseStore(temp_.Path() / "store" / "registrations"); }
  void TearDown() override { unsetenv("DD_REGISTRATION_STORE"); }
  void UseStore(const std::filesystem::path& path) {
    store_ = path;
    setenv("DD_REGISTRATION_STORE", path.c_str(), 1);
  }
  std::vector<platform::ClassRegistration> Entries() {
    std::vector<platform::ClassRegistration> entries;
    EXPECT_EQ(platform::ReadRegistrations(&entries), S_OK);
    return entries;
  }
  // Lets other users (the user nobody that some tests run as) reach what lies below the test's
  // folder, which only its owner may enter as made.
  void OpenToOthers() {
    std::filesystem::permissions(temp_.Path(), std::filesystem::perms::owner_all |
                                                   std::filesystem::perms::group_exec |
                                                   std::filesystem::perms::others_exec);
  }
  // Files in the store's folder other than the store and its lock file (left-over temporary
  // files, and whatever else lies there), by name.
  std::vector<std::string> Strays() {
    std::vector<std::string> strays;
    std::error_code ec;
    for (const auto& f : std::filesystem::directory_iterator(store_.parent_path(), ec))
      if (f.path() != store_ && f.path() != platform::RegistrationLockPath())
        strays.push_back(f.path().filename().string());
    std::sort(strays.begin(), strays.end());
    return strays;
  }

  TempFolder temp_;
  std::filesystem::path store_;
};

}  // namespace testing_support
