// ddhost run with scripts and values it cannot use: each is refused with one line on standard
// error and exit 2, nothing run, however the script is built.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ddhost_process.h"
#include "refhost/method_run.h"

namespace {

using testing_support::Ddhost;
using testing_support::Holds;
using testing_support::ReadFile;
using testing_support::Result;
using testing_support::ScriptFile;

struct Row {
  std::string args;
  std::string script;      // written to a file given with --script when not empty
  std::string error;       // what the line on standard error holds
  std::string input = {};  // a shell command whose output is ddhost's standard input, a pipe
};

// A refusal of a script's file begins by naming the file: "ddhost: the script FILE: ".
void ExpectRefused(const Row& row) {
  std::string args = row.args;
  const testing_support::TempFolder temp;
  const std::string file = row.script.empty() ? "" : ScriptFile(temp.Path(), row.script);
  if (!file.empty()) args += " --script " + file;
  const Result r = Ddhost(args, {}, row.input);
  EXPECT_EQ(r.status, 2) << r.err.substr(0, 300);
  EXPECT_EQ(r.out, "");
  if (!file.empty()) {
    ASSERT_NO_FATAL_FAILURE(testing_support::ExpectOneLine(
        r.err, "ddhost: the script " + testing_support::ShownPath(file) + ": ", Holds::Start));
  }
  ASSERT_NO_FATAL_FAILURE(testing_support::ExpectOneLine(r.err, row.error, Holds::Within));
}

// Each row, named in the test's output by its command line and the start of its script.
template <std::size_t N>
void ExpectEachRefused(const Row (&rows)[N]) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args + " " + row.script.substr(0, 80));
    ASSERT_NO_FATAL_FAILURE(ExpectRefused(row));
  }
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

// An answer nested 100,000 deep is refused where it passes the bound of 16 levels, in one line.
TEST(DdhostScript, DeeplyNestedAnswersAreRefusedInOneLine) {
  constexpr std::size_t kDepth = 100000;
  const std::string tooDeep = ": nested deeper than 16 levels, the deepest a script may go\n";
  const Row rows[] = {
      {"run dac_trim", R"({"user": )" + Nested(kDepth, "[", "]") + "}",
       ": user[0][0][0][0][0][0][0][0][0][0][0][0][0][0][0]" + tooDeep},
      {"run dac_trim", R"({"user": [{"enter": )" + Nested(kDepth, "[", "]") + "}]}",
       ": user[0].enter[0][0][0][0][0][0][0][0][0][0][0][0][0]" + tooDeep},
      {"run dac_trim", R"({"user": [)" + Nested(kDepth, R"({"a": )", "}") + "]}",
       ": user[0].a.a.a.a.a.a.a.a.a.a.a.a.a.a" + tooDeep},
  };
  ExpectEachRefused(rows);
}

