#pragma once
// A D-Bus daemon of the test's own (dbus-daemon with a session-like
// configuration: any client may own any name and call anything), its socket
// in a folder of the test sandbox. The named environment variable (for
// example DBUS_SYSTEM_BUS_ADDRESS) points at it while it runs, so clients
// reach it instead of the machine's bus.
#include <memory>
#include <string>

#include "support/daemon_process.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace testing_support {

class PrivateBus {
 public:
  // Starts the daemon and waits until it accepts connections; throws
  // std::runtime_error when it does not.
  explicit PrivateBus(const std::string& addressVariable);
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  // "unix:path=...".
  const std::string& Address() const { return address_; }

 private:
  TempDir dir_;
  std::string address_;
  DaemonProcess daemon_;
  std::unique_ptr<ScopedEnv> variable_;
};

}  // namespace testing_support
