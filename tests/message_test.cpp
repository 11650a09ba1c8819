#include "refhost/message.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/near_names.h"
#include "tools/render.h"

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
      {refhost::EscapeStyle::Json, "a\\\\b\\n\\t\\u001b\\\"\\u007f"},
      {refhost::EscapeStyle::Controls, "a\\b\\n\\x09\\x1b\"\\x7f"},
  };
  for (const auto& c : cases) {
    std::string out;
    refhost::AppendEscaped(out, text, c.style);
    EXPECT_EQ(out, c.out) << static_cast<int>(c.style);
  }
}

// Beyond ASCII, what a terminal acts on (C1 controls, bidirectional controls) is escaped alike
// in every style; a byte that is not part of valid UTF-8 is shown as its value in the message
// styles and as U+FFFD in the Json style. Valid UTF-8 next to them passes unchanged. None of
// these inputs holds an ASCII character that a style escapes, so Controls writes what Message
// writes.
TEST(MessageText, TerminalControlsAndBytesThatAreNotUtf8AreEscapedInEveryStyle) {
  const std::string fffd = "\xef\xbf\xbd";
  struct Case {
    std::string in, message, json;
  } cases[] = {
      {"\xc2\x9b[2J", "\\u009b[2J", "\\u009b[2J"},  // CSI, an escape sequence's start in C1
      {"\xc2\x80\xc2\x9f\xc2\xa0", "\\u0080\\u009f\xc2\xa0", "\\u0080\\u009f\xc2\xa0"},
      {"\xe2\x80\xaa\xe2\x80\xae\xe2\x80\xaf", "\\u202a\\u202e\xe2\x80\xaf",
       "\\u202a\\u202e\xe2\x80\xaf"},
      {"\xe2\x81\xa5\xe2\x81\xa6\xe2\x81\xa9", "\xe2\x81\xa5\\u2066\\u2069",
       "\xe2\x81\xa5\\u2066\\u2069"},
      {"x\xff", "x\\xff", "x" + fffd},                          // never in UTF-8
      {"\x80z", "\\x80z", fffd + "z"},                          // a stray continuation byte
      {"a\xe2\x82", "a\\xe2\\x82", "a" + fffd},                 // cut short by the end
      {"\xe2\x82z", "\\xe2\\x82z", fffd + "z"},                 // cut short by an ASCII byte
      {"\xc0\xaf", "\\xc0\\xaf", fffd + fffd},                  // overlong '/'
      {"\xe0\x80\xaf", "\\xe0\\x80\\xaf", fffd + fffd + fffd},  // overlong, three bytes
      {"\xed\xa0\x80", "\\xed\\xa0\\x80", fffd + fffd + fffd},  // a surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80", fffd + fffd + fffd + fffd},  // > U+10FFFF
      // F5 to F7 look like the lead of four bytes, but what they would start lies beyond
      // U+10FFFF: never UTF-8, as F8 to FF are not.
      {"\xf5\x80\x80\x80", "\\xf5\\x80\\x80\\x80", fffd + fffd + fffd + fffd},
      {"\xf6\x8f\xbf\xbf", "\\xf6\\x8f\\xbf\\xbf", fffd + fffd + fffd + fffd},
      {"\xf7\xbf\xbf\xbfz", "\\xf7\\xbf\\xbf\\xbfz", fffd + fffd + fffd + fffd + "z"},
      {"\xf8\x88\x80\x80\x80", "\\xf8\\x88\\x80\\x80\\x80", fffd + fffd + fffd + fffd + fffd},
      {"\xf0\x9f\x8c\xa1 \xc3\xa9 \xe2\x82\xac", "\xf0\x9f\x8c\xa1 \xc3\xa9 \xe2\x82\xac",
       "\xf0\x9f\x8c\xa1 \xc3\xa9 \xe2\x82\xac"},
      // Three bytes led by E0, from U+0800 (the first after the overlong forms) to U+0FFF:
      // well formed, kept whole.
      {"\xe0\xa0\x80 \xe0\xbf\xbf", "\xe0\xa0\x80 \xe0\xbf\xbf", "\xe0\xa0\x80 \xe0\xbf\xbf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(refhost::Escaped(c.in));
    struct Style {
      refhost::EscapeStyle style;
      const std::string& out;
    } styles[] = {{refhost::EscapeStyle::Message, c.message},
                  {refhost::EscapeStyle::Controls, c.message},
                  {refhost::EscapeStyle::Json, c.json}};
    for (const auto& [style, expected] : styles) {
      std::string out;
      refhost::AppendEscaped(out, c.in, style);
      EXPECT_EQ(out, expected) << static_cast<int>(style);
    }
  }
}

// The call log (Json style) and the JSON documents spell a text alike: as nlohmann's writer
// does with error_handler_t::replace, and where that writer lets a terminal control through raw,
// as the same value with that control escaped.
TEST(MessageText, JsonStyleAgreesWithTheJsonWriter) {
  struct Case {
    std::string text;
    bool writerEscapesAll;  // nothing in it that the writer leaves raw for a terminal
  } cases[] = {
      {"plain \"q\" \\ \n\t\b\f\x1b \xc3\xa9", true},
      {"del \x7f", false},
      {"\xff\xfe", true},
      {"a\xe2\x82", true},
      {"\xe2\x82z", true},
      {"\xc0\xaf\xe0\x80\xaf", true},
      {"\xed\xa0\x80", true},
      {"\xf4\x90\x80\x80", true},
      {"\x80\xbf\xf8", true},
      {"\xf5\x80\x80\x80 \xf6\x80 \xf7", true},
      // Four bytes each, from U+10000 on, kept whole: led by F0 (an emoji, the first such
      // character) and by F1 to F4 (up to the last character, U+10FFFF).
      {"\xf0\x9f\x8c\xa1 \xf0\x90\x80\x80", true},
      {"\xf1\x80\x80\x80 \xf2\xa0\x80\x81 \xf3\xa0\x80\x81 \xf4\x8f\xbf\xbf", true},
      // Three bytes led by E0, U+0800 to U+0FFF, kept whole.
      {"\xe0\xa0\x80 \xe0\xbf\xbf", true},
      {"\xc2\x9b\xe2\x80\xae\xe2\x81\xa6 \xc3\xa9\xff", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(refhost::Escaped(c.text));
    std::string quoted = "\"";
    refhost::AppendEscaped(quoted, c.text, refhost::EscapeStyle::Json);
    quoted += "\"";
    const nlohmann::json value(c.text);
    const std::string writer = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (c.writerEscapesAll) {
      EXPECT_EQ(quoted, writer);
    }
    EXPECT_EQ(ddhost::JsonText(value), quoted);
    ASSERT_NO_THROW(EXPECT_EQ(nlohmann::json::parse(quoted), nlohmann::json::parse(writer)));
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

// The limit and the length count characters, whatever their size in bytes: a text of 80 is
// repeated whole, a longer one keeps its first 60, an escaped one included. A byte that is no
// character counts as one and is kept on its own, as it is shown.
TEST(MessageText, ACutKeepsWholeCharactersAndEscapesThem) {
  const std::string x30(30, 'x'), x58(58, 'x'), x59(59, 'x'), tail(40, 'y');
  std::string strays, shownStrays, e30, e40, e60;
  for (int i = 0; i < 100; ++i) strays += "\x80";
  for (int i = 0; i < 60; ++i) shownStrays += "\\x80";
  for (int i = 0; i < 30; ++i) e30 += "\xc3\xa9";  // e acute, two bytes
  e40 = e30 + e30.substr(0, 20);
  e60 = e30 + e30;
  struct Case {
    std::string in, out;
  } cases[] = {
      {x59 + "\xe2\x80\xae" + tail, x59 + "\\u202e... (100 characters)"},
      {x58 + "\xc2\x9b" + tail, x58 + "\\u009by... (99 characters)"},
      {x59 + "\xe2\x82" + tail, x59 + "\\xe2... (101 characters)"},
      {strays, shownStrays + "... (100 characters)"},
      {e30 + x30, e30 + x30},
      {e40 + e40, e40 + e40},
      {e40 + e40 + "z", e60 + "... (81 characters)"},
  };
  for (const auto& c : cases) EXPECT_EQ(refhost::ForMessage(c.in), c.out);
}

// A path longer than the limit is shortened in its middle: its start, "...", its last component
// whole and escaped, and its length. A last component too long to keep is cut as any text is.
TEST(MessageText, ALongPathKeepsItsFileName) {
  const std::string a70(70, 'a'), a100(100, 'a'), e50 = [] {
    std::string e;
    for (int i = 0; i < 50; ++i) e += "\xc3\xa9";  // e acute, two bytes
    return e;
  }();
  struct Case {
    std::string in, out;
  } cases[] = {
      {"/tmp/" + std::string(75, 'a'), "/tmp/" + std::string(75, 'a')},  // 80: whole
      {"/w/" + a100 + "/dac_trim.json",
       "/w/" + std::string(43, 'a') + ".../dac_trim.json (117 characters)"},
      {"/w/" + a100 + "/a\nb", "/w/" + std::string(53, 'a') + ".../a\\nb (107 characters)"},
      {"/w/" + a100 + "/dir/", "/w/" + std::string(52, 'a') + ".../dir/ (108 characters)"},
      // Counted and cut in characters.
      {"/w/" + e50 + "/" + a70 + "/x.json", "/w/" + e50 + ".../x.json (131 characters)"},
      {"/w/" + e50 + "/" + a70 + "/x",
       "/w/" + e50 + "/" + std::string(4, 'a') + ".../x (126 characters)"},
      {"/w/" + a100 + "/" + a70, "/w/" + std::string(57, 'a') + "... (174 characters)"},
      {a100, std::string(60, 'a') + "... (100 characters)"},
  };
  for (const auto& c : cases) EXPECT_EQ(refhost::PathForMessage(c.in), c.out) << c.in;
}

// A key is written in a place as a message repeats a name, unless a place could not tell it
// from its own: an empty key and one that holds `.`, `[`, `]`, `"` or a backslash are written
// as JSON strings.
TEST(MessageText, APlaceWritesAKeyItCouldNotTellFromItsOwnAsAJsonString) {
  struct Case {
    std::string key, place;
  } cases[] = {
      {"tag", "values.tag"},         {"a\nb", "values.a\\nb"},      {"", "values.\"\""},
      {"a.b", "values.\"a.b\""},     {"a[0", "values.\"a[0\""},     {"a]", "values.\"a]\""},
      {"a\"b", "values.\"a\\\"b\""}, {"a\\b", "values.\"a\\\\b\""},
  };
  for (const auto& c : cases) EXPECT_EQ(refhost::MemberPlace("values", c.key), c.place) << c.key;
  EXPECT_EQ(refhost::MemberPlace("", "a\\b"), "\"a\\\\b\"");
}

// The edit distance counts the characters inserted, removed or replaced and the neighbouring
// characters swapped; the near names are those within three and within a third of the name's
// length, nearest first, then in the order given, three at most, each once.
TEST(NearNames, RankByDistanceThenByOrder) {
  EXPECT_EQ(ddhost::EditDistance("tagg", "tag"), 1u);
  EXPECT_EQ(ddhost::EditDistance("", "abc"), 3u);
  EXPECT_EQ(ddhost::EditDistance("kitten", "sitting"), 3u);
  EXPECT_EQ(ddhost::EditDistance("KernelInformatoin", "KernelInformation"), 1u);
  using Names = std::vector<std::string>;
  const Names known = {"date", "tag",      "tags",     "stage",    "tag",
                       "stag", "sensor_1", "sensor_2", "sensor_3", "sensor_4"};
  struct Case {
    std::string name;
    Names near;
  } cases[] = {
      {"tagg", {"tag", "tags"}},                          // "date" and "stag" are farther
      {"tag_name", {}},                                   // five away from "tag"
      {"stagex", {"stage", "stag"}},                      // one, then two away
      {"ta", {}},                                         // a name this short is near nothing
      {"sensor_9", {"sensor_1", "sensor_2", "sensor_3"}}  // four one away
  };
  for (const auto& c : cases) EXPECT_EQ(ddhost::NearNames(c.name, known), c.near) << c.name;
}

// Two neighbouring characters written the other way round are one edit, wherever they stand;
// two characters swapped that are not neighbours are not, nor is a swap with a character put
// between the two afterwards ("ca" to "abc": no character is edited twice). Each distance is the
// same both ways.
TEST(NearNames, ASwapOfNeighboursIsOneEdit) {
  struct Case {
    std::string a, b;
    std::size_t distance;
  } cases[] = {
      {"shwo", "show", 1},
      {"hsow", "show", 1},
      {"ab", "ba", 1},
      {"tga", "tag", 1},
      {"sensor_1_tpye", "sensor_1_type", 1},
      {"KrenelInfromatoin", "KernelInformation", 3},  // three swaps
      {"abcd", "badc", 2},                            // two swaps side by side
      {"aab", "aba", 1},
      {"swoh", "show", 2},  // "w" and "h" are not neighbours: two replaced
      {"ca", "abc", 3},
      {"abc", "acb", 1},
      {"abc", "cab", 2},
      {"ab", "ab", 0},
      {"ab", "bc", 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ddhost::EditDistance(c.a, c.b), c.distance) << c.a << " to " << c.b;
    EXPECT_EQ(ddhost::EditDistance(c.b, c.a), c.distance) << c.b << " to " << c.a;
  }
}

// Each name typed with two neighbouring characters swapped is offered the name meant, a short one
// as a long one; a name swapped farther than a short name allows is offered nothing.
TEST(NearNames, NamesTypedWithNeighboursSwappedAreOffered) {
  using Names = std::vector<std::string>;
  const Names subcommands = {"show", "calls",    "dump",   "run",           "invoke",
                             "icon", "register", "create", "registrations", "unregister"};
  const Names items = {"tag", "sensor_1_type", "sensor_2_type", "date", "descriptor"};
  const Names classes = {"KernelInformation", "DDDataModel"};
  struct Case {
    std::string typed;
    const Names* known;
    Names offered;
  } cases[] = {
      {"shwo", &subcommands, {"show"}},
      {"clals", &subcommands, {"calls"}},
      {"cerate", &subcommands, {"create"}},
      {"tga", &items, {"tag"}},
      {"sensor_1_tpye", &items, {"sensor_1_type", "sensor_2_type"}},
      {"dsecritpor", &items, {"descriptor"}},
      {"KrenelInfromatoin", &classes, {"KernelInformation"}},
      {"DDDataMdoel", &classes, {"DDDataModel"}},
      // Not neighbours, or more than a third of the name: nothing.
      {"swoh", &subcommands, {}},
      {"gat", &items, {}},
      {"nru", &subcommands, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ddhost::NearNames(c.typed, *c.known), c.offered) << c.typed;
}

}  // namespace
