/*
 * Runs a private dbus-daemon for the object's lifetime. The constructor writes a bus configuration
 * into its own temporary folder and starts the daemon on that file. It then waits for the socket
 * before exporting the address. The destructor undoes these steps in reverse order.
 */
#include "support/private_bus.h"

#include <chrono>
#include <stdexcept>

namespace testing_support {

PrivateBus::PrivateBus(const std::string& addressVariable) {
  const std::string socket = dir_.File("bus.sock");
  address_ = "unix:path=" + socket;
  WriteFile(dir_.File("bus.conf"),
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig>\n"
            "  <type>session</type>\n"
            "  <listen>" +
                address_ +
                "</listen>\n"
                "  <auth>EXTERNAL</auth>\n"
                "  <policy context=\"default\">\n"
                "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                "    <allow eavesdrop=\"true\"/>\n"
                "    <allow own=\"*\"/>\n"
                "  </policy>\n"
                "</busconfig>\n");
  // --nofork keeps dbus-daemon as the started process itself, so Stop reaches the daemon. Its
  // output goes to bus.log, which the failure message carries.
  daemon_.Start({"/usr/bin/dbus-daemon", "--config-file=" + dir_.File("bus.conf"), "--nofork", "--nopidfile",
                 "--print-address=1"},
                dir_.File("bus.log"));
  if (!daemon_.WaitForSocket(socket, std::chrono::seconds(20))) {
    // A throwing constructor never runs ~PrivateBus, so the daemon is stopped here.
    daemon_.Stop();
    throw std::runtime_error("dbus-daemon did not start:\n" + ReadFile(dir_.File("bus.log")));
  }
  // The variable is set only once the socket accepts, so a client reading it never gets an address
  // that cannot be reached yet.
  variable_ = std::make_unique<ScopedEnv>(addressVariable, address_);
}

// The variable is put back before the daemon goes, so nothing new reaches
// for a bus that is ending.
PrivateBus::~PrivateBus() {
  variable_.reset();
  daemon_.Stop();
}

}  // namespace testing_support
