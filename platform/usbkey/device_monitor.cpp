/*
 * Watches udev for device add and remove events on a thread of its own. Start builds a netlink
 * monitor filtered to block devices and USB devices, hands it to a thread running Run, and that
 * thread blocks in poll on the monitor and an eventfd. Stop writes to the eventfd, joins the
 * thread and then closes the descriptor.
 */
#include "usbkey/device_monitor.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "usbkey/udev_ptr.h"

namespace usbkey {

CDeviceMonitor::~CDeviceMonitor() { Stop(); }

bool CDeviceMonitor::Start(Changed changed) {
  using namespace internal;
  // While a thread lives, a second Start returns false instead of starting another watch.
  if (m_thread.joinable()) return false;
  UdevPtr context(udev_new());
  if (!context) return false;
  // Events after udev's rules ran: only then do they carry ID_CDROM and the
  // reader marks.
  UdevMonitorPtr monitor(udev_monitor_new_from_netlink(context.get(), "udev"));
  if (!monitor) return false;
  udev_monitor_filter_add_match_subsystem_devtype(monitor.get(), "block", nullptr);
  udev_monitor_filter_add_match_subsystem_devtype(monitor.get(), "usb", "usb_device");
  if (udev_monitor_enable_receiving(monitor.get()) < 0) return false;
  m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (m_wakeFd < 0) return false;
  // The monitor keeps its udev context alive.
  udev_monitor* raw = monitor.release();
  // Ownership of the monitor passes to Run, which wraps the pointer again and unrefs it when its
  // loop returns.
  m_thread = std::thread([this, raw, changed = std::move(changed)] { Run(raw, changed); });
  return true;
}

void CDeviceMonitor::Run(void* rawMonitor, Changed changed) {
  using namespace internal;
  UdevMonitorPtr monitor(static_cast<udev_monitor*>(rawMonitor));
  pollfd fds[2] = {{udev_monitor_get_fd(monitor.get()), POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
  for (;;) {
    if (poll(fds, 2, -1) < 0) continue;  // interrupted
    // The wake descriptor is checked before the monitor, so Run returns once Stop has written it,
    // even with device events still pending. Nothing reads the eventfd, so it stays readable.
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    UdevDevicePtr device(udev_monitor_receive_device(monitor.get()));
    if (!device) continue;
    const char* action = udev_device_get_action(device.get());
    int interfaceClass = 0;
    if (!action) continue;
    // Only add and remove events for a device that ClassOfDevice accepts reach `changed`. Other
    // actions, such as change, are dropped.
    if (std::strcmp(action, "add") == 0 && ClassOfDevice(device.get(), &interfaceClass)) {
      changed(Change::kArrival);
    } else if (std::strcmp(action, "remove") == 0 && ClassOfDevice(device.get(), &interfaceClass)) {
      changed(Change::kRemoval);
    }
  }
}

void CDeviceMonitor::Stop() {
  if (!m_thread.joinable()) return;
  const std::uint64_t one = 1;
  if (write(m_wakeFd, &one, sizeof one) < 0) {
    // An eventfd only refuses a write at its counter's limit: it is awake.
  }
  m_thread.join();
  close(m_wakeFd);
  m_wakeFd = -1;
}

}  // namespace usbkey
