// The tests' own helpers for the processes they fork: a fork while another thread of the process
// runs is refused, naming the thread, while one just after a thread was joined is made; a child
// that does not end, and a pipe that no one closes, are waited for only until the bound, and the
// child is killed and reaped then.
#include "child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using testing_support::EndedBy;
using testing_support::ForkAlone;
using testing_support::Within;

// Ends this process after a minute (SIGALRM), failing the test that runs, unless the test is over
// by then: for the tests of the bounds, whose fault would be a wait without end.
class Watchdog {
 public:
  Watchdog() { alarm(60); }
  ~Watchdog() { alarm(0); }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;
};

// A thread that runs while another one forks is named, and no child is made: the refusal ends
// the test that forked.
TEST(ChildProcess, AForkWhileAnotherThreadRunsIsRefused) {
  std::atomic<bool> named = false, over = false;
  std::thread other([&named, &over] {
    pthread_setname_np(pthread_self(), "dd-other");
    named = true;
    while (!over) std::this_thread::sleep_for(1ms);
  });
  while (!named) std::this_thread::sleep_for(1ms);
  std::string refusal;
  pid_t pid = -1;
  try {
    pid = ForkAlone();
    if (pid == 0) _exit(0);
  } catch (const std::runtime_error& e) {
    refusal = e.what();
  }
  over = true;
  other.join();
  if (pid > 0) EndedBy(pid, Within(testing_support::kChildBound));
  EXPECT_EQ(pid, -1) << "a child was forked while another thread ran";
  EXPECT_NE(refusal.find("1 other thread(s)"), std::string::npos) << refusal;
  EXPECT_NE(refusal.find("(dd-other)"), std::string::npos) << refusal;
}

// A thread that ends a moment after the fork is asked for (as one just joined may still be
// listed while it ends) is waited for, and the child is made once it is gone.
TEST(ChildProcess, AThreadThatEndsSoonIsWaitedForBeforeTheFork) {
  // Taken before the thread starts, whose 100 ms end no sooner after it.
  const auto started = std::chrono::steady_clock::now();
  std::thread ending([] { std::this_thread::sleep_for(100ms); });
  pid_t pid = -1;
  try {
    pid = ForkAlone();
    if (pid == 0) _exit(7);
  } catch (const std::runtime_error& e) {
    ADD_FAILURE() << e.what();
  }
  ending.join();
  ASSERT_GT(pid, 0);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 100ms) << "forked while it ran";
  const std::optional<int> status = EndedBy(pid, Within(testing_support::kChildBound));
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 7);
}

// A child that never ends is waited for until the bound, no longer; then it is killed and reaped
// (no process of that id is left), and the wait that ends the test says so. A wait that went on
// past the bound would end this process after a minute, failing the test.
TEST(ChildProcess, AChildThatDoesNotEndIsKilledAtTheBound) {
  const Watchdog watchdog;
  for (const bool throwing : {false, true}) {
    SCOPED_TRACE(throwing ? "EndedOrStopped" : "EndedBy");
    const pid_t pid = ForkAlone();
    if (pid == 0) {
      for (;;) pause();
    }
    ASSERT_GT(pid, 0);
    const auto started = std::chrono::steady_clock::now();
    if (throwing) {
      try {
        testing_support::EndedOrStopped(pid, Within(200ms), "the sleeper");
        ADD_FAILURE() << "the wait said the child ended";
      } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "the sleeper (process " + std::to_string(pid) +
                                             ") did not end in time, and was killed: it may wait "
                                             "for ever");
      }
    } else {
      EXPECT_EQ(EndedBy(pid, Within(200ms)), std::nullopt);
    }
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, 200ms);
    EXPECT_LT(took, 60s);
    // No child of that id is left, running or ended.
    const pid_t left = waitpid(pid, nullptr, WNOHANG);
    if (left == 0 && kill(pid, SIGKILL) == 0) waitpid(pid, nullptr, 0);
    EXPECT_EQ(left, -1) << "the child was left behind";
  }
}

// A pipe whose writer neither writes nor closes it is read until the bound, no longer; what came
// before is kept, up to the limit, and what is past the limit is read and dropped. A read that
// went on past the bound would end this process after a minute, failing the test.
TEST(ChildProcess, APipeThatNoOneClosesIsReadUntilTheBound) {
  const Watchdog watchdog;
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  ASSERT_EQ(write(ends[1], "0123456789", 10), 10);
  std::string text;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(testing_support::ReadToEndBy(ends[0], Within(200ms), 4, &text));
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, 200ms);
  EXPECT_LT(took, 60s);
  EXPECT_EQ(text, "0123");
  // Closed, it is read to its end: nothing was left in it.
  close(ends[1]);
  text.clear();
  EXPECT_TRUE(testing_support::ReadToEndBy(ends[0], Within(60s), 4, &text));
  EXPECT_EQ(text, "");
  close(ends[0]);
}

}  // namespace
