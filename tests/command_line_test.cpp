// How ddhost reads its command line around "--", which ends the options: the words after it
// fill the subcommand's positional arguments after those written before it, as many as it has
// room for, and none is ever read as an option. Read in process (ReadCommandLine: what would
// run, with nothing run), and, for lines made at random, by the built ddhost too.
#include "tools/command_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "ddhost_process.h"
#include "module_copy.h"
#include "refhost/message.h"
#include "refhost/refhost.h"

namespace {

using ddhost::ReadCommandLine;
using ddhost::Reading;
using Words = std::vector<std::string>;

// A command line as a failure shows it: its words, escaped, one after the other.
std::string Shown(const Words& words) {
  std::string shown;
  for (const std::string& word : words) shown += "[" + refhost::Escaped(word) + "]";
  return shown;
}

// One command line and what ddhost reads in it: the subcommand and the values its positional
// arguments take, or the line that refuses it.
struct Row {
  Words words;
  std::string command;
  Words arguments;
  std::string refused{};
};

// The words after "--" go to the positional arguments, after those written before it, whatever
// they look like; a word the subcommand has no room left for is refused. ddhost's module is
// never one of them.
TEST(DdhostCommandLine, WordsAfterTheEndOfOptionsFillThePositionalArguments) {
  const std::string module = refhost::Component::DefaultPath();
  const auto unexpected = [](const std::string& command, const std::string& word) {
    return command + ": unexpected argument " + word + " after \"--\" (see ddhost " + command +
           " --help)";
  };
  const Row rows[] = {
      {{"show", "--", "---x"}, "show", {"---x"}},
      {{"show", "--", "--!x"}, "show", {"--!x"}},
      {{"calls", "--", "-- x"}, "calls", {"-- x"}},
      {{"show", "--", "a\nb"}, "show", {"a\nb"}},
      {{"show", "--", "--\n"}, "show", {"--\n"}},
      {{"show", "--", "="}, "show", {"="}},
      {{"show", "--", ""}, "show", {""}},
      {{"calls", "--", "--module=x.so"}, "calls", {"--module=x.so"}},
      {{"run", "--script", "a.json", "--", "-1"}, "run", {"-1"}},
      {{"register", "--", "--module"}, "register", {"--module"}},
      // A second "--" is a word like any other.
      {{"show", "--", "--"}, "show", {"--"}},
      // Every positional argument in its order: CLASS, MEMBER, then the member's ARGS, as many
      // as there are, on from those written before "--" (a negative number is one).
      {{"invoke", "--", "KernelInformation", "StdMenuEntry", "--", "3"},
       "invoke",
       {"KernelInformation", "StdMenuEntry", "--", "3"}},
      {{"invoke", "KernelInformation", "GetExtMenuDescription", "-1", "--", "2", "---x", "",
        "--set=a=1", "=", "-- x"},
       "invoke",
       {"KernelInformation", "GetExtMenuDescription", "-1", "2", "---x", "", "--set=a=1", "=",
        "-- x"}},
      {{"icon", "--", "100", "-"}, "icon", {"100", "-"}},
      {{"icon", "100", "--", "--module=x.so"}, "icon", {"100", "--module=x.so"}},
      // The room is counted: what was written before "--" took its part of it, a word the
      // parser reads as an argument there ("-1", "---x") too.
      {{"show", "tag", "--", "x"}, "", {}, unexpected("show", "\"x\"")},
      {{"show", "-1", "--", "tag"}, "", {}, unexpected("show", "\"tag\"")},
      {{"show", "---x", "--", "--module=x.so"}, "", {}, unexpected("show", "\"--module=x.so\"")},
      {{"calls", "--!x", "--", "--module=x.so"}, "", {}, unexpected("calls", "\"--module=x.so\"")},
      {{"run", "-- x", "--", "--module=x.so"}, "", {}, unexpected("run", "\"--module=x.so\"")},
      {{"show", "--\n", "--", "--module=x.so"}, "", {}, unexpected("show", "\"--module=x.so\"")},
      {{"show", "--", "", ""}, "", {}, unexpected("show", "\"\"")},
      {{"icon", "100", "--", "a.ico", "--module=x.so"},
       "",
       {},
       unexpected("icon", "\"--module=x.so\"")},
      {{"register", "--", "a.so", "b\nc"}, "", {}, unexpected("register", "\"b\\nc\"")},
      {{"registrations", "--", "-h"}, "", {}, unexpected("registrations", "\"-h\"")},
      {{"dump", "--", "--set=tag=1"}, "", {}, unexpected("dump", "\"--set=tag=1\"")},
      {{"--", "show", "tag"},
       "",
       {},
       "unexpected argument \"show\" after \"--\" (see ddhost --help)"},
      // A positional argument that is required and given neither before "--" nor after it.
      {{"create", "--"}, "", {}, "create: CLASS is required (see ddhost create --help)"},
      {{"invoke", "KernelInformation", "--"},
       "",
       {},
       "invoke: MEMBER is required (see ddhost invoke --help)"},
      // The words after "--" are checked as the parser checks those before it.
      {{"icon", "--", "abc", "a.ico"},
       "",
       {},
       "icon: ID: expected a whole number in decimal digits, not \"abc\"; the icon groups are 100 "
       "the manufacturer's, 101 the device's (see ddhost icon --help)"},
      {{"icon", "100", "--", ""},
       "",
       {},
       "icon: FILE: no file name given (see ddhost icon --help)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(Shown(row.words));
    const Reading reading = ReadCommandLine(row.words);
    if (!row.refused.empty()) {
      ASSERT_EQ(reading.ends, Reading::Ends::Refused);
      ASSERT_EQ(reading.line, row.refused);
      continue;
    }
    ASSERT_EQ(reading.ends, Reading::Ends::Parsed) << reading.line;
    ASSERT_EQ(reading.command, row.command);
    ASSERT_EQ(reading.arguments, row.arguments);
    ASSERT_EQ(reading.module, module);
  }
}

// The words command lines are made of: subcommand names, ddhost's and the subcommands' options
// with and without their values, written with "=" too, words the parser reads as arguments
// though they begin with "-", line breaks, "=", empty words, and "--".
const Words kPool = {
    "show",
    "calls",
    "dump",
    "run",
    "invoke",
    "icon",
    "register",
    "unregister",
    "registrations",
    "create",
    "--module",
    "--module=a.so",
    "--module=",
    "a.so",
    "--set",
    "--set=tag=1",
    "tag=1",
    "--json",
    "--json=x",
    "--depth",
    "--depth=2",
    "2",
    "--script",
    "--script=a.json",
    "--language",
    "--language=fr",
    "fr",
    "--help",
    "-h",
    "-x",
    "--bogus",
    "---x",
    "--!x",
    "-- x",
    "-1",
    "a\nb",
    "--\n",
    "=",
    "",
    "--",
    "tag",
    "dac_trim",
    "KernelInformation",
    "StdMenuEntry",
    "100",
    "-",
};

// The seed of the command lines made at random: DD_COMMAND_LINE_SEED, else a fixed one. Printed,
// so that a failure can be made again.
std::uint64_t Seed() {
  const char* given = std::getenv("DD_COMMAND_LINE_SEED");
  const std::uint64_t seed = given && *given ? std::strtoull(given, nullptr, 10) : 20261214;
  std::cout << "command lines from seed " << seed << " (DD_COMMAND_LINE_SEED sets another)\n";
  return seed;
}

// A command line of up to seven words of kPool, most often beginning with a subcommand's name,
// ending "-- --module=MARKER": `marker` is never to be loaded.
Words RandomLine(std::mt19937_64& random, const std::string& marker) {
  std::uniform_int_distribution<std::size_t> length(0, 7), word(0, kPool.size() - 1),
      subcommand(0, 9), percent(0, 99);
  Words line;
  for (std::size_t n = length(random); n > 0; --n) line.push_back(kPool[word(random)]);
  if (percent(random) < 70) line.insert(line.begin(), kPool[subcommand(random)]);
  line.push_back("--");
  line.push_back("--module=" + marker);
  return line;
}

// What every reading of a line that ends "-- --module=MARKER" holds: it is refused with one
// line, or it names a help page, or it was parsed with a module other than MARKER and the word
// after "--" as the last positional argument, as it was written.
void CheckReading(const Reading& reading, const std::string& marker) {
  switch (reading.ends) {
    case Reading::Ends::Refused:
      ASSERT_NE(reading.line, "");
      ASSERT_EQ(reading.line.find('\n'), std::string::npos) << refhost::Escaped(reading.line);
      ASSERT_EQ(testing_support::RawControlIn(reading.line), "") << refhost::Escaped(reading.line);
      break;
    case Reading::Ends::Help:
      break;
    case Reading::Ends::Parsed:
      ASSERT_NE(reading.module, marker);
      ASSERT_FALSE(reading.arguments.empty());
      ASSERT_EQ(reading.arguments.back(), "--module=" + marker);
      for (const std::string& argument : reading.arguments) ASSERT_NE(argument, marker);
      break;
  }
}

// `text` with every `word` in it written `with`.
std::string Replaced(std::string text, const std::string& word, const std::string& with) {
  for (std::size_t at = text.find(word); at != std::string::npos;
       at = text.find(word, at + with.size()))
    text.replace(at, word.size(), with);
  return text;
}

// Thousands of lines, each read in process: none loads MARKER, each is refused with one line
// or parsed. The word after "--" is read as it is, whatever it looks like: the line with a plain
// word in its place reads the same, but for that word.
TEST(DdhostCommandLine, NoLineReadsTheWordsAfterTheEndOfOptionsAsOptions) {
  const std::string marker = "/no/such/marker.so";
  std::mt19937_64 random(Seed());
  std::size_t parsed = 0;
  for (int i = 0; i < 3000; ++i) {
    const Words line = RandomLine(random, marker);
    SCOPED_TRACE("line " + std::to_string(i) + ": " + Shown(line));
    const Reading reading = ReadCommandLine(line);
    ASSERT_NO_FATAL_FAILURE(CheckReading(reading, marker));
    if (reading.ends == Reading::Ends::Parsed) ++parsed;
    Words plain = line;
    plain.back() = "plain";
    const Reading twin = ReadCommandLine(plain);
    ASSERT_EQ(twin.ends, reading.ends) << reading.line << "\n" << twin.line;
    ASSERT_EQ(twin.line, Replaced(reading.line, line.back(), plain.back()));
    ASSERT_EQ(twin.command, reading.command);
    Words arguments = reading.arguments;
    if (!arguments.empty()) arguments.back() = plain.back();
    ASSERT_EQ(twin.arguments, arguments);
  }
  EXPECT_GT(parsed, 0u) << "no line was parsed: the pool reaches no positional argument";
}

// Standard error as far as a test reads it: the first 64 KiB of the file.
std::string ReadBounded(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text(64 * 1024, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

// `ddhost LINE` started in `folder` (its current folder), standard input and output /dev/null
// (`null`), standard error into a file there; waited for once, and at the latest when it goes,
// until kChildBound after its start (killed then, as one that did not exit normally).
struct Started {
  Started(Words words, const std::filesystem::path& folder, int null) : line(std::move(words)) {
    static int runs = 0;
    errFile = folder / ("err" + std::to_string(++runs));
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (err >= 0) {
      pid = testing_support::StartDdhost(line, null, null, err,
                                         {"/usr/bin/env", "-C", folder.string()});
      close(err);
    }
  }
  Started(Started&& other) noexcept
      : line(std::move(other.line)),
        errFile(std::move(other.errFile)),
        pid(other.pid),
        until(other.until) {
    other.pid = -1;
  }
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;
  Started& operator=(Started&&) = delete;
  ~Started() { Wait(); }
  // Waits for ddhost: its exit status (-1 when it did not exit normally) and standard error.
  void Wait() {
    if (pid <= 0) return;
    const std::optional<int> status = testing_support::EndedBy(std::exchange(pid, -1), until);
    if (status && WIFEXITED(*status)) exit = WEXITSTATUS(*status);
    err = ReadBounded(errFile);
  }

  Words line;
  std::filesystem::path errFile;
  pid_t pid = -1;
  testing_support::Deadline until = testing_support::Within(testing_support::kChildBound);
  int exit = -1;
  std::string err;
};

// A few hundred of the lines through the built ddhost, eight at a time, in a folder of their own
// with a registration store of their own: the marker module, which makes a file when it is
// loaded, never is; each run exits with 0, 1 or 2 and at most one line on standard error, and a
// line that the in-process reading refuses is refused with the same line.
TEST(DdhostCommandLine, NoProcessLoadsAModuleNamedAfterTheEndOfOptions) {
  const testing_support::TempFolder folder;
  const std::filesystem::path mark = folder.Path() / "loaded";
  const std::string marker = std::string(DD_BIN_DIR) + "/" + DD_STORE_MODULE_FILE;
  const testing_support::Setting store("DD_REGISTRATION_STORE", (folder.Path() / "store").string());
  const testing_support::Setting marking("DD_STORE_MODULE_MARK", mark.string());
  // The mark tells: the marker module leaves it when it is loaded.
  const testing_support::Result loaded =
      testing_support::Ddhost(testing_support::ShellWord("--module=" + marker));
  ASSERT_TRUE(std::filesystem::exists(mark)) << loaded.err;
  std::filesystem::remove(mark);

  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  ASSERT_GE(null, 0);
  std::mt19937_64 random(Seed());
  constexpr int kLines = 240, kAtOnce = 8;
  for (int first = 0; first < kLines; first += kAtOnce) {
    std::vector<Started> runs;
    for (int i = first; i < first + kAtOnce; ++i)
      runs.emplace_back(RandomLine(random, marker), folder.Path(), null);
    std::string lines;
    for (Started& run : runs) {
      run.Wait();
      lines += "\n" + Shown(run.line);
    }
    ASSERT_FALSE(std::filesystem::exists(mark))
        << "one of these loaded the marker module:" << lines;
    for (const Started& run : runs) {
      SCOPED_TRACE(Shown(run.line));
      ASSERT_GE(run.exit, 0) << "ddhost did not start, or did not exit normally";
      ASSERT_TRUE(run.exit == 0 || run.exit == 1 || run.exit == 2)
          << run.exit << ": " << refhost::Escaped(run.err);
      ASSERT_LE(std::count(run.err.begin(), run.err.end(), '\n'), 1) << refhost::Escaped(run.err);
      const Reading reading = ReadCommandLine(run.line);
      ASSERT_NO_FATAL_FAILURE(CheckReading(reading, marker));
      if (reading.ends == Reading::Ends::Refused) {
        ASSERT_EQ(run.exit, 2);
        ASSERT_EQ(run.err, "ddhost: " + reading.line + "\n");
      }
      if (reading.ends == Reading::Ends::Help) {
        ASSERT_EQ(run.exit, 0) << refhost::Escaped(run.err);
      }
    }
  }
  close(null);
}

}  // namespace
