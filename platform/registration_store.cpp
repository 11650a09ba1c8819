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

// Writes the whole store at `path`: a temporary file beside it, flushed to disk, then renamed
// over it. The temporary file is created anew (never followed through a link); the caller
// holds the lock and has removed what a killed writer left there.
HRESULT WriteStore(const std::string& path, const std::vector<ClassRegistration>& classes,
                   std::string* why) {
  const std::string temp = path + kRegistrationTempSuffix;
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    *why = "cannot create its temporary file " + FileName(temp) + ": " + Reason(errno);
    return REGDB_E_WRITEREGDB;
  }
  std::FILE* file = fdopen(fd, "w");
  const std::string text = Serialize(classes);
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

// The store's text: "" for a store that is not there. Only a regular file is read, and only up
// to kRegistrationStoreLimit bytes.
HRESULT ReadStoreText(const std::string& path, std::string* text, std::string* why) {
  text->clear();
  RegularFile file;
  if (!file.Open(path, why))
    return file.Error() == ENOENT || file.Error() == ENOTDIR ? S_OK : REGDB_E_READREGDB;
  // What the file holds counts, whatever size it claims.
  switch (ReadWhole(file.Descriptor(), kRegistrationStoreLimit, text, why)) {
    case WholeRead::Read:
      return S_OK;
    case WholeRead::TooLarge:
      *why = "larger than " + std::to_string(kRegistrationStoreLimit >> 20) +
             " MiB, the most a registration store may hold";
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

// Changes the store as `edit` says, which tells whether it changed anything: under the lock,
// from the read to the rename, so that no other writer's change is lost in between. The lock
// keeps threads of this process apart as it keeps processes apart (each change opens the lock
// file anew), so no mutex of the process's own is needed besides.
HRESULT ChangeStore(const std::function<bool(std::vector<ClassRegistration>&)>& edit,
                    std::string* why) {
  const std::string path = RegistrationStorePath();
  std::error_code ec;
  if (std::filesystem::path(path).has_parent_path())
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  const std::string lock_path = path + kRegistrationLockSuffix;
  FileLock lock;
  switch (lock.Take(lock_path, kRegistrationLockWait)) {
    case FileLock::Outcome::Taken:
      break;
    case FileLock::Outcome::Held:
      *why = "another writer holds its lock file " + FileName(lock_path) +
             " and did not let it go within " + std::to_string(kRegistrationLockWait.count()) +
             " seconds";
      return REGDB_E_WRITEREGDB;
    case FileLock::Outcome::Unusable:
      *why = "cannot open its lock file " + FileName(lock_path) + ": " + Reason(lock.Error());
      return REGDB_E_WRITEREGDB;
  }
  // No other writer is at work now, so a temporary file of the store is one that a writer
  // killed midway left.
  unlink((path + kRegistrationTempSuffix).c_str());
  std::vector<ClassRegistration> store;
  if (HRESULT hr = ReadStore(path, &store, why); FAILED(hr)) return hr;
  if (!edit(store)) return S_OK;
  return WriteStore(path, store, why);
}

// Why the last change of the store on this thread failed.
thread_local std::string last_change_failure;

// The end of a change: its reason kept for LastStoreChangeFailure, and handed to the caller
// who asked for it.
HRESULT Recorded(HRESULT hr, const std::string& reason, std::string* why) {
  last_change_failure = FAILED(hr) ? reason : std::string();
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
  return RegistrationStorePath() + kRegistrationLockSuffix;
}

// Readers take no lock: the store is replaced by a rename, so a reader opens either the old
// store or the new one, each whole.
HRESULT ReadRegistrations(std::vector<ClassRegistration>* out, std::string* why) {
  if (!out) return E_POINTER;
  std::string unused;
  return ReadStore(RegistrationStorePath(), out, why ? why : &unused);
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
  return Recorded(hr, reason, why);
}

HRESULT UnregisterClasses(std::span<const Guid> clsids, std::string* why) {
  auto drop = [clsids](std::vector<ClassRegistration>& store) {
    return std::erase_if(store, [&](const ClassRegistration& s) {
             return std::find(clsids.begin(), clsids.end(), s.clsid) != clsids.end();
           }) > 0;
  };
  // When the store, read as any reader reads it, holds none of the classes, it is left
  // untouched: no lock is taken and no lock file made.
  std::vector<ClassRegistration> store;
  std::string reason;
  HRESULT hr = ReadStore(RegistrationStorePath(), &store, &reason);
  if (SUCCEEDED(hr) && drop(store)) hr = ChangeStore(drop, &reason);
  return Recorded(hr, reason, why);
}

std::string LastStoreChangeFailure() {
  return last_change_failure;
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
