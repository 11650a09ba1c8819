// The libraries that a module needs, and theirs, as the check before its load found them
// (FindLibraryTree, platform/trust/tree_search.h), checked and held open, and the objects that the
// process holds for names of the tree where the search had to count on them; module_load.h
// compares what the loader mapped with them.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/trust/checked_file.h"
#include "platform/trust/loader.h"
#include "platform/trust/search_words.h"

namespace platform {

// A file that the loader could take, held open at a path it tries, and its first name there.
struct TreeLibrary {
  std::string needed;
  std::unique_ptr<CheckedFile> file;
};

// What the loader finds at a path where it looks for a library.
enum class PathHolds {
  Nothing,     // no file there, or no folder
  PassedOver,  // a file that the loader passes over (LoaderReading::PassesOver)
  Stops,       // a file at which the loader stops before it maps anything (LoaderReading::Stops)
  Library,     // a file checked, one of the tree's
};

// A file found at a path: what the loader does with it, and, for one that is no library, what it
// is and where it was looked for ("a folder"; ", looked for in ...").
struct FoundFile {
  PathHolds holds = PathHolds::Nothing;
  std::string what = {}, along = {};
  Source source = Source::Own;
};

struct LibraryTree {
  // Every file checked that the loader could take, in the order the search found them.
  std::vector<TreeLibrary> libraries;
  // What the search found at each path where it found a file at which the loader stops, by the
  // path it looked at (and by that path without "." and ".." parts), for the loader's line there.
  std::unordered_map<std::string, FoundFile> found;
  // The objects that the loader holds for names of the tree that the search counted on, each with
  // a reference of the platform's until the tree is let go.
  std::vector<HeldReference> held;
};

}  // namespace platform
