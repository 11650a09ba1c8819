// What killed writers of a registration store left beside it.
#include "platform/store_leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/file_lock.h"
#include "platform/registration_store.h"
#include "platform/trust/path_walk.h"
#include "platform/unique_file.h"

namespace platform {
namespace {

// The most entries of the store's folder that a change looks through for left-overs: far more
// than a store's folder holds; one that holds more (/tmp, say) is looked through that far.
constexpr int kMostEntriesLooked = 1 << 16;

// A kind of file of a drawn name that a writer makes: the name's prefix, the fixed name it
// serves, and whether it is a lock or turn file (else the temporary file).
struct Drawn {
  std::string prefix;
  std::string served;
  bool lock;
};

// A left-over of that kind as far as its status tells: a regular file of the caller's with no
// other name, and, for a lock or turn file, empty.
bool LooksLeftOver(const struct stat& status, const Drawn& kind) {
  return S_ISREG(status.st_mode) && status.st_uid == geteuid() && status.st_nlink == 1 &&
         (!kind.lock || status.st_size == 0);
}

// Removes the file `name` of `kind`, looked at as `looked`, where it is a left-over, as the
// header says. A lock or turn file is opened (never through a link) and its lock taken without
// waiting, so that one that another holds is left; it is removed while this one holds it.
void RemoveIfLeftOver(int folder, const std::string& name, const Drawn& kind,
                      const struct stat& looked) {
  if (!LooksLeftOver(looked, kind) || NameLeadsTo(folder, kind.served, looked)) return;
  if (!kind.lock) {
    unlinkat(folder, name.c_str(), 0);
    return;
  }
  const Descriptor file(
      openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  struct stat open {};
  if (!file || fstat(file.Get(), &open) != 0 || !SameFile(open, looked) ||
      !LooksLeftOver(open, kind) || flock(file.Get(), LOCK_EX | LOCK_NB) != 0)
    return;
  if (NameLeadsTo(folder, name, open) && !NameLeadsTo(folder, kind.served, open))
    unlinkat(folder, name.c_str(), 0);
}

}  // namespace

void RemoveLeftOvers(int folder, const std::string& store) {
  const std::string lock = store + kRegistrationLockSuffix, turn = lock + kTurnSuffix;
  const Drawn kinds[] = {
      {store + kRegistrationTempSuffix + "-", store, false},
      {lock + "-", lock, true},
      {turn + "-", turn, true},
  };
  // The folder's own descriptor may be one that cannot be read (O_PATH): its entries are read
  // through one of their own.
  const int listed = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return;
  DIR* entries = fdopendir(listed);
  if (!entries) {
    close(listed);
    return;
  }
  struct Found {
    std::string name;
    const Drawn* kind;
  };
  std::vector<Found> found;
  for (int looked = 0; looked < kMostEntriesLooked; ++looked) {
    const dirent* entry = readdir(entries);
    if (!entry) break;
    for (const Drawn& kind : kinds)
      if (IsUniqueName(entry->d_name, kind.prefix)) found.push_back({entry->d_name, &kind});
  }
  closedir(entries);
  for (const Found& file : found)
    if (struct stat status{}; fstatat(folder, file.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0)
      RemoveIfLeftOver(folder, file.name, *file.kind, status);
}

}  // namespace platform
