// The registration store: which module serves which class, as in-process servers record it
// when they register themselves, so that a host can create a class by its id alone.
//
// The store is a small text file. Its location: the environment variable
// DD_REGISTRATION_STORE (a file path) when set and not empty (an empty one counts as unset),
// else $XDG_CONFIG_HOME/ddplatform/registrations, else $HOME/.config/ddplatform/registrations,
// and without HOME (unset, empty or relative: a relative XDG_CONFIG_HOME or HOME counts as
// unset) the same below the effective user's home folder in the user database, where it is an
// absolute path; never in the current folder (platform/store_location.h). Where there is none
// of these, no store is used.
// Format: comment lines start with '#'; every other line is one class, its fields separated
// by tabs:
//   class id ({...}), readable class name, module path, threading model, type-library id,
//   type-library version ("1.0")
// A backslash, tab, line break or carriage return in a field is written \\, \t, \n, \r; a
// backslash before any other character stands for itself. Each class id stands on one line
// at most. It is read only when it is a regular file (opened without waiting), and only up to
// kRegistrationStoreLimit bytes.
//
// Whom the store must belong to: a store names modules that are loaded into the process that
// creates its classes, so whoever may change it, or any part of the way to it, may run code as
// that process's user. So the store path is walked part by part, on descriptors, as
// platform/trust/path_walk.h says: it is used, read as changed, only when every link on the way is
// the caller's or root's, every folder on it the caller's or root's (one that every user may
// write only when sticky), and the store itself the caller's or root's with no write
// permission for its group or for others, looked at on the very descriptor that is read.
// Anything else is refused with E_ACCESSDENIED, with what is refused and how to go on, and is
// never replaced by a change. The path is read as the system reads it: one whose last part is
// "", "." or ".." names a folder, and is refused by every reader and writer whatever is there;
// one that begins with "~" or "$" (a shell's word that no shell expanded: it was quoted, or set
// where no shell reads it) is refused too, with the path to write instead. So is a store whose
// file bears the name of a file that another store keeps beside it (its lock file, its turn
// file, its temporary files: platform/store_names.h), with E_ACCESSDENIED, by every reader and
// writer alike, before anything is made: a change of that other store may make, replace or
// remove a file of that name, so such a store would be lost, or would keep that store's changes
// out; and a reader that took it would list a store that no change may make.
//
// Only its owner changes a store: a change (RegisterClasses, UnregisterClasses) of a store that
// is not the caller's (its effective user's) is refused with E_ACCESSDENIED before anything is
// made or locked, and again on the store read under the lock. A user who may read root's store
// uses its classes as they are; one who could replace it (a member of a group that may write
// its folder) would make it that user's, which root and every other user then refuse. A missing
// store is made by the first change, the caller's own, mode 0644 whatever the umask, in folders
// of mode 0755 that the change makes where they are missing. A change keeps the mode of the
// store it replaces (its group too, where the caller may give it; where not, the group's
// permissions go), which never includes write permission for others.
//
// The modules named in the store are held to the same rule: a module path must be absolute,
// and the way to it and the file itself pass the walk, or the module is not loaded
// (CreateRegisteredInstance) and not registered (RegisterClasses, before anything is made), as
// no change writes a store that its readers refuse.
//
// Changes: the store is never half written. A change goes to a temporary file beside it, which
// then replaces the store in one rename; readers take no lock, as they open either the old
// store or the new one, each whole. The temporary file has a name drawn at random (the store's
// path, ".new-" and a drawn part, platform/unique_file.h), which no one can take first, in a
// folder that others may write too, and which no file of a user's is left at by a change: the
// store's path and ".new", which earlier versions wrote to, is neither used nor removed, as it
// may be a copy that a user made. Processes that change
// the store at once exclude each other (threads of one process likewise): every change holds an
// advisory lock (flock) on the lock file beside the store (its path and ".lock", created when
// missing and never removed, but by a change that fails in a folder it made, which it removes
// whole) from its read to its rename, so no change is lost. The lock file is its owner's alone
// (platform/file_lock.h): made with mode 0600, and never used when another user owns it,
// as whoever has it open could keep every change out. One of the owner's that others may open
// (as earlier versions made it, or a chmod left it) is waited for as any other, as its holder
// may be in its turn, and replaced only by the writer that then holds its lock: a new file,
// locked, takes its name in one exchange, so the turn passes to the new file without ever being
// free. The name changes only so, or by a creation where nothing is; a writer that took the
// lock checks that the name still leads to the file it locked, and starts over otherwise. A
// writer in its turn also holds the lock of the turn file beside the lock file (its name and
// ".turn", taken as the lock file is and removed at the end of the turn), which the next writer
// needs too: a lock file renamed or removed while a change holds it lets no other change in. A
// lock or turn file that holds bytes is none that a writer made (each is made empty and never
// written), but another file under its name, a store that was given it, say: it is neither used
// nor removed, and the change fails with REGDB_E_WRITEREGDB, naming it and the name to rename it
// to. A writer checks right before its rename that the temporary file's name leads to the file
// it wrote, and right after that the store's name does, and fails otherwise
// (another writer changed the store's files meanwhile), so that no writer says done of a change
// that is not in the store. A change never writes a store that no reader would take: one that
// would grow past kRegistrationStoreLimit fails.
//
// One walk finds the store for every reader and every writer: a store path that is a symbolic
// link (the caller's or root's) leads to the file the link leads to, so the store, its lock
// file and its temporary file are that file and the files beside it, in the folder the walk
// checked, which the change uses by its descriptor (nothing lands outside it); writers through
// every name of one store take one lock, and the link stays. A path that names something other
// than a regular file, or a folder, is refused before any folder or lock file is made. The lock
// file is used only when it is a regular file, never through a link, and is opened for reading
// only.
//
// A writer waits for the lock as long as other writers go on taking it and letting it go; it
// fails with REGDB_E_WRITEREGDB when one writer kept the lock for all of kRegistrationLockWait
// (one stopped while it held it, or, on a lock file that others could open, another user's
// process: the why says so, and to remove that lock file while no change runs), and at once
// when the lock file cannot be used (another user's among them). Holding the lock, a writer
// first removes what writers of the caller's killed midway left: the store's temporary files,
// and new or old lock and turn files, of a drawn name, that the name they served no longer leads
// to, as platform/store_leftovers.h says (regular files of the caller's; a lock or turn file only
// where it is empty and no one holds its lock). No other file beside the store is touched, but
// for the lock file's modification time, which each writer stamps when it takes the lock, so
// that waiting writers see the turns, and the turn file, which a writer killed in its turn
// leaves: the next writer takes it, once its lock is free, as its own turn file, and removes it
// at the end of its turn. The names that a change may so remove, and those it makes, are the
// store's own: no store may have one (platform/store_names.h).
#pragma once
#include <chrono>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "platform/com.h"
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

