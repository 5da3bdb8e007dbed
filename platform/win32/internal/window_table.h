#pragma once
// The table of live windows behind the HWND handles. Internal to the window
// and message functions.
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "win32/internal/thread_queue.h"
#include "win32/window.h"

namespace win32::detail {

struct WindowRecord {
  HWND handle = nullptr;
  std::shared_ptr<ThreadQueue> owner;
  WNDPROC proc;
  // Everything below is used on the owner thread only.
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND parent = nullptr;  // child windows
  HWND ownerWindow = nullptr;  // owned pop-ups
  std::wstring text;
  RECT rect;                     // screen coordinates for top-level windows, parent's for children
  std::optional<RECT> pendingMove;  // asked of the window manager, not yet confirmed
  bool visible = false;
  bool iconic = false;
  bool zoomed = false;
  bool destroying = false;
  GtkWidget* widget = nullptr;     // GtkWindow, or the child's own widget
  GtkWidget* container = nullptr;  // GtkFixed that holds the child windows
  GtkWidget* holder = nullptr;     // hidden top-level that keeps a child parented to the desktop
  std::vector<std::pair<int, MessageFilter>> filters;
};

HWND AddWindow(std::shared_ptr<WindowRecord> record);
std::shared_ptr<WindowRecord> FindWindow(HWND hwnd);
void RemoveWindow(HWND hwnd);
std::vector<std::shared_ptr<WindowRecord>> AllWindows();
std::shared_ptr<WindowRecord> FindWindowByWidget(GtkWidget* widget);

// Calls the window procedure on the owner thread (the caller is that thread).
// `delivered` tells whether the window was still alive.
LRESULT DeliverMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool* delivered);
// Runs the filters of the message's window and its ancestors, then the
// window procedure; a dropped message frees its lParam object.
void DispatchPosted(PostedMessage& message);

}  // namespace win32::detail
