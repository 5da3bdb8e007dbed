/*
 * Builds the fingerprint texts: Ethernet hardware addresses as hex, and the first disk's serial
 * taken from its ATA identify words.
 */
#include "core/finger_mark.h"

#include <vector>

#include "win32/code_page.h"
#include "win32/disk_identify.h"
#include "win32/format.h"
#include "win32/network_adapters.h"
#include "win32/os_version.h"

std::wstring CFingerMark::GetMacAddress() {
  std::vector<win32::IP_ADAPTER_INFO> adapters;
  std::vector<unsigned char> bytes;
  if (win32::GetAdaptersInfo(adapters) == win32::ERROR_SUCCESS_) {
    for (const auto& adapter : adapters) {
      // The cap is checked before the type filter, so any adapter whose address would pass 48
      // bytes stops the scan, even one that would be skipped.
      if (adapter.Address.size() + bytes.size() > 48) break;
      if (adapter.Type != win32::MIB_IF_TYPE_ETHERNET || adapter.Description.find("Virtual") != std::string::npos ||
          adapter.Description.find("Loopback") != std::string::npos) {
        continue;
      }
      bytes.insert(bytes.end(), adapter.Address.begin(), adapter.Address.end());
    }
  }
  std::wstring text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // A comma before every sixth byte: two 6-byte addresses give "001122334455,66778899AABB".
    if (i > 0 && i % 6 == 0) text += L',';
    text += win32::FormatW(L"%02X", bytes[i]);
  }
  return text;
}

std::wstring CFingerMark::GetDiskSerial() {
  win32::OSVERSIONINFOEXW version;
  if (!win32::GetVersionExW(version) || version.dwPlatformId != win32::VER_PLATFORM_WIN32_NT) return L"";
  win32::IdentifyWords words{};
  if (!win32::ReadFirstDiskIdentify(words)) return L"";
  std::string serial;
  // Words 10 to 19 hold the serial, high byte first: a word 0x4142 adds "AB".
  for (int i = 10; i < 20; ++i) {
    for (const char c : {static_cast<char>(words[i] >> 8), static_cast<char>(words[i] & 0xFF)}) {
      if (c != ' ' && c != '\0') serial += c;
    }
  }
  return win32::AnsiToWide(serial);
}
