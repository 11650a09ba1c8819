// ddhost carries out each command in a child process that it watches, as a host runs a server
// it does not trust in a process of its own: a module file that the system loader dies on, or a
// module that crashes, takes down the child, and ddhost says so in one line instead of dying
// with it.
#pragma once
#include <optional>

namespace ddhost {

// Forks, before anything is loaded. In the child it returns nullopt and the command goes on
// there, with the standard input and output it was given; its standard error goes to the
// parent, and its loads of module files are recorded where the parent can read them after its
// death. The child is killed should the parent die first, so none is left behind.
//
// In the parent it returns the exit status to end with, once the child has ended:
// - the child exited with 0, or with a line that begins "ddhost:" on its standard error: what
//   the child wrote to standard error, unchanged, and the child's status;
// - the child died of a signal that was done to it (SIGPIPE for a reader that went away,
//   SIGINT, SIGTERM, SIGKILL ...): it does not return, but ends of the same signal, after what
//   the child wrote to standard error;
// - the child died of a fault (SIGSEGV, SIGBUS, SIGABRT ...), or exited without a "ddhost:"
//   line (the system loader's exit with its own words, a sanitizer's report): 1, after one
//   line that names the module being loaded ("ddhost: cannot load module PATH: the system
//   loader died on it (SIGSEGV)") or the module loaded last ("ddhost: module PATH crashed
//   (SIGSEGV)") and what happened; nothing else of the child's standard error.
// A child that cannot be started: 1, after a line that says why.
std::optional<int> RunCommandInChild();

}  // namespace ddhost
