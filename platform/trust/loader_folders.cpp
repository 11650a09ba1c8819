#include "platform/trust/loader_folders.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/regular_file.h"
#include "platform/trust/loaded_objects.h"
#include "platform/trust/search_list.h"

namespace platform {
namespace {

// The most folders, and bytes of their names, that the loader's answer may hold.
constexpr unsigned kMostLoaderFolders = 4096;
constexpr std::size_t kMostLoaderBytes = std::size_t{1} << 20;
// The most of the environment the process started with that is read.
constexpr std::size_t kMostEnvironmentBytes = std::size_t{4} << 20;

// The folders in which the loader looks for the libraries of the object of `handle`, in its
// order, as it says them (dlinfo): the object's DT_RPATH and those of the objects that loaded
// it, then the main program's, where it has no DT_RUNPATH; LD_LIBRARY_PATH; its DT_RUNPATH; its
// default folders, but where it asks for none. The loader gives no kind for any of them.
bool SearchFoldersOf(void* handle, std::vector<std::string>* folders, std::string* why) {
  Dl_serinfo size{};
  if (dlinfo(handle, RTLD_DI_SERINFOSIZE, &size) != 0) {
    const char* words = dlerror();
    *why = "the loader does not say where it looks for libraries: " +
           std::string(words ? words : "dlinfo failed");
    return false;
  }
  if (size.dls_cnt > kMostLoaderFolders || size.dls_size > kMostLoaderBytes ||
      size.dls_size < sizeof(Dl_serinfo)) {
    *why = "the loader's list of where it looks for libraries is larger than this check reads";
    return false;
  }
  const std::size_t words = size.dls_size / sizeof(std::max_align_t) + 1;
  const auto buffer = std::make_unique<std::max_align_t[]>(words);
  auto* info = reinterpret_cast<Dl_serinfo*>(buffer.get());
  info->dls_size = size.dls_size;
  info->dls_cnt = size.dls_cnt;
  if (dlinfo(handle, RTLD_DI_SERINFO, info) != 0) {
    *why = "the loader does not say where it looks for libraries";
    return false;
  }
  const char* const begin = reinterpret_cast<const char*>(buffer.get());
  const char* const end = begin + words * sizeof(std::max_align_t);
  for (unsigned i = 0; i < info->dls_cnt; ++i) {
    const char* name = info->dls_serpath[i].dls_name;
    if (name < begin || name >= end) {
      *why = "the loader's list of where it looks for libraries does not hold together";
      return false;
    }
    folders->emplace_back(name, strnlen(name, static_cast<std::size_t>(end - name)));
  }
  return true;
}

// The entries of a list of folders as the loader keeps them once it read them, and as it
// says them: split at each of `separators`, without trailing slashes but for "/", "." for an
// empty one, each once; *given (when given) receives each as it was written, the first that the
// loader keeps as it. *dollar says whether one holds "$", which the loader reads as folders of
// its own choosing.
std::vector<std::string> AsTheLoaderKeeps(const std::string& text, const char* separators,
                                          bool* dollar, std::vector<std::string>* given = nullptr) {
  std::vector<std::string> entries;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find_first_of(separators, start), text.size());
    const std::string written = text.substr(start, end - start);
    std::string entry = Trimmed(written);
    start = end + 1;
    if (entry.find('$') != std::string::npos) *dollar = true;
    if (entry.empty()) entry = ".";
    if (std::find(entries.begin(), entries.end(), entry) != entries.end()) continue;
    entries.push_back(std::move(entry));
    if (given) given->push_back(written);
  }
  return entries;
}

// Whether `list` begins with `start`.
bool BeginsWith(const std::vector<std::string>& list, const std::vector<std::string>& start) {
  return list.size() >= start.size() && std::equal(start.begin(), start.end(), list.begin());
}

// LD_LIBRARY_PATH as the loader read it at the program's start: from the environment the
// process started with (the last of several, as the loader takes them), where the process file
// system shows it; else as the environment has it now.
std::string LibraryPathAtStart() {
  constexpr std::string_view kName = "LD_LIBRARY_PATH=";
  std::string environment, why;
  if (ReadFileWhole("/proc/self/environ", kMostEnvironmentBytes, &environment, &why) !=
      WholeRead::Read) {
    const char* now = std::getenv("LD_LIBRARY_PATH");
    return now ? now : "";
  }
  std::string value;
  for (std::size_t at = 0; at < environment.size();) {
    const std::size_t end = std::min(environment.find('\0', at), environment.size());
    const std::string_view entry(environment.data() + at, end - at);
    if (entry.starts_with(kName)) value = entry.substr(kName.size());
    at = end + 1;
  }
  return value;
}

