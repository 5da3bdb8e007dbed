/*
 * Maps the version that GetVersionExW reports onto the class's generation codes, and wraps the two
 * WOW64 system calls.
 */
#include "core/win_os_version.h"

#include "win32/os_version.h"

void CWinOSVersion::GetOSVersion() {
  win32::OSVERSIONINFOEXW info;
  // On failure m_osCode keeps its earlier value.
  if (!win32::GetVersionExW(info)) return;
  const win32::DWORD major = info.dwMajorVersion;
  const win32::DWORD minor = info.dwMinorVersion;
  switch (info.dwPlatformId) {
    case win32::VER_PLATFORM_WIN32s:
      m_osCode = Win32s;
      return;
    case win32::VER_PLATFORM_WIN32_WINDOWS:
      // Minor 0 is 95; every other minor of that family counts as 98.
      m_osCode = minor == 0 ? Win95 : Win98;
      return;
    case win32::VER_PLATFORM_WIN32_NT:
      break;
    default:
      return;
  }
  if (major == 3 || major == 4)
    m_osCode = Nt4;
  else if (major == 5 && minor <= 2)
    m_osCode = Win2000 + static_cast<int>(minor);
  else if (major == 6 && minor <= 4)
    m_osCode = minor == 4 ? Win10 : Vista + static_cast<int>(minor);
  else if (major == 10 && minor == 0)
    m_osCode = Win10;
}

win32::BOOL CWinOSVersion::IsWow64() {
  win32::BOOL wow64 = 0;
  // 1 only when the call succeeds and reports WOW64; a failed call gives 0.
  return win32::IsWow64Process(wow64) && wow64 ? 1 : 0;
}

win32::BOOL CWinOSVersion::EnableFsRedirection(win32::BOOL enable) {
  return win32::Wow64EnableWow64FsRedirection(enable);
}