// The store's path, as the location above says; "" where there is none (no HOME, and no home
// folder in the user database), which every reader and writer refuses.
std::string RegistrationStorePath();
// The lock file of the store: the file RegistrationStorePath() leads to (through symbolic
// links), as walked, and kRegistrationLockSuffix.
std::string RegistrationLockPath();

// What the store's lock file adds to the store's path, and what its temporary files add before
// "-" and the letters drawn (platform/store_names.h names them all).
inline constexpr char kRegistrationLockSuffix[] = ".lock";
inline constexpr char kRegistrationTempSuffix[] = ".new";

// How long a change waits while one writer keeps the lock: far longer than any change takes
// (a few milliseconds: a small file read, written and flushed to disk), and short enough that
// a user waits for no stopped writer for long. The wait starts anew whenever the lock changes
// hands, so a long queue of writers makes none of them give up.
inline constexpr std::chrono::seconds kRegistrationLockWait{10};

// The most a store may hold: 1 MiB, over a thousand times what a store of a few classes takes.
inline constexpr std::size_t kRegistrationStoreLimit = std::size_t{1} << 20;

// The registered classes in store order; a missing store is an empty one.
// REGDB_E_READREGDB when the store cannot be read (something other than a regular file, one
// larger than kRegistrationStoreLimit, a line that is malformed, a class id on two lines, a
// path that names a folder or leads through a file), with why in *why (when given), in words
// for a user: "a FIFO", "Not a directory", "line 3: class {...} is registered on line 2 too",
// "user root (uid 0) owns it, and lets no one else read it (mode 0600); ask ...". E_ACCESSDENIED
// for a store that is not used (another user's, one that others may write, one on a way with
// another user's link or folder), with what is wrong and how to go on: "user nobody (uid 65534)
// owns it, not you or root, and the modules a store names would run as you; use a store of your
// own".
HRESULT ReadRegistrations(std::vector<ClassRegistration>* out, std::string* why = nullptr);

