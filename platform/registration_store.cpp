#include "platform/registration_store.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string_view>

#include "platform/com.h"
#include "platform/file_lock.h"
#include "platform/module_file.h"
#include "platform/path_walk.h"
#include "platform/regular_file.h"

namespace platform {
namespace {

constexpr char kHeader[] =
    "# Registration store of the component platform: one class per line, fields separated by "
    "tabs:\n"
    "# class id, class name, module path, threading model, type-library id, type-library "
    "version;\n"
    "# a backslash, tab, line break or carriage return in a field written as \\\\, \\t, \\n, \\r\n";

std::vector<std::string> SplitTabs(std::string_view line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    std::size_t tab = line.find('\t', start);
    fields.emplace_back(line.substr(start, tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

// What a field may hold that the store writes escaped, so that every class is one line
// whatever its fields hold: a backslash, tab, line break or carriage return, written as \\, \t,
// \n, \r.
constexpr std::string_view kEscaped = "\\\t\n\r";
constexpr std::string_view kEscapeLetters = "\\tnr";

std::string Escape(const std::string& field) {
  std::string out;
  for (char c : field) {
    const std::size_t code = kEscaped.find(c);
    if (code == std::string_view::npos) {
      out += c;
    } else {
      out += '\\';
      out += kEscapeLetters[code];
    }
  }
  return out;
}

// A field as it was before Escape. A backslash before anything else stays as it is, as in a
// store written by hand.
std::string Unescape(const std::string& field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    const std::size_t code = field[i] == '\\' && i + 1 < field.size()
                                 ? kEscapeLetters.find(field[i + 1])
                                 : std::string_view::npos;
    if (code == std::string_view::npos) {
      out += field[i];
    } else {
      out += kEscaped[code];
      ++i;
    }
  }
  return out;
}

std::string Serialize(const std::vector<ClassRegistration>& classes) {
  std::string text = kHeader;
  for (const ClassRegistration& c : classes)
    text += c.clsid.ToString() + '\t' + Escape(c.name) + '\t' + Escape(c.module) + '\t' +
            Escape(c.threading) + '\t' + c.typelib.ToString() + '\t' + Escape(c.typelib_version) +
            '\n';
  return text;
}

// The system's reason for the error number `error`, as a why ends with it.
std::string Reason(int error) {
  return std::strerror(error != 0 ? error : EIO);
}

// The most a store may hold, as a why says it.
std::string LimitInWords() {
  return std::to_string(kRegistrationStoreLimit >> 20) +
         " MiB, the most a registration store may hold";
}

// How a refusal of the store, or of a part of the way to it, goes on: the modules a store names
// run as whoever creates their classes.
const RefusalSubject kStoreSubject{", and the modules a store names would run as you",
                                   "use a store of your own", "use a store in a folder of your own",
                                   "another store", "use a store in a folder of your own"};

// The store as every reader and every writer finds it: the path RegistrationStorePath() names,
// walked as platform/path_walk.h says (the links on the way followed, so that every name of one
// store leads to the same file, its lock file and its temporary file beside it), with what `how`
// asks besides. E_ACCESSDENIED for a path that is not used, with what is wrong and how to go
// on; REGDB_E_READREGDB when a step of the walk fails; REGDB_E_WRITEREGDB when a folder cannot
// be made. *walk says how the walk ended when it did not fail.
HRESULT WalkToStore(WalkFor how, WalkedPath* walked, Walk* walk, std::string* why) {
  const std::string named = RegistrationStorePath();
  // Only a shell expands "~", and only where a word begins: a "~" here was quoted, or set where
  // no shell reads it, and would name a folder "~" in the current folder.
  if (named.starts_with('~')) {
    *why =
        "its path begins with \"~\", which only a shell expands (at the start of a word, "
        "unquoted), and none did here; write the home folder out" +
        (named.starts_with("~/") ? ", as in DD_REGISTRATION_STORE=$HOME" + named.substr(1)
                                 : std::string());
    return E_ACCESSDENIED;
  }
  *walk = walked->Go(named, how);
  switch (*walk) {
    case Walk::Found:
    case Walk::Missing:
      return S_OK;
    case Walk::Refused:
      *why = RefusalWords(walked->Refused(), kStoreSubject);
      return E_ACCESSDENIED;
    case Walk::Failed:
      break;
  }
  if (walked->FailedMaking()) {
    *why = "cannot make its folder: " + Reason(walked->Error());
    return REGDB_E_WRITEREGDB;
  }
  *why = "cannot be read: " + Reason(walked->Error());
  return REGDB_E_READREGDB;
}

// The store's text from `fd`, open on the store: up to kRegistrationStoreLimit bytes, what the
// file holds counting whatever size it claims.
HRESULT ReadStoreText(int fd, std::string* text, std::string* why) {
  switch (ReadWhole(fd, kRegistrationStoreLimit, text, why)) {
    case WholeRead::Read:
      return S_OK;
    case WholeRead::TooLarge:
      // No change can read it either: the way back is the user's.
      *why = "larger than " + LimitInWords() +
             "; move it aside, or remove classes from it by hand, to use it again";
      break;
    case WholeRead::Failed:
      *why = "cannot be read: " + *why;
      break;
  }
  text->clear();
  return REGDB_E_READREGDB;
}

// The classes of the store's text, as ReadRegistrations gives them.
HRESULT ParseStore(const std::string& text, std::vector<ClassRegistration>* out, std::string* why) {
  out->clear();
  auto malformed = [why](std::size_t line, const std::string& words) {
    *why = "line " + std::to_string(line) + ": " + words;
    return REGDB_E_READREGDB;
  };
  std::vector<std::size_t> lines;  // where each entry of *out stands
  std::size_t number = 0;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = std::string_view(text).substr(start, end - start);
    start = end + 1;
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f = SplitTabs(line);
    ClassRegistration c;
    if (f.size() != 6)
      return malformed(number,
                       "expected 6 fields separated by tabs, not " + std::to_string(f.size()));
    if (!Guid::Parse(f[0], &c.clsid)) return malformed(number, "the class id is not one");
    if (!Guid::Parse(f[4], &c.typelib)) return malformed(number, "the type-library id is not one");
    // Two entries of one class would leave open which module serves it.
    for (std::size_t i = 0; i < out->size(); ++i)
      if ((*out)[i].clsid == c.clsid)
        return malformed(number, "class " + c.clsid.ToString() + " is registered on line " +
                                     std::to_string(lines[i]) + " too");
    c.name = Unescape(f[1]);
    c.module = Unescape(f[2]);
    c.threading = Unescape(f[3]);
    c.typelib_version = Unescape(f[5]);
    out->push_back(std::move(c));
    lines.push_back(number);
  }
  return S_OK;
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
  return ParseStore(text, out, why);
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

// A path whose last part names a folder ("/", "store/", "store/.") names one whatever is
// there, or will be.
bool NamesAFolder(const std::string& path) {
  const std::string last = std::filesystem::path(path).filename().string();
  return last.empty() || last == "." || last == "..";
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

// Takes the store's lock, in the folder the walk checked, or says why it cannot.
HRESULT TakeLock(FileLock& lock, const WalkedPath& walked, std::string* why) {
  const std::string name = walked.Name() + kRegistrationLockSuffix;
  switch (lock.Take(walked.Folder(), name, kRegistrationLockWait, walked.Name())) {
    case FileLock::Outcome::Taken:
      return S_OK;
    case FileLock::Outcome::Held:
      *why = "one writer kept its lock file " + name + " for " +
             std::to_string(kRegistrationLockWait.count()) +
             " seconds on end without letting it go";
      return REGDB_E_WRITEREGDB;
    case FileLock::Outcome::Unusable:
      break;
  }
  *why = lock.Kind().empty()
             ? LockStepFailed(lock.FailedStep()) + " its lock file " + name + ": " +
                   Reason(lock.Error())
             : "its lock file " + name + " is " + lock.Kind() + ", not a regular file";
  return REGDB_E_WRITEREGDB;
}

// Removes the temporary file of the store that a writer killed midway left, under the lock.
// Anything else there (a folder), or a file that may not be removed, is named: the change
// cannot make its own temporary file then.
HRESULT RemoveLeftOver(const WalkedPath& walked, std::string* why) {
  const std::string temp = walked.Name() + kRegistrationTempSuffix;
  if (unlinkat(walked.Folder(), temp.c_str(), 0) == 0 || errno == ENOENT) return S_OK;
  const int error = errno;
  struct stat status {};
  *why = fstatat(walked.Folder(), temp.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                 S_ISDIR(status.st_mode)
             ? "its temporary file " + temp + " is " + FileKind(status.st_mode) +
                   ", not a regular file"
             : "cannot remove the left-over temporary file " + temp + ": " + Reason(error);
  return REGDB_E_WRITEREGDB;
}

// The store as the lock holder reads it, anew, in the folder the walk checked: its classes (none
// where nothing is there), and the mode and group that its next version keeps (a new store:
// 0644, the caller's group). A link put at its name since the walk is not followed, and what
// is read is checked on the descriptor that is read, as every reader checks it.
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
    *why = "cannot be read: " + Reason(errno);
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
  // Its permissions stay, as its user set them, but for write permission of its group or
  // others, which no store that is used has.
  held->mode = status.st_mode & 0755;
  held->group = status.st_gid;
  std::string text;
  if (HRESULT hr = ReadStoreText(file.Get(), &text, why); FAILED(hr)) return hr;
  return ParseStore(text, &held->classes, why);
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
// followed through a link); the caller holds the lock and has removed what a killed writer left
// there.
HRESULT WriteStore(const WalkedPath& walked, const HeldStore& held, const std::string& text,
                   std::string* why) {
  const std::string temp = walked.Name() + kRegistrationTempSuffix;
  const int fd = openat(walked.Folder(), temp.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    *why = "cannot create its temporary file " + temp + ": " + Reason(errno);
    return REGDB_E_WRITEREGDB;
  }
  std::FILE* file = fdopen(fd, "w");
  errno = 0;
  bool ok = file && std::fwrite(text.data(), 1, text.size(), file) == text.size() &&
            std::fflush(file) == 0 && KeepPermissions(fd, held) && fsync(fd) == 0;
  int error = ok ? 0 : errno;
  if ((file ? std::fclose(file) : close(fd)) != 0 && ok) {
    ok = false;
    error = errno;
  }
  std::string failed = "cannot write its temporary file " + temp;
  if (ok && renameat(walked.Folder(), temp.c_str(), walked.Folder(), walked.Name().c_str()) != 0) {
    ok = false;
    error = errno;
    failed = "cannot rename its temporary file " + temp + " over it";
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
// Before anything is made, the store path is walked (platform/path_walk.h), and what is there
// is refused as a reader refuses it: something other than a regular file, a store or a part of
// the way that is not used. Missing folders are made then, through the folders checked; a
// change that fails removes the folders it made, and the lock file in them.
HRESULT ChangeStore(const std::function<bool(std::vector<ClassRegistration>&)>& edit,
                    std::string* why) {
  if (NamesAFolder(RegistrationStorePath())) {
    *why = FileKind(S_IFDIR);
    return REGDB_E_READREGDB;
  }
  WalkedPath walked;
  Walk walk = Walk::Missing;
  HRESULT hr = WalkToStore({.make_folders = true, .open_file = true}, &walked, &walk, why);
  if (SUCCEEDED(hr) && walk == Walk::Missing && walked.Folder() < 0) {
    // A file where a folder of its path belongs: readers take that for no store, and no change
    // can make one.
    *why = "cannot make its folder: " + Reason(walked.Error());
    hr = REGDB_E_WRITEREGDB;
  } else if (SUCCEEDED(hr) && walk == Walk::Found && walked.File() < 0) {
    *why = FileKind(walked.Status().st_mode);
    hr = REGDB_E_READREGDB;
  }
  if (FAILED(hr)) {
    walked.RemoveMadeFolders();
    return hr;
  }
  FileLock lock;
  HeldStore held;
  hr = TakeLock(lock, walked, why);
  if (SUCCEEDED(hr)) hr = RemoveLeftOver(walked, why);
  if (SUCCEEDED(hr)) hr = ReadHeldStore(walked, &held, why);
  if (SUCCEEDED(hr) && !edit(held.classes)) return S_FALSE;
  if (SUCCEEDED(hr)) {
    // A store that no reader would take is never written: the change fails instead.
    const std::string text = Serialize(held.classes);
    if (text.size() > kRegistrationStoreLimit) {
      *why = "the store would be larger than " + LimitInWords();
      hr = REGDB_E_WRITEREGDB;
    } else {
      hr = WriteStore(walked, held, text, why);
    }
  }
  if (FAILED(hr) && walked.MadeFolders()) {
    unlinkat(walked.Folder(), (walked.Name() + kRegistrationLockSuffix).c_str(), 0);
    walked.RemoveMadeFolders();
  }
  return hr;
}

// The last change of the store on this thread: why it failed, what it removed, and the module
// it refused to register.
struct LastChange {
  std::string failure;
  std::vector<ClassRegistration> removed;
  std::string refused_module;
};
thread_local LastChange last_change;

// The end of a change: its reason and what it removed kept for LastStoreChangeFailure and
// LastStoreChangeRemoved, and the reason handed to the caller who asked for it.
HRESULT Recorded(HRESULT hr, const std::string& reason, std::vector<ClassRegistration> removed,
                 std::string* why, std::string refused_module = {}) {
  last_change.failure = FAILED(hr) ? reason : std::string();
  last_change.removed = hr == S_OK ? std::move(removed) : std::vector<ClassRegistration>();
  last_change.refused_module = std::move(refused_module);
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
  if (const char* p = std::getenv("DD_REGISTRATION_STORE"); p && *p) return p;
  std::string base;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
    base = x;
  else if (const char* h = std::getenv("HOME"); h && *h)
    base = std::string(h) + "/.config";
  else
    base = ".config";
  return base + "/ddplatform/registrations";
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
  // When the store, read as any reader reads it, holds none of the classes, it is left
  // untouched: no lock is taken and no lock file made. Else the change decides again, under
  // the lock, from what the store holds then.
  std::vector<ClassRegistration> store;
  std::string reason;
  HRESULT hr = ReadFoundStore(&store, &reason);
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

HRESULT CreateRegisteredInstance(const ClassRegistration& entry, const Guid& iid, void** out,
                                 ModuleLoadError* error) {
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

}  // namespace platform
