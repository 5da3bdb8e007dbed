/*
 * Starts a program without a shell with its stdin and stdout on pipes, reads its stdout line by
 * line under a time limit, and reaps it. Start must come first: it sets the pid, both pipe ends
 * and the start time that the other methods use. ReadLine keeps any bytes after the first newline
 * in buffer_ for the next call. HasExited and Wait both reap the child, but only HasExited stores
 * the status, so a later Wait returns it at once; the destructor calls Wait(0), which kills a
 * child that is still running.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <thread>

extern char** environ;

namespace bench {

// Seconds and nanoseconds combined, e.g. 3 s and 5 ns give 3000000005.
std::int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) Wait(0);
  if (stdout_ >= 0) close(stdout_);
}

bool ChildProcess::Start(const std::vector<std::string>& argv, bool quiet) {
  int in[2];
  int out[2];
  // O_CLOEXEC keeps the parent's pipe ends out of the child; the dup2 copies onto descriptors 0
  // and 1 are not close-on-exec, so the child keeps those.
  if (pipe2(in, O_CLOEXEC) != 0) return false;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  if (quiet) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  // Taken before posix_spawn, so the spawn itself counts toward the measured start.
  startedAtNs_ = MonotonicNs();
  const int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The child's ends are closed here; while the parent still held out[1], ReadLine would never see
  // end of file.
  close(in[0]);
  close(out[1]);
  stdin_ = in[1];
  stdout_ = out[0];
  if (rc != 0) {
    // With pid_ at -1, HasExited returns false and Wait returns -1 for a program that never
    // started.
    pid_ = -1;
    return false;
  }
  return true;
}

// Example: with "ab\ncd" buffered, it returns "ab" and keeps "cd". The time-out covers the whole
// call, recomputed before each poll; on time-out or end of file a partial line stays buffered.
std::optional<std::string> ChildProcess::ReadLine(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const std::size_t newline = buffer_.find('\n');
    if (newline != std::string::npos) {
      std::string line = buffer_.substr(0, newline);
      buffer_.erase(0, newline + 1);
      return line;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    pollfd fd{stdout_, POLLIN, 0};
    // poll gives 0 on time-out and -1 on error, and both end the call with no line.
    if (left <= 0 || poll(&fd, 1, static_cast<int>(left)) <= 0) return std::nullopt;
    char chunk[512];
    const ssize_t n = read(stdout_, chunk, sizeof chunk);
    if (n <= 0) return std::nullopt;
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

void ChildProcess::CloseStdin() {
  if (stdin_ >= 0) close(stdin_);
  stdin_ = -1;
}

bool ChildProcess::HasExited() {
  if (exitStatus_) return true;
  if (pid_ <= 0) return false;
  int status = 0;
  // waitpid gives 0 while the child still runs and -1 on error; neither reaps it.
  if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
  // A child ended by a signal is stored as -1.
  exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  pid_ = -1;
  return true;
}

int ChildProcess::Wait(int timeoutMs) {
  if (exitStatus_) return *exitStatus_;
  if (pid_ <= 0) return -1;
  // Closing stdin first lets a child that exits on end of input do so within the wait.
  CloseStdin();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  pid_t done = 0;
  // Polls every 5 ms; with timeoutMs 0 it checks once.
  while ((done = waitpid(pid_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (done == 0) {
    // A blocking waitpid after SIGKILL reaps the child, so no zombie remains.
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  }
  // Wait does not store the status, so a second Wait returns -1.
  pid_ = -1;
  return done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace bench
