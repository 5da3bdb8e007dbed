#pragma once
// Whether a USB key is plugged in: the present USB CD-ROM and smart-card
// reader interfaces (platform/usbkey) compared with each key type's device
// path prefix. Called on every device change by the main window.
#include <array>
#include <string>

// The key types and their device path prefixes, in the order they are asked.
struct UkeyPrefix {
  const wchar_t* type;
  const wchar_t* prefix;
};
inline constexpr std::array<UkeyPrefix, 3> kUkeyPrefixes{{
    {L"FT", L"\\\\?\\usbstor#cdrom&ven_ft&prod_is3kkeye76515f0&rev_1.00"},
    {L"JS", L"\\\\?\\usbstor#cdrom&ven_jansh&prod_et_okey157cd443&rev_1.00"},
    {L"WDC", L"\\\\?\\usbstor#cdrom&ven_usbdisk&prod_composite_token&rev_1.00"},
}};

class CUkeyConnect {
 public:
  // 1 when a present CD-ROM or reader interface path begins with `prefix`
  // (the first prefix-length characters, case-sensitive), `found` then the
  // last such path (readers are asked after drives); 0 when none does; -1
  // when the device list cannot be read.
  static int CheckUkeyDevice(std::wstring& found, const std::wstring& prefix);
  // Asks each type of kUkeyPrefixes in turn; true at the first that is not
  // 0 (a device list that cannot be read counts as a key, so that no page
  // hears of a removal that was not seen).
  static bool AnyUkeyPresent();
};
