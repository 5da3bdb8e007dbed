/*
 * Reads the Windows version through RtlGetVersion and turns it into the facts given to pages. Each
 * query returns false when RtlGetVersion fails and leaves its outputs untouched. GetOSInfo fills
 * the map from GetOSVersionBuild, IsWow64Process and a table of named versions.
 */
#include "core/os_info.h"

#include "win32/os_version.h"

bool IsOSVersion(unsigned major, unsigned minor, unsigned servicePackMajor) {
  win32::OSVERSIONINFOEXW info;
  if (win32::RtlGetVersion(info) != 0) return false;
  // Both sides are cut to 16 bits, so a system major of 65546 compares equal to an argument of 10.
  return static_cast<std::uint16_t>(info.dwMajorVersion) == static_cast<std::uint16_t>(major) &&
         static_cast<std::uint16_t>(info.dwMinorVersion) == static_cast<std::uint16_t>(minor) &&
         info.wServicePackMajor == static_cast<std::uint16_t>(servicePackMajor);
}

bool GetOSVersionSp(std::uint16_t& servicePackMajor, std::uint16_t& major, std::uint16_t& minor) {
  win32::OSVERSIONINFOEXW info;
  if (win32::RtlGetVersion(info) != 0) return false;
  servicePackMajor = info.wServicePackMajor;
  major = static_cast<std::uint16_t>(info.dwMajorVersion);
  minor = static_cast<std::uint16_t>(info.dwMinorVersion);
  return true;
}

bool GetOSVersionBuild(std::uint32_t& build, std::uint32_t& major, std::uint32_t& minor) {
  win32::OSVERSIONINFOEXW info;
  if (win32::RtlGetVersion(info) != 0) return false;
  build = info.dwBuildNumber;
  major = info.dwMajorVersion;
  minor = info.dwMinorVersion;
  return true;
}

void GetOSInfo(std::map<std::string, std::string>& info) {
  std::uint32_t build = 0, major = 0, minor = 0;
  // When the read fails the three numbers stay 0, and "OSVerNum" becomes "0.0.0".
  GetOSVersionBuild(build, major, minor);
  info.emplace("OSVerNum", std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(build));
  win32::BOOL wow64 = 0;
  // "1" only when the call succeeds and also reports a WOW64 process; a failed call gives "0".
  info.emplace("is64bit", win32::IsWow64Process(wow64) && wow64 ? "1" : "0");
  struct Name {
    unsigned major, minor, servicePack;
    const char* text;
  };
  // Each entry needs an exact service-pack match, so Windows 7 with service pack 2 matches no
  // entry.
  static constexpr Name kNames[] = {
      {5, 1, 0, "Windows XP"},        {5, 1, 1, "Windows XP SP1"}, {5, 1, 2, "Windows XP SP2"},
      {5, 1, 3, "Windows XP SP3"},    {6, 0, 0, "Windows Vista"},  {6, 0, 1, "Windows Vista SP1"},
      {6, 0, 2, "Windows Vista SP2"}, {6, 1, 0, "Windows 7"},      {6, 1, 1, "Windows 7 SP1"},
      {6, 2, 0, "Windows 8"},         {6, 3, 0, "Windows 8.1"},    {10, 0, 0, "Windows 10"},
  };
  const char* name = "Unknown";
  // Entries are tried in order and the first match wins; each try reads the version again.
  for (const Name& n : kNames) {
    if (IsOSVersion(n.major, n.minor, n.servicePack)) {
      name = n.text;
      break;
    }
  }
  info.emplace("OSVerInfo", name);
}
