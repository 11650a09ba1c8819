// Loading one module through the platform or by the loader alone: in a child of a test's, or by
// the programs of the search folder (platform_open and its kin, origin_open), run in processes of
// their own with the LD_LIBRARY_PATH a test gives them, which the loader reads at a program's
// start.
#pragma once
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/auxv.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "child_process.h"
#include "ddhost_process.h"
#include "module_copy.h"
#include "platform/trust/loader_cache.h"
#include "platform/trust/module_file.h"
#include "search_object.h"

namespace testing_support {

// A library of the loader's own, which it finds in its cache and which the tests do not hold.
inline constexpr char kCached[] = "libutil.so.1";

// The system loader of this process, by the path it was mapped from.
inline std::string SystemLoader() {
  Dl_info info{};
  const auto base = reinterpret_cast<void*>(getauxval(AT_BASE));
  return base && dladdr(base, &info) != 0 && info.dli_fname ? info.dli_fname : "";
}

// The folders that the loader says it searches for the object of `handle` (dlinfo's
// RTLD_DI_SERINFO), in its order, each as it keeps it: none where it does not say, or says more
// than 1 MiB, or names a folder outside its answer.
inline std::vector<std::string> LoaderSays(void* handle) {
  Dl_serinfo size{};
  if (!handle || dlinfo(handle, RTLD_DI_SERINFOSIZE, &size) != 0 ||
      size.dls_size < sizeof(Dl_serinfo) || size.dls_size > (std::size_t{1} << 20))
    return {};
  std::vector<std::max_align_t> room(size.dls_size / sizeof(std::max_align_t) + 1);
  auto* info = reinterpret_cast<Dl_serinfo*>(room.data());
  *info = size;
  if (dlinfo(handle, RTLD_DI_SERINFO, info) != 0 ||
      info->dls_cnt > (size.dls_size - offsetof(Dl_serinfo, dls_serpath)) / sizeof(Dl_serpath))
    return {};
  const char* const begin = reinterpret_cast<const char*>(room.data());
  const char* const end = begin + room.size() * sizeof(std::max_align_t);
  std::vector<std::string> folders;
  for (unsigned i = 0; i < info->dls_cnt; ++i) {
    const char* name = info->dls_serpath[i].dls_name;
    if (name < begin || name >= end) return {};
    folders.emplace_back(name, strnlen(name, static_cast<std::size_t>(end - name)));
  }
  return folders;
}

// How a line says where a library was looked for, in `folder`, one of the folders that the loader
// searches for every library, which it does not tell apart.
inline std::string AlongLoaders(const std::string& folder) {
  return ", looked for in " + folder +
         ", a folder that the loader searches for every library (LD_LIBRARY_PATH, the main "
         "program's RPATH and its default folders)";
}

// How a line says that every user may add names to `folder` (a sticky folder, mode 1777), where the
// loader looks for libraries.
inline std::string EveryUserMayAdd(const std::string& folder) {
  return "every user may add files and folders to the folder " + folder +
         " (mode 1777), where the loader looks for libraries by their names: anyone may make a "
         "subfolder such as glibc-hwcaps there, which the loader tries before the folder itself, "
         "or put a library there of a name that is not there yet, and the loader takes theirs, "
         "and its code would run as you; move the module and its libraries to a folder of your "
         "own or root's";
}

// How a line goes on for an entry of those folders that is not followed, `entry` and why.
inline std::string LoaderEntry(const std::string& name, const std::string& entry,
                               const std::string& why) {
  return "its library " + name +
         " is looked for in the folders that the loader searches for every library "
         "(LD_LIBRARY_PATH, the main program's RPATH and its default folders), and that list names "
         "\"" +
         entry + "\", " + why +
         "; so the loader could take a library from there that no check saw, and its code would "
         "run as you; start the host with an LD_LIBRARY_PATH of absolute folders only (an empty "
         "entry, which a \":\" at its start or end or two together make, as "
         "\"$LD_LIBRARY_PATH:/opt/lib\" does where it was unset, reads as \".\"), from a program "
         "whose RPATH (DT_RPATH) names absolute folders only";
}

// Why a test or a row of one that needs this machine's loader cache (made by ldconfig from the
// libraries installed) to name each of `names` cannot run here: "" where it names them all.
inline std::string NotInMachineCache(const std::vector<std::string>& names) {
  std::string missing;
  for (const std::string& name : names)
    if (platform::LoaderCache().Look(name).is != platform::CacheAnswer::Is::Named)
      missing += (missing.empty() ? "" : ", ") + name;
  if (missing.empty()) return "";
  return "needs this machine's loader cache (" + std::string(platform::LoaderCache::kPath) +
         ") to name " + missing + ", which it does not";
}

// A row of a test that it passes over, and why: a property of the test's (in GoogleTest's XML
// report) and a line of its output.
inline void PassedOver(const std::string& row, const std::string& why) {
  ::testing::Test::RecordProperty("passed over: " + row, why);
  std::printf("passed over the row \"%s\": %s\n", row.c_str(), why.c_str());
}

// The files that the search objects of a load marked (DD_ORIGIN_LOADED) in `mark`, in order, and
// the mark removed.
inline std::string TakeMark(const std::filesystem::path& mark) {
  const std::string marked = ReadFile(mark.string());
  std::error_code ec;
  std::filesystem::remove(mark, ec);
  return marked;
}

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

// Writes at `file` a copy of the program `name` of the search folder whose search list (its
// DT_RPATH, or its DT_RUNPATH), built as a long placeholder (tests/CMakeLists.txt), is rewritten
// to `folders`: folders of the test's own, which no built program could name wherever the tests
// run.
inline void WriteProgram(const std::filesystem::path& file, const std::string& name,
                         const std::string& folders) {
  DynamicSection dynamic;
  ASSERT_NO_FATAL_FAILURE(ReadDynamicSection(std::string(DD_SEARCH_FOLDER) + "/" + name, &dynamic));
  const auto list = std::find_if(
      dynamic.entries.begin(), dynamic.entries.end(),
      [](const ElfW(Dyn) & e) { return e.d_tag == DT_RPATH || e.d_tag == DT_RUNPATH; });
  ASSERT_NE(list, dynamic.entries.end()) << name << " has no search list";
  const std::string placeholder = dynamic.Text(list->d_un.d_val);
  ASSERT_TRUE(placeholder.starts_with("/program-list-")) << name << "'s list: " << placeholder;
  ASSERT_LT(folders.size(), placeholder.size()) << "the list does not fit the placeholder";
  std::memcpy(dynamic.bytes.data() + dynamic.table + list->d_un.d_val, folders.c_str(),
              folders.size() + 1);
  ASSERT_NO_FATAL_FAILURE(WriteRunnable(file, dynamic.bytes));
}

// Runs the program of the search folder `words` names (its name first, or the path of a copy of
// one, then its arguments) in
// `here` (the test's own folder when empty), with the environment of the test but for
// LD_LIBRARY_PATH, which it holds once for each of `library_paths`, in their order (none where
// empty): the loader reads it at a program's start. It is stopped after `bound`. The exit status
// (-1 where it did not exit), and what it wrote to standard error.
inline Result RunWith(std::vector<std::string> words, const std::vector<std::string>& library_paths,
                      const std::filesystem::path& here = {},
                      std::chrono::seconds bound = kChildBound) {
  Result result;
  const TempFolder temp;
  const std::string err = (temp.Path() / "err").string();
  const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return result;
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry)
    if (!std::string_view(*entry).starts_with("LD_LIBRARY_PATH=")) environment.push_back(*entry);
  for (const std::string& path : library_paths) environment.push_back("LD_LIBRARY_PATH=" + path);
  if (!std::filesystem::path(words.front()).is_absolute())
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
  const std::optional<int> status = EndedBy(pid, Within(bound));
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
