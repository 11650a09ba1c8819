// The folders in which the system loader looks for a library by its name for every object of the
// process, besides the lists of the objects that need it: the main program's DT_RPATH (as it keeps
// it), LD_LIBRARY_PATH (as it read it at the program's start) and its default folders, as the
// loader itself says them.
#pragma once
#include <string>
#include <vector>

namespace platform {

// Asks the loader for the folders it searches for every library: what it says for its own object
// (dlinfo's RTLD_DI_SERINFO), which has no list of its own and was loaded by no object, so that
// its answer holds those folders alone, in its order, each as it keeps it (an entry it expanded
// from $ORIGIN, $LIB or $PLATFORM as the folder it made of it; an empty or relative one as a
// relative path, "." for an empty one). It gives no kind for any of them, so none is told apart
// here: a folder of LD_LIBRARY_PATH and a default folder are the same to the search. Nothing is
// read from the process's own memory (its environment, its program's image), which the process
// may change after the loader read it. False, with why in *why, where the loader does not answer.
bool LoaderSearchFolders(std::vector<std::string>* folders, std::string* why);

}  // namespace platform
