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
// at most. The store is never half written: a change goes to a temporary file in the same
// folder, which then replaces the store in one rename. It is read only when it is a regular
// file (opened without waiting), and only up to kRegistrationStoreLimit bytes.
#pragma once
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
// ReadRegistrations gives it; REGDB_E_WRITEREGDB when it cannot be written (the store is
// unchanged).
HRESULT RegisterClasses(std::span<const ClassRegistration> classes, std::string* why = nullptr);

// Removes the entries of these class ids, failing as RegisterClasses does. Ids that are not
// registered are no failure; when none is, the store is left untouched.
HRESULT UnregisterClasses(std::span<const Guid> clsids, std::string* why = nullptr);

}  // namespace platform
