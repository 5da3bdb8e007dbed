#pragma once
// Windows backed by GTK: top-level windows are undecorated GtkWindows (the
// program draws its own caption), child windows sit in their parent's
// GtkFixed at pixel positions. GTK windows belong to the main thread; a call
// from another thread runs there and returns its result, as a cross-thread
// call does on Windows. Message-only windows (parent HWND_MESSAGE) may be made
// on any thread and belong to it.
#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "win32/message_codes.h"
#include "win32/window_handles.h"

namespace win32 {

using WNDPROC = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;
// Answers true when it consumed the message (it is then not dispatched).
using MessageFilter = std::function<bool(MSG&)>;

inline const HWND HWND_MESSAGE = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-3));
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-2));

// Initialises GTK once and makes the calling thread the main (UI) thread: its
// message queue joins the default GLib main context.
void InitMainThread();
bool IsMainThread();

// `parent` is the parent of a WS_CHILD window and the owner of any other.
// WM_CREATE is sent before the call returns; WS_VISIBLE shows the window.
HWND CreateWindowExW(DWORD exStyle, std::wstring_view windowName, DWORD style, int x, int y, int width, int height,
                     HWND parent, WNDPROC proc);
// Wraps a widget made elsewhere (a web view) as a child window of `parent`.
HWND CreateWidgetWindow(HWND parent, GtkWidget* widget, const RECT& rect, WNDPROC proc = {});
GtkWidget* GetWindowWidget(HWND hwnd);
// The GtkFixed into which the window's children go (null for a wrapped widget).
GtkWidget* GetWindowContainer(HWND hwnd);

// The default handling: system commands, WM_CLOSE destroys the window.
LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Sends WM_DESTROY, destroys the children, then sends the final WM_NCDESTROY.
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL GetWindowRect(HWND hwnd, RECT* rect);  // screen coordinates
BOOL GetClientRect(HWND hwnd, RECT* rect);
// Answers whether the window was visible before.
BOOL ShowWindow(HWND hwnd, int command);
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();
// A null or desktop parent makes the window a top-level one again.
HWND SetParent(HWND child, HWND newParent);
HWND GetParent(HWND hwnd);
HWND GetDesktopWindow();
BOOL SetWindowTextW(HWND hwnd, std::wstring_view text);
std::wstring GetWindowTextW(HWND hwnd);

// The window region as a rounded rectangle in window coordinates (CreateRoundRectRgn
// + SetWindowRgn); nullopt removes the region.
struct RoundRectRgn {
  RECT rect;
  int ellipseWidth = 0;
  int ellipseHeight = 0;
};
BOOL SetWindowRgn(HWND hwnd, const std::optional<RoundRectRgn>& region, BOOL redraw);
inline constexpr DWORD LWA_ALPHA = 0x2;
BOOL SetLayeredWindowAttributes(HWND hwnd, DWORD colorKey, unsigned char alpha, DWORD flags);

// Pre-translate filters of a window (DirectUI's message filters): a posted
// message for the window or one of its descendants passes them first.
void AddMessageFilter(HWND hwnd, int cookie, MessageFilter filter);
void RemoveMessageFilter(HWND hwnd, int cookie);

// The work area of the primary monitor (SystemParametersInfoW SPI_GETWORKAREA).
inline constexpr UINT SPI_GETWORKAREA = 0x0030;
BOOL SystemParametersInfoW(UINT action, RECT* rect);
RECT GetWorkArea();
// The desktop's text resolution against 96 dpi (1.0, 1.25, ...). The
// monitor's scale factor (GDK_SCALE) is not in it: window coordinates are
// the desktop's logical pixels, which GTK scales to the monitor itself.
double GetDpiScale();

// Timers: WM_TIMER with the id as wParam, on the clock of clock.h.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

}  // namespace win32
