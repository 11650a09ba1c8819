// What ddhost prints for a reader: a menu as its whole tree, a method run's transcript with
// the outcome first and the call log last, and JSON that stays valid whatever text it holds.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "ddhost_process.h"
#include "refhost/method_run.h"
#include "tools/render.h"

namespace {

using nlohmann::json;
using testing_support::Ddhost;
using testing_support::RawControlIn;
using testing_support::Result;
using testing_support::ShellWord;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// ---- a menu as a tree --------------------------------------------------------------------

json Ref(const std::string& name, int kind) {
  return {{"name", name}, {"kind", kind}};
}
json Item(const json& reference) {
  return {{"Reference", reference}, {"Options", json::array()}};
}

// A small menu graph: top leads to a and b; a leads to b again and back to top; b to a
// variable; c is named but has no dump form.
std::map<std::string, json> SmallMenus() {
  return {
      {"top",
       {{"kind", 2},
        {"Label", "Top"},
        {"Items", {Item(Ref("a", 2)), Item(Ref("x", 0)), Item(Ref("b", 2)), Item(Ref("c", 2))}}}},
      {"a", {{"kind", 2}, {"Items", {Item(Ref("b", 2)), Item(Ref("top", 2)), Item(nullptr)}}}},
      {"b", {{"kind", 2}, {"Items", {Item(Ref("y", 0))}}}},
  };
}

std::string Tree(const std::map<std::string, json>& menus, int depth) {
  ddhost::MenuTree tree;
  tree.depth = depth;
  tree.subMenu = [&](const std::string& name) {
    auto it = menus.find(name);
    return it == menus.end() ? json() : it->second;
  };
  std::ostringstream out;
  ddhost::PrintItem("top", menus.at("top"), out, tree);
  return out.str();
}

// Each sub-menu beneath its item, each menu once: a menu met again, the menu being shown
// included, is named and not expanded again.
TEST(DdhostMenuTree, EachMenuIsExpandedOnceBeneathItsItem) {
  EXPECT_EQ(Tree(SmallMenus(), 0),
            "top (menu, kind 2)\n"
            "  Label: \"Top\"\n"
            "  Items: 4\n"
            "    |-- 1  a/2 (Menu)\n"
            "    |   |-- 1  b/2 (Menu)\n"
            "    |   |   `-- 1  y/0 (Variable)\n"
            "    |   |-- 2  top/2 (Menu)  (shown above)\n"
            "    |   `-- 3  (no reference)\n"
            "    |-- 2  x/0 (Variable)\n"
            "    |-- 3  b/2 (Menu)  (shown above)\n"
            "    `-- 4  c/2 (Menu)\n");
}

// --depth cuts the tree: 1 prints the menu's own items, 2 also the items of its sub-menus. A
// menu cut off is not counted as shown, so a later item may still expand it.
TEST(DdhostMenuTree, DepthCutsTheTree) {
  EXPECT_EQ(Tree(SmallMenus(), 1),
            "top (menu, kind 2)\n"
            "  Label: \"Top\"\n"
            "  Items: 4\n"
            "    |-- 1  a/2 (Menu)\n"
            "    |-- 2  x/0 (Variable)\n"
            "    |-- 3  b/2 (Menu)\n"
            "    `-- 4  c/2 (Menu)\n");
  EXPECT_EQ(Tree(SmallMenus(), 2),
            "top (menu, kind 2)\n"
            "  Label: \"Top\"\n"
            "  Items: 4\n"
            "    |-- 1  a/2 (Menu)\n"
            "    |   |-- 1  b/2 (Menu)\n"
            "    |   |-- 2  top/2 (Menu)  (shown above)\n"
            "    |   `-- 3  (no reference)\n"
            "    |-- 2  x/0 (Variable)\n"
            "    |-- 3  b/2 (Menu)\n"
            "    |   `-- 1  y/0 (Variable)\n"
            "    `-- 4  c/2 (Menu)\n");
}

// The online menu's whole tree: every menu it leads to, expanded once beneath its item.
TEST(DdhostMenuTree, RootMenuIsPrintedAsItsWholeTree) {
  Result r = Ddhost("show root_menu");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_GT(lines.size(), 3u);
  EXPECT_EQ(lines[0], "root_menu (menu, kind 2)");
  EXPECT_EQ(lines[2], "  Items: 7");
  std::map<std::string, int> menus;
  for (std::size_t i = 3; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const auto menu = line.find("/2 (Menu)");
    if (menu == std::string::npos) continue;
    const auto name = line.rfind("  ", menu) + 2;
    ++menus[line.substr(name, menu - name)];
    // Every sub-menu of root_menu has items; they follow on the next line, one level in.
    ASSERT_LT(i + 1, lines.size()) << line;
    EXPECT_EQ(lines[i + 1].find("-- "), line.find("-- ") + 4) << line;
  }
  EXPECT_EQ(menus.size(), 50u) << "all menus below root_menu but the hot key and upload list";
  for (const auto& [name, count] : menus) EXPECT_EQ(count, 1) << name;
  EXPECT_EQ(r.out.find("(shown above)"), std::string::npos);
  // One branch in full, where it stands.
  EXPECT_NE(
      r.out.find("    |   |   |   |-- 4  status_display/2 (Menu)\n"
                 "    |   |   |   |   |-- 1  MENU_status_byte_0/2 (Menu)  [1 (OptionReadOnly)]\n"
                 "    |   |   |   |   |   `-- 1  xmtr_specific_status_0/0 (Variable)  "
                 "[0 (OptionDisplayValue), 1 (OptionReadOnly)]\n"),
      std::string::npos)
      << r.out;
}

TEST(DdhostMenuTree, RootMenuDepthCutsTheTree) {
  Result one = Ddhost("show root_menu --depth 1");
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(one.out,
            "root_menu (menu, kind 2)\n"
            "  Label: \"Online|fr|Exploitation|de|Online|kt|onnrainn\"\n"
            "  Items: 7\n"
            "    |-- 1  device_setup/2 (Menu)\n"
            "    |-- 2  primary_variable_code/0 (Variable)  [0 (OptionDisplayValue), 1 "
            "(OptionReadOnly)]\n"
            "    |-- 3  sensor1_digital_value/0 (Variable)  [0 (OptionDisplayValue), 1 "
            "(OptionReadOnly)]\n"
            "    |-- 4  ma_analog_output_1_value/0 (Variable)  [0 (OptionDisplayValue), 1 "
            "(OptionReadOnly)]\n"
            "    |-- 5  input_percent_range/0 (Variable)  [0 (OptionDisplayValue), 1 "
            "(OptionReadOnly)]\n"
            "    |-- 6  sensor1_lower_range_value/0 (Variable)  [0 (OptionDisplayValue)]\n"
            "    `-- 7  sensor1_upper_range_value/0 (Variable)  [0 (OptionDisplayValue)]\n");
  Result two = Ddhost("show root_menu --depth 2");
  ASSERT_EQ(two.status, 0) << two.err;
  EXPECT_NE(two.out.find("    |-- 1  device_setup/2 (Menu)\n"
                         "    |   |-- 1  process_variables/2 (Menu)\n"
                         "    |   |-- 2  diag_service/2 (Menu)\n"
                         "    |   |-- 3  MENU_configuration/2 (Menu)\n"
                         "    |   `-- 4  reviews/2 (Menu)\n"
                         "    |-- 2  primary_variable_code/0 (Variable)"),
            std::string::npos)
      << two.out;
  EXPECT_EQ(Lines(two.out).size(), 3u + 7 + 4);
  // --json is the dump's form of the menu alone, whatever the depth.
  Result js = Ddhost("show root_menu --json --depth 3");
  ASSERT_EQ(js.status, 0) << js.err;
  EXPECT_EQ(json::parse(js.out)["Items"].size(), 7u);
}

// The readable form writes a text as the dump does: a terminal control escaped, a byte that is
// not UTF-8 as U+FFFD, never a raw byte or a refusal to print.
TEST(DdhostReadable, TextsAreEscapedAsTheDumpEscapesThem) {
  const json item = {{"kind", 0},
                     {"Label", "a\x1b\xc2\x9b\xff"},
                     {"Default", {{"BSTR", "\xe2\x80\xae\xe2\x81\xa6z"}}}};
  std::ostringstream out;
  ASSERT_NO_THROW(ddhost::PrintItem("x", item, out));
  EXPECT_EQ(out.str(),
            "x (variable, kind 0)\n"
            "  Default: BSTR:\"\\u202e\\u2066z\"\n"
            "  Label: \"a\\u001b\\u009b\xef\xbf\xbd\"\n");
}

// ---- the transcript of a method run ------------------------------------------------------

// The outcome first, then what happened, then the call log.
TEST(DdhostTranscript, KeysReadFromTheTop) {
  Result r =
      Ddhost("run dac_trim --script " + std::string(DD_SOURCE_DIR) + "/examples/dac_trim.json");
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::ordered_json t = nlohmann::ordered_json::parse(r.out);
  std::vector<std::string> keys;
  for (const auto& [key, value] : t.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"method", "result", "stopped", "steps", "errors",
                                            "values", "abort_list", "unused_answers", "log"}));
  EXPECT_EQ(t["unused_answers"], 0) << "the example takes every answer it gives";
  EXPECT_EQ(r.out.rfind("{\n  \"method\": \"dac_trim\",\n  \"result\": \"0x00000000\",\n"
                        "  \"stopped\": null,\n",
                        0),
            0u)
      << r.out.substr(0, 200);
}

