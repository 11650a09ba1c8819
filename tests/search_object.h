// The search object's writer (tests/search_object_writer.h) for the tests: each step ends the test
// where it cannot be taken, naming why.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "search_object_writer.h"

namespace testing_support {

// Reads the ELF file `from` and its dynamic section into *out.
inline void ReadDynamicSection(const std::string& from, DynamicSection* out) {
  ASSERT_EQ(DynamicSectionUnread(from, out), "");
}

// Writes `bytes` at `file` (making its folder), a file that every user may read and run.
inline void WriteRunnable(const std::filesystem::path& file, const std::string& bytes) {
  ASSERT_EQ(RunnableUnwritten(file, bytes), "");
}

// Writes `object` at `file`: a copy of the search object, rewritten as it says.
inline void WriteSearchObject(const std::filesystem::path& file, const SearchObject& object) {
  ASSERT_EQ(SearchObjectUnwritten(file, object), "");
}

}  // namespace testing_support
