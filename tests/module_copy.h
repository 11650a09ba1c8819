// A copy of the component module in a folder of its own, loaded from there: for what depends
// on where the module file lies (its folder, its registration).
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "refhost/refhost.h"

namespace testing_support {

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dd-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string BuiltModulePath() {
  return std::string(DD_BIN_DIR) + "/" + DD_COMPONENT_FILE;
}

// Copies the built module to `folder / file` (creating the folder) and returns the new path.
inline std::filesystem::path CopyModule(const std::filesystem::path& folder,
                                        const std::string& file) {
  std::filesystem::create_directories(folder);
  std::filesystem::path target = folder / file;
  std::filesystem::copy_file(BuiltModulePath(), target,
                             std::filesystem::copy_options::overwrite_existing);
  return target;
}

inline std::unique_ptr<refhost::Component> LoadModule(const std::string& path) {
  std::string error;
  auto component = refhost::Component::Load(path, &error);
  if (!component) ADD_FAILURE() << "cannot load " << path << ": " << error;
  return component;
}

}  // namespace testing_support
