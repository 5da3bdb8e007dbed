#pragma once
// Session notifications (WTSRegisterSessionNotification): a registered
// window hears WM_WTSSESSION_CHANGE with WTS_SESSION_LOCK or
// WTS_SESSION_UNLOCK in wParam when the desktop session is locked or
// unlocked. The news comes from logind on the system bus (the Lock and Unlock
// signals of the caller's own session, found with GetSessionByPID) and from
// a screen saver on the session bus (org.freedesktop.ScreenSaver
// ActiveChanged). Either bus may be missing; the window then hears only what
// the other one says. Buses are reached at the addresses the environment
// names when the first window registers, and let go when the last one leaves.
// Main thread.
#include "win32/window_handles.h"

namespace win32 {

inline constexpr UINT WM_WTSSESSION_CHANGE = 0x02B1;
inline constexpr WPARAM WTS_CONSOLE_CONNECT = 1;
inline constexpr WPARAM WTS_SESSION_LOCK = 7;
inline constexpr WPARAM WTS_SESSION_UNLOCK = 8;
inline constexpr DWORD NOTIFY_FOR_THIS_SESSION = 0;

// FALSE for an invalid window. The buses are asked without blocking: a
// signal sent before the answers came is not heard.
BOOL WTSRegisterSessionNotification(HWND hwnd, DWORD flags);
BOOL WTSUnRegisterSessionNotification(HWND hwnd);
// Whether the bus delivers logind's signals of the caller's session to the
// watch now (tests wait for it before they send one).
bool IsWatchingSessionLock();
// Whether the watch listens to the screen saver of the session bus.
bool IsWatchingScreenSaver();

}  // namespace win32
