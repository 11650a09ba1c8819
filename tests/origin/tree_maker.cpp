// A program that writes the trees of libraries whose search is costly (tests/search_trees.h) for
// the benchmark (bench/tree_times.sh):
//
//   search_trees FOLDER [NAME...]
//
// writes each named tree (every tree where none is named) into FOLDER/NAME, and prints a line
// "NAME MODULE" for each, MODULE the path of its module. Besides the trees that the tests load, a
// ring of any size from 2 to 1000 is named ringN_rpath or ringN_runpath, a chain chainN and a fan
// fanN of any length from 1 to 1000, so that the benchmark can show how a cost grows with the tree;
// every tree holds the chain of 200 and the fans of 400 and 500, the longest that the loader
// alone takes within about a second; and cache_all is a module that needs every library of the
// loader's cache that the loader alone loads together (origin/cache_tree.h), made by trying loads
// with the program origin_open beside this one (some seconds), and said on standard error
// ("cache_all: a module needing the N libraries ..."), as the machine's libraries vary. Exit
// status 0 when all were written; 1, with why on standard error, for a name it does not know or a
// tree it cannot make or write; 2 for no folder.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "origin/cache_tree.h"
#include "search_trees.h"

namespace {

constexpr int kMostInTree = 1000;
constexpr char kCacheTree[] = "cache_all";

// The trees of the benchmark's beside the tests': longer than the tests load within their limit.
std::vector<testing_support::SearchTree> BenchmarkTrees() {
  return {testing_support::Chain(200, 0), testing_support::Fan(400), testing_support::Fan(500)};
}

// The tree of a size that `name` names, if it names one: ringN_rpath or ringN_runpath (N from 2
// to kMostInTree), chainN or fanN (N from 1).
std::optional<testing_support::SearchTree> NamedTree(std::string_view name) {
  for (const std::string_view kind : {"ring", "chain", "fan"}) {
    if (!name.starts_with(kind)) continue;
    std::string_view rest = name.substr(kind.size());
    int size = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), size);
    if (error != std::errc() || size < (kind == "ring" ? 2 : 1) || size > kMostInTree)
      return std::nullopt;
    rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
    if (kind == "chain" && rest.empty()) return testing_support::Chain(size, 0);
    if (kind == "fan" && rest.empty()) return testing_support::Fan(size);
    if (kind == "ring" && rest == "_rpath")
      return testing_support::Ring(size, testing_support::List::Rpath);
    if (kind == "ring" && rest == "_runpath")
      return testing_support::Ring(size, testing_support::List::Runpath);
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER [NAME...]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = std::filesystem::absolute(argv[1]);
  const std::vector<std::string> names(argv + 2, argv + argc);
  std::vector<testing_support::SearchTree> trees = testing_support::SearchTrees();
  for (testing_support::SearchTree& tree : BenchmarkTrees()) trees.push_back(std::move(tree));
  std::vector<testing_support::SearchTree> chosen;
  if (names.empty()) chosen = trees;
  const bool every = names.empty();
  for (const std::string& name : every ? std::vector<std::string>{kCacheTree} : names) {
    if (name == kCacheTree) {
      testing_support::SearchTree tree;
      const std::filesystem::path origin_open =
          std::filesystem::read_symlink("/proc/self/exe").parent_path() / "origin_open";
      if (const std::string why =
              testing_support::CacheTreeUnmade(folder / (name + ".tries"), origin_open, &tree);
          !why.empty()) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), why.c_str());
        return 1;
      }
      std::fprintf(stderr, "%s: %s\n", name.c_str(), tree.what.c_str());
      chosen.push_back(std::move(tree));
      continue;
    }
    const auto listed = std::ranges::find(trees, name, &testing_support::SearchTree::name);
    std::optional<testing_support::SearchTree> found =
        listed != trees.end() ? std::optional(*listed) : NamedTree(name);
    if (!found) {
      std::fprintf(stderr, "no tree is named %s\n", name.c_str());
      return 1;
    }
    chosen.push_back(std::move(*found));
  }
  for (const testing_support::SearchTree& tree : chosen) {
    const std::filesystem::path at = folder / tree.name;
    if (const std::string why = testing_support::SearchTreeUnwritten(at, tree); !why.empty()) {
      std::fprintf(stderr, "%s: %s\n", tree.name.c_str(), why.c_str());
      return 1;
    }
    std::printf("%s %s\n", tree.name.c_str(), (at / tree.objects.front().path).c_str());
  }
  return 0;
}
