#include "platform/trust/tree_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <utility>

#include "platform/trust/search_list.h"

namespace platform {

HRESULT TreeFiles::AddModule(const CheckedFile& module, std::string* why) {
  TreeFile root{module.walked.Status().st_dev, module.walked.Status().st_ino, {}};
  if (HRESULT hr = ReadLibraryNeeds(module.file, module.segments, &root.needs, why); FAILED(hr))
    return hr;
  if (root.needs.has_soname) root.names.push_back(root.needs.soname);
  files_.push_back(std::move(root));
  return S_OK;
}

HRESULT TreeFiles::Try(const std::string& name, const std::string& path, const std::string& along,
                       Candidate* found, std::string* why) {
  const HRESULT hr = TryAt(name, path, along, found, why);
  // The same path as the system reads it, where it holds no link.
  if (SUCCEEDED(hr)) tree_->tried.emplace(Lexical(path), tree_->tried[path]);
  return hr;
}

HRESULT TreeFiles::TryAt(const std::string& name, const std::string& path, const std::string& along,
                         Candidate* found, std::string* why) {
  if (const auto looked = looked_.find(path); looked != looked_.end()) {
    *found = looked->second;
    return S_OK;
  }
  Candidate& candidate = looked_[path];
  TriedPath& tried = tree_->tried[path];
  tried.needed = name;
  // The same name in a folder reached along another path is the same file, or none.
  const std::optional<std::pair<dev_t, ino_t>> in = folders_->FolderId(FolderOf(path));
  const FolderEntry entry = in ? FolderEntry{in->first, in->second, NameIn(path)} : FolderEntry{};
  if (const auto same = in_folders_.find(entry); in && same != in_folders_.end()) {
    tried = tree_->tried[same->second];
    *found = candidate = looked_[same->second];
    return S_OK;
  }
  if (in) in_folders_[entry] = path;
  *found = {};
  if (folders_->Absent(path)) return S_OK;
  auto there = std::make_unique<CheckedFile>();
  bool missing = false;
  std::string words;
  HRESULT hr = OpenChecked(path, there.get(), &words, kLibrarySubject, &missing);
  // Out of descriptors: those held are let go, and counted from here on.
  auto ran_out = [&] { return hr == CO_E_DLLNOTFOUND && there->walked.Error() == EMFILE; };
  if (ran_out() && held_->RunOut()) {
    there = std::make_unique<CheckedFile>();
    hr = OpenChecked(path, there.get(), &words, kLibrarySubject, &missing);
  }
  if (ran_out()) return held_->GiveUp(), CO_E_ERRORINDLL;
  if (missing) return S_OK;
  // What the loader does with the file, where no one else may change it: it may pass it over, or
  // stop there before it maps anything, whatever the rest of it holds.
  const bool folder =
      hr == CO_E_DLLNOTFOUND && there->walked.File() < 0 && S_ISDIR(there->walked.Status().st_mode);
  LoaderReading reading = folder ? LoaderReading::Stops : LoaderReading::Maps;
  if (hr == CO_E_ERRORINDLL || SUCCEEDED(hr)) reading = HowTheLoaderReads(there->file);
  if (reading != LoaderReading::Maps) {
    candidate.is = tried.found = reading == LoaderReading::PassesOver ? TriedPath::Found::PassedOver
                                                                      : TriedPath::Found::Stops;
    candidate.words =
        FAILED(hr) ? words : "its identification is not one that the loader of this host takes";
    *found = candidate;
    return S_OK;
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
  candidate = {TriedPath::Found::Library,
               static_cast<std::size_t>(same - files_.begin()),
               there->walked.FolderPath(),
               {}};
  *found = candidate;
  tried.found = TriedPath::Found::Library;
  held_->AddFile();
  const std::string walked = there->Path();
  if (held_->Holding()) {
    tried.library = tree_->libraries.size();
    tree_->libraries.push_back({name, std::move(there)});
  }
  tree_->tried.emplace(walked, tried);
  return S_OK;
}

bool TreeFiles::GivenBy(const std::string& name, std::size_t but) const {
  for (std::size_t file = 0; file < files_.size(); ++file)
    if (file != but && std::find(files_[file].names.begin(), files_[file].names.end(), name) !=
                           files_[file].names.end())
      return true;
  return false;
}

}  // namespace platform
