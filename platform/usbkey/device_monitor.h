#pragma once
// Arrival and removal of USB keys' interfaces, watched on a thread of its
// own: a udev monitor whose add and remove events of a USB CD-ROM or smart-card
// reader (device_interfaces.h) call `changed` on that thread. The stand-in of
// the device notifications a window registers for.
#include <atomic>
#include <functional>
#include <thread>

namespace usbkey {

class CDeviceMonitor {
 public:
  // What changed, for the log; the receiver asks for the present devices
  // itself.
  enum class Change { kArrival, kRemoval };
  using Changed = std::function<void(Change)>;

  CDeviceMonitor() = default;
  ~CDeviceMonitor();  // Stop()
  CDeviceMonitor(const CDeviceMonitor&) = delete;
  CDeviceMonitor& operator=(const CDeviceMonitor&) = delete;

  // Starts watching; false when udev cannot be watched (nothing runs).
  // `changed` must not throw. Listening has begun when this returns.
  bool Start(Changed changed);
  // Ends the watch and waits for the thread; `changed` is not called after.
  void Stop();
  bool Running() const { return m_thread.joinable(); }

 private:
  void Run(void* monitor, Changed changed);

  std::thread m_thread;
  int m_wakeFd = -1;
};

}  // namespace usbkey
