#include "platform/trust/file_judgment.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/descriptor.h"
#include "platform/trust/search_words.h"

namespace platform {
namespace {

// What /proc/self/maps adds to the path of a file removed since it was mapped.
constexpr char kRemoved[] = " (deleted)";

// The most files mapped at once to compare them with the objects' (each one page).
constexpr std::size_t kMostViews = 4096;

// Whether the file open at `fd` was made in memory (memfd_create): it has no link in any file
// system, the kernel names it "/memfd:...", and it takes seals, as only such a file does.
bool MadeInMemory(int fd, const struct stat& status, const std::string& path) {
  return status.st_nlink == 0 && path.starts_with("/memfd:") && fcntl(fd, F_GET_SEALS) >= 0;
}

// The rule for the file open at `fd` (for reading, or as a path only), named `path` in the words.
Verdict Judge(int fd, const std::string& path) {
  struct stat status {};
  if (fstat(fd, &status) != 0)
    return {.unknown = path + " cannot be looked at: " + std::strerror(errno)};
  if (!S_ISREG(status.st_mode)) return {.unknown = "what it was mapped from is no regular file"};
  // No one reaches a file made in memory by a path, only through a descriptor of whoever holds
  // it, so the rights its mode gives others are none that anyone can use.
  if (MadeInMemory(fd, status, path)) status.st_mode &= ~static_cast<mode_t>(S_IWGRP | S_IWOTH);
  Refusal refusal;
  if (FileMayBeUsed(fd, status, path, &refusal)) return {.passes = true};
  return {.refusal = std::move(refusal)};
}

// Opens the file mapped at `mapping` by the mapping itself, which only a process with
// CAP_CHECKPOINT_RESTORE or CAP_SYS_ADMIN may.
Descriptor OpenMapping(const Mapping& mapping) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/map_files/%" PRIxPTR "-%" PRIxPTR, mapping.from,
                mapping.to);
  return Descriptor(open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
}

// The program's file, by the kernel's own record of it, where that is the file mapped as
// `mapping` (the same device and inode, which no other file has while the program runs).
Descriptor OpenProgram(const Mapping& mapping) {
  Descriptor fd(open("/proc/self/exe", O_PATH | O_CLOEXEC));
  struct stat status {};
  if (!fd || fstat(fd.Get(), &status) != 0 ||
      status.st_dev != makedev(mapping.major, mapping.minor) || status.st_ino != mapping.inode)
    return Descriptor();
  return fd;
}

// The paths at which a file may lie: as the mappings show it, read as the kernel writes it (a line
// break as "\012", " (deleted)" after the name of one removed since it was mapped; a name may
// hold either as it is), then as the loader lists the objects mapped from it.
std::vector<std::string> PathsOf(const HeldFile& file) {
  std::vector<std::string> paths;
  const auto add = [&paths](const std::string& path) {
    if (!path.empty() && std::ranges::find(paths, path) == paths.end()) paths.push_back(path);
  };
  for (const std::string& shown : {file.mapping.path, file.mapping.File()}) {
    add(shown);
    if (shown.ends_with(kRemoved)) add(shown.substr(0, shown.size() - std::strlen(kRemoved)));
  }
  for (const std::string& name : file.listed) add(name);
  return paths;
}

// Why a file cannot be judged where it lies, as the look at the first path it may lie at found
// it (`found`).
// The kernel adds " (deleted)" to the name of a file removed since it was mapped: where the file
// was not found at the name as shown, which may end so, it was removed.
std::string NotThere(const Mapping& mapping, const std::string& found) {
  const std::string shown = mapping.File();
  const std::string at = shown.ends_with(kRemoved)
                             ? "its file was removed from " +
                                   shown.substr(0, shown.size() - std::strlen(kRemoved)) +
                                   " since it was loaded"
                         : found.empty() ? "its file is not at " + shown + " any more"
                                         : found;
  return at + (geteuid() == 0
                   ? ", and this process may not open a file by its mapping, which needs the "
                     "capability CAP_CHECKPOINT_RESTORE or CAP_SYS_ADMIN (a host in a container "
                     "or a user namespace of its own has neither)"
                   : ", and only a process with the capability CAP_CHECKPOINT_RESTORE or "
                     "CAP_SYS_ADMIN may open a file by its mapping");
}

// A file judged by its paths: those left to try, and what the look at the first found.
struct ByPath {
  const HeldFile* file;
  std::vector<std::string> paths;
  std::size_t next = 0;
  std::string first = {};
};

// A file opened at one of its paths, judged, and held by one page of it mapped.
struct Opened {
  ByPath* file;
  void* view;
  Verdict verdict;
};

// Walks to the file `one` at its next path: a regular file there, opened in the folder walked to,
// judged and mapped into *opened; else what is there, into one.first where it is the first path.
// False where the process has no descriptor for it.
bool TryNext(ByPath& one, std::vector<Opened>* opened) {
  const std::string& path = one.paths[one.next++];
  WalkedPath walked;
  const Walk walk = walked.Go(path, {});
  int error = walked.Error();
  std::string found;
  if (walk == Walk::Found && S_ISREG(walked.Status().st_mode)) {
    Descriptor fd(openat(walked.Folder(), walked.Name().c_str(),
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat status {};
    void* view = MAP_FAILED;
    error = errno;
    if (fd && fstat(fd.Get(), &status) == 0 && S_ISREG(status.st_mode) &&
        (view = MapPage(fd.Get())) != MAP_FAILED) {
      opened->push_back({&one, view, Judge(fd.Get(), path)});
      return true;
    }
    if (fd) error = errno;
    found = path + " cannot be read: " + std::strerror(error);
  } else if (walk == Walk::Refused) {
    found = "the way to " + path + " passes " + walked.Refused().path +
            ", which someone other than you and root may change, so it is not followed";
  } else if (walk == Walk::Found) {
    found = "what lies at " + path + " is no regular file";
  } else if (walk == Walk::Missing) {
    found = "its file is not at " + path + " any more";
  } else {
    found = path + " cannot be read: " + std::strerror(error);
  }
  if (error == EMFILE || error == ENFILE) {
    --one.next;
    return false;
  }
  if (one.first.empty()) one.first = found;
  return true;
}

// Judges `files` by their paths (JudgeFiles), a batch of views at a time: each batch's views are
// compared with the mappings at once, and a file that is not the one mapped is tried at its next
// path in the next batch.
void JudgeByPaths(std::vector<ByPath> files, std::map<FileKey, Verdict>* verdicts) {
  while (!files.empty()) {
    std::vector<Opened> opened;
    for (ByPath& one : files) {
      while (one.next < one.paths.size() && opened.size() < kMostViews &&
             (opened.empty() || opened.back().file != &one))
        if (!TryNext(one, &opened)) break;
      if (opened.size() == kMostViews) break;
    }
    if (opened.empty()) {
      // Nothing more to try: each is judged by what was found at its first path.
      for (const ByPath& one : files)
        (*verdicts)[KeyOf(one.file->mapping)] = {
            .unknown = one.next < one.paths.size() ? JudgmentDescriptorWords(OpenDescriptors())
                                                   : NotThere(one.file->mapping, one.first)};
      return;
    }
    std::vector<void*> views;
    for (const Opened& one : opened) views.push_back(one.view);
    ProcessMappings mappings;
    std::vector<std::optional<Mapping>> shown;
    std::string unread;
    const bool read = ShowViews(views, &mappings, &shown, &unread);
    for (std::size_t i = 0; i < opened.size(); ++i) {
      ByPath& one = *opened[i].file;
      if (!read)
        (*verdicts)[KeyOf(one.file->mapping)] = {.unknown = unread};
      else if (CompareMappings(shown[i], one.file->mapping) == MappingMatch::Same)
        (*verdicts)[KeyOf(one.file->mapping)] = std::move(opened[i].verdict);
      else if (one.first.empty())
        one.first = "the file at " + one.paths[one.next - 1] +
                    " is another than the one it was mapped from";
    }
    std::erase_if(files, [verdicts](const ByPath& one) {
      return verdicts->contains(KeyOf(one.file->mapping));
    });
  }
}

}  // namespace

FileKey KeyOf(const Mapping& mapping) {
  return {mapping.major, mapping.minor, mapping.inode};
}

void JudgeFiles(const std::vector<HeldFile>& files, std::map<FileKey, Verdict>* verdicts) {
  std::vector<ByPath> by_path;
  bool by_mapping = true;
  for (const HeldFile& file : files) {
    Descriptor fd;
    if (by_mapping && !(fd = OpenMapping(file.mapping)))
      by_mapping = errno != EPERM && errno != EACCES;
    if (!fd && file.program) fd = OpenProgram(file.mapping);
    if (fd)
      (*verdicts)[KeyOf(file.mapping)] = Judge(fd.Get(), file.mapping.File());
    else
      by_path.push_back({&file, PathsOf(file)});
  }
  JudgeByPaths(std::move(by_path), verdicts);
}

}  // namespace platform
