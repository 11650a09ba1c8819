// Approved outputs: the dumps and method transcripts that were reviewed as right, kept as files
// under tests/approved/ (written by scripts/approve.sh only) and compared with what ddhost prints
// now, difference by difference.
#pragma once
#include <cstddef>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

namespace ddtest {

// One line of tests/approved/list.txt: the approved file's name and the ddhost arguments whose
// output it holds.
struct ApprovedOutput {
  std::string name;
  std::string args;
};

inline void PrintTo(const ApprovedOutput& entry, std::ostream* os) {
  *os << entry.name << " (ddhost " << entry.args << ")";
}

std::string ApprovedFolder();

// `output` with the folder of the module that ddhost loaded written as "<module folder>", as the
// approved files keep it: the folder differs from build to build.
std::string WithModuleFolderPlaceholder(std::string output);
std::vector<ApprovedOutput> ReadApprovedList();

struct Difference {
  std::string path;           // JSON pointer into the document
  std::string approved, now;  // the two values, compact ("(absent)" where one side lacks it)
};

// Every place where `now` differs from `approved`, in document order.
std::vector<Difference> Compare(const nlohmann::json& approved, const nlohmann::json& now);

// The differences as lines a reader can act on: each names its place (the item of a dump, the
// step and its call of a transcript) with both values; at most `limit` lines and a count of the
// rest.
std::string Describe(const std::vector<Difference>& differences, const nlohmann::json& now,
                     std::size_t limit = 20);

}  // namespace ddtest
