// A registration store of a test's own, in a temporary folder: its path in
// DD_REGISTRATION_STORE (inherited by the processes a test starts), what it holds, and the
// files beside it other than the store and its lock file.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "module_copy.h"
#include "platform/registration_store.h"

namespace platform {

// A class as a failed comparison shows it: its id, name and module.
inline void PrintTo(const ClassRegistration& c, std::ostream* os) {
  *os << c.clsid.ToString() << " " << c.name << " " << c.module;
}

}  // namespace platform

namespace testing_support {

inline std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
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
