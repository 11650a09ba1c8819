// Runs build/bin/ddhost as a program, as a user does, and collects its exit status and both
// outputs.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace ddhost_run {

struct Result {
  int status = -1;
  std::string out, err;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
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

// Runs ddhost with the given arguments (shell syntax) and collects both outputs.
inline Result Ddhost(const std::string& args) {
  // One file per run: tests run in parallel processes.
  static int runs = 0;
  const std::string errFile = ::testing::TempDir() + "ddhost_test_stderr_" +
                              std::to_string(getpid()) + "_" + std::to_string(++runs) + ".txt";
  const std::string cmd = std::string(DD_BIN_DIR) + "/ddhost " + args + " 2>" + errFile;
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

}  // namespace ddhost_run
