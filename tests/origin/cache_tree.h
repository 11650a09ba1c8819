// The tree cache_all of the benchmark (bench/tree_times.sh): a module that needs every library of
// the loader's cache (/etc/ld.so.cache) that the loader alone loads together, filters (DT_FILTER,
// DT_AUXILIARY objects, which the platform refuses) left out. It is the benchmark's only, not the
// tests' (tests/search_trees.h), as the libraries of a machine vary.
//
// Which libraries those are is decided from state alone, never from what a program printed: the
// cache's table (each name in it, and the file the loader takes for it, as the platform's reader of
// the cache answers, platform/trust/loader_cache.h), the files' dynamic sections (the platform's
// ELF reader, platform/trust/elf_image.h), and the exit statuses of loads by the loader alone
// (origin_open) in child processes.
#pragma once
#include <filesystem>
#include <string>

#include "search_trees.h"

namespace testing_support {

// Makes the tree cache_all into *tree: the module m.so, a copy of the wide search object without a
// list, needing one name of each library of the cache (the name it gives itself, where the cache
// names it so) that the loader alone loads with all the others; *tree's `what` says how many, and
// how many were left out, and why. Each load is tried with the program `origin_open` on a module
// written into `scratch`, a folder made for it and removed at the end. "", or why it cannot.
std::string CacheTreeUnmade(const std::filesystem::path& scratch,
                            const std::filesystem::path& origin_open, SearchTree* tree);

}  // namespace testing_support
