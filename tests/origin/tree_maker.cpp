// A program that writes the trees of libraries whose search is costly (tests/search_trees.h) for
// the benchmark (bench/tree_times.sh):
//
//   search_trees FOLDER [NAME...]
//
// writes each named tree (every tree where none is named) into FOLDER/NAME, and prints a line
// "NAME MODULE" for each, MODULE the path of its module. Exit status 0 when all were written; 1,
// with why on standard error, for a name it does not know or a tree it cannot write; 2 for no
// folder.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "search_trees.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER [NAME...]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = std::filesystem::absolute(argv[1]);
  const std::vector<std::string> names(argv + 2, argv + argc);
  const std::vector<testing_support::SearchTree> trees = testing_support::SearchTrees();
  std::vector<const testing_support::SearchTree*> chosen;
  for (const testing_support::SearchTree& tree : trees)
    if (names.empty()) chosen.push_back(&tree);
  for (const std::string& name : names) {
    const testing_support::SearchTree* found = nullptr;
    for (const testing_support::SearchTree& tree : trees)
      if (tree.name == name) found = &tree;
    if (!found) {
      std::fprintf(stderr, "no tree is named %s\n", name.c_str());
      return 1;
    }
    chosen.push_back(found);
  }
  for (const testing_support::SearchTree* tree : chosen) {
    const std::filesystem::path at = folder / tree->name;
    if (const std::string why = testing_support::SearchTreeUnwritten(at, *tree); !why.empty()) {
      std::fprintf(stderr, "%s: %s\n", tree->name.c_str(), why.c_str());
      return 1;
    }
    std::printf("%s %s\n", tree->name.c_str(), (at / tree->objects.front().path).c_str());
  }
  return 0;
}
