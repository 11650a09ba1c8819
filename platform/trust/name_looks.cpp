#include "platform/trust/name_looks.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "platform/trust/library_tree.h"
#include "platform/trust/loader_folders.h"
#include "platform/trust/path_text.h"
#include "platform/trust/search_list.h"

namespace platform {

// One bit of 64 for a name, by its hash.
static std::uint64_t NameBit(const std::string& name) {
  return std::uint64_t{1} << (std::hash<std::string>{}(name) % 64);
}

bool PairSet::Insert(SearchId first, SearchId second) {
  if (tables_.size() <= first) tables_.resize(std::size_t{first} + 1);
  auto& [slots, size] = tables_[first];
  // Kept at most half full, its size a power of two.
  if (2 * (size + 1) > slots.size()) {
    std::vector<SearchId> old(std::max<std::size_t>(16, 2 * slots.size()), kFree);
    old.swap(slots);
    size = 0;
    for (const SearchId kept : old)
      if (kept != kFree) Insert(first, kept);
  }
  // From the upper half of a product, in which every bit of the number counts.
  for (std::size_t at = second * 0x9e3779b97f4a7c15U >> 32;; ++at) {
    SearchId& slot = slots[at & (slots.size() - 1)];
    if (slot == second) return false;
    if (slot == kFree) return slot = second, ++size, true;
  }
}

namespace {

// The folders of the loader's answer, each as a way; where one is not an absolute path, the
// folder that the process runs in decides what it names.
std::vector<ListFolder> AnsweredFolders(const std::vector<std::string>& folders) {
  std::vector<ListFolder> listed;
  for (const std::string& folder : folders) {
    listed.push_back({Trimmed(folder), Source::Loader});
    if (folder == ".")
      listed.back().unfollowed = "whatever folder the process runs in";
    else if (!folder.starts_with('/'))
      listed.back().unfollowed =
          "a relative path, which the loader reads from whatever folder the process runs in";
  }
  return listed;
}

}  // namespace

void NameLooks::ReadLoaderFolders() {
  std::vector<std::string> folders;
  if (!LoaderSearchFolders(&folders, &loader_unanswered_)) return;
  for (const ListFolder& folder : AnsweredFolders(folders)) loader_.push_back(AddWay(folder));
}

bool NameLooks::ReadPlatformFolders(std::vector<SearchId>* ways) {
  std::vector<std::string> folders;
  std::string unanswered;
  if (!PlatformSearchFolders(&folders, &unanswered)) return false;
  for (const ListFolder& folder : AnsweredFolders(folders)) ways->push_back(AddWay(folder));
  return true;
}

SearchId NameLooks::PathId(const std::string& path, bool entry) {
  return path_ids_.try_emplace(entry ? std::string(1, '\0') + path : path, path_ids_.size())
      .first->second;
}

SearchId NameLooks::AddWay(const ListFolder& folder) {
  ways_.push_back(folder);
  way_paths_.push_back(PathId(folder.path, !folder.unfollowed.empty()));
  return static_cast<SearchId>(ways_.size() - 1);
}

const NameLooks::OwnEntries& NameLooks::OwnList(const std::shared_ptr<const std::string>& list,
                                                const std::string& origin) {
  const auto [at, added] = own_lists_.try_emplace({list, origin});
  // Its entries at each colon, an empty one kept.
  if (added)
    for (std::size_t start = 0, end = 0; start <= list->size(); start = end + 1) {
      end = std::min(list->find(':', start), list->size());
      std::string entry = list->substr(start, end - start);
      const SearchEntry read = ReadSearchEntry(entry, start == 0, origin, SecureProcess());
      const SearchId way = AddWay({read.followed ? read.folder : entry, Source::Own, {}, read.why});
      at->second.push_back({std::move(entry), way});
    }
  // A folder found missing is missing for every object: its entry is passed over from then on.
  std::erase_if(at->second, [this](const auto& entry) { return FoundMissing(entry.second); });
  return at->second;
}

// What the loader finds at `path`: its folder is looked at (into *look), then the path itself; a
// file there is recorded and added to *found.
HRESULT NameLooks::LookAt(const NeedingFile& by, NameRecord& named, const std::string& name,
                          const std::string& path, const ListFolder& folder,
                          std::vector<FoundAt>* found, std::string* why, FolderLook* look) {
  FolderLook folder_look = FolderLook::There;
  if (!look) look = &folder_look;
  // A needed path is the one file that the loader opens for it: its folder is held to the rule of
  // a folder looked in only where nothing is there.
  const bool needed_path = folder.source == Source::Path;
  auto look_at_folder = [&] {
    const HRESULT hr = folders_->Look(name, FolderOf(path), folder, look, why);
    return FAILED(hr) ? by.Say(*why, why, hr) : hr;
  };
  if (!needed_path)
    if (HRESULT hr = look_at_folder(); FAILED(hr)) return hr;
  if (*look == FolderLook::Missing) return S_OK;
  AtPath at;
  if (HRESULT hr = files_->Try(name, path, folder, &at, why); FAILED(hr))
    return by.Say(*why, why, hr);
  if (at.holds == PathHolds::Nothing) return needed_path ? look_at_folder() : S_OK;
  if (at.holds == PathHolds::Library) {
    AddOnce(named.files, at.file);
    found->push_back({path, at, folders_->Resolved(FolderOf(path))});
    return S_OK;
  }
  const std::string whose = by.file == 0 ? "the module" : "the library " + by.name;
  AddOnce(
      at.holds == PathHolds::Stops ? named.not_libraries.stops : named.not_libraries.passed_over,
      OpenedAt(path, folder.path, folders_->Resolved(folder.path)) +
          FoundAlong(folder, (*files_)[by.file].runpath, whose) + " (" + at.words + ")");
  found->push_back({path, at});
  return S_OK;
}

std::string NameLooks::OpenedAt(const std::string& path, const std::string& listed,
                                const std::string& walked) {
  const std::string inside = InFolder(walked, "");
  return path.starts_with(inside) ? InFolder(listed, path.substr(inside.size())) : path;
}

HRESULT NameLooks::LookDirectly(const NeedingFile& by, NameRecord& named, const std::string& name,
                                const std::vector<FoundAt>** found, const ListFolder** folder,
                                std::string* why) {
  auto looked = direct_.find(name);
  if (looked == direct_.end()) {
    std::string path = name;
    ListFolder along{FolderOf(name), Source::Path};
    if (!name.starts_with('/')) {
      const CacheAnswer cached = cache_.Look(name);
      if (cached.is == CacheAnswer::Is::NotFollowed)
        return by.Say(CacheWords(name, cached.why), why);
      if (cached.is == CacheAnswer::Is::Named) {
        path = cached.path;
        along = {FolderOf(path), Source::Cache};
        if (!path.starts_with('/')) return by.Say(CachePathWords(name, along, path), why);
      }
    }
    looked = direct_.emplace(name, Direct{{}, along}).first;
    // A look that refused is made again when asked again, and refuses again.
    if (path.starts_with('/'))
      if (HRESULT hr = LookAt(by, named, name, path, along, &looked->second.found, why); FAILED(hr))
        return direct_.erase(looked), hr;
  }
  *found = &looked->second.found;
  *folder = &looked->second.folder;
  return S_OK;
}

HRESULT NameLooks::LookIn(const NeedingFile& by, NameRecord& named, const std::string& name,
                          SearchId way, const std::vector<FoundAt>** found, std::string* why) {
  *found = nullptr;
  const ListFolder& folder = ways_[way];
  const SearchId path = way_paths_[way];
  // A folder found missing is missing for every name: only its first look is a step.
  if (FoundMissing(way)) return S_OK;
  if (HRESULT hr = CountStep(name, folder.path, why); FAILED(hr)) return hr;
  if (!folder.unfollowed.empty()) return by.Say(EntryWords(by.file, name, folder), why);
  // The folder itself first, so that its subfolders that are not there need no walk.
  if (seen_.size() <= path) seen_.resize(path_ids_.size());
  std::optional<Glance>& seen = seen_[path];
  if (!seen) {
    FolderLook look = FolderLook::There;
    if (HRESULT hr = folders_->Look(name, folder.path, folder, &look, why); FAILED(hr))
      return by.Say(*why, why, hr);
    seen = GlanceOf(look, folder.path);
    missing_ += seen->look == FolderLook::Missing;
  }
  if (seen->look == FolderLook::Missing) return S_OK;
  // Only a folder that may hold the name (or its subfolders) is looked in, once for each name, at
  // its path as walked, whatever path names it.
  if (named.bit == 0) named.bit = NameBit(name);
  if (!seen->levels && !seen->legacy && seen->listed &&
      ((seen->bits & named.bit) == 0 || !seen->record->names->contains(name)))
    return S_OK;
  const std::string& walked = seen->record ? seen->record->walked : folder.path;
  const auto [looked, added] = looks_.try_emplace(std::uint64_t{seen->walked} << 32 | named.id);
  if (added) {
    const std::vector<std::string> candidates =
        seen->levels ? LibraryCandidates(walked, name) : std::vector{InFolder(walked, name)};
    for (const std::string& candidate : candidates) {
      // The older subfolders come between the levels' and the folder itself.
      // A look that refused is made again when asked again, and refuses again.
      if (&candidate == &candidates.back() && seen->legacy)
        if (HRESULT hr = RefuseInLegacy(by, named, folder, walked, name, {}, why); FAILED(hr))
          return looks_.erase(looked), hr;
      if (HRESULT hr = LookAt(by, named, name, candidate, folder, &looked->second, why); FAILED(hr))
        return looks_.erase(looked), hr;
    }
  }
  if (looked->second.empty()) return S_OK;
  // The loader opens each by the path of the folder as the list names it: a file it stops at is
  // recorded there too, for its line.
  const auto stops = [](const FoundAt& one) { return one.at.holds == PathHolds::Stops; };
  if (walked != folder.path && std::ranges::any_of(looked->second, stops) &&
      named_.Insert(named.id, path))
    for (const FoundAt& one : looked->second)
      files_->Record(OpenedAt(one.path, folder.path, walked), one.at, folder);
  *found = &looked->second;
  return S_OK;
}

// A folder looked in, as its looks need it.
NameLooks::Glance NameLooks::GlanceOf(FolderLook look, const std::string& folder) {
  Glance seen{look};
  seen.walked = PathId(folders_->Resolved(folder), false);
  if (look == FolderLook::Missing) return seen;
  seen.record = folders_->There(folder);
  seen.levels = !LevelSubfolders().empty() && !folders_->Absent(InFolder(folder, "glibc-hwcaps"));
  seen.legacy = std::ranges::any_of(LegacySubfolderNames(), [&](const std::string& sub) {
    return !folders_->Absent(InFolder(folder, sub));
  });
  seen.listed = seen.record && seen.record->names;
  if (seen.listed)
    for (const std::string& one : *seen.record->names) seen.bits |= NameBit(one);
  return seen;
}

// The words of a look along an entry that cannot be followed, by where it comes from.
std::string NameLooks::EntryWords(std::size_t file, const std::string& name,
                                  const ListFolder& folder) const {
  if (folder.source == Source::Inherited) return InheritedEntryWords(name, folder);
  if (folder.source == Source::Loader) return LoaderEntryWords(name, folder);
  return OwnEntryWords((*files_)[file].runpath, folder.path, folder.unfollowed, file == 0);
}

// The older hardware capability subfolders of `path` (within `folder`), `used` the names that lead
// there: each is held to the rule of a folder looked in, and a library `name` there refuses.
HRESULT NameLooks::RefuseInLegacy(const NeedingFile& by, NameRecord& named,
                                  const ListFolder& folder, const std::string& path,
                                  const std::string& name, std::vector<std::string> used,
                                  std::string* why) {
  if (static_cast<int>(used.size()) >= kLegacyDepth) return S_OK;
  for (const std::string& sub : LegacySubfolderNames()) {
    if (std::ranges::find(used, sub) != used.end()) continue;
    const std::string inner = InFolder(path, sub);
    const std::string candidate = InFolder(inner, name);
    // A subfolder there, or one that cannot be read: the file in it says which.
    FolderLook look = FolderLook::There;
    std::vector<FoundAt> found;
    if (HRESULT hr = LookAt(by, named, name, candidate, folder, &found, why, &look); FAILED(hr))
      return hr;
    if (!found.empty() && found[0].at.holds == PathHolds::Library)
      return by.Say(LegacyWords(name, candidate, folder.path), why);
    if (look != FolderLook::There) continue;
    used.push_back(sub);
    if (HRESULT hr = RefuseInLegacy(by, named, folder, inner, name, used, why); FAILED(hr))
      return hr;
    used.pop_back();
  }
  return S_OK;
}

}  // namespace platform
