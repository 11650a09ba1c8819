// Shared helpers of the method-run tests: scripts from JSON, runs on a fresh host, and the
// transcript's steps as compact lines.
#pragma once
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "checked.h"
#include "first_difference.h"
#include "fixture.h"
#include "refhost/method_run.h"

namespace testing_support {

using nlohmann::json;

// Road lines, expected or seen; a line past the end throws.
using Lines = Checked<std::string>;

// The steps of one built-in; a step past the last throws, naming the built-in.
using StepList = Checked<json>;

// A script from its JSON, read as its text; throws on a script that the host refuses.
inline refhost::MethodScript Script(const json& doc) {
  refhost::MethodScript script;
  std::string error;
  if (!refhost::ReadMethodScript(doc.dump(), &script, &error))
    throw std::runtime_error("unusable script: " + error);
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
inline Lines Road(const json& transcript) {
  std::vector<std::string> out;
  const std::string outer = transcript.value("method", "");
  for (const json& step : transcript["steps"]) {
    const std::string call = step.value("call", "");
    if (call == "SetLocals" || call == "LocalizeText" || call == "Aborted") continue;
    out.push_back(StepLine(step, outer));
  }
  return Lines(std::move(out), "road line");
}

// Every step as a line.
inline Lines AllSteps(const json& transcript) {
  std::vector<std::string> out;
  for (const json& step : transcript["steps"])
    out.push_back(StepLine(step, transcript.value("method", "")));
  return Lines(std::move(out), "step line");
}

// The steps of one built-in, in order.
inline StepList StepsOf(const json& transcript, const std::string& call) {
  std::vector<json> out;
  for (const json& step : transcript["steps"])
    if (step.value("call", "") == call) out.push_back(step);
  return StepList(std::move(out), "\"" + call + "\" step");
}

// A road line as a test writes it: "call [args] -> result", with "run: " for an abort
// method's run (the form StepLine gives).
inline std::string L(const std::string& call, const json& args = nullptr,
                     const json& result = nullptr, const std::string& run = "") {
  std::string line = run.empty() ? "" : run + ": ";
  line += call;
  if (!args.is_null()) line += " " + args.dump();
  if (!result.is_null()) line += " -> " + result.dump();
  return line;
}

inline Lines operator+(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The abort run of a list: both passes around the abort methods' own runs.
inline Lines AbortRun(const json& list, const Lines& runs) {
  return Lines{L("AbortMethods", nullptr, list)} + runs + Lines{L("AbortMethods", nullptr, list)};
}

// auto_loop_msg run as an abort method: its context taken, then the loop notice acknowledged
// (one answer of the script).
inline Lines LoopMsgRun() {
  const std::string m = "auto_loop_msg";
  return {L("GetMethodContext", {m}, nullptr, m),
          L("Acknowledge",
            {"\r\n   -WARNING-   \r\n\r\nReturn control loop \r\nto automatic control.", 0}, 0, m)};
}

// A method and the script of its normal road.
struct NormalRoad {
  const char* method;
  json script;
};

// Where a diagnostic of an array path in the device's own description source begins, and one
// in the common source CMN7_2; the line and the columns follow.
inline const std::string kDeviceSourceAt =
    R"(C:\\FDT_DTM\\device_dtms\\divisions\\dudodovu rorizevuzez\\temperature\\hart\\7720\\4.1\\src\\7720_54x.ddl:)";
inline const std::string kCommon2At = R"(00\\03\\0702\\CMN7_2.DDL:)";

// An array path that a road resolves, and where its two diagnostics stand: the source, ":",
// the line right-aligned in 4 characters, ",", the column right-aligned in 3. The element's
// position is reported when the element is no collection, the member's when the member is
// nothing.
struct PathPositions {
  std::string element;
  std::string member;
  std::string path;  // array[index].MEMBER, named when its check fails; may be empty
};

// A road and every array path it resolves, in road order (a path resolved again counts again).
struct PathRoad {
  std::string what;
  std::string method;
  json script;
  std::vector<PathPositions> paths;
};

// A host test that runs methods of the component.
class MethodRunTest : public HostTest {
 protected:
  // The transcript of a run; throws when the host cannot run it.
  json Run(const std::string& method, const json& script = json::object()) {
    json transcript;
    std::string error;
    if (!host().RunMethod(method, Script(script), &transcript, &error))
      throw std::runtime_error("cannot run " + method + ": " + error);
    return transcript;
  }

  // The road resolves its paths and no more; then each path in turn is made to report, alone,
  // on a fresh host: its element's kind read as nothing (no collection), then its member
  // answered with nothing. The run reports that one diagnostic, at that path's own position.
  // Call it through ASSERT_NO_FATAL_FAILURE.
  void ExpectEachPathReportsAtItsPositions(const PathRoad& road) {
    SCOPED_TRACE(road.what);
    {
      StartHost(true);
      const json t = Run(road.method, road.script);
      ASSERT_EQ(t["result"], "0x00000000") << t["stopped"];
      std::size_t members = 0, kinds = 0;
      for (const json& line : t["log"]) {
        const std::string call = line.get<std::string>();
        members += call.find(".GetCollectionMember(") != std::string::npos;
        kinds += call.find(".get_Kind(") != std::string::npos;
      }
      // One member lookup for each path, and the kind of the element and of the member: the
      // faults below are counted on these calls.
      ASSERT_EQ(members, road.paths.size()) << "member lookups";
      ASSERT_EQ(kinds, 2 * road.paths.size()) << "kind tests";
    }
    for (std::size_t k = 0; k < road.paths.size(); ++k) {
      const PathPositions& at = road.paths[k];
      SCOPED_TRACE("path " + std::to_string(k + 1) + " of " + std::to_string(road.paths.size()) +
                   (at.path.empty() ? "" : ", " + at.path));
      // A script's fault cannot answer a call that hands back no object with a success code;
      // the host's own planned fault can.
      StartHost(true);
      host().InjectFault(refhost::Fault{static_cast<int>(2 * k + 1), ".get_Kind(", S_OK});
      json t = Run(road.method, road.script);
      EXPECT_EQ(t["errors"], json({at.element + ": reference must evaluate to collections"}));
      json script = road.script;
      script["fault"] = {{"call", "GetCollectionMember"}, {"nth", k + 1}, {"code", "S_OK"}};
      StartHost(true);
      t = Run(road.method, script);
      EXPECT_EQ(t["errors"], json({at.member + ": reference evaluates to Nothing"}));
    }
  }

  // Each host call of the normal road fails in turn: the run ends with that call's code at
  // that call, and no abort run starts.
  // Each run starts on a fresh host, so what a failed run wrote cannot change the next run's
  // road, and every run must leave no host object alive: a leak fails the test, under the
  // trace of the run that leaked. Call it through ASSERT_NO_FATAL_FAILURE.
  void ExpectEveryCallEndsTheRun(const NormalRoad& road) {
    SCOPED_TRACE(road.method);
    ASSERT_NO_FATAL_FAILURE(FreshHost());
    std::size_t calls = 0;
    {
      SCOPED_TRACE("the normal road");
      const json normal = Run(road.method, road.script);
      ASSERT_EQ(normal["result"], "0x00000000") << normal["stopped"];
      calls = normal["log"].size();
      ASSERT_NO_FATAL_FAILURE(FreshHost());
    }
    for (std::size_t k = 1; k <= calls; ++k) {
      SCOPED_TRACE("failing call " + std::to_string(k));
      const HRESULT code = platform::Code(0x80040000u + static_cast<unsigned>(k));
      host().InjectFault(refhost::Fault::Nth(static_cast<int>(k), code));
      const json t = Run(road.method, road.script);
      ASSERT_EQ(t["result"], platform::DescribeResult(code).substr(0, 10));
      ASSERT_EQ(t["log"].size(), k) << "no call after the failing one";
      ASSERT_EQ(t["stopped"], "planned fault: a host call failed");
      ASSERT_NO_FATAL_FAILURE(FreshHost());
    }
  }

 private:
  // Ends the host, checks that what ran on it left no host object alive, and starts a new one.
  void FreshHost() {
    host_.reset();
    ASSERT_EQ(live_.Added(), 0) << "host objects leaked";
    StartHost(true);
  }
};

}  // namespace testing_support
