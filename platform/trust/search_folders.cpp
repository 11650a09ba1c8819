#include "platform/trust/search_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "platform/trust/path_text.h"
#include "platform/trust/search_list.h"

namespace platform {
namespace {

// A folder is read whole (up to kMostListed names) at its first ask: the search asks it for the
// subfolders that the loader tries first (name_looks.h), then for each name it looks for there.
constexpr std::size_t kMostListed = std::size_t{1} << 16;

// Where the processor levels are not known, a "glibc-hwcaps" subfolder may hold what it takes
// first.
HRESULT RefuseUnknownLevels(const std::string& folder, const std::string& name, std::string* why) {
  const std::string levels = InFolder(folder, "glibc-hwcaps");
  WalkedPath walked;
  if (walked.Go(levels, {.same_in_every_process = true}) == Walk::Missing) return S_OK;
  *why = "its library " + name + ": the folder " + levels +
         " may hold libraries for this machine's processor, which the loader takes before " +
         InFolder(folder, name) +
         " and which are not followed here, and their code would run as you; move the libraries "
         "to " +
         folder;
  return E_ACCESSDENIED;
}

}  // namespace

HRESULT SearchFolders::Look(const std::string& name, const std::string& path,
                            const ListFolder& folder, FolderLook* look, std::string* why) {
  if (const auto seen = seen_.find(path); seen != seen_.end()) {
    *look = records_[seen->second].look;
    return S_OK;
  }
  if (path == folder.path && !LevelsKnown())
    if (HRESULT hr = RefuseUnknownLevels(folder.path, name, why); FAILED(hr)) return hr;
  if (std::string gone; Absent(path, &gone)) {
    *look = FolderLook::Missing;
    for (const std::string& missing : {gone, path})
      if (!seen_.contains(missing)) Add(missing, {});
    return S_OK;
  }
  // The line is the library's: a part of the way to a folder is named by its path.
  auto refuse = [&](Refusal refusal) {
    refusal.named = false;
    *why = "its library " + name + Along(folder) + ": " +
           (folder.source == Source::Path && refusal.fault == Refusal::Fault::Sticky
                ? NothingAtPathWords(refusal)
                : RefusalWords(refusal, FolderSubject(folder.source)));
    return E_ACCESSDENIED;
  };
  WalkedPath walked;
  const std::string inside = InFolder(path, "");
  held_->Walking(inside);
  Walk walk = walked.Go(inside, {.same_in_every_process = true});
  // Out of descriptors: those held are let go, and counted from here on.
  if (walk == Walk::Failed && walked.Error() == EMFILE && held_->RunOut())
    walk = walked.Go(inside, {.same_in_every_process = true});
  if (walk == Walk::Failed && walked.Error() == EMFILE) return held_->GiveUp(), CO_E_ERRORINDLL;
  if (walk == Walk::Refused) return refuse(walked.Refused());
  // Neither can the loader look where the walk cannot; the files it tries say what it cannot read.
  *look = FolderLook::Unreadable;
  if (walk == Walk::Failed) return S_OK;
  const bool there = walk == Walk::Found;
  const int fd = there ? walked.Folder() : walked.Reached();
  const std::string& at = there ? walked.FolderPath() : walked.ReachedPath();
  struct stat status {};
  if (fd < 0 || fstat(fd, &status) != 0) return S_OK;
  if (Refusal refusal; !SearchFolderMayBeUsed(fd, status, at, &refusal)) return refuse(refusal);
  *look = there ? FolderLook::There : FolderLook::Missing;
  if (!there) return Add(path, {}), S_OK;
  // One folder reached along two paths is looked at once, at its path as walked.
  if (FolderId(at) == std::pair{status.st_dev, status.st_ino}) {
    seen_[path] = seen_.at(at);
    return S_OK;
  }
  SeenFolder seen{FolderLook::There, at, {status.st_dev, status.st_ino}};
  held_->AddFolder();
  if (held_->Holding()) {
    seen.folder = Descriptor(fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!seen.folder && errno == EMFILE) held_->RunOut();
  }
  seen_.try_emplace(at, Add(path, std::move(seen)));
  return S_OK;
}

std::size_t SearchFolders::Add(const std::string& path, SeenFolder seen) {
  records_.push_back(std::move(seen));
  return seen_[path] = records_.size() - 1;
}

bool SearchFolders::Absent(const std::string& path, std::string* gone) {
  std::string below = path;
  for (std::string above = FolderOf(below); above != below && below.starts_with('/');
       below = above, above = FolderOf(above)) {
    const auto seen = seen_.find(above);
    if (seen == seen_.end()) continue;
    SeenFolder& folder = records_[seen->second];
    const bool missing = folder.look == FolderLook::Missing;
    if (!missing && Holds(folder, NameIn(below))) return false;
    if (gone) *gone = missing ? above : below;
    return true;
  }
  return false;
}

bool SearchFolders::Holds(SeenFolder& seen, const std::string& name) {
  if (seen.names) return seen.names->contains(name);
  if (!seen.folder) return true;
  if (seen.asked++ == 0 && List(seen)) return seen.names->contains(name);
  struct stat status {};
  return fstatat(seen.folder.Get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 ||
         errno != ENOENT;
}

bool SearchFolders::List(SeenFolder& seen) {
  Descriptor fd(openat(seen.folder.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const std::unique_ptr<DIR, int (*)(DIR*)> folder(fd ? fdopendir(fd.Get()) : nullptr, closedir);
  if (!folder) return false;
  fd.Release();  // the stream closes it
  std::unordered_set<std::string> names;
  const dirent* entry = nullptr;
  errno = 0;
  while ((entry = readdir(folder.get())) && names.size() < kMostListed)
    names.emplace(entry->d_name);
  // Whole where it ended with no entry left over, and no error.
  if (entry || errno != 0) return false;
  seen.names = std::move(names);
  return true;
}

const SeenFolder* SearchFolders::There(const std::string& path) const {
  const auto seen = seen_.find(path);
  if (seen == seen_.end() || records_[seen->second].look != FolderLook::There) return nullptr;
  return &records_[seen->second];
}

std::optional<std::pair<dev_t, ino_t>> SearchFolders::FolderId(const std::string& path) const {
  const SeenFolder* seen = There(path);
  return seen ? std::optional{seen->id} : std::nullopt;
}

std::string SearchFolders::Resolved(const std::string& path) const {
  const SeenFolder* seen = There(path);
  return seen ? seen->walked : path;
}

void SearchFolders::LetGo() {
  for (SeenFolder& seen : records_) seen.folder = Descriptor();
}

}  // namespace platform
