// A module file, or a library it needs, walked to, opened and checked (path_walk.h, elf_image.h).
#pragma once
#include <link.h>

#include <string>
#include <vector>

#include "platform/hresult.h"
#include "platform/regular_file.h"
#include "platform/trust/path_walk.h"
#include "platform/trust/words.h"

namespace platform {

// What a walked path is checked for: how a refusal goes on, and one for "$" in a folder or name.
struct CheckSubject {
  RefusalSubject refusal;
  std::string dollar_in_folder, dollar_in_name;
};

// A module, whose code runs as whoever creates its classes; a library that it needs.
extern const CheckSubject kModuleSubject, kLibrarySubject;

// A module, or a library it needs, opened on its walked way and checked as OpenModule checks a
// file; Path() (as walked) is the path the loader gets.
struct CheckedFile {
  WalkedPath walked;
  RegularFile file;
  std::vector<ElfW(Phdr)> segments;
  std::string Path() const { return walked.FilePath(); }
};

// Walks to the module at `path` as a reader of the store does, opening the file: E_ACCESSDENIED,
// with why in *why, for a relative path, a path that holds "$" (as given or as walked), and a way
// that may not be used; else S_OK, and how the walk ended in *walk.
HRESULT WalkToModule(const std::string& path, WalkedPath* walked, Walk* walk, std::string* why,
                     const CheckSubject& subject = kModuleSubject);

// Walks to `path` and opens and checks the file there: E_ACCESSDENIED as WalkToModule says;
// CO_E_DLLNOTFOUND where no regular file can be read there (*missing: as nothing is there);
// CO_E_ERRORINDLL for a file that no loader could take.
HRESULT OpenChecked(const std::string& path, CheckedFile* checked, std::string* why,
                    const CheckSubject& subject = kModuleSubject, bool* missing = nullptr);

// The one rule for "$" in a path that is to be handed to the loader: S_OK where `path` holds none;
// else E_ACCESSDENIED, with the part that holds it and how to go on in *why.
HRESULT RefuseDollar(const std::string& path, const CheckSubject& subject, std::string* why);

}  // namespace platform
