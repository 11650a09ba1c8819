#include "platform/registration_store.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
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

// The file name of a file beside the store, as a why names it ("its lock file
// registrations.lock"): the caller names the store.
std::string FileName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// Writes `text`, the whole store, at `path`: a temporary file beside it, flushed to disk, then
// renamed over it. The temporary file is created anew (never followed through a link); the
// caller holds the lock and has removed what a killed writer left there.
HRESULT WriteStore(const std::string& path, const std::string& text, std::string* why) {
  const std::string temp = path + kRegistrationTempSuffix;
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    *why = "cannot create its temporary file " + FileName(temp) + ": " + Reason(errno);
    return REGDB_E_WRITEREGDB;
  }
  std::FILE* file = fdopen(fd, "w");
  errno = 0;
  bool ok = file && std::fwrite(text.data(), 1, text.size(), file) == text.size() &&
            std::fflush(file) == 0 && fchmod(fd, 0644) == 0 && fsync(fd) == 0;
  int error = ok ? 0 : errno;
  if ((file ? std::fclose(file) : close(fd)) != 0 && ok) {
    ok = false;
    error = errno;
  }
  std::string failed = "cannot write its temporary file " + FileName(temp);
  if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    error = errno;
    failed = "cannot rename its temporary file " + FileName(temp) + " over it";
  }
  if (ok) return S_OK;
  unlink(temp.c_str());
  *why = failed + ": " + Reason(error);
  return REGDB_E_WRITEREGDB;
}

// The most a store may hold, as a why says it.
std::string LimitInWords() {
  return std::to_string(kRegistrationStoreLimit >> 20) +
         " MiB, the most a registration store may hold";
}

// A user as a why names one: "user nobody (uid 65534)", or "uid 1234" for one with no name.
std::string UserInWords(uid_t uid) {
  passwd entry{}, *found = nullptr;
  char buffer[1024];
  const std::string id = "uid " + std::to_string(uid);
  if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) != 0 || !found) return id;
  return "user " + std::string(found->pw_name) + " (" + id + ")";
}

// A group's name, or its number for one with no name.
std::string GroupInWords(gid_t gid) {
  group entry{}, *found = nullptr;
  char buffer[1024];
  if (getgrgid_r(gid, &entry, buffer, sizeof buffer, &found) != 0 || !found)
    return "gid " + std::to_string(gid);
  return found->gr_name;
}

