#include "platform/trust/search_folders.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/trust/search_list.h"

namespace platform {
namespace {

// Where the processor levels are not known, a folder's "glibc-hwcaps" subfolder that is there
// may hold libraries that the loader takes first, which are not followed.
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
    *look = seen->second.look;
    return S_OK;
  }
  if (path == folder.path && !LevelsKnown()) {
    if (HRESULT hr = RefuseUnknownLevels(folder.path, name, why); FAILED(hr)) return hr;
  }
  if (std::string gone; Absent(path, &gone)) {
    // So is every path below the part found missing: one look at it serves them all.
    seen_[gone].look = FolderLook::Missing;
    seen_[path].look = *look = FolderLook::Missing;
    return S_OK;
  }
  // The line is the library's: a part of the way to a folder is named by its path.
  auto refuse = [&](Refusal refusal) {
    refusal.named = false;
    *why = "its library " + name + Along(folder) + ": " +
           RefusalWords(refusal, FolderSubject(folder.source));
    return E_ACCESSDENIED;
  };
  WalkedPath walked;
  Walk walk = walked.Go(InFolder(path, ""), {.same_in_every_process = true});
  // Out of descriptors: those held are let go, and counted from here on.
  if (walk == Walk::Failed && walked.Error() == EMFILE && held_->RunOut())
    walk = walked.Go(InFolder(path, ""), {.same_in_every_process = true});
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
  Seen& seen = seen_[path];
  seen.look = *look = there ? FolderLook::There : FolderLook::Missing;
  if (!there) return S_OK;
  held_->AddFolder();
  if (held_->Holding()) {
    seen.folder = Descriptor(fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!seen.folder && errno == EMFILE) held_->RunOut();
  }
  seen.device = status.st_dev;
  seen.inode = status.st_ino;
  seen.walked = at;
  return S_OK;
}

bool SearchFolders::Absent(const std::string& path, std::string* gone) const {
  // The nearest folder above that was looked at: where it is missing, so is `path`; where it is
  // there, the part below it on the way to `path` must not be in it.
  std::string below = path;
  for (std::string above = FolderOf(below); above != below && below.starts_with('/');
       below = above, above = FolderOf(above)) {
    const auto seen = seen_.find(above);
    if (seen == seen_.end()) continue;
    if (seen->second.look == FolderLook::Missing) {
      if (gone) *gone = above;
      return true;
    }
    if (!seen->second.folder) return false;
    struct stat status {};
    const int looked =
        fstatat(seen->second.folder.Get(), NameIn(below).c_str(), &status, AT_SYMLINK_NOFOLLOW);
    if (looked == 0 || errno != ENOENT) return false;
    if (gone) *gone = below;
    return true;
  }
  return false;
}

std::optional<std::pair<dev_t, ino_t>> SearchFolders::FolderId(const std::string& path) const {
  const auto seen = seen_.find(path);
  if (seen == seen_.end() || seen->second.look != FolderLook::There) return std::nullopt;
  return std::pair{seen->second.device, seen->second.inode};
}

std::string SearchFolders::Resolved(const std::string& path) const {
  const auto seen = seen_.find(path);
  if (seen == seen_.end() || seen->second.look != FolderLook::There) return Lexical(path);
  return seen->second.walked;
}

void SearchFolders::LetGo() {
  for (auto& [path, seen] : seen_) seen.folder = Descriptor();
}

}  // namespace platform
