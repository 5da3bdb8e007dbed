#pragma once
// Runs a piece of a test in a forked child, for what must not touch the test
// process itself (its mappings, its locks, its once-only state).
#include <sys/wait.h>
#include <unistd.h>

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

}  // namespace testing_support
