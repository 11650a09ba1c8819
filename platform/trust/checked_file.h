// A module file, or a library it needs, walked to and opened under the rule of
// platform/trust/path_walk.h and checked as a file the loader could take: the file that
// platform/trust/module_load.h hands to the loader by its walked path.
#pragma once
#include <link.h>

#include <string>
#include <vector>

#include "platform/hresult.h"
#include "platform/regular_file.h"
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

}  // namespace platform
