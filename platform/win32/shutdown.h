#pragma once
// ExitWindowsEx(EWX_REBOOT): a reboot asked of systemd-logind over the system
// D-Bus (org.freedesktop.login1.Manager.Reboot), which checks the user's
// right to reboot itself (polkit), so no privilege is adjusted here.
#include "win32/scalar_types.h"

namespace win32 {

inline constexpr UINT EWX_REBOOT = 0x2;

// TRUE when logind accepted the request.
BOOL ExitWindowsEx(UINT flags, DWORD reason);

}  // namespace win32
