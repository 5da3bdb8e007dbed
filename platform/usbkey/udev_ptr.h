#pragma once
// Owning pointers for libudev's reference-counted objects (layer-internal).
#include <libudev.h>

#include <memory>

namespace usbkey::internal {

struct UdevUnref {
  void operator()(udev* p) const { udev_unref(p); }
  void operator()(udev_device* p) const { udev_device_unref(p); }
  void operator()(udev_enumerate* p) const { udev_enumerate_unref(p); }
  void operator()(udev_monitor* p) const { udev_monitor_unref(p); }
};
using UdevPtr = std::unique_ptr<udev, UdevUnref>;
using UdevDevicePtr = std::unique_ptr<udev_device, UdevUnref>;
using UdevEnumeratePtr = std::unique_ptr<udev_enumerate, UdevUnref>;
using UdevMonitorPtr = std::unique_ptr<udev_monitor, UdevUnref>;

// The interface class a device stands for, if any; false for other devices.
bool ClassOfDevice(udev_device* device, int* interfaceClass);

}  // namespace usbkey::internal
