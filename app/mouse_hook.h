#pragma once
// The main window has no caption of its own: its page fills it. A mouse hook
// on the main thread, which owns the browser windows, lets the user drag the
// window by a band along its top edge and maximise or restore it with a
// double click there, shows the tab labels while the mouse is at the left
// edge, keeps the page's cursor at the default and counts every mouse
// message as the user's activity. It never resizes the window.
// Installed by the main window once its main browser exists.
#include <functional>

#include "cef/browser/cef_browser.h"
#include "win32/window_handles.h"

struct BrowserMouseHookTarget {
  win32::HWND mainWindow = nullptr;                       // measured on every message; gets WM_JS_MAXORRESTORE
  std::function<void()> onActivity;                       // the user moved or clicked
  std::function<void(bool)> showTabLabels;                // the tab label strip, shown or hidden
  std::function<CefRefPtr<CefBrowser>()> currentBrowser;  // the selected tab's browser
};

// Installs the hook for `target` once; a second call only replaces the
// target. Main thread.
void InstallBrowserMouseHook(BrowserMouseHookTarget target);
// Removes the hook; nothing when none is installed. Main thread.
void RemoveBrowserMouseHook();
