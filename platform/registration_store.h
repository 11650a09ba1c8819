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
// The store is never half written: a change goes to a temporary file in the same folder,
// which then replaces the store in one rename.
#pragma once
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

// The registered classes in store order; a missing store is an empty one.
// REGDB_E_READREGDB when the store cannot be read or a line is malformed.
HRESULT ReadRegistrations(std::vector<ClassRegistration>* out);

// Adds the classes, replacing entries with the same class ids (registering twice leaves one
// entry). E_INVALIDARG for a field holding a tab or a line break; REGDB_E_READREGDB when the
// store cannot be read; REGDB_E_WRITEREGDB when it cannot be written (the store is unchanged).
HRESULT RegisterClasses(std::span<const ClassRegistration> classes);

// Removes the entries of these class ids. Ids that are not registered are no failure; when
// none is, the store is left untouched.
HRESULT UnregisterClasses(std::span<const Guid> clsids);

}  // namespace platform
