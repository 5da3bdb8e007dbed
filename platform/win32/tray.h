#pragma once
// The notification-area icon (Shell_NotifyIconW).
//
// Where a system tray (an XEmbed tray manager) exists the icon is a
// GtkStatusIcon, and presses, releases and double-clicks of the left, right
// and middle buttons reach the owner window as on Windows: the callback
// message with the icon's id in wParam and WM_LBUTTONDOWN, WM_LBUTTONUP,
// WM_LBUTTONDBLCLK, WM_RBUTTONUP, ... in lParam.
//
// Otherwise, where a StatusNotifierWatcher is on the session bus, the icon is
// an application indicator. Indicators report no clicks: their host always
// opens the indicator's own menu. That menu holds one item, named after the
// tip, which reports WM_RBUTTONDOWN + WM_RBUTTONUP (the owner then tracks its
// own popup menu, as on a right click); the host's secondary activation
// (middle click) reports WM_LBUTTONDOWN + WM_LBUTTONUP.
//
// With neither, NIM_ADD fails, as it does on Windows while there is no
// taskbar. Balloons (NIF_INFO) are small popup windows of our own in the
// corner of the work area, in both cases; they report NIN_BALLOONSHOW,
// NIN_BALLOONUSERCLICK (a click on them), NIN_BALLOONTIMEOUT (after 10 s) and
// NIN_BALLOONHIDE (replaced or deleted) in lParam.
//
// The icon lives on the main thread; calls from other threads run there.
#include <string>

#include "win32/icon.h"
#include "win32/menu.h"
#include "win32/window_handles.h"

namespace win32 {

inline constexpr DWORD NIM_ADD = 0;
inline constexpr DWORD NIM_MODIFY = 1;
inline constexpr DWORD NIM_DELETE = 2;

inline constexpr UINT NIF_MESSAGE = 0x01;
inline constexpr UINT NIF_ICON = 0x02;
inline constexpr UINT NIF_TIP = 0x04;
inline constexpr UINT NIF_INFO = 0x10;

inline constexpr DWORD NIIF_NONE = 0;
inline constexpr DWORD NIIF_INFO = 1;
inline constexpr DWORD NIIF_WARNING = 2;
inline constexpr DWORD NIIF_ERROR = 3;

// Balloon notices in the callback's lParam.
inline constexpr UINT NIN_BALLOONSHOW = 0x0402;
inline constexpr UINT NIN_BALLOONHIDE = 0x0403;
inline constexpr UINT NIN_BALLOONTIMEOUT = 0x0404;
inline constexpr UINT NIN_BALLOONUSERCLICK = 0x0405;

struct NOTIFYICONDATAW {
  HWND hWnd = nullptr;
  UINT uID = 0;
  UINT uFlags = 0;
  UINT uCallbackMessage = 0;
  HICON hIcon = nullptr;  // the tray keeps its own reference
  std::wstring szTip;
  std::wstring szInfo;  // NIF_INFO: an empty text removes the balloon
  std::wstring szInfoTitle;
  DWORD dwInfoFlags = NIIF_NONE;
};

// NIM_ADD fails when the icon exists already, when the owner is no window or
// when no tray exists; NIM_MODIFY and NIM_DELETE fail for an unknown icon.
BOOL Shell_NotifyIconW(DWORD message, const NOTIFYICONDATAW* data);

// The icon's context menu for trays that show an icon's menu themselves (a
// StatusNotifierItem's host opens it at once, on the right click); its
// commands come to the icon's window as WM_COMMAND. The menu is copied: set
// it again when it changes (another language). An XEmbed tray keeps
// reporting the right click, on which the window tracks its own menu. False
// for an unknown icon or menu.
BOOL SetTrayIconMenu(HWND hwnd, UINT id, HMENU menu);

// Whether NIM_ADD would find a tray now (XEmbed manager or watcher).
bool IsTrayAvailable();

}  // namespace win32
