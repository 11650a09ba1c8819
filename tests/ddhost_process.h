// Runs the ddhost program built beside the tests and collects its exit status and both outputs.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace testing_support {

struct Result {
  int status = -1;  // the exit status; -1 when the program did not exit normally
  std::string out, err;
};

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

// Runs `ddhost ARGS` (shell syntax) in `workdir` (the current folder when empty), its standard
// input the output of the shell command `input` through a pipe when one is given.
inline Result Ddhost(const std::string& args, const std::string& workdir = {},
                     const std::string& input = {}) {
  // One file per run: tests run in parallel processes.
  static int runs = 0;
  const std::string errFile = ::testing::TempDir() + "ddhost_stderr_" + std::to_string(getpid()) +
                              "_" + std::to_string(++runs) + ".txt";
  std::string cmd = std::string(DD_BIN_DIR) + "/ddhost " + args + " 2>" + errFile;
  if (!input.empty()) cmd = input + " | " + cmd;
  if (!workdir.empty()) cmd = "cd '" + workdir + "' && " + cmd;
  Result r;
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return r;
  char buf[4096];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) r.out.append(buf, n);
  int status = pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.err = ReadFile(errFile);
  std::remove(errFile.c_str());
  return r;
}

// Writes a script into a file of its own and gives its path.
inline std::string ScriptFile(const std::string& text) {
  static int files = 0;
  const std::string path = ::testing::TempDir() + "ddhost_script_" + std::to_string(getpid()) +
                           "_" + std::to_string(++files) + ".json";
  std::ofstream(path) << text;
  return path;
}

}  // namespace testing_support
