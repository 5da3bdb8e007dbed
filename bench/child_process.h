#pragma once
// A program that the harness starts with pipes on its stdin and stdout.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bench {

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts argv[0] (a path) with no shell; its stderr goes to /dev/null
  // when `quiet`. False when it cannot start.
  bool Start(const std::vector<std::string>& argv, bool quiet);
  pid_t Pid() const { return pid_; }
  // CLOCK_MONOTONIC in nanoseconds just before the program was started.
  std::int64_t StartedAtNs() const { return startedAtNs_; }

  // The next line of its stdout, without the newline; empty on end of
  // file or time-out.
  std::optional<std::string> ReadLine(int timeoutMs);
  // Ends its stdin: the page clients take that as "close and exit".
  void CloseStdin();
  // It has exited (reaped here; Wait then gives its status at once).
  bool HasExited();
  // Waits for it to exit and returns the exit status (-1 when it did not
  // exit normally); kills it after `timeoutMs`.
  int Wait(int timeoutMs);

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  std::string buffer_;
  std::int64_t startedAtNs_ = 0;
  std::optional<int> exitStatus_;  // once reaped by HasExited
};

std::int64_t MonotonicNs();

}  // namespace bench