// Adds the classes, replacing entries with the same class ids (registering twice leaves one
// entry). E_ACCESSDENIED, with nothing made, when a module path is one that
// CreateRegisteredInstance would refuse (LastStoreChangeRefusedModule() names it), and when the
// store is another user's, which only its owner changes (LastStoreChangeNotOwner()): "user root
// (uid 0) owns it, and only root may change it: such a store is shared as it is ...".
// REGDB_E_READREGDB and E_ACCESSDENIED when the store cannot be read or is not used, with why in
// *why (when given) as ReadRegistrations gives it; REGDB_E_WRITEREGDB when it cannot be changed
// (the store is unchanged, or, where another writer changed the store's files while this
// change held the lock, may not hold this change), with why in *why, in words that name the
// store's own files by their names: "one writer kept its lock file registrations.lock for 10
// seconds on end without letting it go", "its lock file registrations.lock is a symbolic link, not
// a regular file", "cannot make its lock file registrations.lock: Permission denied", "its lock
// file registrations.lock belongs to user nobody (uid 65534), not you, ...", "its turn file
// registrations.lock.turn holds 620 bytes, and a turn file is always empty: ...", "cannot write
// its temporary file registrations.new-k3Xq9ZbTw2mra5wW: File too large", "the store would be
// larger than 1 MiB, the most a registration store may hold", "another writer changed the store's
// files while this change held the lock; run the change again".
HRESULT RegisterClasses(std::span<const ClassRegistration> classes, std::string* why = nullptr);

// Removes the entries of these class ids, failing as RegisterClasses does (another user's store
// is refused before it is looked into). S_OK when it removed any; S_FALSE when the store held
// none of them, decided under the lock (a change that another writer made first counts), or,
// without taking the lock, from a store that, read as readers read it, holds none of them. Then
// the store is left untouched, and the folders that the change made on the way (its store's
// folders gone since the first look), with the lock file in them, are removed again.
HRESULT UnregisterClasses(std::span<const Guid> clsids, std::string* why = nullptr);

// Why the last RegisterClasses or UnregisterClasses on this thread failed, as it gave it in
// *why; "" when it succeeded or none was called. For a host that changes the store through a
// module's DllRegisterServer or DllUnregisterServer, which hand back no more than the code.
std::string LastStoreChangeFailure();

// The entries that the last UnregisterClasses on this thread removed, as the store held them
// under the lock (the module paths they were registered under among them); empty when it
// removed none, failed, or the last change was a RegisterClasses. For the same hosts.
std::vector<ClassRegistration> LastStoreChangeRemoved();

// The module path of the class that the last RegisterClasses on this thread refused to
// register (E_ACCESSDENIED); "" when it refused none.
std::string LastStoreChangeRefusedModule();

// Whether the last RegisterClasses or UnregisterClasses on this thread was refused
// (E_ACCESSDENIED) because the store is another user's, which only its owner may change: a
// store that the caller may use as it is, which a host says it will not change rather than
// not use.
bool LastStoreChangeNotOwner();

// Creates an object of the class that `entry` registers (one of ReadRegistrations' entries): its
// module is loaded as OpenRegisteredModule loads it (platform/trust/module_file.h), and asked for
// the class object. E_ACCESSDENIED when the module may not be used, CO_E_DLLNOTFOUND or
// CO_E_ERRORINDLL when it cannot be loaded; then *error (when given) names it and says why, and
// else it is empty.
HRESULT CreateRegisteredInstance(const ClassRegistration& entry, const Guid& iid, void** out,
                                 ModuleLoadError* error = nullptr);

// Whether the caller may change the store, looked at before a change is asked for, so that a
// host refuses a change before it loads the module whose DllRegisterServer or
// DllUnregisterServer would make it: the store's path walked as every change walks it, with
// nothing made, and refused as a change refuses it, with the same code and why (in *why, when
// given, and as LastStoreChangeFailure() and LastStoreChangeNotOwner() give them for a change):
// a path that is not used or names no store, something other than a regular file there, a store
// that cannot be read, or another user's. S_OK where the change may go on, a store that is not
// there yet included; the change itself then checks all again.
HRESULT CheckStoreChange(std::string* why = nullptr);

}  // namespace platform
