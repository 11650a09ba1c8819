// A program that runs another and says what its process cost, for the benchmarks that time whole
// processes (bench/tree_times.sh):
//
//   measured_run SECONDS OUTPUT PROGRAM [ARGS...]
//
// runs PROGRAM with ARGS, its standard output and error written to the file OUTPUT, stopped by
// SIGALRM after SECONDS (an alarm set before it starts, which it keeps across exec; 0: none),
// and prints one line: how it ended ("exit N", "limit -" where the alarm stopped it, "signal N"),
// its wall time in microseconds, the most memory it held at once, its peak resident set in KiB
// (getrusage's ru_maxrss, through wait4, of that process alone), and its processor time in
// microseconds, user and system together (of that process alone too, so that other programs busy
// on the machine weigh on it less than on the wall time). Exit status 0, or 2 where PROGRAM could
// not be started or waited for.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s SECONDS OUTPUT PROGRAM [ARGS...]\n", argv[0]);
    return 2;
  }
  const unsigned seconds = static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10));
  const auto started = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return 2;
  if (pid == 0) {
    const int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(out, STDERR_FILENO) < 0) _exit(127);
    alarm(seconds);
    execvp(argv[3], argv + 3);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return 2;
  const long long took = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now() - started)
                             .count();
  if (WIFEXITED(status))
    std::printf("exit %d", WEXITSTATUS(status));
  else if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
    std::printf("limit -");
  else
    std::printf("signal %d", WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  const auto micros = [](const timeval& time) {
    return static_cast<long long>(time.tv_sec) * 1000000 + time.tv_usec;
  };
  std::printf(" %lld %ld %lld\n", took, usage.ru_maxrss,
              micros(usage.ru_utime) + micros(usage.ru_stime));
  return 0;
}
