/*
 * Answers fixed version facts and keeps the redirection flag per thread, starting enabled, so a
 * thread's toggle is seen only by that thread.
 */
#include "win32/os_version.h"

namespace win32 {
namespace {
thread_local BOOL t_fsRedirection = 1;
}  // namespace

LONG RtlGetVersion(OSVERSIONINFOEXW& info) {
  info = {};
  info.dwMajorVersion = 10;
  info.dwMinorVersion = 0;
  info.dwBuildNumber = 19045;
  info.dwPlatformId = VER_PLATFORM_WIN32_NT;
  return 0;
}

// TRUE whenever RtlGetVersion answers 0, which it always does.
BOOL GetVersionExW(OSVERSIONINFOEXW& info) { return RtlGetVersion(info) == 0 ? 1 : 0; }

BOOL IsWow64Process(BOOL& wow64) {
  wow64 = 1;
  return 1;
}

BOOL Wow64EnableWow64FsRedirection(BOOL enable) {
  t_fsRedirection = enable ? 1 : 0;
  return 1;
}

BOOL IsWow64FsRedirectionEnabled() { return t_fsRedirection; }

}  // namespace win32
