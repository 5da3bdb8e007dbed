#pragma once
// The page's right-click menu and the keys the client keeps from the page
// (CCefBrowserEventHandler's CefContextMenuHandler and CefKeyboardHandler
// parts), and the state of the developer tools that the menu opens, which
// the main window's mouse hook reads. TID_UI.
#include "win32/window_handles.h"

class CConfigInfo;

// The menu's commands.
inline constexpr int kMenuDevTools = 26500;  // check item: the developer tools are shown
inline constexpr int kMenuFresh = 26501;     // reload the page

// The developer tools were last shown, not closed, from the menu.
extern bool g_bDevToolShown;
// The window the menu last showed the tools in (null: a window of the
// engine's own).
extern win32::HWND g_hDevToolWnd;

// Whether [Test] ShowDevTool of `shipped` as loaded switches the menu on
// ("TRUE" in any letter case).
bool ContextMenuOffersDevTools(const CConfigInfo& shipped);
