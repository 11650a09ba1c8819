// The scripts in examples/: each one runs its method to the end with ddhost, uses everything it
// scripts, and README lists it with the command that runs it.
//
// An example is named after the method it runs, with an optional variant after an underscore
// (scaled_dac_trim_aborted.json runs scaled_dac_trim). A run that the user or the device aborts
// says so in its variant's name ("aborted"); every other example runs without an abort.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "ddhost_process.h"

namespace {

using nlohmann::json;
using testing_support::Ddhost;
using testing_support::ReadFile;
using testing_support::Result;

const std::string kExamples = std::string(DD_SOURCE_DIR) + "/examples";
const std::string kSuffix = ".json";

// The names of the files in examples/, sorted (none when the directory cannot be read).
std::vector<std::string> ExampleFiles() {
  std::vector<std::string> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(kExamples, error))
    files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  return files;
}

std::string Stem(const std::string& file) {
  return file.ends_with(kSuffix) ? file.substr(0, file.size() - kSuffix.size()) : file;
}

// The catalogue's methods, as ddhost dump lists them.
const std::vector<std::string>& MethodNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    const Result r = Ddhost("dump");
    const json doc = json::parse(r.out, nullptr, false);
    if (r.status != 0 || doc.is_discarded()) return out;
    for (const json& ref : doc.value("catalogue", json::array()))
      if (ref.value("kind", -1) == 4) out.push_back(ref.value("name", ""));
    return out;
  }();
  return names;
}

// The method an example runs: the longest method name that is its file's stem or that begins
// the stem followed by "_" (so dac_trim.json runs dac_trim, scaled_dac_trim.json
// scaled_dac_trim). Empty when no method fits.
std::string MethodOf(const std::string& file) {
  const std::string stem = Stem(file);
  std::string method;
  for (const std::string& name : MethodNames())
    if ((stem == name || stem.starts_with(name + "_")) && name.size() > method.size())
      method = name;
  return method;
}

// Whether the example's variant (the words after its method's name) says the run is aborted.
bool NamedAborted(const std::string& file, const std::string& method) {
  const std::string variant = "_" + Stem(file).substr(method.size()) + "_";
  return variant.find("_aborted_") != std::string::npos;
}

// How many of the user's answers the run took: one at each prompt.
std::size_t AnswersTaken(const json& transcript) {
  static const std::set<std::string> kPrompts = {"Acknowledge", "SelectFromList",
                                                 "GetDeviceVariableValue", "GetLocalFloatValue"};
  return std::count_if(transcript.at("steps").begin(), transcript.at("steps").end(),
                       [](const json& step) { return kPrompts.contains(step.value("call", "")); });
}

// How often each command was sent, by number; GetMoreStatus takes command 48's replies.
std::map<std::string, std::size_t> Sends(const json& transcript) {
  static const std::set<std::string> kSends = {"SendCommand", "SendCommandTransaction",
                                               "SendCommandWithStatus"};
  std::map<std::string, std::size_t> sends;
  for (const json& step : transcript.at("steps")) {
    const std::string call = step.value("call", "");
    const std::size_t times = step.value("sent", std::size_t{1});
    const json args = step.value("args", json::array());
    if (kSends.contains(call) && !args.empty())
      sends[args[0].dump()] += times;
    else if (call == "GetMoreStatus")
      sends["48"] += times;
  }
  return sends;
}

std::size_t CallsOf(const json& transcript, const std::string& call) {
  return std::count_if(transcript.at("steps").begin(), transcript.at("steps").end(),
                       [&](const json& step) { return step.value("call", "") == call; });
}

// The position of the step at which the run of `method` first read Aborted as true because the
// user or the device aborted it, or the number of steps when neither did. A method that ends
// by running its abort list itself (ProcessAbort, Abort) is not aborted from outside.
std::size_t AbortFromOutside(const json& transcript, const std::string& method) {
  const json& steps = transcript.at("steps");
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (steps[i].value("run", "") != method) continue;
    const std::string call = steps[i].value("call", "");
    if (call == "ProcessAbort" || call == "Abort") break;
    if (call == "Aborted" && steps[i].value("result", false)) return i;
  }
  return steps.size();
}

bool AbortRunFollows(const json& transcript, std::size_t from) {
  const json& steps = transcript.at("steps");
  for (std::size_t i = from; i < steps.size(); ++i)
    if (steps[i].value("call", "") == "GetMethodContext" && steps[i].value("in_abort", false))
      return true;
  return false;
}

