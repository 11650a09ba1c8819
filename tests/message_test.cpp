#include "refhost/message.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MessageText, EscapesControlCharactersAndBackslash) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain name", "plain name"},     {"a\nb", "a\\nb"},
      {"\x1b[31mred", "\\x1b[31mred"},  {"tab\there\r", "tab\\there\\r"},
      {"back\\slash", "back\\\\slash"}, {std::string("nul\0x", 5), "nul\\x00x"},
      {"del\x7f", "del\\x7f"},          {"degC \xc2\xb0", "degC \xc2\xb0"},
  };
  for (const auto& c : cases) EXPECT_EQ(refhost::ForMessage(c.in), c.out) << c.in;
}

TEST(MessageText, EachStyleEscapesItsOwnSet) {
  const std::string text = "a\\b\n\t\x1b\"\x7f";
  struct Case {
    refhost::EscapeStyle style;
    std::string out;
  } cases[] = {
      {refhost::EscapeStyle::Message, "a\\\\b\\n\\t\\x1b\"\\x7f"},
      {refhost::EscapeStyle::Json, "a\\\\b\\n\\t\\u001b\\\"\x7f"},
      {refhost::EscapeStyle::Controls, "a\\b\\n\\x09\\x1b\"\\x7f"},
  };
  for (const auto& c : cases) {
    std::string out;
    refhost::AppendEscaped(out, text, c.style);
    EXPECT_EQ(out, c.out) << static_cast<int>(c.style);
  }
}

TEST(MessageText, ShortensALongTextAndNamesItsLength) {
  std::string text(100000, 'x');
  std::string shown = refhost::ForMessage(text);
  EXPECT_LE(shown.size(), refhost::kMessageTextLimit + 30);
  EXPECT_EQ(shown.substr(0, 10), "xxxxxxxxxx");
  EXPECT_NE(shown.find("(100000 characters)"), std::string::npos) << shown;
  EXPECT_EQ(refhost::ForMessage(std::string(refhost::kMessageTextLimit, 'y')),
            std::string(refhost::kMessageTextLimit, 'y'));
}

TEST(MessageText, NeverSplitsAMultiByteCharacter) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "\xc2\xb0";  // degree signs, two bytes each
  std::string shown = refhost::ForMessage(text);
  std::string kept = shown.substr(0, shown.find("..."));
  ASSERT_EQ(kept.size() % 2, 0u) << shown;
}

}  // namespace
