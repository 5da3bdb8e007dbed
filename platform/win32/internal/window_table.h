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

struct WindowRecord : std::enable_shared_from_this<WindowRecord> {
  HWND handle = nullptr;
  std::shared_ptr<ThreadQueue> owner;
  WNDPROC proc;
  // Everything below is used on the owner thread only. The filters sit next
  // to the procedure: dispatching a posted message reads both.
  std::vector<std::pair<int, MessageFilter>> filters;
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND parent = nullptr;       // child windows
  HWND ownerWindow = nullptr;  // owned pop-ups
  std::wstring text;
  RECT rect;                        // screen coordinates for top-level windows, parent's for children
  std::optional<RECT> pendingMove;  // asked of the window manager, not yet confirmed
  bool visible = false;
  bool iconic = false;
  bool zoomed = false;
  bool destroying = false;
  GtkWidget* widget = nullptr;     // GtkWindow, or the child's own widget
  GtkWidget* container = nullptr;  // GtkFixed that holds the child windows
  GtkWidget* holder = nullptr;     // hidden top-level that keeps a child parented to the desktop
};

HWND AddWindow(std::shared_ptr<WindowRecord> record);
std::shared_ptr<WindowRecord> FindWindow(HWND hwnd);
void RemoveWindow(HWND hwnd);

// Posts to the queue of the thread that owns `hwnd`; false (the message
// dropped) when there is no such window or that thread has ended. The calling
// thread keeps the owner queues of the last few windows it posted to, each
// valid while that queue has forgotten no window (handles are never reused),
// so posting again to the same windows takes no global lock and searches no
// map.
bool PostToWindow(HWND hwnd, PostedMessage& message);

// FindWindow on the thread that owns the window (the owner of `queue`): the
// queue keeps the last one found until one of its windows is forgotten.
std::shared_ptr<WindowRecord> FindOwnWindow(ThreadQueue& queue, HWND hwnd);

std::vector<std::shared_ptr<WindowRecord>> AllWindows();
std::shared_ptr<WindowRecord> FindWindowByWidget(GtkWidget* widget);

// Calls the window procedure on the owner thread (the caller is that thread).
// `delivered` tells whether the window was still alive.
LRESULT DeliverMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool* delivered);
// Runs the filters of the message's window and its ancestors, then the
// window procedure; a dropped message frees its lParam object.
void DispatchPosted(ThreadQueue& queue, PostedMessage& message);

}  // namespace win32::detail
