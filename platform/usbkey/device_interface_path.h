#pragma once
// The USB keys' device interfaces as the system of the keys' vendors names
// them: a USB-storage CD-ROM interface or a smart-card reader interface, each
// written as "\\?\usbstor#cdrom&ven_<vendor>&prod_<model>&rev_<revision>#
// <serial>&<lun>#{<interface class>}" in lower case, so that the vendors'
// path prefixes match the same keys here (docs/usbkey_device_paths.md).
#include <string>

namespace usbkey {

enum class InterfaceClass { kCdRom, kSmartCardReader };

// {53F56308-B6BF-11D0-94F2-00A0C91EFB8B}, {50DD5230-BA8A-11D1-BF5D-0000F805F530}
const wchar_t* InterfaceClassGuid(InterfaceClass interfaceClass);

// What a device tells about itself: its inquiry or descriptor texts as they
// came (padding included), the USB serial number and the logical unit.
struct DeviceIdentity {
  std::string vendor;
  std::string model;
  std::string revision;
  std::string serial;
  int lun = 0;
};

// The device path of `identity` under `interfaceClass`. Vendor, model and
// revision are cut to 8, 16 and 4 characters (the fixed fields of a SCSI
// inquiry), trimmed of blanks at both ends, and their inner blanks become
// "_"; a missing serial is "0". Lower case throughout.
std::wstring DeviceInterfacePath(InterfaceClass interfaceClass, const DeviceIdentity& identity);

// A udev "_ENC" property value with its "\xNN" escapes decoded.
std::string DecodeUdevText(const std::string& encoded);

}  // namespace usbkey
