/*
 * Tells whether a USB key is plugged in: the present CD-ROM and smart-card reader interface paths
 * are compared, by their start, with a key type's prefix, once per kUkeyPrefixes entry in
 * AnyUkeyPresent.
 */
#include "security/ukey_connect.h"

#include <optional>
#include <vector>

#include "core/logger.h"
#include "usbkey/device_interfaces.h"

int CUkeyConnect::CheckUkeyDevice(std::wstring& found, const std::wstring& prefix) {
  found.clear();
  bool present = false;
  for (usbkey::InterfaceClass interfaceClass :
       {usbkey::InterfaceClass::kCdRom, usbkey::InterfaceClass::kSmartCardReader}) {
    const std::optional<std::vector<std::wstring>> paths = usbkey::PresentDeviceInterfaces(interfaceClass);
    // A list that cannot be read ends the check with -1 at once, even after the CD-ROM pass has
    // already set `found`.
    if (!paths) return -1;
    for (const std::wstring& path : *paths) {
      const std::wstring head = path.substr(0, prefix.size());
      WriteLog(L"CUkeyConnect::CheckUkeyDevice-------", head + L"\r\n" + prefix);
      if (head == prefix) {
        found = path;
        present = true;
      }
    }
  }
  return present ? 1 : 0;
}

bool CUkeyConnect::AnyUkeyPresent() {
  std::wstring found;
  for (const UkeyPrefix& key : kUkeyPrefixes) {
    if (CheckUkeyDevice(found, key.prefix) != 0) return true;
  }
  return false;
}
