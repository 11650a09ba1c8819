// ddhost run with scripts and values it cannot use: each is refused with one line on standard
// error and exit 2, nothing run, however the script is built.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "ddhost_process.h"

namespace {

using testing_support::Ddhost;
using testing_support::Result;
using testing_support::ScriptFile;

struct Row {
  std::string args;
  std::string script;  // written to a file given with --script when not empty
  std::string error;   // what the line on standard error holds
};

void ExpectRefused(const Row& row) {
  std::string args = row.args;
  std::string file;
  if (!row.script.empty()) args += " --script " + (file = ScriptFile(row.script));
  const Result r = Ddhost(args);
  if (!file.empty()) std::remove(file.c_str());
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find(row.error), std::string::npos) << r.err.substr(0, 300);
  EXPECT_EQ(r.err.rfind("ddhost: ", 0), 0u) << r.err.substr(0, 300);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err.substr(0, 300);
}

// `depth` times `open`, a 1, `depth` times `close`.
std::string Nested(std::size_t depth, const std::string& open, const std::string& close) {
  std::string text;
  text.reserve(depth * (open.size() + close.size()) + 1);
  for (std::size_t i = 0; i < depth; ++i) text += open;
  text += "1";
  for (std::size_t i = 0; i < depth; ++i) text += close;
  return text;
}

// An answer nested 100,000 deep is refused at its place, never a crash.
TEST(DdhostScript, DeeplyNestedAnswersAreRefusedInOneLine) {
  constexpr std::size_t kDepth = 100000;
  const Row rows[] = {
      {"run dac_trim", R"({"user": )" + Nested(kDepth, "[", "]") + "}",
       ": user[0]: expected \"ok\", \"abort\""},
      {"run dac_trim", R"({"user": [{"choose": )" + Nested(kDepth, "[", "]") + "}]}",
       ": user[0]: a choice is a whole number"},
      {"run dac_trim", R"({"user": [{"enter": )" + Nested(kDepth, "[", "]") + "}]}",
       ": user[0].enter: expected a number"},
      {"run dac_trim", R"({"user": [)" + Nested(kDepth, R"({"choose": )", "}") + "]}",
       ": user[0]: a choice is a whole number"},
      {"run dac_trim", R"({"user": [)" + Nested(kDepth, R"({"enter": )", "}") + "]}",
       ": user[0].enter: unknown type \"enter\""},
      {"run dac_trim", R"({"user": [)" + Nested(kDepth, R"({"a": )", "}") + "]}",
       ": user[0]: expected \"ok\", \"abort\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.error);
    ExpectRefused(row);
  }
}

// A refused value or answer says why.
TEST(DdhostScript, RefusedValuesSayWhy) {
  const Row rows[] = {
      {"run dac_trim --set sensor_1_type=R4:1e-50", "",
       "--set sensor_1_type=R4:1e-50: cannot read the value \"R4:1e-50\": not representable as R4"},
      {"run dac_trim --set tag='BSTR:\"x'", "", "unclosed quote"},
      {"run dac_trim --set sensor_1_type=I2:40000", "", "out of range for I2"},
      {"run dac_trim", R"({"user": [{"choose": 1e10}]})", "user[0]: the choice is out of range"},
      {"run dac_trim", R"({"abort_after": [{"call": "Acknowledge", "nth": 1e30}]})",
       "abort_after[0]: \"nth\" is out of range"},
      {"run dac_trim", R"({"device": {"45": []}})", "device.45: the list of replies is empty"},
      {"run dac_trim", R"({"values": {"sensor_1_type": 1180591620717411303424}})",
       "values.sensor_1_type: out of range for I4"},
      {"run dac_trim", R"({"values": {"sensor_1_type": {"R4": 1e-50}}})",
       "values.sensor_1_type: not representable as R4"},
      {"run dac_trim", R"({"values": {"a\u001b[2Jb": 1}})", "no variable named \"a\\x1b[2Jb\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args + " " + row.script);
    ExpectRefused(row);
  }
}

// A fault the host cannot plan is refused, as an unknown abort trigger is.
TEST(DdhostScript, FaultsTheHostCannotPlanAreRefused) {
  const Row rows[] = {
      {"run dac_trim", R"({"fault": {"call": "NoSuchMember"}})",
       "fault: no host member named \"NoSuchMember\""},
      {"run dac_trim", R"({"fault": {"call": "Acknowledge", "code": "S_OK"}})",
       "fault: 0x00000000 S_OK is no fault on Acknowledge, which hands back no object"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.script);
    ExpectRefused(row);
  }
}

}  // namespace