// A refused value or answer says why.
TEST(DdhostScript, RefusedValuesSayWhy) {
  const Row rows[] = {
      {"run dac_trim --set sensor_1_type=R4:1e-50", "",
       "--set sensor_1_type=R4:1e-50: cannot read the value \"R4:1e-50\": not representable as R4"},
      {"run dac_trim --set tag='BSTR:\"x'", "", "unclosed quote"},
      {"run dac_trim --set sensor_1_type=I2:40000", "", "out of range for I2"},
      {"run dac_trim", R"({"user": [{"choose": 1e10}]})",
       "user[0].choose: the choice is out of range"},
      // A number in quotes is no number: refused before anything runs, at a value prompt and
      // at a prompt for a number the method keeps alike.
      {"run dac_trim", R"({"user": ["ok", "ok", "ok", {"enter": "4.03"}]})",
       ": user[3].enter: expected a number or a typed value; a text is entered as {\"BSTR\": "
       "\"4.03\"}\n"},
      {"run scaled_dac_trim", R"({"user": ["ok", {"choose": 1}, {"enter": "0"}]})",
       ": user[2].enter: expected a number or a typed value; a text is entered as {\"BSTR\": "
       "\"0\"}\n"},
      {"run dac_trim", R"({"abort_after": [{"call": "Acknowledge", "nth": 1e30}]})",
       "abort_after[0].nth: out of range"},
      {"run dac_trim", R"({"device": {"45": []}})", "device.45: the list of replies is empty"},
      {"run dac_trim", R"({"values": {"sensor_1_type": 1180591620717411303424}})",
       "values.sensor_1_type: out of range for I4"},
      {"run dac_trim", R"({"values": {"sensor_1_type": {"R4": 1e-50}}})",
       "values.sensor_1_type: not representable as R4"},
      {"run dac_trim", R"({"values": {"a\u001b[2Jb": 1}})",
       ": values.\"a\\x1b[2Jb\": no variable named \"a\\x1b[2Jb\"\n"},
      // A --set value beside a script is named as the command line gives it.
      {"run dac_trim --script /dev/stdin --set nosuch=1", "",
       "ddhost: --set nosuch=1: no variable named \"nosuch\"; to list the variables: ddhost dump | "
       "jq -r '.catalogue[] | select(.kind == 0) | .name'\n",
       R"(echo '{"values": {"tag": "A"}}')"},
      // A text that the shell took the quotes of says how to quote it.
      {"run dac_trim --set tag=TT-205", "",
       "ddhost: --set tag=TT-205: cannot read the value \"TT-205\": expected an integer, a number, "
       "true, false, \"text\" or TYPE:value; to give a text, quote it for the shell too: --set "
       "'tag=\"TT-205\"'\n"},
      {"run dac_trim --set \"tag=it's\"", "",
       "to give a text, quote it for the shell too: --set 'tag=\"it'\"'\"'s\"'\n"},
  };
  ExpectEachRefused(rows);
}

// A script is read only as far as it is JSON and within its limit, whatever the file is: a
// device that never ends stops at its first byte, a pipe that never ends at the limit, a NUL
// byte where it stands, and a folder is called one. A file that cannot be read says why.
TEST(DdhostScript, BadScriptFilesAreRefusedInOneLine) {
  const std::string folder = ::testing::TempDir();
  const std::string example = std::string(DD_SOURCE_DIR) + "/examples/dac_trim.json";
  // What fills the example up to the limit.
  const std::size_t padding = refhost::kScriptLimit - ReadFile(example).size();
  const Row rows[] = {
      {"run dac_trim --script /dev/zero", "",
       "ddhost: the script /dev/zero: no valid JSON at line 1, column 1\n"},
      {"run dac_trim --script /dev/urandom", "", "ddhost: the script /dev/urandom: no valid JSON"},
      {"run dac_trim --script " + folder, "",
       "ddhost: cannot read the script " + testing_support::ShownPath(folder) +
           ": it is a directory\n"},
      {"run dac_trim --script /dev/stdin", "",
       "ddhost: the script /dev/stdin: script: larger than 1 MiB, the most a script may hold\n",
       "yes ' '"},
      {"run dac_trim --script /dev/stdin", "",
       "ddhost: the script /dev/stdin: script: larger than 1 MiB, the most a script may hold\n",
       "{ cat " + example + "; yes ' ' | head -c " + std::to_string(padding + 1) + "; }"},
      {"run dac_trim --script /proc/self/mem", "",
       "ddhost: cannot read the script /proc/self/mem: Input/output error\n"},
      {"run dac_trim --script /dev/stdin", "",
       "the script /dev/stdin: no valid JSON at line 1, column 27\n",
       R"(printf '{"values":{"tag":"FIRST"}}\0{"values":{"tag":"SECOND"}} garbage')"},
      {"run dac_trim --script /dev/stdin", "",
       "the script /dev/stdin: no valid JSON at line 1, column 3\n",
       "{ printf '{}\\0'; head -c 20000000 /dev/zero; }"},
      {"run dac_trim --script /dev/stdin", "", "the script /dev/stdin: no valid JSON at line 2",
       "printf '{}\\n{}'"},
      {"run dac_trim", "{} x", ": no valid JSON at line 1, column 4\n"},
  };
  ExpectEachRefused(rows);
}

// A script that comes through a pipe, as from `--script <(jq ...)`, runs as the same file does,
// up to the limit.
TEST(DdhostScript, AScriptFromAPipeRunsAsFromAFile) {
  const std::string example = std::string(DD_SOURCE_DIR) + "/examples/dac_trim.json";
  const Result file = Ddhost("run dac_trim --script " + example);
  ASSERT_EQ(file.status, 0) << file.err;
  const std::size_t padding = refhost::kScriptLimit - ReadFile(example).size();
  for (const std::string& input : {"cat " + example, "{ cat " + example + "; yes ' ' | head -c " +
                                                         std::to_string(padding) + "; }"}) {
    SCOPED_TRACE(input);
    const Result pipe = Ddhost("run dac_trim --script /dev/stdin", {}, input);
    EXPECT_EQ(pipe.status, 0) << pipe.err;
    EXPECT_EQ(pipe.err, "");
    EXPECT_EQ(pipe.out, file.out);
  }
}

// A script says everything once and in one way: a key once in its object, a command number in
// plain decimal, a fault code by name or in full hexadecimal. Otherwise it is refused, naming
// the place.
TEST(DdhostScript, AmbiguousScriptsAreRefusedAtTheirPlace) {
  const Row rows[] = {
      {"run dac_trim", R"({"user": [], "user": ["ok"]})",
       ": user: the key \"user\" is given twice\n"},
      {"run dac_trim", R"({"values": {"tag": "A", "tag": "B"}})",
       ": values.tag: the key \"tag\" is given twice\n"},
      {"run dac_trim", R"({"values": {"x": {"R4": 1, "R4": 2}}})",
       ": values.x.R4: the key \"R4\" is given twice\n"},
      {"run dac_trim", R"({"user": ["ok", {"choose": 1, "choose": 2}]})",
       ": user[1].choose: the key \"choose\" is given twice\n"},
      {"run dac_trim", R"({"device": {"40": [{}, {"set": {"tag": "A", "tag": "B"}}]}})",
       ": device.40[1].set.tag: the key \"tag\" is given twice\n"},
      {"run dac_trim", R"({"device": {"45": [{}], "045": [{"response_code": 4}]}})",
       ": device.045: a command number is written in decimal digits, five at most, without a "
       "sign or leading zero\n"},
      {"run dac_trim", R"({"device": {"123456": [{}]}})",
       ": device.123456: a command number is written in decimal digits, five at most"},
      {"run dac_trim", R"({"device": {"12345678901": [{}]}})",
       ": device.12345678901: a command number is written in decimal digits, five at most"},
      {"run dac_trim", R"({"device": {"+45": [{}]}})", ": device.+45: a command number is written"},
      {"run dac_trim", R"({"device": {"00": [{}]}})", ": device.00: a command number is written"},
      {"run dac_trim", R"({"fault": {"call": "Acknowledge", "code": "80004005"}})",
       ": fault.code: expected a result code's name (\"E_FAIL\") or \"0x\" and eight "
       "hexadecimal digits (\"0x80004005\")\n"},
      {"run dac_trim", R"({"fault": {"call": "Acknowledge", "code": "0x8000400"}})",
       ": fault.code: expected a result code's name"},
      {"run dac_trim", R"({"fault": {"call": "Acknowledge", "code": "0x800040050"}})",
       ": fault.code: expected a result code's name"},
      {"run dac_trim", R"({"fault": {"call": "Acknowledge", "code": "0X80004005"}})",
       ": fault.code: expected a result code's name"},
      {"run dac_trim", R"({"fault": {"call": "Acknowledge", "code": "-2147467259"}})",
       ": fault.code: expected a result code's name"},
      {"run dac_trim", R"({"fault": {"call": "Acknowledge", "code": 2147500037}})",
       ": fault.code: expected a result code's name"},
  };
  ExpectEachRefused(rows);
}

// A name the host does not know, or a fault it cannot plan, is refused at its place in the
// script, in the guide's words.
TEST(DdhostScript, NamesTheHostDoesNotKnowAreRefusedAtTheirPlace) {
  const Row rows[] = {
      {"run dac_trim", R"({"fault": {"call": "NoSuchMember"}})",
       ": fault.call: no host call named \"NoSuchMember\"\n"},
      {"run dac_trim", R"({"fault": {"call": "Acknowledge", "code": "S_OK"}})",
       ": fault.code: 0x00000000 S_OK is no fault on Acknowledge, which hands back no object\n"},
      {"run dac_trim", R"({"fault": {"nth": 2}})",
       ": fault: no \"call\" given; expected {\"call\": \"<host call>\", \"nth\": N, \"code\": "
       "\"<result code>\"}\n"},
      {"run dac_trim", R"({"values": {"tag": "A", "upper_range_value": 150}})",
       ": values.upper_range_value: no variable named \"upper_range_value\"\n"},
      {"run dac_trim", R"({"abort_list": ["return_to_normal", "tag"]})",
       ": abort_list[1]: no method named \"tag\"\n"},
      {"run dac_trim", R"({"device": {"45": [{}, {"set": {"nosuch": 1}}]}})",
       ": device.45[1].set.nosuch: no variable named \"nosuch\"\n"},
      {"run dac_trim", R"({"abort_after": [{"call": "Acknowledge"}, {"call": "SendCmd"}]})",
       ": abort_after[1].call: no context call named \"SendCmd\"\n"},
  };
  ExpectEachRefused(rows);
}

}  // namespace
