/*
 * Reads string values under HKEY_LOCAL_MACHINE through one query helper, each into a local string,
 * so out changes only on success.
 */
#include "core/registry_values.h"

#include "win32/registry.h"

int GetRegPackageVersion(std::wstring& out, const std::wstring& subKey) {
  std::wstring value;
  if (win32::RegQueryHklmString(subKey, L"PackageVersion", 16, value) != 0 || value.empty()) return -1;
  out = value;
  return 0;
}

bool IsRegValueTrue(const std::wstring& /*subKey*/, const std::wstring& valueName) {
  std::wstring value;
  // Only the exact text true counts; True or 1 reads as false.
  return win32::RegQueryHklmString(kProgramRegistryKey, valueName, 16, value) == 0 && value == L"true";
}

bool ReadRegString(const std::wstring& subKey, const std::wstring& valueName, std::wstring& out) {
  std::wstring value;
  if (win32::RegQueryHklmString(subKey, valueName, 256, value) != 0) return false;
  out = value;
  return true;
}
