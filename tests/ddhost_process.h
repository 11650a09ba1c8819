// Runs the ddhost program built beside the tests and collects its exit status and both outputs.
#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "refhost/message.h"
#include "temp_folder.h"

namespace testing_support {

struct Result {
  int status = -1;  // the exit status; -1 when the program did not exit normally
  std::string out, err;
};

// A run that takes longer is stopped (exit status 124), so that a ddhost that hangs fails its
// test instead of holding up the suite: the bound of every process a test starts, far above what
// any run takes, sanitizers included, and within the test's own limit.
inline constexpr int kRunSeconds = static_cast<int>(kChildBound.count());

// The shell words that stop the next words' command after `seconds` (exit status 124), and kill
// it five seconds later if it goes on, so that a command that hangs fails its test instead of
// holding up the suite.
inline std::string StoppedAfter(int seconds) {
  return "timeout -k 5 " + std::to_string(seconds) + " ";
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One argument for the shell, byte for byte (line breaks and escape characters included).
inline std::string ShellWord(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Shell words that start a program as a caller that ignores SIGCHLD does (a daemon, some
// language runtimes): the ignored signal is inherited through exec.
inline const std::string kIgnoringSigchld = "bash -c 'trap \"\" CHLD; exec \"$@\"' ignoring ";

// The sanitizer's options, added to those given, that let the faults of a process through to
// the system in a build with sanitizers, so that it dies of the signal as in the normal build
// (the sanitizer would catch it and exit with a report instead).
inline constexpr char kFaultsThroughOptions[] = ":handle_segv=0:handle_sigbus=0:handle_sigfpe=0";

// A shell command that sets kFaultsThroughOptions for the processes it starts.
inline const std::string kFaultsThrough =
    "export ASAN_OPTIONS=\"$ASAN_OPTIONS" + std::string(kFaultsThroughOptions) + "\"";

// An environment variable set for the processes that a test starts while it lives, and put back
// afterwards.
class Setting {
 public:
  Setting(const char* name, const std::string& value) : name_(name) {
    if (const char* was = std::getenv(name)) was_ = was;
    ::setenv(name, value.c_str(), 1);
  }
  ~Setting() {
    if (was_)
      ::setenv(name_, was_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  Setting(const Setting&) = delete;
  Setting& operator=(const Setting&) = delete;

 private:
  const char* name_;
  std::optional<std::string> was_;
};

// The library built beside the tests that they preload into ddhost (LD_PRELOAD), to behave as
// DD_PRELOAD says.
inline std::string PreloadLibrary() {
  return std::string(DD_BIN_DIR) + "/" + DD_PRELOAD_FILE;
}

// The sanitizer's option, added to those given, for a process with a library preloaded: the
// sanitizer's runtime wants to come first among the libraries a process loads, and a preloaded
// one comes before it, harmlessly here.
inline constexpr char kPreloadedOptions[] = ":verify_asan_link_order=0";

// Runs `command` through the shell and reads its standard output whole; its wait status in
// *status (when given), which stays empty where it could not be started.
inline std::string CommandOutput(const std::string& command, std::optional<int>* status = nullptr) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int ended = pclose(pipe);
  if (status) *status = ended;
  return out;
}

// Runs `ddhost ARGS` (shell syntax) in `workdir` (the current folder when empty), for at most
// kRunSeconds, its standard input the output of the shell command `input` through a pipe when
// one is given, after the shell commands `before` (a limit on what it may write) when given,
// started through the shell words `launcher` (e.g. kIgnoringSigchld) when given.
inline Result Ddhost(const std::string& args, const std::string& workdir = {},
                     const std::string& input = {}, const std::string& before = {},
                     const std::string& launcher = {}) {
  const TempFolder temp;
  const std::string errFile = (temp.Path() / "stderr").string();
  std::string cmd = StoppedAfter(kRunSeconds) + launcher + std::string(DD_BIN_DIR) + "/ddhost " +
                    args + " 2>" + errFile;
  if (!input.empty()) cmd = input + " | " + cmd;
  if (!before.empty()) cmd = before + " && " + cmd;
  if (!workdir.empty()) cmd = "cd '" + workdir + "' && " + cmd;
  Result r;
  std::optional<int> status;
  r.out = CommandOutput(cmd, &status);
  if (!status) return r;
  r.status = WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
  r.err = ReadFile(errFile);
  return r;
}

// Starts the program `words` names (its path first, then its arguments) with `in`, `out` and
// `err` as its standard input, output and error, and every signal at its default action; its
// process id, or -1.
inline pid_t StartProgram(std::vector<std::string> words, int in, int out, int err) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ) != 0) pid = -1;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Starts `ddhost ARGS...` (no shell) as StartProgram does, through the program and words
// `launcher` when given (a program that starts the next word's, as setpriv); its process id, or
// -1.
inline pid_t StartDdhost(const std::vector<std::string>& args, int in, int out, int err,
                         const std::vector<std::string>& launcher = {}) {
  std::vector<std::string> words = launcher;
  words.push_back(std::string(DD_BIN_DIR) + "/ddhost");
  words.insert(words.end(), args.begin(), args.end());
  return StartProgram(std::move(words), in, out, err);
}

// Starts `ddhost ARGS` (shell syntax) as StartProgram does, after the shell commands `before`
// when given, through the shell words `launcher` when given (as Ddhost takes them). The shell
// and the launcher hand their process on to ddhost (exec): the process id is ddhost's, or -1.
inline pid_t StartDdhostInShell(const std::string& args, int in, int out, int err,
                                const std::string& before = {}, const std::string& launcher = {}) {
  std::string command = "exec " + launcher + std::string(DD_BIN_DIR) + "/ddhost " + args;
  if (!before.empty()) command = before + " && " + command;
  return StartProgram({"/bin/sh", "-c", command}, in, out, err);
}

// What a terminal would act on, found raw in `text`: a byte that is not UTF-8, a control
// character other than the line break (ESC, CR, DEL ...), a C1 control or a bidirectional
// control; "" when there is none.
inline std::string RawControlIn(const std::string& text) {
  try {
    (void)nlohmann::json(text).dump();  // the strict writer refuses what is not UTF-8
  } catch (const nlohmann::json::type_error&) {
    return "a byte that is not UTF-8";
  }
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\n') || u == 0x7f) return "the control character " + std::to_string(u);
  }
  // Valid UTF-8 from here: C2 and E2 are lead bytes wherever they stand.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const auto a = static_cast<unsigned char>(text[i]);
    const auto b = static_cast<unsigned char>(text[i + 1]);
    const auto c = i + 2 < text.size() ? static_cast<unsigned char>(text[i + 2]) : 0;
    if (a == 0xC2 && b >= 0x80 && b <= 0x9F) return "a C1 control";
    if (a == 0xE2 &&
        ((b == 0x80 && c >= 0xAA && c <= 0xAE) || (b == 0x81 && c >= 0xA6 && c <= 0xA9)))
      return "a bidirectional control";
  }
  return "";
}

// Where standard error's one line holds the text a test expects of it.
enum class Holds {
  Whole,   // it is the whole line
  Start,   // the line begins so (the rest comes from the system)
  Within,  // the line (and its line break) holds it somewhere
};

// Standard error is one line and its line break, beginning "ddhost: " and holding `line` as
// `how` says, with nothing in it that a terminal acts on.
inline void ExpectOneLine(const std::string& err, const std::string& line, Holds how) {
  const auto shown = [](const std::string& text) {
    return ::testing::PrintToString(text.substr(0, 2000));
  };
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << shown(err);
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err.back(), '\n');
  const std::string first = err.substr(0, err.find('\n'));
  switch (how) {
    case Holds::Whole:
      EXPECT_EQ(first, line);
      break;
    case Holds::Start:
      EXPECT_EQ(first.rfind(line, 0), 0u) << shown(first);
      break;
    case Holds::Within:
      EXPECT_EQ(first.rfind("ddhost: ", 0), 0u) << shown(first);
      EXPECT_NE(err.find(line), std::string::npos) << shown(err);
      break;
  }
  EXPECT_EQ(RawControlIn(err), "") << shown(err);
}

// Standard error of a command whose process did not end as the command said: ddhost's one
// line, holding `line` as `how` says. In a build with sanitizers the process's own standard
// error follows it (the sanitizer's report), so only the first line is compared there.
inline void ExpectDeathLine(const std::string& err, const std::string& line, Holds how) {
#if defined(__SANITIZE_ADDRESS__)
  ExpectOneLine(err.substr(0, err.find('\n') + 1), line, how);
#else
  ExpectOneLine(err, line, how);
#endif
}

// Writes a script into a file in `folder` (a test's own) and gives its path.
inline std::string ScriptFile(const std::filesystem::path& folder, const std::string& text) {
  const std::string path = (folder / "script.json").string();
  std::ofstream(path) << text;
  return path;
}

// A path as ddhost's messages name it (refhost::PathForMessage): whole, or shortened in its
// middle where it is long, as a test's folder or the build's may be wherever the tests run.
inline std::string ShownPath(const std::filesystem::path& path) {
  return refhost::PathForMessage(path.string());
}

}  // namespace testing_support