// The main program's folder, as the loader reads $ORIGIN in the program's own list: the folder
// of the file that /proc/self/exe leads to. "" where that cannot be read.
std::string ProgramFolder() {
  std::string path(PATH_MAX, '\0');
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return "";
  path.resize(static_cast<std::size_t>(length));
  return path.starts_with('/') ? FolderOf(path) : "";
}

// The main program's DT_RPATH `text` with each entry built on $ORIGIN alone read as the loader
// read it at the start: in the program's folder, but in a process that runs with other rights
// than its user's, where the loader may pass over such an entry. *dollar is set where any other
// "$" is left, or the program's folder cannot be told.
std::string WithProgramOrigin(const std::string& text, bool* dollar) {
  if (text.find('$') == std::string::npos) return text;
  const std::string origin = ProgramFolder();
  const bool secure = SecureProcess();
  std::string expanded;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(':', start), text.size());
    std::string entry = text.substr(start, end - start);
    if (entry.find('$') != std::string::npos) {
      const SearchEntry read = ReadSearchEntry(entry, true, origin, secure);
      if (!read.followed || origin.empty() || secure) *dollar = true;
      entry = read.folder;
    }
    expanded += (start == 0 ? "" : ":") + entry;
    start = end + 1;
  }
  return expanded;
}

}  // namespace

bool ReadLoaderFolders(LoaderFolders* folders, std::string* why) {
  *folders = {};
  // The loader's own object has no list of its own, so it is told the main program's DT_RPATH,
  // LD_LIBRARY_PATH and the default folders, in that order.
  Dl_info info{};
  link_map* loader = nullptr;
  const auto base = reinterpret_cast<void*>(getauxval(AT_BASE));
  if (!base || dladdr1(base, &info, reinterpret_cast<void**>(&loader), RTLD_DL_LINKMAP) == 0 ||
      !loader) {
    *why = "the loader does not say where it lies in this process";
    return false;
  }
  std::vector<std::string> said;
  if (!SearchFoldersOf(loader, &said, why)) return false;
  const ProgramLists program = MainProgramLists();
  if (!program.read) {
    *why = "the main program's RPATH (DT_RPATH) cannot be read";
    return false;
  }
  bool dollar = false;
  if (program.has_rpath && !program.has_runpath && !program.rpath.empty())
    folders->program = AsTheLoaderKeeps(WithProgramOrigin(program.rpath, &dollar), ":", &dollar);
  if (dollar) {
    *why =
        "the main program's RPATH (DT_RPATH) holds \"$\" other than a leading $ORIGIN, which the "
        "loader reads as folders of its own choosing; use a program whose RPATH names no such "
        "folder";
    return false;
  }
  if (!SecureProcess()) {
    const std::string library_path = LibraryPathAtStart();
    if (!library_path.empty())
      folders->library_path =
          AsTheLoaderKeeps(library_path, ":;", &dollar, &folders->library_path_given);
  }
  if (dollar) {
    *why =
        "LD_LIBRARY_PATH holds \"$\", which the loader reads as folders of its own choosing; "
        "start the program with an LD_LIBRARY_PATH without \"$\"";
    return false;
  }
  // What the loader says must begin with the two lists as read here, or with LD_LIBRARY_PATH
  // alone where it dropped the program's list; the rest are its default folders.
  std::vector<std::string> expected = folders->program;
  expected.insert(expected.end(), folders->library_path.begin(), folders->library_path.end());
  if (!BeginsWith(said, expected)) {
    if (folders->program.empty() || !BeginsWith(said, folders->library_path)) {
      *why =
          "the loader's own list of the folders it looks in does not begin with the main "
          "program's RPATH (DT_RPATH) and LD_LIBRARY_PATH as they read here; start the program "
          "without LD_LIBRARY_PATH, and directly rather than through the loader";
      return false;
    }
    folders->program.clear();
    expected = folders->library_path;
  }
  folders->defaults.assign(said.begin() + static_cast<std::ptrdiff_t>(expected.size()), said.end());
  return true;
}

}  // namespace platform
