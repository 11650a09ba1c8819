// ddhost carries out each command in a child process that it watches, as a host runs a server
// it does not trust in a process of its own: a module file that the system loader dies on, or a
// module that crashes or ends the process, takes down the child, and ddhost says so in one line
// instead of dying with it.
#pragma once

namespace ddhost {

// Forks, before anything is loaded, and returns in the child only: the command goes on there,
// with the standard input and output and the signal settings it was given; its standard error
// goes to the parent, and its loads of module files and its end (CommandFinished) are recorded
// in memory the parent reads after the child has ended. A module can write over that memory as
// over any other, so the parent believes only a record that holds together; any other tells it
// nothing (a child that did not finish and loaded nothing). The child is killed should the
// parent die first, so that the command's process is never left behind (processes that a
// module starts on its own are its own).
//
// The parent takes its child's status whatever the caller set (an ignored SIGCHLD included),
// waits for the child itself (not for the end of its standard error, which a process the child
// started may hold), and ends as soon as the child has ended:
// - the command finished (CommandFinished) and the process then exited with the status the
//   command chose, with no sanitizer's finding on the way: with that status, after what the
//   child wrote to standard error, unchanged;
// - the child was ended by a signal done to it from outside (SIGPIPE for a reader that went
//   away, SIGINT, SIGTERM, SIGKILL ...) or by a limit set from outside (SIGXFSZ, SIGXCPU): of
//   the same signal, after what the child wrote to standard error;
// - any other end: with 1, after one line that says what ended the command's process (the
//   system loader, the module being loaded or the one loaded last, a sanitizer, or the process
//   itself), how (the signal or the exit status), and when (before the command finished or
//   after it, with the status it chose). In a build with sanitizers the child's standard error
//   follows that line whole (the sanitizer's report); otherwise nothing else of it.
// A child that cannot be started: with 1, after a line that says why.
void RunCommandInChild();

// In the child: the command has finished and ends the process with `status`; what it printed
// has been written. Called last, right before the process exits.
void CommandFinished(int status);

}  // namespace ddhost
