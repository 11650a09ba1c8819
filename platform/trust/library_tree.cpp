/*
 * Tells whether the search could itself have come to a path, by the paths it tried and the names
 * it looked for in each folder.
 */
#include "platform/trust/library_tree.h"

#include <algorithm>

#include "platform/trust/search_list.h"

namespace platform {

bool LibraryTree::ProducedBySearch(const std::string& path) const {
  if (tried.contains(path)) return true;
  const std::string name = NameIn(path);
  auto searched = [&](const std::string& folder) {
    const auto names = folders.find(folder);
    return names != folders.end() &&
           std::find(names->second.begin(), names->second.end(), name) != names->second.end();
  };
  std::string folder = FolderOf(path);
  if (searched(folder)) return true;
  // A processor level subfolder: "glibc-hwcaps/x86-64-v3".
  if (const std::string up = FolderOf(folder);
      NameIn(up) == "glibc-hwcaps" && searched(FolderOf(up)))
    return true;
  // The older subfolders, up to as deep as the loader combines them.
  const std::vector<std::string>& legacy = LegacySubfolderNames();
  // Each round takes off one subfolder: from "/a/tls/x86_64", where both are legacy names, it asks
  // for "/a/tls", then "/a".
  for (int depth = 0; depth < kLegacyDepth; ++depth) {
    // Any other name ends the climb, even below a searched folder.
    if (std::find(legacy.begin(), legacy.end(), NameIn(folder)) == legacy.end()) return false;
    folder = FolderOf(folder);
    if (searched(folder)) return true;
  }
  return false;
}

}  // namespace platform