// `path` as one word of a shell command line: as it is when it holds nothing the shell reads
// otherwise, else in single quotes.
std::string ShellWord(const std::string& path) {
  constexpr std::string_view kPlain =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+,:@%=";
  if (!path.empty() && path.find_first_not_of(kPlain) == std::string::npos) return path;
  std::string word = "'";
  for (char c : path) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

// Why a store is used only when it is the caller's or root's and no one else may write it.
constexpr char kRunsAsYou[] = ", and the modules a store names would run as you; ";

// The rule that decides whether the store file of this status may be used at all: the modules
// it names are loaded into the process that reads it, so only a file that the caller or root
// owns and that no one else may write (no write permission for its group or for others) is.
// "" when it may be used; else what is wrong and how to go on, as a why says it. `path` is the
// file, as the way on names it.
std::string Untrusted(const struct stat& status, const std::string& path) {
  const uid_t caller = geteuid();
  if (status.st_uid != caller && status.st_uid != 0)
    return UserInWords(status.st_uid) + " owns it, not " + (caller == 0 ? "root" : "you or root") +
           kRunsAsYou + "use a store of your own";
  const bool group = (status.st_mode & S_IWGRP) != 0, others = (status.st_mode & S_IWOTH) != 0;
  if (!group && !others) return {};
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
  const std::string who =
      group && others ? "its group (" + GroupInWords(status.st_gid) + ") and every other user"
      : group         ? "its group (" + GroupInWords(status.st_gid) + ")"
                      : "every other user";
  return who + " may write it (mode " + mode + ")" + kRunsAsYou +
         "take that right away (chmod go-w " + ShellWord(path) + "), or use a store of your own";
}

// The store's text: "" for a store that is not there. Only a regular file is read, only one
// that Untrusted lets through (looked at on the descriptor that is read, so that nothing
// swapped in after a look counts: E_ACCESSDENIED), and only up to kRegistrationStoreLimit
// bytes.
HRESULT ReadStoreText(const std::string& path, std::string* text, std::string* why) {
  text->clear();
  RegularFile file;
  if (!file.Open(path, why))
    return file.Error() == ENOENT || file.Error() == ENOTDIR ? S_OK : REGDB_E_READREGDB;
  struct stat status {};
  if (fstat(file.Descriptor(), &status) != 0) {
    *why = "cannot be read: " + Reason(errno);
    return REGDB_E_READREGDB;
  }
  *why = Untrusted(status, path);
  if (!why->empty()) return E_ACCESSDENIED;
  // What the file holds counts, whatever size it claims.
  switch (ReadWhole(file.Descriptor(), kRegistrationStoreLimit, text, why)) {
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

// The classes of the store at `path`, as ReadRegistrations gives them.
HRESULT ReadStore(const std::string& path, std::vector<ClassRegistration>* out, std::string* why) {
  out->clear();
  std::string text;
  if (HRESULT hr = ReadStoreText(path, &text, why); FAILED(hr)) return hr;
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

// A path whose last part names a folder ("/", "store/", "store/.") names one whatever is
// there, or will be.
bool NamesAFolder(const std::string& path) {
  const std::string last = std::filesystem::path(path).filename().string();
  return last.empty() || last == "." || last == "..";
}

// The folder that holds what `path` names ("." for a bare name).
std::filesystem::path FolderOf(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  return folder.empty() ? "." : folder;
}

// Whether the symbolic link at `link` (whose own status is `status`) may be followed: one in a
// folder that every user may write and where only owners may remove (sticky, as /tmp) only
// when the caller or the folder's owner made it, whatever the system's own setting for such
// links is. Another user's link there could lead a change to any file of the caller's, and a
// reader to a store of that user's choosing.
bool MayFollow(const std::string& link, const struct stat& status) {
  struct stat folder {};
  if (stat(FolderOf(link).c_str(), &folder) != 0) return false;
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !shared || status.st_uid == geteuid() || status.st_uid == folder.st_uid;
}

// How many links in a row a store path may go through, as many as the system follows.
constexpr int kMostLinks = 40;

// The file that the store path `named` leads to: `named` itself, or, when it is a symbolic
// link, where the link leads (the links it leads to followed too, each as MayFollow allows), so
// that every name of one store changes the same file under the same lock. The file need not be
// there. E_ACCESSDENIED for a link that is not followed.
HRESULT ResolveStore(const std::string& named, std::string* store, std::string* why) {
  *store = named;
  for (int links = 0;; ++links) {
    struct stat status {};
    if (lstat(store->c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return S_OK;
    if (links == kMostLinks) {
      *why = "cannot be read: " + Reason(ELOOP);
      return REGDB_E_READREGDB;
    }
    if (!MayFollow(*store, status)) {
      *why = "a symbolic link that " + UserInWords(status.st_uid) +
             " made in a folder that all may write; it is not followed: use a store in a folder "
             "of your own";
      return E_ACCESSDENIED;
    }
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::read_symlink(*store, ec);
    if (ec) {
      *why = "cannot be read: " + Reason(ec.value());
      return REGDB_E_READREGDB;
    }
    *store = target.is_absolute() ? target.string() : (FolderOf(*store) / target).string();
  }
}

// The store file, by the one rule that every reader and every writer follows: the file the
// store path leads to (ResolveStore).
HRESULT FindStore(std::string* store, std::string* why) {
  return ResolveStore(RegistrationStorePath(), store, why);
}

// The store's classes, as every reader reads them: the file FindStore finds, read without a
// lock. The store is replaced by a rename, so a reader opens either the old store or the new
// one, each whole.
HRESULT ReadFoundStore(std::vector<ClassRegistration>* out, std::string* why) {
  out->clear();
  std::string path;
  if (HRESULT hr = FindStore(&path, why); FAILED(hr)) return hr;
  return ReadStore(path, out, why);
}

// Readies the store for a change, before anything is made: *store is the file the change
// replaces (FindStore), a regular file that Untrusted lets through, or nothing yet, in a folder
// that is there or is made now. Anything else there (a folder, a FIFO, a device, another
// user's store) is refused as a reader refuses it, and then no folder or lock file has been
// made.
HRESULT ReadyStore(std::string* store, std::string* why) {
  if (HRESULT hr = FindStore(store, why); FAILED(hr)) return hr;
  if (NamesAFolder(*store)) {
    *why = FileKind(S_IFDIR);
    return REGDB_E_READREGDB;
  }
  struct stat status {};
  if (lstat(store->c_str(), &status) == 0) {
    if (!S_ISREG(status.st_mode)) {
      *why = FileKind(status.st_mode);
      return REGDB_E_READREGDB;
    }
    *why = Untrusted(status, *store);
    return why->empty() ? S_OK : E_ACCESSDENIED;
  }
  // A file where a folder of its path belongs: readers take that for no store, and no change
  // can make one.
  if (errno == ENOTDIR) {
    *why = "cannot make its folder: " + Reason(errno);
    return REGDB_E_WRITEREGDB;
  }
  if (errno != ENOENT) {
    *why = "cannot be read: " + Reason(errno);
    return REGDB_E_READREGDB;
  }
  // Making a folder fails at its first step or not at all: the first one missing is made in
  // one that is there.
  std::error_code ec;
  std::filesystem::create_directories(FolderOf(*store), ec);
  if (ec) {
    *why = "cannot make its folder: " + Reason(ec.value());
    return REGDB_E_WRITEREGDB;
  }
  return S_OK;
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

// Changes the store as `edit` says, which tells whether it changed anything (S_FALSE when it
// did not): under the lock, from the read to the rename, so that no other writer's change is
// lost in between. The lock keeps threads of this process apart as it keeps processes apart
// (each change opens the lock file anew), so no mutex of the process's own is needed besides.
HRESULT ChangeStore(const std::function<bool(std::vector<ClassRegistration>&)>& edit,
                    std::string* why) {
  std::string path;
  if (HRESULT hr = ReadyStore(&path, why); FAILED(hr)) return hr;
  const std::string lock_path = path + kRegistrationLockSuffix;
  FileLock lock;
  switch (lock.Take(lock_path, kRegistrationLockWait, path)) {
    case FileLock::Outcome::Taken:
      break;
    case FileLock::Outcome::Held:
      *why = "one writer kept its lock file " + FileName(lock_path) + " for " +
             std::to_string(kRegistrationLockWait.count()) +
             " seconds on end without letting it go";
      return REGDB_E_WRITEREGDB;
    case FileLock::Outcome::Unusable:
      *why = lock.Kind().empty() ? LockStepFailed(lock.FailedStep()) + " its lock file " +
                                       FileName(lock_path) + ": " + Reason(lock.Error())
                                 : "its lock file " + FileName(lock_path) + " is " + lock.Kind() +
                                       ", not a regular file";
      return REGDB_E_WRITEREGDB;
  }
  // No other writer is at work now, so a temporary file of the store is one that a writer
  // killed midway left. Anything else there (a folder), or a file that may not be removed, is
  // named: the change cannot make its own temporary file then.
  const std::string temp = path + kRegistrationTempSuffix;
  if (unlink(temp.c_str()) != 0 && errno != ENOENT) {
    const int error = errno;
    struct stat status {};
    *why =
        lstat(temp.c_str(), &status) == 0 && S_ISDIR(status.st_mode)
            ? "its temporary file " + FileName(temp) + " is " + FileKind(status.st_mode) +
                  ", not a regular file"
            : "cannot remove the left-over temporary file " + FileName(temp) + ": " + Reason(error);
    return REGDB_E_WRITEREGDB;
  }
  std::vector<ClassRegistration> store;
  if (HRESULT hr = ReadStore(path, &store, why); FAILED(hr)) return hr;
  if (!edit(store)) return S_FALSE;
  // A store that no reader would take is never written: the change fails instead.
  const std::string text = Serialize(store);
  if (text.size() > kRegistrationStoreLimit) {
    *why = "the store would be larger than " + LimitInWords();
    return REGDB_E_WRITEREGDB;
  }
  return WriteStore(path, text, why);
}

// The last change of the store on this thread: why it failed, and what it removed.
struct LastChange {
  std::string failure;
  std::vector<ClassRegistration> removed;
};
thread_local LastChange last_change;

// The end of a change: its reason and what it removed kept for LastStoreChangeFailure and
// LastStoreChangeRemoved, and the reason handed to the caller who asked for it.
HRESULT Recorded(HRESULT hr, const std::string& reason, std::vector<ClassRegistration> removed,
                 std::string* why) {
  last_change.failure = FAILED(hr) ? reason : std::string();
  last_change.removed = hr == S_OK ? std::move(removed) : std::vector<ClassRegistration>();
  if (FAILED(hr) && why) *why = reason;
  return hr;
}

// Modules loaded for classes of the store stay loaded for the life of the process.
HRESULT LoadClassObject(const std::string& module, const Guid& clsid, IClassFactory** out,
                        ModuleLoadError* error) {
  void* handle = nullptr;
  std::string why;
  HRESULT hr = OpenModule(module, &handle, &why);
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
  std::string store, unused;
  if (FAILED(FindStore(&store, &unused))) store = RegistrationStorePath();
  return store + kRegistrationLockSuffix;
}

HRESULT ReadRegistrations(std::vector<ClassRegistration>* out, std::string* why) {
  if (!out) return E_POINTER;
  std::string unused;
  return ReadFoundStore(out, why ? why : &unused);
}

HRESULT RegisterClasses(std::span<const ClassRegistration> classes, std::string* why) {
  std::string reason;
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

// Classes known only through the registration store: load the registered module and ask it
// for its class object.
HRESULT CreateFromRegistrationStore(const Guid& clsid, const Guid& iid, void** out,
                                    ModuleLoadError* error) {
  *out = nullptr;
  std::vector<ClassRegistration> store;
  if (HRESULT hr = ReadRegistrations(&store); FAILED(hr)) return hr;
  auto entry = std::find_if(store.begin(), store.end(),
                            [&](const ClassRegistration& s) { return s.clsid == clsid; });
  if (entry == store.end()) return REGDB_E_CLASSNOTREG;
  ComPtr<IClassFactory> factory;
  if (HRESULT hr = LoadClassObject(entry->module, clsid, factory.put(), error); FAILED(hr))
    return hr;
  if (!factory) return CO_E_ERRORINDLL;
  return factory->CreateInstance(nullptr, iid, out);
}

}  // namespace platform
