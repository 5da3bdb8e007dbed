#pragma once
// Runs a piece of a test in a forked child, for what must not touch the test
// process itself (its mappings, its locks, its once-only state), or what
// might never return.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace testing_support {

// Runs `body` (returning an exit code) in a child process and answers that
// code; -1 when the child did not exit normally.
template <class Body>
int InChild(Body body) {
  const pid_t child = fork();
  if (child == 0) _exit(body());
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The answer of InChildWithin for a child that had not ended within its limit.
inline constexpr int kChildStillRan = -2;

// As InChild, but waits for the child's end at most `limit`: a child still
// running then (blocked in a call that never returns) is killed, and the
// answer is kChildStillRan.
template <class Body>
int InChildWithin(std::chrono::milliseconds limit, Body body) {
  int ended[2];
  if (pipe(ended) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(ended[0]);
    _exit(body());  // the pipe's end closes with the child
  }
  close(ended[1]);
  pollfd hangup{ended[0], POLLIN, 0};
  int ready;
  do {
    ready = poll(&hangup, 1, static_cast<int>(limit.count()));
  } while (ready < 0 && errno == EINTR);
  close(ended[0]);
  if (ready == 0) kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  if (ready == 0) return kChildStillRan;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testing_support
