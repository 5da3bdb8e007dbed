/*
 * Builds the vendor-style device interface path from what a device reports, each text field cut,
 * trimmed and lowered by Field. It also decodes udev's "\xNN" escapes so that raw inquiry texts
 * can be fed in.
 */
#include "usbkey/device_interface_path.h"

#include <cctype>
#include <cstddef>

namespace usbkey {

namespace {

constexpr std::size_t kVendorWidth = 8;
constexpr std::size_t kModelWidth = 16;
constexpr std::size_t kRevisionWidth = 4;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\0'; }

// One field of the path: cut to its width, trimmed, inner blanks as "_",
// lower case. Characters outside printable ASCII become "_" as well, so the
// path stays one plain token whatever a device reports.
std::wstring Field(const std::string& text, std::size_t width) {
  // Example: a vendor of "SanDisk " with width 8 becomes "sandisk", and a model "Cruzer Blade    "
  // becomes "cruzer_blade".
  std::string cut = text.substr(0, width);
  std::size_t first = 0;
  while (first < cut.size() && IsBlank(cut[first])) ++first;
  std::size_t last = cut.size();
  while (last > first && IsBlank(cut[last - 1])) --last;
  std::wstring out;
  for (std::size_t i = first; i < last; ++i) {
    const unsigned char c = static_cast<unsigned char>(cut[i]);
    // '#' and '\' separate the path's parts, so they are replaced with "_" just like blanks and
    // non-ASCII bytes.
    const bool plain = c > ' ' && c < 0x7F && c != '#' && c != '\\';
    out += plain ? static_cast<wchar_t>(std::tolower(c)) : L'_';
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

const wchar_t* InterfaceClassGuid(InterfaceClass interfaceClass) {
  // Every value other than kCdRom gives the smart-card reader class.
  return interfaceClass == InterfaceClass::kCdRom ? L"{53f56308-b6bf-11d0-94f2-00a0c91efb8b}"
                                                  : L"{50dd5230-ba8a-11d1-bf5d-0000f805f530}";
}

std::wstring DeviceInterfacePath(InterfaceClass interfaceClass, const DeviceIdentity& identity) {
  // The serial is taken at its full length, not cut.
  std::wstring serial = Field(identity.serial, identity.serial.size());
  if (serial.empty()) serial = L"0";
  return L"\\\\?\\usbstor#cdrom&ven_" + Field(identity.vendor, kVendorWidth) + L"&prod_" +
         Field(identity.model, kModelWidth) + L"&rev_" + Field(identity.revision, kRevisionWidth) + L"#" + serial +
         L"&" + std::to_wstring(identity.lun) + L"#" + InterfaceClassGuid(interfaceClass);
}

std::string DecodeUdevText(const std::string& encoded) {
  std::string out;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    // An escape needs four characters from i; a short or non-hex one is copied as it stands.
    // Example: "Mass\x20Storage" becomes "Mass Storage".
    if (encoded[i] == '\\' && i + 3 < encoded.size() && encoded[i + 1] == 'x') {
      const int high = HexDigit(encoded[i + 2]);
      const int low = HexDigit(encoded[i + 3]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 3;
        continue;
      }
    }
    out += encoded[i];
  }
  return out;
}

}  // namespace usbkey
