// The folders in which the system loader looks for a library for every object of the process: the
// main program's DT_RPATH, LD_LIBRARY_PATH and its default folders, as the loader says them.
#pragma once
#include <string>
#include <vector>

namespace platform {

// Asks the loader for those folders: what it says for its own object (RTLD_DI_SERINFO), which has
// no list of its own, in its order, each as it keeps it ("." for an empty entry). Nothing is read
// from the process's own environment, which may have changed. False, with why in *why, where the
// loader does not answer.
bool LoaderSearchFolders(std::vector<std::string>* folders, std::string* why);

// The folders in which the loader looks for a name that the platform's own object asks it for
// (HoldLoaded) where it holds no object of that name: that object's DT_RPATH, the main program's,
// LD_LIBRARY_PATH, its DT_RUNPATH and the default folders, as the loader says them for it; its
// cache besides. False, with why in *why, where the loader does not answer.
bool PlatformSearchFolders(std::vector<std::string>* folders, std::string* why);

}  // namespace platform
