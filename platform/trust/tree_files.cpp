#include "platform/trust/tree_files.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <utility>

#include "platform/trust/library_tree.h"
#include "platform/trust/search_folders.h"
#include "platform/trust/search_list.h"

namespace platform {
namespace {

// How many descriptors the process has open, as /proc/self/fd lists them (the one that reads
// the list not counted); 0 where it cannot be read.
std::size_t OpenDescriptors() {
  DIR* listed = opendir("/proc/self/fd");
  if (!listed) return 0;
  std::size_t open = 0;
  // Far more than a process may open; the count stops there.
  constexpr std::size_t kMostCounted = std::size_t{1} << 20;
  while (const dirent* entry = readdir(listed)) {
    if (entry->d_name[0] != '.') ++open;
    if (open >= kMostCounted) break;
  }
  closedir(listed);
  return open > 0 ? open - 1 : 0;
}

}  // namespace

std::string DescriptorCount::Words() const {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  const std::size_t open = OpenDescriptors();
  // A few more for the look itself, which opens the folders on its way.
  constexpr std::size_t kSpare = 16;
  const std::string needed = std::to_string(open + 2 * counted_ + kSpare);
  const std::string most =
      limit.rlim_cur == RLIM_INFINITY ? "no more" : std::to_string(limit.rlim_cur);
  return "it needs more files open at once than the process may have: each of the " +
         std::to_string(counted_) +
         " files of its libraries that the loader could take is held open, with its folder, "
         "until the load is over, " +
         std::to_string(2 * counted_) + " descriptors besides the " + std::to_string(open) +
         " that the process has open already, and the process may have " + most +
         " open at once (its limit, which ulimit -n shows); raise that limit to at least " +
         needed + " before the host starts (ulimit -n " + needed +
         " in the shell that starts it), or link the module with fewer libraries";
}

HRESULT TreeFiles::AddModule(const CheckedFile& module, std::string* why) {
  TreeFile root{module.walked.Status().st_dev, module.walked.Status().st_ino, {}};
  if (HRESULT hr = ReadLibraryNeeds(module.file, module.segments, &root.needs, why); FAILED(hr))
    return hr;
  if (root.needs.has_soname) root.names.push_back(root.needs.soname);
  files_.push_back(std::move(root));
  return S_OK;
}

HRESULT TreeFiles::Try(const std::string& name, const std::string& path, const std::string& along,
                       bool held, std::optional<std::size_t>* file, std::string* why,
                       bool* of_module) {
  *file = std::nullopt;
  if (const auto looked = looked_.find(path); looked != looked_.end())
    return Count(*file = looked->second, held, name, why, of_module);
  looked_[path] = std::nullopt;
  TriedPath& tried = tree_->tried[path];
  tried.needed = name;
  // The same name in a folder reached along another path is the same file, or none.
  const std::optional<std::pair<dev_t, ino_t>> in = folders_->FolderId(FolderOf(path));
  const FolderEntry entry = in ? FolderEntry{in->first, in->second, NameIn(path)} : FolderEntry{};
  if (const auto same = in_folders_.find(entry); in && same != in_folders_.end()) {
    tried = tree_->tried[same->second];
    return Count(*file = looked_[path] = looked_[same->second], held, name, why, of_module);
  }
  if (in) in_folders_[entry] = path;
  if (folders_->Absent(path)) return S_OK;
  auto there = std::make_unique<CheckedFile>();
  bool missing = false;
  std::string words;
  HRESULT hr = OpenChecked(path, there.get(), &words, kLibrarySubject, &missing);
  // Out of descriptors: the files checked are let go, and counted from here on.
  if (hr == CO_E_DLLNOTFOUND && there->walked.Error() == EMFILE && !descriptors_.Short()) {
    descriptors_.RunOut(tree_->libraries.size());
    tree_->libraries.clear();
    there = std::make_unique<CheckedFile>();
    hr = OpenChecked(path, there.get(), &words, kLibrarySubject, &missing);
  }
  if (missing) return S_OK;
  if (hr == CO_E_ERRORINDLL && LoaderPassesOver(there->file)) {
    tried.found = TriedPath::Found::PassedOver;
    return S_OK;
  }
  if (hr == CO_E_DLLNOTFOUND && there->walked.Error() == EMFILE) {
    *of_module = true;
    *why = descriptors_.Words();
    return CO_E_ERRORINDLL;
  }
  // A refused part on the way is named in the words; the file itself is named here.
  const bool way = hr == E_ACCESSDENIED && !there->walked.Refused().named;
  const std::string library = "its library " + name + (way ? "" : " at " + path) + along;
  if (FAILED(hr)) return *why = library + ": " + words, hr;
  LibraryNeeds needs;
  if (hr = ReadLibraryNeeds(there->file, there->segments, &needs, why); FAILED(hr))
    return *why = library + ": " + *why, hr;
  const struct stat& status = there->walked.Status();
  auto same = std::find_if(files_.begin(), files_.end(), [&status](const TreeFile& one) {
    return one.device == status.st_dev && one.inode == status.st_ino;
  });
  if (same == files_.end())
    same = files_.insert(files_.end(), {status.st_dev, status.st_ino, std::move(needs)});
  AddOnce(same->names, name);
  if (same->needs.has_soname) AddOnce(same->names, same->needs.soname);
  *file = looked_[path] = static_cast<std::size_t>(same - files_.begin());
  if (descriptors_.Short()) {
    descriptors_.Count();
  } else {
    tried.found = TriedPath::Found::Library;
    tried.library = tree_->libraries.size();
    tree_->libraries.push_back({name, std::move(there)});
  }
  return Count(*file, held, name, why, of_module);
}

HRESULT TreeFiles::Count(std::optional<std::size_t> file, bool held, const std::string& name,
                         std::string* why, bool* of_module) {
  if (file && !held) unheld_.insert(*file);
  if (unheld_.size() <= kMostLibraries) return S_OK;
  *of_module = true;
  *why = "it needs more than " + std::to_string(kMostLibraries) +
         " libraries that the process does not hold already (the " +
         std::to_string(unheld_.size()) + "th: " + name +
         "), more than a module may; link it with fewer libraries";
  return CO_E_ERRORINDLL;
}

bool TreeFiles::GivenBy(const std::string& name) const {
  return std::any_of(files_.begin(), files_.end(), [&name](const TreeFile& file) {
    return std::find(file.names.begin(), file.names.end(), name) != file.names.end();
  });
}

HRESULT TreeFiles::Done(std::string* why) const {
  if (!descriptors_.Short()) return S_OK;
  *why = descriptors_.Words();
  return CO_E_ERRORINDLL;
}

}  // namespace platform
