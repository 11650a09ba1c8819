// The folders in which the system loader looks for a library by its name besides the lists of
// the objects that need it: the main program's DT_RPATH, LD_LIBRARY_PATH and its default
// folders, as it holds them in this process.
#pragma once
#include <string>
#include <vector>

namespace platform {

// The folders in which the loader looks for a library by its name besides the lists of the
// objects that need it, as it holds them in this process, which it made at the program's start.
// It says them for its own object (dlinfo's RTLD_DI_SERINFO), all in one list and of no kind;
// so the main program's DT_RPATH and LD_LIBRARY_PATH (from the environment the process started
// with) are read as the loader reads them, and must be what the list begins with; the rest are
// its default folders. The loader drops the main program's DT_RPATH for good once a look finds
// none of its folders there; it then says the list without it, and searches it no more.
struct LoaderFolders {
  // The main program's DT_RPATH, where it has no DT_RUNPATH and the loader keeps it: searched
  // for an object without DT_RUNPATH after the DT_RPATH of the objects that needed it, as the
  // last of them.
  std::vector<std::string> program;
  // LD_LIBRARY_PATH, as the loader read it at the start (the last of several in the
  // environment; none in a process that runs with other rights than its user's, where it reads
  // none), in its order, each folder once: an empty or relative entry stands as the loader keeps
  // it ("." or "lib"), to be read from the current folder. `library_path_given` holds each entry
  // as it was written, the first that the loader keeps as it ("" for an empty one).
  std::vector<std::string> library_path;
  std::vector<std::string> library_path_given;
  // Its default folders ("/lib/x86_64-linux-gnu", ...), searched last.
  std::vector<std::string> defaults;
};

// Asks the loader for its folders: false, with why and how to go on in *why, where it does not
// answer, or where they cannot be told apart exactly (a "$" in either list, a list that does
// not begin as read).
bool ReadLoaderFolders(LoaderFolders* folders, std::string* why);

}  // namespace platform
