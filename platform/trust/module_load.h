// Handing module files to the system loader. A module that a registration store names runs as
// whoever creates its classes, so it is loaded only as platform/trust/path_walk.h allows, and only
// the file that was checked: its way is walked and the file opened and checked on that walk (the
// descriptor is the file checked); then the loader gets its walked path (every part checked, no
// link, no ".."), which no one but the caller or root may change while the walk's rule holds,
// and what the loader mapped is compared with the checked descriptor before any of the
// module's classes is used. No descriptor is kept for a loaded module. A path that holds "$" is
// never handed over: the loader reads $ORIGIN, $LIB and $PLATFORM in it as other folders, so it
// would open another file than the one walked.
//
// The libraries that a module finds along its own search lists (platform/trust/library_tree.h)
// are held to the same rule and loaded the same way, before the module, so that the loader takes
// them for the module by their names (their DT_SONAME), as it takes a library already loaded,
// and none of that name from elsewhere (LD_LIBRARY_PATH, which the loader searches before
// RUNPATH) takes their place; their own such libraries first.
#pragma once
#include <link.h>

#include <string>
#include <vector>

#include "platform/hresult.h"
#include "platform/regular_file.h"
#include "platform/trust/loader.h"
#include "platform/trust/path_walk.h"
#include "platform/trust/words.h"

namespace platform {

// What a walked path is checked for: how a refusal of a part of its way goes on, and how one
// that holds "$" does, in a folder's name or in the file's own.
struct CheckSubject {
  RefusalSubject refusal;
  std::string dollar_in_folder, dollar_in_name;
};

// A module, whose code runs as whoever creates its classes; a library that it needs.
extern const CheckSubject kModuleSubject, kLibrarySubject;

// A module, or a library it needs, on its walked way, opened there and checked as OpenModule
// checks a file: the descriptor is the file checked, and Path() (as walked) is the path the
// loader gets.
struct CheckedFile {
  WalkedPath walked;
  RegularFile file;
  std::vector<ElfW(Phdr)> segments;
  std::string Path() const { return walked.FilePath(); }
};

// Walks to the module at `path` as a reader of the store does (platform/trust/path_walk.h, through
// no part of the process file system), opening the file: E_ACCESSDENIED, with what is refused
// and how to go on (as `subject` says) in *why, for a relative path, a path that holds "$" (as
// given, or as walked: a link may lead to one), and a way that may not be used; else S_OK, and
// how the walk ended in *walk.
HRESULT WalkToModule(const std::string& path, WalkedPath* walked, Walk* walk, std::string* why,
                     const CheckSubject& subject = kModuleSubject);

// Walks to `path` and opens and checks the file there: E_ACCESSDENIED as WalkToModule says;
// CO_E_DLLNOTFOUND where no regular file can be read there (*missing, when given, tells whether
// that is because nothing is there); CO_E_ERRORINDLL for a file that no loader could take
// (platform/trust/elf_image.h).
HRESULT OpenChecked(const std::string& path, CheckedFile* checked, std::string* why,
                    const CheckSubject& subject = kModuleSubject, bool* missing = nullptr);

// The one rule for "$" in a path that is to be handed to the loader: S_OK where `path` holds
// none; else E_ACCESSDENIED, with why it is not handed over, for `subject`, in *why: the part of
// `path` up to the name that holds the first "$", what the loader would do, and how to go on.
HRESULT RefuseDollar(const std::string& path, const CheckSubject& subject, std::string* why);

// Loads `module`, opened and checked by OpenChecked, by its walked path, after the libraries
// that it finds along its own search lists (FindLibraryTree: all of them found and checked
// before anything is loaded), telling the observer of the module's load by `told`. S_OK with
// the loader's handle only when the loader mapped the file checked, for the module and for each
// such library, and took no other file for it from a folder of those lists, nor a library of
// such a name from another folder. Else *handle is null and *why says what happened:
// E_ACCESSDENIED for a search list or a library that cannot be followed or may not be used
// (then nothing is loaded), for a file replaced after it was checked (before the load, then
// nothing is loaded; or while it was loaded, or since this process loaded it by that path,
// which the loader keeps: the module stays loaded, and its code may have run), for a library
// taken from elsewhere, and where /proc/self/maps cannot tell; CO_E_DLLNOTFOUND or
// CO_E_ERRORINDLL for a library that cannot be loaded, as for the module itself, and for more
// libraries than a module may need.
HRESULT LoadChecked(const CheckedFile& module, const std::string& told, void** handle,
                    std::string* why);

}  // namespace platform
