// The registration store: which module serves which class, as in-process servers record it
// when they register themselves, so that a host can create a class by its id alone.
//
// The store is a small text file. Its location: the environment variable
// DD_REGISTRATION_STORE (a file path) when set and not empty, else
// $XDG_CONFIG_HOME/ddplatform/registrations, else $HOME/.config/ddplatform/registrations.
// Format: comment lines start with '#'; every other line is one class, its fields separated
// by tabs:
//   class id ({...}), readable class name, module path, threading model, type-library id,
//   type-library version ("1.0")
// A backslash, tab, line break or carriage return in a field is written \\, \t, \n, \r; a
// backslash before any other character stands for itself. Each class id stands on one line
// at most. It is read only when it is a regular file (opened without waiting), and only up to
// kRegistrationStoreLimit bytes.
//
// Changes: the store is never half written. A change goes to a temporary file beside it (the
// store's path and ".new"), which then replaces the store in one rename; readers take no lock,
// as they open either the old store or the new one, each whole. Processes that change the store
// at once exclude each other (threads of one process likewise): every change holds an advisory
// lock (flock) on the lock file beside the store (its path and ".lock", created when missing
// and never removed) from its read to its rename, so no change is lost. A writer that cannot
// take the lock within kRegistrationLockWait (another writer is stopped while it holds it), or
// that cannot create or open the lock file, changes nothing and fails with REGDB_E_WRITEREGDB.
// Holding the lock, a writer first removes a temporary file of the store that a writer killed
// midway left; no other file beside the store is touched.
#pragma once
#include <chrono>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "platform/guid.h"
#include "platform/hresult.h"

namespace platform {

struct ClassRegistration {
  Guid clsid;
  std::string name;
  std::string module;
  std::string threading;
  Guid typelib;
  std::string typelib_version;
  bool operator==(const ClassRegistration&) const = default;
};

std::string RegistrationStorePath();
// The lock file of the store: RegistrationStorePath() and kRegistrationLockSuffix.
std::string RegistrationLockPath();

// What the store's lock file and its temporary file add to the store's path.
inline constexpr char kRegistrationLockSuffix[] = ".lock";
inline constexpr char kRegistrationTempSuffix[] = ".new";

// How long a change waits for another writer to let the lock go: far longer than any change
// takes (a few milliseconds: a small file read, written and flushed to disk), even with dozens
// of writers queued, and short enough that a user waits for no stopped writer for long.
inline constexpr std::chrono::seconds kRegistrationLockWait{10};

// The most a store may hold: 1 MiB, over a thousand times what a store of a few classes takes.
inline constexpr std::size_t kRegistrationStoreLimit = std::size_t{1} << 20;

// The registered classes in store order; a missing store is an empty one.
// REGDB_E_READREGDB when the store cannot be read (something other than a regular file, one
// larger than kRegistrationStoreLimit, a line that is malformed, a class id on two lines), with
// why in *why (when given), in words for a user: "a FIFO", "line 3: class {...} is registered
// on line 2 too".
HRESULT ReadRegistrations(std::vector<ClassRegistration>* out, std::string* why = nullptr);

// Adds the classes, replacing entries with the same class ids (registering twice leaves one
// entry). REGDB_E_READREGDB when the store cannot be read, with why in *why (when given) as
// ReadRegistrations gives it; REGDB_E_WRITEREGDB when it cannot be changed (the store is
// unchanged), with why in *why, in words that name the store's own files by their names:
// "another writer holds its lock file registrations.lock and did not let it go within 10
// seconds", "cannot open its lock file registrations.lock: Is a directory", "cannot write its
// temporary file registrations.new: File too large".
HRESULT RegisterClasses(std::span<const ClassRegistration> classes, std::string* why = nullptr);

// Removes the entries of these class ids, failing as RegisterClasses does. Ids that are not
// registered are no failure; when none is, the store is left untouched (and no lock taken).
HRESULT UnregisterClasses(std::span<const Guid> clsids, std::string* why = nullptr);

// Why the last RegisterClasses or UnregisterClasses on this thread failed, as it gave it in
// *why; "" when it succeeded or none was called. For a host that changes the store through a
// module's DllRegisterServer or DllUnregisterServer, which hand back no more than the code.
std::string LastStoreChangeFailure();

}  // namespace platform
