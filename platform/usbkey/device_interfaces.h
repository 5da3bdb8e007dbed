#pragma once
// The device interfaces present now, from udev: USB CD-ROM drives (block
// devices with ID_CDROM=1 on the USB bus) and smart-card readers (USB devices
// with ID_SMARTCARD_READER=1, or with a CCID interface, class 0b), each as its
// device path (device_interface_path.h). The SetupDi device list of the keys'
// vendors' system, read on the caller's thread.
#include <optional>
#include <string>
#include <vector>

#include "usbkey/device_interface_path.h"

namespace usbkey {

// The paths of the present interfaces of `interfaceClass`, in udev's order;
// nullopt when udev cannot be asked (no device list).
std::optional<std::vector<std::wstring>> PresentDeviceInterfaces(InterfaceClass interfaceClass);

}  // namespace usbkey
