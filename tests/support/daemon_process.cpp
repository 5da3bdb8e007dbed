/*
 * Starts a program as a child process, with stdin read from /dev/null and stdout and stderr
 * appended to a log file, and tracks it by pid_. Start has to come first, and it throws while a
 * child is still tracked. Running reaps the child once it has exited and sets pid_ to -1;
 * WaitForSocket, Freeze, Thaw and Stop rely on that to see that the child is gone. WaitForSocket
 * polls a Unix socket until it accepts a connection. Stop moves from repeated SIGTERM to SIGKILL.
 */
#include "support/daemon_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <thread>

namespace testing_support {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(5);

bool Accepts(const std::string& path) {
  sockaddr_un address{};
  // The path and its terminating NUL must fit in sun_path; a longer path never counts as
  // accepting.
  if (path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // A successful connect means the daemon is listening; the connection is closed straight away.
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

std::vector<std::string> Environment(const std::vector<std::string>& overrides) {
  std::vector<std::string> result(overrides);
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string entry = *variable;
    // The prefix keeps its '=', so an override of PATH does not hide an inherited PATHEXT. An
    // entry with no '=' gives an empty prefix, which every override starts with, so such an entry
    // is kept only when there are no overrides.
    const std::string name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    // Example: the override "DBUS_SYSTEM_BUS_ADDRESS=unix:path=/x" hides the inherited
    // DBUS_SYSTEM_BUS_ADDRESS, and the override stays first in the result.
    for (const std::string& override : overrides) replaced = replaced || override.starts_with(name);
    if (!replaced) result.push_back(entry);
  }
  return result;
}

std::vector<char*> Pointers(const std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  // The pointers point into texts, which must outlive their use; the null at the end is the
  // terminator that execve expects.
  for (const std::string& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

DaemonProcess::~DaemonProcess() { Stop(); }

void DaemonProcess::Start(const std::vector<std::string>& argv, const std::string& logFile,
                          const std::vector<std::string>& environment) {
  if (pid_ > 0) throw std::logic_error("daemon already started");
  // Everything the child needs is made before the fork.
  std::vector<char*> args = Pointers(argv);
  const std::vector<std::string> variables = Environment(environment);
  std::vector<char*> envp = Pointers(variables);
  // O_CLOEXEC keeps these descriptors out of the new program. The copies dup2 makes in the child
  // lack that flag, so only stdin, stdout and stderr carry across the exec.
  const int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (log < 0 || null < 0) throw std::runtime_error("daemon: cannot open " + logFile);
  // The parent's pid is read before the fork so that the child can tell whether the parent died
  // before prctl took effect.
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent is already gone, the death signal would never come, so the child ends instead.
    if (getppid() != parent) _exit(127);
    dup2(null, STDIN_FILENO);
    dup2(log, STDOUT_FILENO);
    dup2(log, STDERR_FILENO);
    // execve does not search PATH, so args[0] must be a path; if the exec fails, the child exits
    // with status 127.
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  close(log);
  close(null);
  if (pid < 0) throw std::runtime_error("daemon: fork failed");
  pid_ = pid;
}

bool DaemonProcess::Running() {
  if (pid_ <= 0) return false;
  int status = 0;
  // WNOHANG asks without blocking. A returned pid means the child has ended and has now been
  // reaped, so pid_ is cleared.
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    pid_ = -1;
    return false;
  }
  return true;
}

bool DaemonProcess::WaitForSocket(const std::string& path, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The loop also ends when the daemon exits, so a program that fails to start gives false at once
  // rather than at the deadline.
  while (Running()) {
    if (Accepts(path)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
  return false;
}

bool DaemonProcess::Freeze() { return Running() && kill(pid_, SIGSTOP) == 0; }

bool DaemonProcess::Thaw() { return Running() && kill(pid_, SIGCONT) == 0; }

void DaemonProcess::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGCONT);  // a frozen program would take SIGTERM only once thawed
  // A daemon that takes the signal just before it goes to sleep in its poll
  // loop notices it only at its next wake-up (a second for cupsd), so the
  // signal is repeated until it ends.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // SIGTERM goes out at once and then every 50 ms. After 5 s, SIGKILL and a blocking waitpid end
  // the process.
  auto nextSignal = std::chrono::steady_clock::now();
  while (Running()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
      return;
    }
    if (now >= nextSignal) {
      kill(pid_, SIGTERM);
      nextSignal = now + std::chrono::milliseconds(50);
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

}  // namespace testing_support
