#include "platform/registration_store.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iterator>

#include "platform/com.h"
#include "platform/file_lock.h"
#include "platform/regular_file.h"
#include "platform/store_leftovers.h"
#include "platform/store_location.h"
#include "platform/store_names.h"
#include "platform/store_text.h"
#include "platform/trust/module_file.h"
#include "platform/trust/path_walk.h"
#include "platform/trust/words.h"
#include "platform/unique_file.h"

namespace platform {
namespace {

// The system's reason for the error number `error`, as a why ends with it.
std::string Reason(int error) {
  return std::strerror(error != 0 ? error : EIO);
}

// How a refusal of the store, or of a part of the way to it, goes on: the modules a store names
// run as whoever creates their classes.
const RefusalSubject kStoreSubject{", and the modules a store names would run as you",
                                   "use a store of your own", "use a store in a folder of your own",
                                   "another store", "use a store in a folder of your own"};

// The end of a path that names a folder, as a line quotes it: "/", "/." or "/..".
std::string FolderEnding(const std::string& path) {
  if (path.ends_with('/')) return "/";
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash);
}

// Why the store cannot be read, after a walk that failed: the system's reason, or, for a store
// that the caller may not open, whose it is, who may read it and how to go on.
std::string Unreadable(const WalkedPath& walked) {
  const struct stat& status = walked.Status();
  if (walked.Error() != EACCES || !S_ISREG(status.st_mode)) return Reason(walked.Error());
  const std::string mode = " (mode " + ModeInWords(status.st_mode & 07777) + ")";
  const std::string path = ShellWord(walked.FilePath());
  if (status.st_uid == geteuid())
    return "it is yours, and you gave yourself no right to read it" + mode +
           "; give yourself that right (chmod u+r " + path + ")";
  const std::string owner = UserInWords(status.st_uid);
  return owner + " owns it, and lets " +
         ((status.st_mode & S_IRGRP) != 0
              ? "only its group (" + GroupInWords(status.st_gid) + ") read it"
              : std::string("no one else read it")) +
         mode + "; ask " + owner + " to let others read it (chmod go+r " + path +
         "), or use a store of your own";
}

// Refuses a store whose file, named `name`, bears the name of a file of another store beside it
// (platform/store_names.h), which a change of that store may make, replace or remove:
// E_ACCESSDENIED, with whose name it is and the names to use instead, their paths as `beside`
// gives them (a name's path in the store's folder). `led` is the path the store's path led to
// through a link, to say so ("" where it named the file itself). The line speaks of the store
// whose name it is as of one beside it only where something stands at that name; else of one that
// would keep it.
HRESULT RefuseOwnFileName(const std::string& name,
                          const std::function<std::string(const std::string&)>& beside,
                          const std::string& led, std::string* why) {
  OwnFile own;
  if (!IsStoresOwnFile(name, &own)) return S_OK;
  struct stat there {};
  const std::string keeps = lstat(beside(own.store).c_str(), &there) == 0
                                ? " is a name that the store " + own.store + " beside it keeps"
                                : " is a name that a store " + own.store + " would keep";
  *why = (led.empty() ? "" : "it leads to " + ShellWord(led) + ", and ") + name + keeps +
         " for its own files (" + own.what +
         "), which a change of that store may make, replace or remove, so no store may have it; "
         "give the store a name of its own (DD_REGISTRATION_STORE=" +
         ShellWord(beside(NameOfItsOwn(own))) +
         "), or name that store (DD_REGISTRATION_STORE=" + ShellWord(beside(own.store)) + ")";
  return E_ACCESSDENIED;
}

// The store as every reader and every writer finds it: the path RegistrationStorePath() names,
// walked as platform/trust/path_walk.h says (the links on the way followed, so that every name of
// one store leads to the same file, its lock file and its temporary file beside it), with what
// `how` asks besides. E_ACCESSDENIED for a path that is not used, with what is wrong and how to go
// on, among them a store whose file bears the name of another store's own file (checked on the
// path before the walk makes anything, and on the file the walk led to);
// REGDB_E_READREGDB when a step of the walk fails, or the path names what can be no store:
// a folder (its last part "", "." or ".."; nothing is made for it then), a path through a file
// (where `how` makes no folders; a change says that it cannot make its folder there);
// REGDB_E_WRITEREGDB when a folder cannot be made. *walk says how the walk ended when it did
// not fail.
HRESULT WalkToStore(WalkFor how, WalkedPath* walked, Walk* walk, std::string* why) {
  const StoreLocation at = LocateStore();
  if (at.path.empty()) {
    *why = NoStoreLocated();
    return E_ACCESSDENIED;
  }
  if (NotExpanded(at, why)) return E_ACCESSDENIED;
  if (CurrentFolderGone(at, why)) return REGDB_E_READREGDB;
  const bool folder = NamesAFolder(at.path);
  if (folder) how.make_folders = false;
  const std::size_t slash = at.path.rfind('/') + 1;  // 0 where there is none
  const std::string named = at.path.substr(slash);
  const auto besideNamed = [&at, slash](const std::string& name) {
    return at.path.substr(0, slash) + name;
  };
  if (HRESULT hr = RefuseOwnFileName(named, besideNamed, {}, why); FAILED(hr)) return hr;
  *walk = walked->Go(at.path, how);
  // The file that the store is, where the walk led through a link to another name.
  const auto led = [walked, &named](std::string* why) -> HRESULT {
    if (walked->Folder() < 0 || walked->Name() == named) return S_OK;
    return RefuseOwnFileName(
        walked->Name(), [walked](const std::string& name) { return walked->PathBeside(name); },
        walked->FilePath(), why);
  };
  switch (*walk) {
    case Walk::Found:
      if (!folder) return led(why);
      *why = FileKind(walked->Status().st_mode);
      return REGDB_E_READREGDB;
    case Walk::Missing:
      if (walked->Error() == ENOTDIR && !how.make_folders) {
        *why = Reason(ENOTDIR);
        return REGDB_E_READREGDB;
      }
      if (!folder) return led(why);
      *why = "its path ends in \"" + FolderEnding(at.path) +
             "\", which names a folder, not a file; name the store's file itself";
      return REGDB_E_READREGDB;
    case Walk::Refused: {
      // Another user's folder below HOME (root's HOME as sudo -E leaves it): the line says whose
      // HOME that is, and how to use a store of the caller's.
      const Refusal& refusal = walked->Refused();
      RefusalSubject subject = kStoreSubject;
      if (const std::string way = AnotherUsersFolderWayOn(at, refusal.path, refusal.owner);
          refusal.fault == Refusal::Fault::Owner && !way.empty())
        subject.own_file = subject.own_folder = way;
      *why = RefusalWords(refusal, subject);
      return E_ACCESSDENIED;
    }
    case Walk::Failed:
      break;
  }
  if (walked->FailedMaking()) {
    *why = "cannot make its folder: " + Reason(walked->Error());
    return REGDB_E_WRITEREGDB;
  }
  *why = Unreadable(*walked);
  return REGDB_E_READREGDB;
}

// The classes of the store that a walk with open_file ended at `walk` on: none where nothing is
// there (a file where a folder of its path belongs counts as nothing, as no change can make a
// store there); the store's classes where the walk opened it; else what is there instead.
HRESULT ReadWalkedStore(const WalkedPath& walked, Walk walk, std::vector<ClassRegistration>* out,
                        std::string* why) {
  out->clear();
  if (walk == Walk::Missing) return S_OK;
  if (walked.File() < 0) {
    *why = FileKind(walked.Status().st_mode);
    return REGDB_E_READREGDB;
  }
  std::string text;
  if (HRESULT hr = ReadStoreText(walked.File(), &text, why); FAILED(hr)) return hr;
  return ParseStoreText(text, out, why);
}

// The store's classes, as every reader reads them, without a lock: the store is replaced by a
// rename, so a reader opens either the old store or the new one, each whole.
HRESULT ReadFoundStore(std::vector<ClassRegistration>* out, std::string* why) {
  out->clear();
  WalkedPath walked;
  Walk walk = Walk::Missing;
  if (HRESULT hr = WalkToStore({.open_file = true}, &walked, &walk, why); FAILED(hr)) return hr;
  return ReadWalkedStore(walked, walk, out, why);
}

// What a change could not do with its lock file, as a why begins.
std::string LockStepFailed(FileLock::Step step) {
  switch (step) {
    case FileLock::Step::Make:
      return "cannot make";
    case FileLock::Step::Open:
      return "cannot open";
    case FileLock::Step::Lock:
      return "cannot lock";
  }
  return "cannot use";
}

// Whether the caller may remove a file in the folder the walk checked: root, or the folder's
// owner (who may, even where the folder is sticky).
bool MayRemoveIn(const WalkedPath& walked) {
  struct stat folder {};
  return geteuid() == 0 || (fstat(walked.Folder(), &folder) == 0 && folder.st_uid == geteuid());
}

// Takes the store's lock, in the folder the walk checked, or says why it cannot.
HRESULT TakeLock(FileLock& lock, const WalkedPath& walked, std::string* why) {
  const std::string lock_name = walked.Name() + kRegistrationLockSuffix;
  const FileLock::Outcome outcome =
      lock.Take(walked.Folder(), lock_name, kRegistrationLockWait, walked.Name());
  // The file the outcome is about, as a line names it: the lock file, or the turn file beside
  // it.
  const std::string& name = lock.File();
  const std::string noun = name == lock_name ? "lock file" : "turn file";
  const std::string file = "its " + noun + " " + name;
  const std::string path = ShellWord(walked.PathBeside(name));
  switch (outcome) {
    case FileLock::Outcome::Taken:
      return S_OK;
    case FileLock::Outcome::Held:
      *why = "one writer kept " + file + " for " + std::to_string(kRegistrationLockWait.count()) +
             " seconds on end without letting it go";
      // Whoever opened it while others could may hold it still, whatever its mode is now: a
      // new lock file, which a change makes where none is, is the owner's alone.
      if (lock.OthersMayOpen())
        *why += ", and other users could open that file (mode " + ModeInWords(lock.Mode()) +
                "), so one of them may hold its lock; remove it while no change runs (rm " + path +
                "), and the next change makes one that is yours alone";
      return REGDB_E_WRITEREGDB;
    case FileLock::Outcome::Foreign:
      // Whoever has it open may hold its lock: it is not the caller's to use or remove.
      *why = file + " belongs to " + UserInWords(lock.Owner()) +
             ", not you, who could hold its lock and keep every change out; " +
             (MayRemoveIn(walked) ? "remove it (rm " + path + "), or " : std::string()) +
             "use a store in a folder of your own";
      return REGDB_E_WRITEREGDB;
    case FileLock::Outcome::NotEmpty: {
      // A store of that name, say, which another version made: its bytes are kept.
      OwnFile own;
      const std::string renamed = IsStoresOwnFile(name, &own) ? NameOfItsOwn(own) : name + "-kept";
      const off_t size = lock.Size();
      *why = file + " holds " + std::to_string(size) + (size == 1 ? " byte" : " bytes") +
             ", and a " + noun +
             " is always empty: it is another file under that name (a store, say), which no "
             "change uses or removes; rename it (mv " +
             path + " " + ShellWord(walked.PathBeside(renamed)) +
             "), and the next change makes a " + noun + " anew";
      return REGDB_E_WRITEREGDB;
    }
    case FileLock::Outcome::Unusable:
      break;
  }
  *why = lock.Kind().empty()
             ? LockStepFailed(lock.FailedStep()) + " " + file + ": " + Reason(lock.Error())
             : file + " is " + lock.Kind() + ", not a regular file";
  return REGDB_E_WRITEREGDB;
}

// Whether the last change on this thread was refused as the store is another user's.
thread_local bool refused_as_not_owner = false;

// Only a store's owner changes it: whoever else may use its classes (as every user uses a store
// of root's) would otherwise make it theirs, which its owner and every other reader then
// refuse. E_ACCESSDENIED for the store of `status` when it is not the caller's, with whose it is
// and how to go on.
HRESULT OwnersAlone(const struct stat& status, std::string* why) {
  if (status.st_uid == geteuid()) return S_OK;
  UserEntry owner;
  const std::string who = UserInWords(status.st_uid);
  const std::string name = FindUser(status.st_uid, &owner) ? owner.name : who;
  *why = who + " owns it, and only " + name +
         " may change it: such a store is shared as it is, every user creating its classes, and "
         "registering into it is " +
         name +
         "'s to do (\"A store for a team\" in docs/ddhost.md); use its classes as they are, or "
         "register into a store of your own (DD_REGISTRATION_STORE=$HOME/dd-try/registrations)";
  refused_as_not_owner = true;
  return E_ACCESSDENIED;
}

// What every change refuses of the store that a walk with open_file found, at its first look,
// before anything is made or locked: something other than a regular file, and another user's
// store, which only its owner changes.
HRESULT RefuseBeforeChange(const WalkedPath& walked, Walk walk, std::string* why) {
  if (walk != Walk::Found) return S_OK;
  if (walked.File() < 0) {
    *why = FileKind(walked.Status().st_mode);
    return REGDB_E_READREGDB;
  }
  return OwnersAlone(walked.Status(), why);
}

// The store as the lock holder reads it, anew, in the folder the walk checked: its classes (none
// where nothing is there), and the mode and group that its next version keeps (a new store:
// 0644, the caller's group). A link put at its name since the walk is not followed, and what
// is read is checked on the descriptor that is read, as every reader checks it, and as the
// caller's own: a store put in its place while the change waited for the lock is never taken
// into the caller's.
struct HeldStore {
  std::vector<ClassRegistration> classes;
  mode_t mode = 0644;
  gid_t group = static_cast<gid_t>(-1);  // -1: the caller's own
};
HRESULT ReadHeldStore(const WalkedPath& walked, HeldStore* held, std::string* why) {
  Descriptor file(openat(walked.Folder(), walked.Name().c_str(),
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!file && errno == ENOENT) return S_OK;
  if (!file && errno == ELOOP) {
    *why = "it was made a symbolic link while it was changed; run the change again";
    return REGDB_E_WRITEREGDB;
  }
  struct stat status {};
  if (!file || fstat(file.Get(), &status) != 0) {
    *why = Reason(errno);
    return REGDB_E_READREGDB;
  }
  if (!S_ISREG(status.st_mode)) {
    *why = FileKind(status.st_mode);
    return REGDB_E_READREGDB;
  }
  if (Refusal refusal; !FileMayBeUsed(file.Get(), status, walked.FilePath(), &refusal)) {
    *why = RefusalWords(refusal, kStoreSubject);
    return E_ACCESSDENIED;
  }
  if (HRESULT hr = OwnersAlone(status, why); FAILED(hr)) return hr;
  // Its permissions stay, as its user set them, but for write permission of its group or
  // others, which no store that is used has.
  held->mode = status.st_mode & 0755;
  held->group = status.st_gid;
  std::string text;
  if (HRESULT hr = ReadStoreText(file.Get(), &text, why); FAILED(hr)) return hr;
  return ParseStoreText(text, &held->classes, why);
}

// Gives the store's next version, open at `fd`, the mode and group of the one it replaces. A
// group that the caller may not give it (one the caller is not in) is left as it is, and then
// the group's permissions go, so that no one who could not read the store before may now.
bool KeepPermissions(int fd, const HeldStore& held) {
  struct stat status {};
  if (fstat(fd, &status) != 0) return false;
  mode_t mode = held.mode;
  if (held.group != static_cast<gid_t>(-1) && status.st_gid != held.group &&
      fchown(fd, static_cast<uid_t>(-1), held.group) != 0)
    mode &= ~static_cast<mode_t>(S_IRWXG);
  return fchmod(fd, mode) == 0;
}

// Writes `text`, the whole store, in the folder the walk checked: a temporary file beside the
// store, flushed to disk, then renamed over it. The temporary file is created anew (never
// followed through a link), of a name drawn at random (the store's name, ".new-" and letters),
// which no one can take first, and which no file of a user's stands at: every fixed name beside
// the store may be one a user chose (a copy made as "cp registrations registrations.new"), and a
// change removes no such file. What is renamed is the file written, and the store is that file once
// renamed: the temporary file's name is checked to lead to it right before the rename, and the
// store's right after. Where either does not (another writer changed the store's files while this
// change held the lock), the change fails, as it may not be in the store.
HRESULT WriteStore(const WalkedPath& walked, const HeldStore& held, const std::string& text,
                   std::string* why) {
  std::string temp;
  const int fd = MakeUniqueFile(walked.Folder(), walked.Name() + kRegistrationTempSuffix + "-",
                                O_WRONLY, &temp);
  if (fd < 0) {
    *why = "cannot create its temporary file (" + walked.Name() + kRegistrationTempSuffix +
           "- and letters drawn at random): " + Reason(errno);
    return REGDB_E_WRITEREGDB;
  }
  std::FILE* file = fdopen(fd, "w");
  errno = 0;
  struct stat written {};
  bool ok = file && std::fwrite(text.data(), 1, text.size(), file) == text.size() &&
            std::fflush(file) == 0 && KeepPermissions(fd, held) && fsync(fd) == 0 &&
            fstat(fd, &written) == 0;
  int error = ok ? 0 : errno;
  if ((file ? std::fclose(file) : close(fd)) != 0 && ok) {
    ok = false;
    error = errno;
  }
  const std::string changed =
      "another writer changed the store's files while this change held the lock; run the change "
      "again";
  if (ok && !NameLeadsTo(walked.Folder(), temp, written)) {
    // Not the file written, which is not this change's to remove.
    *why = changed;
    return REGDB_E_WRITEREGDB;
  }
  std::string failed = "cannot write its temporary file " + temp;
  if (ok && renameat(walked.Folder(), temp.c_str(), walked.Folder(), walked.Name().c_str()) != 0) {
    ok = false;
    error = errno;
    failed = "cannot rename its temporary file " + temp + " over it";
  }
  if (ok && !NameLeadsTo(walked.Folder(), walked.Name(), written)) {
    *why = changed;
    return REGDB_E_WRITEREGDB;
  }
  if (ok) return S_OK;
  unlinkat(walked.Folder(), temp.c_str(), 0);
  *why = failed + ": " + Reason(error);
  return REGDB_E_WRITEREGDB;
}

// Changes the store as `edit` says, which tells whether it changed anything (S_FALSE when it
// did not): under the lock, from the read to the rename, so that no other writer's change is
// lost in between. The lock keeps threads of this process apart as it keeps processes apart
// (each change opens the lock file anew), so no mutex of the process's own is needed besides.
// Before anything is made or locked, the store path is walked (platform/trust/path_walk.h), and
// what is there is refused as a reader refuses it (something other than a regular file, a store or
// a part of the way that is not used), and as only its owner changes it: another user's store.
// Missing folders are made then, through the folders checked; a change that fails, or that
// finds nothing to change under the lock (S_FALSE), removes the folders it made, and the lock
// file in them.
HRESULT ChangeStore(const std::function<bool(std::vector<ClassRegistration>&)>& edit,
                    std::string* why) {
  WalkedPath walked;
  Walk walk = Walk::Missing;
  HRESULT hr = WalkToStore({.make_folders = true, .open_file = true}, &walked, &walk, why);
  if (SUCCEEDED(hr) && walk == Walk::Missing && walked.Folder() < 0) {
    // A folder of its path that is not there and is not made (a later ".." leaves it), or a
    // file where a folder belongs: no change can make a store there.
    *why = "cannot make its folder: " + Reason(walked.Error());
    hr = REGDB_E_WRITEREGDB;
  } else if (SUCCEEDED(hr)) {
    hr = RefuseBeforeChange(walked, walk, why);
  }
  if (FAILED(hr)) {
    walked.RemoveMadeFolders();
    return hr;
  }
  FileLock lock;
  HeldStore held;
  hr = TakeLock(lock, walked, why);
  if (SUCCEEDED(hr)) {
    RemoveLeftOvers(walked.Folder(), walked.Name());
    hr = ReadHeldStore(walked, &held, why);
  }
  if (SUCCEEDED(hr) && !edit(held.classes)) hr = S_FALSE;
  if (hr == S_OK) {
    // A store that no reader would take is never written: the change fails instead.
    const std::string text = StoreText(held.classes);
    if (text.size() > kRegistrationStoreLimit) {
      *why = "the store would be larger than " + LimitInWords();
      hr = REGDB_E_WRITEREGDB;
    } else {
      hr = WriteStore(walked, held, text, why);
    }
  }
  // A change that wrote nothing, failed or found nothing to change, leaves nothing it made.
  if (hr != S_OK && walked.MadeFolders()) {
    unlinkat(walked.Folder(), (walked.Name() + kRegistrationLockSuffix).c_str(), 0);
    lock.Release();
    walked.RemoveMadeFolders();
  }
  return hr;
}

// The last change of the store on this thread: why it failed, what it removed, the module it
// refused to register, and whether it was refused as the store is another user's.
struct LastChange {
  std::string failure;
  std::vector<ClassRegistration> removed;
  std::string refused_module;
  bool not_owner = false;
};
thread_local LastChange last_change;

// The end of a change: its reason and what it removed kept for LastStoreChangeFailure and
// LastStoreChangeRemoved, and the reason handed to the caller who asked for it.
HRESULT Recorded(HRESULT hr, const std::string& reason, std::vector<ClassRegistration> removed,
                 std::string* why, std::string refused_module = {}) {
  last_change.failure = FAILED(hr) ? reason : std::string();
  last_change.removed = hr == S_OK ? std::move(removed) : std::vector<ClassRegistration>();
  last_change.refused_module = std::move(refused_module);
  last_change.not_owner = hr == E_ACCESSDENIED && refused_as_not_owner;
  refused_as_not_owner = false;
  if (FAILED(hr) && why) *why = reason;
  return hr;
}

// Modules loaded for classes of the store stay loaded for the life of the process.
HRESULT LoadClassObject(const std::string& module, const Guid& clsid, IClassFactory** out,
                        ModuleLoadError* error) {
  void* handle = nullptr;
  std::string why;
  HRESULT hr = OpenRegisteredModule(module, &handle, &why);
  if (SUCCEEDED(hr)) {
    auto get = reinterpret_cast<DllGetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
    if (get) return get(clsid, IClassFactory::iid, reinterpret_cast<void**>(out));
    hr = CO_E_ERRORINDLL;
    why = "it does not export DllGetClassObject";
  }
  if (error) *error = ModuleLoadError{module, why};
  return hr;
}

}  // namespace

std::string RegistrationStorePath() {
  return LocateStore().path;
}

std::string RegistrationLockPath() {
  WalkedPath walked;
  Walk walk = Walk::Missing;
  std::string unused;
  if (FAILED(WalkToStore({}, &walked, &walk, &unused)) || walked.Folder() < 0)
    return RegistrationStorePath() + kRegistrationLockSuffix;
  return walked.FilePath() + kRegistrationLockSuffix;
}

HRESULT ReadRegistrations(std::vector<ClassRegistration>* out, std::string* why) {
  if (!out) return E_POINTER;
  std::string unused;
  return ReadFoundStore(out, why ? why : &unused);
}

HRESULT RegisterClasses(std::span<const ClassRegistration> classes, std::string* why) {
  std::string reason;
  // No change writes a module that a reader would refuse to load: checked before anything is
  // made.
  for (const ClassRegistration& c : classes)
    if (HRESULT hr = CheckRegisteredModulePath(c.module, &reason); FAILED(hr))
      return Recorded(hr, reason, {}, why, c.module);
  const HRESULT hr = ChangeStore(
      [classes](std::vector<ClassRegistration>& store) {
        for (const ClassRegistration& c : classes) {
          auto same = std::find_if(store.begin(), store.end(),
                                   [&](const ClassRegistration& s) { return s.clsid == c.clsid; });
          if (same != store.end())
            *same = c;
          else
            store.push_back(c);
        }
        return true;
      },
      &reason);
  return Recorded(hr, reason, {}, why);
}

HRESULT UnregisterClasses(std::span<const Guid> clsids, std::string* why) {
  std::vector<ClassRegistration> removed;
  auto drop = [clsids, &removed](std::vector<ClassRegistration>& store) {
    auto listed = [clsids](const ClassRegistration& s) {
      return std::find(clsids.begin(), clsids.end(), s.clsid) != clsids.end();
    };
    removed.clear();
    std::copy_if(store.begin(), store.end(), std::back_inserter(removed), listed);
    std::erase_if(store, listed);
    return !removed.empty();
  };
  // Only the store's owner changes it: another user is told so before anything is read. When
  // the store, read as any reader reads it, holds none of the classes, it is left untouched: no
  // lock is taken and no lock file made. Else the change decides again, under the lock, from
  // what the store holds then.
  std::vector<ClassRegistration> store;
  std::string reason;
  WalkedPath walked;
  Walk walk = Walk::Missing;
  HRESULT hr = WalkToStore({.open_file = true}, &walked, &walk, &reason);
  if (SUCCEEDED(hr)) hr = RefuseBeforeChange(walked, walk, &reason);
  if (SUCCEEDED(hr)) hr = ReadWalkedStore(walked, walk, &store, &reason);
  if (SUCCEEDED(hr)) hr = drop(store) ? ChangeStore(drop, &reason) : S_FALSE;
  return Recorded(hr, reason, std::move(removed), why);
}

std::string LastStoreChangeFailure() {
  return last_change.failure;
}

std::vector<ClassRegistration> LastStoreChangeRemoved() {
  return last_change.removed;
}

std::string LastStoreChangeRefusedModule() {
  return last_change.refused_module;
}

bool LastStoreChangeNotOwner() {
  return last_change.not_owner;
}

HRESULT CreateRegisteredInstance(const ClassRegistration& entry, const Guid& iid, void** out,
                                 ModuleLoadError* error) {
  if (error) *error = {};
  if (!out) return E_POINTER;
  *out = nullptr;
  ComPtr<IClassFactory> factory;
  if (HRESULT hr = LoadClassObject(entry.module, entry.clsid, factory.put(), error); FAILED(hr))
    return hr;
  if (!factory) return CO_E_ERRORINDLL;
  return factory->CreateInstance(nullptr, iid, out);
}

// Classes known only through the registration store: the store is read once, and the module of
// the entry found is the one loaded.
HRESULT CreateFromRegistrationStore(const Guid& clsid, const Guid& iid, void** out,
                                    ModuleLoadError* error) {
  *out = nullptr;
  std::vector<ClassRegistration> store;
  if (HRESULT hr = ReadRegistrations(&store); FAILED(hr)) return hr;
  auto entry = std::find_if(store.begin(), store.end(),
                            [&](const ClassRegistration& s) { return s.clsid == clsid; });
  if (entry == store.end()) return REGDB_E_CLASSNOTREG;
  return CreateRegisteredInstance(*entry, iid, out, error);
}

HRESULT CheckStoreChange(std::string* why) {
  std::string reason;
  WalkedPath walked;
  Walk walk = Walk::Failed;
  HRESULT hr = WalkToStore({.open_file = true}, &walked, &walk, &reason);
  if (FAILED(hr) && hr != E_ACCESSDENIED && walk == Walk::Missing) {
    // What the change cannot make on the way (a folder through a file, or one that a later ".."
    // leaves) it says itself, in its own words.
    hr = S_OK;
  } else if (SUCCEEDED(hr)) {
    hr = RefuseBeforeChange(walked, walk, &reason);
  }
  return Recorded(hr, reason, {}, why);
}

}  // namespace platform
