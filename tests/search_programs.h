// Loading one module through the platform or by the loader alone: in a child of a test's, or by
// the programs of the search folder (platform_open and its kin, origin_open), run in processes of
// their own with the LD_LIBRARY_PATH a test gives them, which the loader reads at a program's
// start.
#pragma once
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "child_process.h"
#include "ddhost_process.h"
#include "module_copy.h"
#include "platform/trust/module_file.h"

namespace testing_support {

// A library of the loader's own, which it finds in its cache and which the tests do not hold.
inline constexpr char kCached[] = "libutil.so.1";

// Loads `module` in this process (a child of a test's), through the platform as a host loads a
// registered module, or by the loader alone (a plain dlopen): S_OK, or the failure and its words
// in *why.
inline HRESULT LoadModule(bool platform, const std::string& module, std::string* why) {
  if (platform) {
    void* handle = nullptr;
    return platform::OpenRegisteredModule(module, &handle, why);
  }
  if (dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL)) return S_OK;
  const char* words = dlerror();
  *why = words ? words : "";
  return CO_E_DLLNOTFOUND;
}

// Runs the program of the search folder `words` names (its name first, then its arguments; a
// program elsewhere by its absolute path) in
// `here` (the test's own folder when empty), with the environment of the test but for
// LD_LIBRARY_PATH, which it holds once for each of `library_paths`, in their order (none where
// empty): the loader reads it at a program's start. It is stopped after kChildBound. The exit
// status (-1 where it did not exit), and what it wrote to standard error.
inline Result RunWith(std::vector<std::string> words, const std::vector<std::string>& library_paths,
                      const std::filesystem::path& here = {}) {
  Result result;
  const TempFolder temp;
  const std::string err = (temp.Path() / "err").string();
  const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return result;
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry)
    if (!std::string_view(*entry).starts_with("LD_LIBRARY_PATH=")) environment.push_back(*entry);
  for (const std::string& path : library_paths) environment.push_back("LD_LIBRARY_PATH=" + path);
  if (!words.front().starts_with('/'))
    words.front() = std::string(DD_SEARCH_FOLDER) + "/" + words.front();
  auto pointers = [](std::vector<std::string>& texts) {
    std::vector<char*> list;
    for (std::string& text : texts) list.push_back(text.data());
    list.push_back(nullptr);
    return list;
  };
  std::vector<char*> argv = pointers(words), envp = pointers(environment);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fd, STDERR_FILENO);
  if (!here.empty()) posix_spawn_file_actions_addchdir_np(&actions, here.c_str());
  pid_t pid = -1;
  const bool started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(fd);
  if (!started) return result;
  const std::optional<int> status = EndedBy(pid, Within(kChildBound));
  if (!status) return result;
  if (WIFEXITED(*status)) result.status = WEXITSTATUS(*status);
  result.err = ReadFile(err);
  return result;
}

// The program that loads a module through the platform, or the one that hands it to the loader
// alone, started with `library_path` as LD_LIBRARY_PATH.
inline Result OpenWith(const std::string& program, const std::filesystem::path& module,
                       const std::string& library_path) {
  return RunWith({program, module.string()}, {library_path});
}

}  // namespace testing_support