// A key the transcript gains later takes its place before the call log; the values stay as
// they were.
TEST(DdhostTranscript, FurtherKeysComeBeforeTheLog) {
  const json transcript = {{"log", {"a"}},         {"values", {{"tag", {{"BSTR", "x"}}}}},
                           {"later", 1},           {"abort_list", json::array()},
                           {"errors", {"e"}},      {"steps", json::array()},
                           {"stopped", nullptr},   {"result", "0x00000000"},
                           {"method", "dac_trim"}, {"unused_answers", 0}};
  const nlohmann::ordered_json ordered = refhost::TranscriptInOrder(transcript);
  std::vector<std::string> keys;
  for (const auto& [key, value] : ordered.items()) keys.push_back(key);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"method", "result", "stopped", "steps", "errors", "values",
                                      "abort_list", "unused_answers", "later", "log"}));
  EXPECT_EQ(json::parse(ordered.dump()), transcript);
}

// ---- texts in JSON ------------------------------------------------------------------------

// A value that holds terminal controls (DEL among them) and a byte that is not UTF-8 comes out
// of the dump and the transcript as valid UTF-8 JSON with nothing raw that a terminal acts on:
// the controls escaped, the byte as U+FFFD. The call log writes it as a JSON string that reads
// back alike.
TEST(DdhostJson, TextsWithControlsAndBytesThatAreNotUtf8StayValidJson) {
  const std::string text = "e\x1b[2J\x7f\xc2\x9b\xe2\x80\xae\xff";
  const std::string read = "e\x1b[2J\x7f\xc2\x9b\xe2\x80\xae\xef\xbf\xbd";
  const std::string set = " --set " + ShellWord("sensor_number_variable_code=\"" + text + "\"");
  const json::json_pointer value("/values/sensor_number_variable_code/BSTR");
  for (const std::string command : {"dump", "run dac_trim"}) {
    SCOPED_TRACE(command);
    const Result r = Ddhost(command + set);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(RawControlIn(r.out), "");
    json doc;
    ASSERT_NO_THROW(doc = json::parse(r.out));
    EXPECT_EQ(doc.at(value), read);
    EXPECT_NE(r.out.find("\"e\\u001b[2J\\u007f\\u009b\\u202e\xef\xbf\xbd\""), std::string::npos);
  }
  const Result r = Ddhost("calls read_2_wire_ohms_lead_correction" + set);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(RawControlIn(r.out), "");
  const std::string call = "IHartKernel.GetArrayElement(sensor_variables/8, BSTR:";
  const std::size_t at = r.out.find(call);
  ASSERT_NE(at, std::string::npos) << r.out;
  const std::size_t end = r.out.find(")\n", at);
  ASSERT_NE(end, std::string::npos);
  json logged;
  ASSERT_NO_THROW(logged = json::parse(r.out.substr(at + call.size(), end - at - call.size())));
  EXPECT_EQ(logged, read);
}

// The documents are laid out as nlohmann's writer lays them out: what ddhost prints is, byte for
// byte, what that writer makes of the values printed (the escaping after it leaves the layout).
TEST(DdhostJson, DocumentsAreLaidOutAsTheJsonWriterLaysThemOut) {
  const std::string commands[] = {
      "dump", "show root_menu --json",
      "run dac_trim --script " + std::string(DD_SOURCE_DIR) + "/examples/dac_trim.json"};
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    const Result r = Ddhost(command);
    ASSERT_EQ(r.status, 0) << r.err;
    nlohmann::ordered_json doc;
    ASSERT_NO_THROW(doc = nlohmann::ordered_json::parse(r.out));
    EXPECT_EQ(r.out, doc.dump(2) + "\n");
  }
}

}  // namespace
