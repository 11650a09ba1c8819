// The search for the libraries that a module needs, and theirs, before anything is loaded: every
// file that the system loader could take for a name of the module's tree, found and checked. The
// platform then hands the loader the module alone (module_load.h), and the loader finds the
// libraries itself, in the same folders.
//
// A name that the loader holds an object for is that object. For any other name without a "/", it
// looks, for the object X that needs it (ld.so(8)): where X has no DT_RUNPATH, along the DT_RPATH
// of X and of the objects up the chain that needed it; along LD_LIBRARY_PATH; along X's DT_RUNPATH;
// unless X has DF_1_NODEFLIB, in its cache and its default folders. Which file it takes depends on
// what it holds and remembers when it loads, so the check looks at every file it could take: each
// file is followed with the union of the folders that every way to it may search, and every folder
// of the loader's own answer (loader_folders.h) and every file its cache names. A file's $ORIGIN
// is the folder of each path at which the loader opens it, never where a link there leads.
//
// The search is incremental: a file is followed again only with what is new to it, and each folder
// is looked in once for each name. Each folder looked in is held to the rule that no one but the
// caller and root may add a name to it (SearchFolders::Look).
//
// Every name is searched, whether or not the process holds an object that the loader would take
// for it: another thread may let that object go at any moment, and the loader then looks for a
// file, which must be one checked. Only where the search refuses the module does the check count
// on the objects held (LoaderQuestions): it asks the loader for the names whose search refused it
// (found nowhere, refused by the rule, a file that no loader could take, a list that the loader
// would not read), and, where the loader holds none of those, for every other name the search
// met; then it searches again, each name that the loader answered for with an object held from
// then on and not searched, so that the loader still takes that object at the hand-over. A
// question never makes the loader open a file that the check did not pass: it goes by the path of
// an object that the loader lists as going by the name, or by the name itself only where every
// file that the loader could open for it was checked (or nothing is there, in a folder where no
// one but the caller and root may add a name); else the name is not asked about, and the line
// says so. The questions of one load have one bound (loader_questions.h).
#pragma once
#include <string>

#include "platform/hresult.h"
#include "platform/trust/checked_file.h"
#include "platform/trust/library_tree.h"
#include "platform/trust/loader_questions.h"

namespace platform {

// Finds every library that `module` (checked by OpenChecked) needs, and theirs, as the loader
// could find them now, each walked, opened and checked as the module is; where that refuses the
// module, again, with the names that the loader answers `questions` for with an object held. A
// needed path with "$", or a relative one, is refused; a library in an older hardware capability
// subfolder refuses the load; and so does a name found nowhere where an object that the loader is
// sure to take needs it. S_OK with the tree in *tree. E_ACCESSDENIED, with why in *why, for what
// may not be followed or used; CO_E_DLLNOTFOUND for a name found nowhere, or only in files that
// are no libraries; CO_E_ERRORINDLL for an image that does not hold together, past
// kMostLibraries or kMostSteps, or short of descriptors.
HRESULT FindLibraryTree(const CheckedFile& module, LoaderQuestions* questions, LibraryTree* tree,
                        std::string* why);

}  // namespace platform
