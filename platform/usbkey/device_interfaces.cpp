/*
 * Lists the device interface paths of the USB CD-ROM drives or smart-card readers that udev
 * currently knows. PresentDeviceInterfaces scans the block or usb subsystem, and ClassOfDevice
 * sorts each device into one of the two classes. IdentityOf then gathers the device's vendor,
 * model, revision, serial and logical unit from udev properties for DeviceInterfacePath. A failure
 * to set up or run the scan yields no list at all, which is distinct from an empty list.
 */
#include "usbkey/device_interfaces.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "usbkey/udev_ptr.h"

namespace usbkey {

namespace internal {

namespace {

std::string Property(udev_device* device, const char* name) {
  const char* value = udev_device_get_property_value(device, name);
  // An absent property and an empty one both give "".
  return value ? value : "";
}

// The raw text of a property: its "_ENC" form when udev kept one (blanks and
// padding as the device sent them), else the plain form.
std::string RawText(udev_device* device, const char* name) {
  const std::string encoded = Property(device, (std::string(name) + "_ENC").c_str());
  return encoded.empty() ? Property(device, name) : DecodeUdevText(encoded);
}

bool IsUsbCdRom(udev_device* device) {
  const char* subsystem = udev_device_get_subsystem(device);
  return subsystem && std::strcmp(subsystem, "block") == 0 && Property(device, "ID_CDROM") == "1" &&
         Property(device, "ID_BUS") == "usb";
}

bool IsSmartCardReader(udev_device* device) {
  const char* subsystem = udev_device_get_subsystem(device);
  const char* type = udev_device_get_devtype(device);
  if (!subsystem || std::strcmp(subsystem, "usb") != 0 || !type || std::strcmp(type, "usb_device") != 0) {
    return false;
  }
  if (Property(device, "ID_SMARTCARD_READER") == "1") return true;
  // ":0b0000:" in the list of the device's interface classes: a CCID interface.
  return Property(device, "ID_USB_INTERFACES").find(":0b") != std::string::npos;
}

// The logical unit of a SCSI device above `device` ("host:channel:target:lun").
int LogicalUnit(udev_device* device) {
  udev_device* scsi = udev_device_get_parent_with_subsystem_devtype(device, "scsi", "scsi_device");
  if (!scsi) return 0;
  const std::string_view name = udev_device_get_sysname(scsi);
  const std::size_t colon = name.rfind(':');
  int lun = 0;
  // Example: a sysname of "2:0:0:1" gives 1, read after its last colon; no SCSI parent, or no
  // number there, gives 0.
  if (colon != std::string_view::npos && std::sscanf(name.data() + colon + 1, "%d", &lun) == 1) return lun;
  return 0;
}

// A USB device's bcdDevice as udev writes it ("0100") becomes the text a
// drive's inquiry gives ("1.00").
std::string UsbRevision(const std::string& bcd) {
  // Example: for "0100" the first non-'0' is at 1, so the high part is "1" and the result "1.00";
  // "1234" gives "12.34", while "0012" and "0000" give "0.12" and "0.00". Other lengths pass
  // unchanged.
  if (bcd.size() != 4) return bcd;
  const std::size_t major = bcd.find_first_not_of('0');
  const std::string high = major >= 2 ? std::string("0") : bcd.substr(major, 2 - major);
  return high + "." + bcd.substr(2);
}

DeviceIdentity IdentityOf(udev_device* device, InterfaceClass interfaceClass);

}  // namespace

// The class goes out as an int; false leaves it untouched for a device in neither class.
bool ClassOfDevice(udev_device* device, int* interfaceClass) {
  if (IsUsbCdRom(device)) {
    *interfaceClass = static_cast<int>(InterfaceClass::kCdRom);
    return true;
  }
  if (IsSmartCardReader(device)) {
    *interfaceClass = static_cast<int>(InterfaceClass::kSmartCardReader);
    return true;
  }
  return false;
}

namespace {

DeviceIdentity IdentityOf(udev_device* device, InterfaceClass interfaceClass) {
  DeviceIdentity identity;
  identity.vendor = RawText(device, "ID_VENDOR");
  identity.model = RawText(device, "ID_MODEL");
  identity.serial = Property(device, "ID_SERIAL_SHORT");
  // A CD-ROM's revision is its inquiry text as udev gives it, with the logical unit from its SCSI
  // parent; a reader's revision is converted from bcdDevice and its unit stays 0.
  if (interfaceClass == InterfaceClass::kCdRom) {
    identity.revision = Property(device, "ID_REVISION");
    identity.lun = LogicalUnit(device);
  } else {
    identity.revision = UsbRevision(Property(device, "ID_REVISION"));
  }
  return identity;
}

}  // namespace

}  // namespace internal

std::optional<std::vector<std::wstring>> PresentDeviceInterfaces(InterfaceClass interfaceClass) {
  using namespace internal;
  UdevPtr context(udev_new());
  if (!context) return std::nullopt;
  UdevEnumeratePtr enumerate(udev_enumerate_new(context.get()));
  if (!enumerate) return std::nullopt;
  // The subsystem match only narrows the scan; each device is still classified below.
  udev_enumerate_add_match_subsystem(enumerate.get(), interfaceClass == InterfaceClass::kCdRom ? "block" : "usb");
  if (udev_enumerate_scan_devices(enumerate.get()) < 0) return std::nullopt;
  std::vector<std::wstring> paths;
  udev_list_entry* entry = nullptr;
  udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get())) {
    UdevDevicePtr device(udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
    // -1 matches neither class, so a device ClassOfDevice refuses, or one of the other class, is
    // skipped.
    int found = -1;
    if (!device || !ClassOfDevice(device.get(), &found) || found != static_cast<int>(interfaceClass)) continue;
    paths.push_back(DeviceInterfacePath(interfaceClass, IdentityOf(device.get(), interfaceClass)));
  }
  return paths;
}

}  // namespace usbkey
