// Texts as the host must see them: an item, a JSON pointer into its dump form, and the whole
// text that must stand there, byte for byte.
#pragma once
#include <gtest/gtest.h>

#include <span>
#include <string>

#include "refhost/refhost.h"

namespace testing_support {

struct TextRow {
  const char* item;
  const char* pointer;
  const char* text;
};

// Evaluates each row's item and compares the text at its pointer.
inline void ExpectTexts(refhost::Host& host, std::span<const TextRow> rows) {
  for (const TextRow& row : rows) {
    SCOPED_TRACE(std::string(row.item) + row.pointer);
    host.ClearLog();
    ASSERT_EQ(host.Evaluate(row.item), S_OK);
    const nlohmann::json item = host.ItemJson(row.item);
    const nlohmann::json::json_pointer at(row.pointer);
    ASSERT_TRUE(item.contains(at));
    EXPECT_EQ(item[at], row.text);
  }
}

}  // namespace testing_support
