// The approved dumps and transcripts: what ddhost prints now must match, value for value, the
// files under tests/approved/ that scripts/approve.sh wrote and a reviewer accepted.
#include "approved.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "ddhost_process.h"

namespace {

using ddtest::ApprovedOutput;
using nlohmann::json;

class ApprovedOutputs : public ::testing::TestWithParam<ApprovedOutput> {};

// Runs once for each entry of the list: the entry's arguments go to ddhost and its name picks the
// file. Each ASSERT guards the steps after it, so the comparison is reached only with two parsed
// documents.
TEST_P(ApprovedOutputs, MatchTheirApprovedFile) {
  const ApprovedOutput& entry = GetParam();
  const std::string file = "tests/approved/" + entry.name + ".json";
  const std::string text =
      testing_support::ReadFile(ddtest::ApprovedFolder() + "/" + entry.name + ".json");
  ASSERT_FALSE(text.empty()) << file << " is missing: run scripts/approve.sh";
  testing_support::Result r = testing_support::Ddhost(entry.args, DD_SOURCE_DIR);
  // Status 1 goes on to the comparison just as 0 does; another status ends the test with the error
  // output.
  ASSERT_TRUE(r.status == 0 || r.status == 1) << "ddhost " << entry.args << ": " << r.err;
  // The last argument turns parse exceptions off: bad input gives a discarded value, which the
  // next check turns into a message. The folder is replaced first because the approved file holds
  // the placeholder.
  const json now = json::parse(ddtest::WithModuleFolderPlaceholder(r.out), nullptr, false);
  ASSERT_FALSE(now.is_discarded()) << "ddhost " << entry.args << " printed no JSON document";
  const json approved = json::parse(text, nullptr, false);
  ASSERT_FALSE(approved.is_discarded()) << file << " is not a JSON document";
  const auto differences = ddtest::Compare(approved, now);
  EXPECT_TRUE(differences.empty()) << "ddhost " << entry.args << " differs from " << file << " in "
                                   << differences.size() << " places:\n"
                                   << ddtest::Describe(differences, now);
}

// The entry's name becomes part of the test's name, so names in the list must be unique and made
// of letters, digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Approved, ApprovedOutputs, ::testing::ValuesIn(ddtest::ReadApprovedList()),
                         [](const auto& info) { return info.param.name; });

TEST(ApprovedList, CoversEveryExampleAndListsEveryFile) {
  const auto list = ddtest::ReadApprovedList();
  // With an empty list the parameterized suite has no cases, and no output would be compared.
  ASSERT_FALSE(list.empty()) << "tests/approved/list.txt is missing or empty";
  namespace fs = std::filesystem;
  for (const auto& example : fs::directory_iterator(std::string(DD_SOURCE_DIR) + "/examples")) {
    const std::string script = "--script examples/" + example.path().filename().string();
    EXPECT_TRUE(std::any_of(list.begin(), list.end(),
                            [&](const ApprovedOutput& e) {
                              // A space or the end of the arguments must close the file name, so
                              // an entry for "examples/trim2" does not count for "examples/trim".
                              return e.args.find(script + " ") != std::string::npos ||
                                     e.args.ends_with(script);
                            }))
        << "examples/" << example.path().filename().string() << " has no approved transcript";
  }
  for (const auto& file : fs::directory_iterator(ddtest::ApprovedFolder())) {
    // list.txt lies in the same folder and is passed over here.
    if (file.path().extension() != ".json") continue;
    const std::string name = file.path().stem().string();
    EXPECT_TRUE(std::any_of(list.begin(), list.end(),
                            [&](const ApprovedOutput& e) { return e.name == name; }))
        << "tests/approved/" << name << ".json is not in tests/approved/list.txt";
  }
}

