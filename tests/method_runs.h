// Shared helpers of the method-run tests: scripts from JSON, runs on a fresh host, and the
// transcript's steps as compact lines.
#pragma once
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fixture.h"
#include "refhost/method_run.h"

namespace testing_support {

using nlohmann::json;

inline refhost::MethodScript Script(const json& doc) {
  refhost::MethodScript script;
  std::string error;
  EXPECT_TRUE(refhost::ParseMethodScript(doc, &script, &error)) << error;
  return script;
}

// A step as one line: "call [args]", prefixed with "run: " when it belongs to an abort method's
// run, and " -> result" when the built-in returned a value.
inline std::string StepLine(const json& step, const std::string& outer) {
  std::string line;
  if (step.value("run", "") != outer) line = step.value("run", "") + ": ";
  line += step.value("call", "");
  if (step.contains("args")) line += " " + step["args"].dump();
  if (step.contains("result")) line += " -> " + step["result"].dump();
  return line;
}

// The road of a run: its steps as lines, without the hand-overs, text lookups and abort-flag
// reads, which tests of their own look at.
inline std::vector<std::string> Road(const json& transcript) {
  std::vector<std::string> out;
  const std::string outer = transcript.value("method", "");
  for (const json& step : transcript["steps"]) {
    const std::string call = step.value("call", "");
    if (call == "SetLocals" || call == "LocalizeText" || call == "Aborted") continue;
    out.push_back(StepLine(step, outer));
  }
  return out;
}

// Every step as a line.
inline std::vector<std::string> AllSteps(const json& transcript) {
  std::vector<std::string> out;
  for (const json& step : transcript["steps"])
    out.push_back(StepLine(step, transcript.value("method", "")));
  return out;
}

// The steps of one built-in, in order.
inline std::vector<json> StepsOf(const json& transcript, const std::string& call) {
  std::vector<json> out;
  for (const json& step : transcript["steps"])
    if (step.value("call", "") == call) out.push_back(step);
  return out;
}

// A host test that runs methods of the component.
class MethodRunTest : public HostTest {
 protected:
  json Run(const std::string& method, const json& script = json::object()) {
    json transcript;
    std::string error;
    EXPECT_TRUE(host().RunMethod(method, Script(script), &transcript, &error)) << error;
    return transcript;
  }
};

}  // namespace testing_support
