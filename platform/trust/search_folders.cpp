#include "platform/trust/search_folders.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/trust/checked_file.h"
#include "platform/trust/library_tree.h"
#include "platform/trust/loader_cache.h"
#include "platform/trust/loader_folders.h"
#include "platform/trust/path_walk.h"
#include "platform/trust/search_list.h"

namespace platform {
namespace {

// What a refusal of a folder that the loader looks in says to do, by where the folder comes
// from.
RefusalSubject SubjectOf(Source source) {
  RefusalSubject subject = kLibrarySubject.refusal;
  if (source == Source::LibraryPath)
    subject.own_folder = "leave that folder out of LD_LIBRARY_PATH";
  if (source == Source::Program)
    subject.own_folder = "use a program whose RPATH (DT_RPATH) names no such folder";
  return subject;
}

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

std::string ListName(bool runpath) {
  return runpath ? "RUNPATH (DT_RUNPATH)" : "RPATH (DT_RPATH)";
}

std::string Along(const ListFolder& folder) {
  switch (folder.source) {
    case Source::Own:
      return "";
    case Source::Inherited:
      return ", looked for along the RPATH (DT_RPATH) that it inherits from " + folder.whose;
    case Source::Program:
      return ", looked for along the main program's RPATH (DT_RPATH)";
    case Source::LibraryPath:
      return ", looked for along LD_LIBRARY_PATH";
    case Source::Cache:
      return ", which the loader's cache (" + std::string(LoaderCache::kPath) + ") names";
    case Source::Default:
      return ", looked for in the loader's default folders";
  }
  return "";
}

HRESULT SearchFolders::MayBeSearched(const std::string& name, const ListFolder& folder,
                                     std::string* why) const {
  if (!folder.unfollowed.empty()) {
    // An empty entry of LD_LIBRARY_PATH is mostly a stray separator.
    const bool stray = folder.source == Source::LibraryPath && folder.entry.empty();
    *why = "its library " + name + Along(folder) + ": that list names \"" + folder.entry + "\", " +
           folder.unfollowed + "; so the loader could take a library from there that no check saw" +
           kRuns + "; " +
           (stray ? "leave the empty entry out of LD_LIBRARY_PATH: a \":\" at its start or end, or "
                    "two together, make one, as \"$LD_LIBRARY_PATH:/opt/lib\" does where it was "
                    "unset"
                  : SubjectOf(folder.source).own_folder);
    return E_ACCESSDENIED;
  }
  if (!LevelsKnown()) return RefuseUnknownLevels(folder.path, name, why);
  return S_OK;
}

HRESULT SearchFolders::HoldToRule(const std::string& name, const std::string& path,
                                  const ListFolder& folder, FolderLook* look, std::string* why) {
  if (const auto seen = seen_.find(path); seen != seen_.end()) {
    if (look) *look = seen->second.look;
    return S_OK;
  }
  if (std::string gone; Absent(path, &gone)) {
    // So is every path below the part found missing: one look at it serves them all.
    seen_[gone].look = FolderLook::Missing;
    seen_[path].look = FolderLook::Missing;
    if (look) *look = FolderLook::Missing;
    return S_OK;
  }
  // The line is the library's: a part of the way to a folder is named by its path.
  auto refuse = [&](Refusal refusal) {
    refusal.named = false;
    *why = "its library " + name + Along(folder) + ": " +
           RefusalWords(refusal, SubjectOf(folder.source));
    return E_ACCESSDENIED;
  };
  WalkedPath walked;
  const Walk walk = walked.Go(InFolder(path, ""), {.same_in_every_process = true});
  if (walk == Walk::Refused) return refuse(walked.Refused());
  if (walk == Walk::Failed) {
    // Neither can the loader look there; the files it tries say what it cannot read.
    if (look) *look = FolderLook::Unreadable;
    return S_OK;
  }
  const bool there = walk == Walk::Found;
  const int fd = there ? walked.Folder() : walked.Reached();
  const std::string& at = there ? walked.FolderPath() : walked.ReachedPath();
  struct stat status {};
  if (fd < 0 || fstat(fd, &status) != 0) {
    if (look) *look = FolderLook::Unreadable;
    return S_OK;
  }
  if (Refusal refusal; !SearchFolderMayBeUsed(fd, status, at, &refusal)) return refuse(refusal);
  Seen& seen = seen_[path];
  seen.look = there ? FolderLook::There : FolderLook::Missing;
  if (there) {
    seen.folder = Descriptor(fcntl(fd, F_DUPFD_CLOEXEC, 0));
    seen.device = status.st_dev;
    seen.inode = status.st_ino;
  }
  if (look) *look = seen.look;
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

bool SearchFolders::LoaderOwn(const LoaderLists** lists, std::string* why) {
  *lists = &lists_;
  if (asked_) return *why = unasked_, unasked_.empty();
  asked_ = true;
  LoaderFolders folders;
  if (!ReadLoaderFolders(&folders, &unasked_)) return *why = unasked_, false;
  const bool secure = SecureProcess();
  auto add = [secure](const std::vector<std::string>& entries,
                      const std::vector<std::string>& given, Source source,
                      std::vector<ListFolder>* into) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // Entries the loader has already read: what is left of each must be an absolute path
      // to be followed. A line names the entry as it was written.
      const std::string& written = i < given.size() ? given[i] : entries[i];
      const SearchEntry read = ReadSearchEntry(entries[i], true, "", secure);
      into->push_back({read.folder,
                       source,
                       {},
                       written,
                       read.followed ? "" : ReadSearchEntry(written, true, "", secure).why});
    }
  };
  add(folders.program, {}, Source::Program, &lists_.program);
  add(folders.library_path, folders.library_path_given, Source::LibraryPath, &lists_.library_path);
  add(folders.defaults, {}, Source::Default, &lists_.defaults);
  return true;
}

bool SearchFolders::InDefaultFolder(const std::string& path) const {
  return std::any_of(lists_.defaults.begin(), lists_.defaults.end(), [&](const ListFolder& folder) {
    return path.starts_with(folder.path.ends_with('/') ? folder.path : folder.path + "/");
  });
}

}  // namespace platform
