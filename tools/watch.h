// ddhost carries out each command in a child process that it watches, as a host runs a server
// it does not trust in a process of its own: a module file that the system loader dies on, or a
// module that crashes, takes down the child, and ddhost says so in one line instead of dying
// with it.
#pragma once

namespace ddhost {

// Forks, before anything is loaded, and returns in the child only: the command goes on there,
// with the standard input and output it was given; its standard error goes to the parent, and
// its loads of module files are recorded where the parent can read them after its death. The
// child is killed should the parent die first, so none is left behind.
//
// The parent waits for the child and ends as soon as it has ended:
// - the child exited with 0, or with a line that begins "ddhost:" on its standard error: with
//   the child's status, after what the child wrote to standard error, unchanged;
// - the child died of a signal that was done to it (SIGPIPE for a reader that went away,
//   SIGINT, SIGTERM, SIGKILL ...): of the same signal, after what the child wrote to standard
//   error;
// - the child died of a fault (SIGSEGV, SIGBUS, SIGABRT ...), or exited without a "ddhost:"
//   line (the system loader's exit with its own words, a sanitizer's report): with 1, after
//   one line that names the module being loaded ("ddhost: cannot load module PATH: the system
//   loader died on it (SIGSEGV)") or the module loaded last ("ddhost: module PATH crashed
//   (SIGSEGV)") and what happened; nothing else of the child's standard error.
// A child that cannot be started: with 1, after a line that says why.
void RunCommandInChild();

}  // namespace ddhost
