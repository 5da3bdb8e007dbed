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
  // Everything below is used on the owner thread only. The filters sit next
  // to the procedure: dispatching a posted message reads both.
  std::vector<std::pair<int, MessageFilter>> filters;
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
};

HWND AddWindow(std::shared_ptr<WindowRecord> record);
std::shared_ptr<WindowRecord> FindWindow(HWND hwnd);
void RemoveWindow(HWND hwnd);

// Counts the windows removed so far. A thread may keep what it looked up for
// a handle while this count stays the same: handles are never reused, so the
// window is still in the table.
std::uint64_t WindowRemovals();

// The queue of the thread that owns `hwnd`, for posting to it: the calling
// thread keeps the last few it found and checks them against
// WindowRemovals(), so posting again to the same windows takes no global lock
// and searches no map. Null (and nothing held) when there is no such window.
class OwnerQueue {
 public:
  explicit OwnerQueue(HWND hwnd);
  ~OwnerQueue();
  OwnerQueue(const OwnerQueue&) = delete;
  OwnerQueue& operator=(const OwnerQueue&) = delete;
  explicit operator bool() const { return queue_ != nullptr; }
  ThreadQueue* operator->() const { return queue_; }

 private:
  ThreadQueue* queue_ = nullptr;
  // Holds the queue itself when the thread's kept ones were already in use by
  // an outer look-up (a nested post from a dropped message's destructor).
  std::shared_ptr<ThreadQueue> held_;
  bool pinned_ = false;  // the thread's kept queues stay as they are until the end
};

// FindWindow for the thread that handles the window's messages: the calling
// thread keeps the last window it found, checked against WindowRemovals(),
// without keeping the window itself alive.
std::shared_ptr<WindowRecord> FindWindowCached(HWND hwnd);
std::vector<std::shared_ptr<WindowRecord>> AllWindows();
std::shared_ptr<WindowRecord> FindWindowByWidget(GtkWidget* widget);

// Calls the window procedure on the owner thread (the caller is that thread).
// `delivered` tells whether the window was still alive.
LRESULT DeliverMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool* delivered);
// Runs the filters of the message's window and its ancestors, then the
// window procedure; a dropped message frees its lParam object.
void DispatchPosted(PostedMessage& message);

}  // namespace win32::detail