// Runs one example and checks that it reached its end as its name says, taking every answer,
// reply and abort trigger it scripts.
void ExpectRunsToItsEnd(const std::string& file) {
  SCOPED_TRACE("examples/" + file);
  ASSERT_TRUE(file.ends_with(kSuffix)) << "an example is a JSON script named METHOD" << kSuffix;
  ASSERT_FALSE(MethodNames().empty()) << "ddhost dump listed no method";
  const std::string method = MethodOf(file);
  ASSERT_FALSE(method.empty()) << "the file name begins with no method's name";
  const json script = json::parse(ReadFile(kExamples + "/" + file), nullptr, false);
  ASSERT_TRUE(script.is_object()) << "the script is no JSON object";

  const Result r = Ddhost("run " + method + " --script " + kExamples + "/" + file);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const json t = json::parse(r.out, nullptr, false);
  ASSERT_TRUE(t.is_object() && t.contains("steps") && t.at("steps").is_array()) << "no transcript";
  EXPECT_EQ(t.value("method", ""), method);
  EXPECT_EQ(t.value("result", ""), "0x00000000");
  EXPECT_EQ(t.value("stopped", json("absent")), nullptr);

  if (script.contains("user")) {
    EXPECT_EQ(AnswersTaken(t), script["user"].size()) << "answers given and prompts met differ";
  }
  const std::map<std::string, std::size_t> sends = Sends(t);
  const json device = script.value("device", json::object());
  for (const auto& [command, replies] : device.items()) {
    const auto sent = sends.find(command);
    EXPECT_GE(sent == sends.end() ? 0 : sent->second, replies.size())
        << "command " << command << " has replies that were never taken";
  }
  for (const json& trigger : script.value("abort_after", json::array())) {
    EXPECT_GE(CallsOf(t, trigger.value("call", "")), trigger.value("nth", std::size_t{0}))
        << "the abort trigger " << trigger.dump() << " never fired";
  }

  const std::size_t abort = AbortFromOutside(t, method);
  if (NamedAborted(file, method)) {
    ASSERT_LT(abort, t.at("steps").size()) << "named aborted, the run was never aborted";
    EXPECT_TRUE(AbortRunFollows(t, abort)) << "no abort method ran after the abort";
  } else {
    EXPECT_EQ(abort, t.at("steps").size())
        << "the run was aborted at step " << abort << "; an aborted example says so in its name";
  }
}

class Example : public ::testing::TestWithParam<std::string> {};

TEST_P(Example, RunsToItsEnd) {
  ExpectRunsToItsEnd(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Examples, Example, ::testing::ValuesIn(ExampleFiles()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = Stem(info.param);
                           std::replace_if(
                               name.begin(), name.end(),
                               [](unsigned char c) { return !std::isalnum(c); }, '_');
                           return name;
                         });

TEST(Examples, TheMethodIsTheLongestNameThatBeginsTheFileName) {
  ASSERT_FALSE(MethodNames().empty()) << "ddhost dump listed no method";
  struct Case {
    const char* file;
    const char* method;
  } cases[] = {
      {"dac_trim.json", "dac_trim"},
      {"scaled_dac_trim.json", "scaled_dac_trim"},
      {"scaled_dac_trim_aborted.json", "scaled_dac_trim"},
      {"METHOD_variable_remapping_retry.json", "METHOD_variable_remapping"},
      {"METHOD_sensor_trim_factory.json", "METHOD_sensor_trim_factory"},
      {"dac_trimmed.json", ""},
      {"trim.json", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(MethodOf(c.file), c.method) << c.file;
}

// README lists every example with the command that runs it.
TEST(Examples, ReadmeListsEachWithTheCommandThatRunsIt) {
  const std::string readme = ReadFile(std::string(DD_SOURCE_DIR) + "/README.md");
  ASSERT_FALSE(readme.empty());
  const std::vector<std::string> files = ExampleFiles();
  ASSERT_FALSE(files.empty()) << kExamples;
  for (const std::string& file : files) {
    const std::string command =
        "build/bin/ddhost run " + MethodOf(file) + " --script examples/" + file;
    EXPECT_TRUE(readme.find(command) != std::string::npos) << "README does not list: " << command;
  }
}

// run --help leads to the guide and to the examples.
TEST(Examples, RunHelpNamesTheGuideAndTheExamples) {
  const Result r = Ddhost("run --help");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("docs/method-runs.md"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("examples/"), std::string::npos) << r.out;
}

}  // namespace
