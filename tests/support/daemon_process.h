#pragma once
// A server program a test starts for itself (cupsd, dbus-daemon): run from an
// argument list, never through a shell, its output kept in a log file, stopped
// with SIGTERM and waited for. The child gets SIGTERM when the test process
// dies, so a crashed test leaves no server behind.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace testing_support {

class DaemonProcess {
 public:
  DaemonProcess() = default;
  ~DaemonProcess();
  DaemonProcess(const DaemonProcess&) = delete;
  DaemonProcess& operator=(const DaemonProcess&) = delete;

  // `environment` ("NAME=value") replaces or adds to the test's own
  // variables. Throws std::runtime_error when the program cannot be started.
  void Start(const std::vector<std::string>& argv, const std::string& logFile,
             const std::vector<std::string>& environment = {});
  // Polls until the unix socket at `path` accepts a connection. False when the
  // program exits first or `timeout` passes.
  bool WaitForSocket(const std::string& path, std::chrono::milliseconds timeout);
  bool Running();
  // SIGSTOP / SIGCONT: a frozen server takes connections (the kernel queues
  // them) but answers nothing, so a client's request waits until it thaws.
  // False when the program is not running.
  bool Freeze();
  bool Thaw();
  // SIGTERM, then SIGKILL if the program has not ended within a few seconds.
  void Stop();

 private:
  pid_t pid_ = -1;
};

}  // namespace testing_support
