// The libraries that a module needs, and theirs, as the check before its load found them
// (FindLibraryTree, platform/trust/tree_search.h): every file that the loader could take for a
// name of the module's tree, checked and held open, the paths and folders where the loader could
// look, and the objects that the process holds for names of the tree, held until the tree is let
// go. The load of platform/trust/module_load.h compares what the loader took with it.
#pragma once
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/trust/checked_file.h"
#include "platform/trust/loaded_objects.h"

namespace platform {

// How many names a module's tree may need, in all, that the process does not hold already
// (however many files are found for each): far more than real modules need (one of a graphical
// toolkit, a network and an XML library needs some 80), few enough that the look ends soon.
inline constexpr std::size_t kMostLibraries = 1024;
// How many folders the search may look in for them, in all: a module and each of its libraries
// name a few. The search looks for each name once in each folder, so that these two bound its
// work.
inline constexpr std::size_t kMostFolders = 1024;

// A file that the loader could take for a name of the tree, checked and held open at the path
// that the loader tries: the name it was first looked for by there (one for each such path, though
// two paths may lead to one file).
struct TreeLibrary {
  std::string needed;
  std::unique_ptr<CheckedFile> file;
};

// What the check found at a path where the loader looks for a library.
struct TriedPath {
  enum class Found {
    Nothing,     // no file there, or no folder
    PassedOver,  // a file that the loader passes over (LoaderReading::PassesOver)
    Stops,       // a file at which the loader stops before it maps anything (LoaderReading::Stops)
    Library,     // a file checked: `library` in LibraryTree::libraries
  };
  Found found = Found::Nothing;
  std::string needed = {};  // the name it was looked for by
  std::size_t library = 0;
};

struct LibraryTree {
  // Every file checked that the loader could take, in the order the search found them.
  std::vector<TreeLibrary> libraries;
  // Every name that an object of the tree needs (the module's own included), each once.
  std::vector<std::string> needed;
  // Every path at which the loader could look for a library of the tree (ProducedBySearch), and
  // what the check found at those it looked at.
  std::map<std::string, TriedPath> tried;
  // The folders looked in, each with the names looked for there: the loader also tries a name
  // in the processor level and older subfolders of each, which are no less the search's.
  std::map<std::string, std::vector<std::string>> folders;
  // The objects the loader holds for names of the tree, held until the tree is let go.
  HeldObjects held;

  // Whether the loader could open `path` for a library of the tree: a path the check looked at,
  // or a name looked for in a folder searched, in that folder or in one of its processor level or
  // older hardware capability subfolders.
  bool ProducedBySearch(const std::string& path) const;
};

}  // namespace platform
