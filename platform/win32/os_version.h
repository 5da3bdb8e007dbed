#pragma once
// The Windows facts the program asks about its system, answered as one
// consistent compatibility profile: Windows 10 (10.0, build 19045, no service
// pack) on 64 bits, with the client seen as a 32-bit process (WOW64). File
// system redirection is a per-thread flag that only the layer keeps.
#include "win32/scalar_types.h"

namespace win32 {

inline constexpr DWORD VER_PLATFORM_WIN32s = 0;
inline constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFOEXW {
  DWORD dwMajorVersion = 0;
  DWORD dwMinorVersion = 0;
  DWORD dwBuildNumber = 0;
  DWORD dwPlatformId = 0;
  unsigned short wServicePackMajor = 0;
  unsigned short wServicePackMinor = 0;
};

// RtlGetVersion: always succeeds (0, STATUS_SUCCESS).
LONG RtlGetVersion(OSVERSIONINFOEXW& info);
// GetVersionExW: the same facts; TRUE.
BOOL GetVersionExW(OSVERSIONINFOEXW& info);
// IsWow64Process for the current process: TRUE with wow64 set.
BOOL IsWow64Process(BOOL& wow64);
// Sets this thread's redirection flag; TRUE.
BOOL Wow64EnableWow64FsRedirection(BOOL enable);
BOOL IsWow64FsRedirectionEnabled();

}  // namespace win32