// The comparison itself: a small dump and a small transcript with the kinds of change a slip in
// the description makes.
TEST(ApprovedComparison, NamesTheItemAndTheKeyOfADumpWithBothValues) {
  const json approved = json::parse(R"({"items": {"root_menu": {"kind": 2, "Items": [
      {"Reference": {"name": "device_setup", "kind": 2}},
      {"Reference": {"name": "primary_variable", "kind": 0}}]}}})");
  json moved = approved;
  // Elements are compared by position, so the swap shows at both places: two elements times `name`
  // and `kind` give the 4 differences.
  std::swap(moved["items"]["root_menu"]["Items"][0], moved["items"]["root_menu"]["Items"][1]);
  const auto differences = ddtest::Compare(approved, moved);
  ASSERT_EQ(differences.size(), 4u);
  const std::string text = ddtest::Describe(differences, moved);
  EXPECT_NE(text.find("item root_menu /Items/0/Reference/name: approved \"device_setup\", now "
                      "\"primary_variable\"\n"),
            std::string::npos)
      << text;
}

TEST(ApprovedComparison, NamesTheStepAndItsCallOfATranscript) {
  const json approved = json::parse(R"({"method": "dac_trim", "steps": [
      {"call": "Acknowledge", "args": ["Loop should be removed", 0]},
      {"call": "SelectFromList", "args": ["Choose", "Yes;No"]}]})");
  json changed = approved;
  // The last letter is a Cyrillic "о", not the Latin "o" of the approved text: the two look alike
  // but differ in their bytes. Retyped in Latin, the values would be equal and only the added step
  // would differ.
  changed["steps"][1]["args"][1] = "Yes;Nо";
  changed["steps"].push_back({{"call", "Abort"}});
  const auto differences = ddtest::Compare(approved, changed);
  ASSERT_EQ(differences.size(), 2u);
  const std::string text = ddtest::Describe(differences, changed);
  EXPECT_NE(text.find("step 1 (SelectFromList) /args/1: approved \"Yes;No\", now \"Yes;Nо\""),
            std::string::npos)
      << text;
  // The path is "/steps/2" with nothing after the index, which gives the lone "/". The call name
  // comes from `changed`, where the step exists.
  EXPECT_NE(text.find("step 2 (Abort) /: approved (absent), now {\"call\":\"Abort\"}"),
            std::string::npos)
      << text;
}

TEST(ApprovedComparison, ShowsTwoLongTextsAroundTheirFirstDifference) {
  // The dumped label has an opening quote, 300 times "a" and an "f", so the texts part at offset
  // 302 and are shown from 262. Its length is 300 + 2 + 300 and two quotes, 604.
  const std::string start(300, 'a'), end(300, 'z');
  const json approved =
      json::parse(R"({"items": {"loop_test": {"Label": ")" + start + "fr" + end + R"("}}})");
  json changed = approved;
  changed["items"]["loop_test"]["Label"] = start + "fR" + end;
  const auto differences = ddtest::Compare(approved, changed);
  ASSERT_EQ(differences.size(), 1u);
  EXPECT_NE(differences[0].approved.find("afrz"), std::string::npos) << differences[0].approved;
  EXPECT_NE(differences[0].now.find("afRz"), std::string::npos) << differences[0].now;
  EXPECT_NE(differences[0].now.find("(604 characters)"), std::string::npos) << differences[0].now;
  // Two ellipses, 120 characters of the value and the 17 of " (604 characters)" make 143.
  EXPECT_LT(differences[0].now.size(), 200u) << differences[0].now;
}

TEST(ApprovedComparison, ListsAtMostTheLimitAndCountsTheRest) {
  json approved = json::array(), now = json::array();
  for (int i = 0; i < 30; ++i) {
    approved.push_back(i);
    now.push_back(i + 1);
  }
  const auto differences = ddtest::Compare(approved, now);
  ASSERT_EQ(differences.size(), 30u);
  const std::string text = ddtest::Describe(differences, now, 5);
  // Five differences and the line that counts the other 25 make six line ends.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6) << text;
  EXPECT_NE(text.find("... and 25 more differences"), std::string::npos) << text;
  EXPECT_TRUE(ddtest::Compare(approved, approved).empty());
}

}  // namespace
