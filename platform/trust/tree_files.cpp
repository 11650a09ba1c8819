#include "platform/trust/tree_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <utility>

#include "platform/trust/path_text.h"
#include "platform/trust/search_list.h"

namespace platform {
namespace {

// Whether the file begins as a text (a linker script, say): no control character but white space.
bool BeginsAsText(const RegularFile& file) {
  unsigned char start[512];
  std::size_t have = 0;
  std::string why;
  if (!file.ReadUpTo(start, sizeof start, 0, &have, &why) || have == 0) return false;
  return std::all_of(start, start + have, [](unsigned char c) {
    return c >= 0x20 || c == '\t' || c == '\n' || c == '\r' || c == '\f';
  });
}

// What a file that the loader passes over, or stops at, is: `words` where its check failed.
std::string NotLibraryWords(const CheckedFile& there, bool stops, bool folder, HRESULT hr,
                            const std::string& words) {
  if (folder) return "a folder";
  if (stops && there.file.Descriptor() >= 0 && BeginsAsText(there.file))
    return "a text, not a library: a linker script, say, which only the link editor reads";
  return FAILED(hr) ? words : "its identification is not one that the loader of this host takes";
}

}  // namespace

HRESULT TreeFiles::AddModule(const CheckedFile& module, std::string* why) {
  LibraryNeeds needs;
  const HRESULT hr = ReadLibraryNeeds(module.file, module.segments, &needs, why);
  if (SUCCEEDED(hr)) Add(std::move(needs));
  return hr;
}

std::size_t TreeFiles::Add(LibraryNeeds needs) {
  // A list that another file has too is kept once: the libraries of a kit often share theirs.
  if (needs.search) needs.search = lists_.try_emplace(*needs.search, needs.search).first->second;
  files_.push_back(std::move(needs));
  if (files_.back().has_soname) AddOnce(names_[files_.back().soname], files_.size() - 1);
  return files_.size() - 1;
}

HRESULT TreeFiles::Try(const std::string& name, const std::string& path, const ListFolder& folder,
                       AtPath* at, std::string* why) {
  if (const auto looked = tried_.find(path); looked != tried_.end()) {
    *at = looked->second;
    return S_OK;
  }
  const HRESULT hr = TryAt(name, path, Along(folder), at, why);
  // A path where nothing is there is looked at again, at no cost.
  if (SUCCEEDED(hr) && at->holds != PathHolds::Nothing) {
    tried_[path] = *at;
    Record(path, *at, folder);
  }
  return hr;
}

void TreeFiles::Record(const std::string& path, const AtPath& at, const ListFolder& folder) {
  if (at.holds != PathHolds::Stops) return;
  const auto [recorded, added] = tree_->found.try_emplace(path);
  if (!added) return;
  FoundFile found = recorded->second = {at.holds, at.words, Along(folder), folder.source};
  // Without "." and ".." parts too, as the loader may name it so (read once for each folder).
  const std::string in = NamesAFolder(path) ? path : FolderOf(path);
  const auto [normal, fresh] = normal_folders_.try_emplace(in);
  if (fresh) normal->second = std::filesystem::path(in).lexically_normal().string();
  tree_->found.emplace(in == path ? normal->second : InFolder(normal->second, NameIn(path)),
                       std::move(found));
}

HRESULT TreeFiles::TryAt(const std::string& name, const std::string& path, const std::string& along,
                         AtPath* at, std::string* why) {
  *at = {};
  if (folders_->Absent(path)) return S_OK;
  // The same name in a folder reached along another path is the same file, or none; a look that
  // refused is made again when asked again, and refuses again.
  auto claimed = in_folders_.end();
  auto refuse = [&](HRESULT hr) {
    if (claimed != in_folders_.end()) in_folders_.erase(claimed);
    return hr;
  };
  if (const auto in = folders_->FolderId(FolderOf(path))) {
    const auto [same, added] = in_folders_.try_emplace({in->first, in->second, NameIn(path)}, path);
    if (!added) {
      if (const auto there = tried_.find(same->second); there != tried_.end()) *at = there->second;
      return S_OK;
    }
    claimed = same;
  }
  auto there = std::make_unique<CheckedFile>();
  bool missing = false;
  std::string words;
  held_->Walking(path);
  HRESULT hr = OpenChecked(path, there.get(), &words, kLibrarySubject, &missing);
  // Out of descriptors: those held are let go, and counted from here on.
  auto ran_out = [&] { return hr == CO_E_DLLNOTFOUND && there->walked.Error() == EMFILE; };
  if (ran_out() && held_->RunOut()) {
    there = std::make_unique<CheckedFile>();
    hr = OpenChecked(path, there.get(), &words, kLibrarySubject, &missing);
  }
  if (ran_out()) return held_->GiveUp(), refuse(CO_E_ERRORINDLL);
  if (missing) return S_OK;
  // The loader may pass the file over, or stop there before it maps anything.
  const bool folder =
      hr == CO_E_DLLNOTFOUND && there->walked.File() < 0 && S_ISDIR(there->walked.Status().st_mode);
  LoaderReading reading = folder ? LoaderReading::Stops : LoaderReading::Maps;
  if (hr == CO_E_ERRORINDLL || SUCCEEDED(hr)) reading = HowTheLoaderReads(there->file);
  if (reading != LoaderReading::Maps) {
    const bool stops = reading == LoaderReading::Stops;
    *at = {stops ? PathHolds::Stops : PathHolds::PassedOver, 0,
           NotLibraryWords(*there, stops, folder, hr, words)};
    return S_OK;
  }
  // A refused part on the way is named in the words; the file itself is named here.
  const bool way = hr == E_ACCESSDENIED && !there->walked.Refused().named;
  const std::string library = (way ? "its library " + name : LibraryAt(name, path)) + along;
  if (FAILED(hr)) return *why = library + ": " + words, refuse(hr);
  held_->Walking(there->Path());
  const struct stat& status = there->walked.Status();
  const std::pair<dev_t, ino_t> numbers{status.st_dev, status.st_ino};
  std::size_t file = 0;
  if (const auto known = by_numbers_.find(numbers); known != by_numbers_.end()) {
    file = known->second;
  } else {
    LibraryNeeds needs;
    if (hr = ReadLibraryNeeds(there->file, there->segments, &needs, why); FAILED(hr))
      return *why = library + ": " + *why, refuse(hr);
    file = by_numbers_[numbers] = Add(std::move(needs));
  }
  AddOnce(names_[name], file);
  *at = {PathHolds::Library, file, {}};
  held_->AddFile();
  if (held_->Holding()) tree_->libraries.push_back({name, std::move(there)});
  return S_OK;
}

bool TreeFiles::GivenBy(const std::string& name, std::size_t but) const {
  const auto named = names_.find(name);
  return named != names_.end() &&
         std::ranges::any_of(named->second, [but](std::size_t file) { return file != but; });
}

}  // namespace platform
