/*
 * Creates, destroys and queries emulated Win32 windows, each kept as a WindowRecord registered
 * under its HWND. Windows with widgets are built on the main thread through CallOnMainThread.
 * Message-only windows are built on the calling thread and have no widget. For top-level windows,
 * ConnectTopLevelSignals turns window-manager events (close, configure, state change, focus,
 * realize) into messages sent to the window procedure, and keeps the record's rect, iconic and
 * zoomed fields current. The handlers carry the HWND rather than a record pointer and look the
 * record up again each time, and DestroyWindow removes the record before it destroys the widgets.
 */
#include "win32/window.h"

#include <algorithm>
#include <cassert>

#include "win32/main_thread.h"
#include "win32/message_loop.h"
#include "win32/internal/window_internal.h"

namespace win32 {
namespace {

using detail::FindWindow;
using detail::WindowRecord;

// These sizes replace CW_USEDEFAULT for width and height.
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;

// Signal user data is the HWND value itself, not a record pointer.
HWND Handle(gpointer data) { return static_cast<HWND>(data); }

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  // The window manager's close button is a system command, as on Windows.
  SendMessageW(Handle(data), WM_SYSCOMMAND, SC_CLOSE, 0);
  // Returning TRUE_ stops GTK from destroying the window itself. The window goes away only if
  // WM_CLOSE handling, as in DefWindowProcW, calls DestroyWindow.
  return TRUE_;
}

gboolean OnConfigure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto record = FindWindow(Handle(data));
  if (!record) return FALSE_;
  // For example, x=100, y=50, width=300, height=200 becomes RECT{100,50,400,250}.
  const RECT now{event->x, event->y, event->x + event->width, event->y + event->height};
  // A move we asked for stands until the window manager confirms it, so a
  // late event of an earlier position does not undo it.
  if (record->pendingMove) {
    // Only an exact match ends the wait. Until then every differing event is dropped, including
    // genuine size changes.
    if (*record->pendingMove == now) record->pendingMove.reset();
    return FALSE_;
  }
  // The old rectangle is kept so that NotifyGeometry sends WM_MOVE and WM_SIZE only for the parts
  // that changed.
  const RECT before = record->rect;
  record->rect = now;
  detail::NotifyGeometry(*record, before);
  return FALSE_;
}

gboolean OnWindowState(GtkWidget* widget, GdkEventWindowState* event, gpointer data) {
  auto record = FindWindow(Handle(data));
  if (!record) return FALSE_;
  const bool iconic = event->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
  const bool zoomed = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
  // An event that changes only other state bits, such as focus or fullscreen, leaves both flags as
  // they were and sends no WM_SIZE.
  if (iconic == record->iconic && zoomed == record->zoomed) return FALSE_;
  record->iconic = iconic;
  record->zoomed = zoomed;
  // The window manager's new place may have come while a move of ours was
  // still awaited, and was then passed over: it is taken from the window now.
  if (record->pendingMove && !iconic) {
    record->pendingMove.reset();
    if (GdkWindow* gdkWindow = gtk_widget_get_window(widget)) {
      int x = 0;
      int y = 0;
      gdk_window_get_origin(gdkWindow, &x, &y);
      const RECT before = record->rect;
      record->rect = {x, y, x + gdk_window_get_width(gdkWindow), y + gdk_window_get_height(gdkWindow)};
      detail::NotifyGeometry(*record, before);
    }
  }
  // The reset applies to the iconified case as well, so a window being minimised stops waiting for
  // its move to be confirmed.
  record->pendingMove.reset();
  // A window both iconified and maximized reports SIZE_MINIMIZED, because iconic is tested first.
  const WPARAM kind = iconic ? SIZE_MINIMIZED : zoomed ? SIZE_MAXIMIZED : SIZE_RESTORED;
  SendMessageW(record->handle, WM_SIZE, kind, detail::MakeLParam(record->rect.Width(), record->rect.Height()));
  return FALSE_;
}

gboolean OnFocus(GtkWidget*, GdkEventFocus* event, gpointer data) {
  // Focus-in and focus-out both arrive here, and event->in picks the message. Returning FALSE_
  // lets GTK's own focus handling run.
  SendMessageW(Handle(data), event->in ? WM_SETFOCUS : WM_KILLFOCUS, 0, 0);
  return FALSE_;
}

void OnRealize(GtkWidget*, gpointer data) {
  if (auto record = FindWindow(Handle(data))) detail::OnTopLevelRealized(*record);
}

// Returns null for an unknown handle, and for a window from CreateWidgetWindow, whose record has
// no container.
GtkWidget* ContainerOf(HWND parent) {
  auto record = FindWindow(parent);
  return record ? record->container : nullptr;
}

// A window owned by the calling thread.
std::shared_ptr<WindowRecord> NewRecord(DWORD exStyle, std::wstring_view windowName, DWORD style, WNDPROC proc) {
  auto record = std::make_shared<WindowRecord>();
  // The owner is the current thread's queue: the main thread's queue for CreateOnMainThread, and
  // the caller's queue for a message-only window.
  record->owner = detail::ThreadQueue::Current();
  record->proc = std::move(proc);
  record->style = style;
  record->exStyle = exStyle;
  record->text = windowName;
  return record;
}

// With CW_USEDEFAULT, width and height become 640x480. A default x also zeroes y and skips
// gtk_window_move, so the window manager places the top-level while the record reads (0,0).
HWND CreateOnMainThread(DWORD exStyle, std::wstring_view windowName, DWORD style, int x, int y, int width, int height,
                        HWND parent, WNDPROC proc) {
  assert(IsMainThread());
  auto record = NewRecord(exStyle, windowName, style, std::move(proc));
  if (width == CW_USEDEFAULT) width = kDefaultWidth;
  if (height == CW_USEDEFAULT) height = kDefaultHeight;
  const bool defaultPosition = x == CW_USEDEFAULT;
  if (defaultPosition) x = y = 0;
  record->rect = {x, y, x + width, y + height};

  // Every window made here gets a GtkLayout for its children. A child uses that layout as its own
  // widget, and a top-level puts it inside a GtkWindow.
  record->container = gtk_layout_new(nullptr, nullptr);
  if (style & WS_CHILD) {
    GtkWidget* parentContainer = ContainerOf(parent);
    // A parent that is unknown or has no container fails the call with null before any record is
    // registered, and the unused layout is destroyed.
    if (!parentContainer) {
      gtk_widget_destroy(record->container);
      return nullptr;
    }
    record->parent = parent;
    record->widget = record->container;
    // A child's negative size clamps to 0, but a top-level's clamps to 1, because
    // gtk_window_resize needs sizes of at least 1.
    gtk_widget_set_size_request(record->widget, std::max(width, 0), std::max(height, 0));
    gtk_layout_put(GTK_LAYOUT(parentContainer), record->widget, x, y);
  } else {
    auto* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    record->widget = window;
    record->ownerWindow = parent;
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE_);
    // Only a top-level owner is set transient-for. An owner that is a child is still kept in
    // ownerWindow, so DestroyWindow removes this window along with it.
    if (auto owner = FindWindow(parent); owner && detail::IsTopLevel(*owner)) {
      gtk_window_set_transient_for(GTK_WINDOW(window), GTK_WINDOW(owner->widget));
    }
    if (exStyle & WS_EX_TOOLWINDOW) {
      gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), TRUE_);
      gtk_window_set_skip_pager_hint(GTK_WINDOW(window), TRUE_);
    }
    if (exStyle & WS_EX_TOPMOST) gtk_window_set_keep_above(GTK_WINDOW(window), TRUE_);
    if (exStyle & WS_EX_NOACTIVATE) {
      gtk_window_set_accept_focus(GTK_WINDOW(window), FALSE_);
      gtk_window_set_focus_on_map(GTK_WINDOW(window), FALSE_);
    }
    gtk_window_set_title(GTK_WINDOW(window), detail::ToUtf8(windowName).c_str());
    gtk_window_resize(GTK_WINDOW(window), std::max(width, 1), std::max(height, 1));
    if (!defaultPosition) gtk_window_move(GTK_WINDOW(window), x, y);
    gtk_container_add(GTK_CONTAINER(window), record->container);
    gtk_widget_show(record->container);
  }
  // AddWindow assigns the handle, and the signals need that handle as user data, so they are
  // connected after it. Realizing the window here runs OnRealize before WM_CREATE is sent.
  const HWND hwnd = detail::AddWindow(record);
  if (detail::IsTopLevel(*record)) {
    detail::ConnectTopLevelSignals(*record);
    gtk_widget_realize(record->widget);
  }
  SendMessageW(hwnd, WM_CREATE, 0, 0);
  if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
  return hwnd;
}

}  // namespace

void detail::ConnectTopLevelSignals(WindowRecord& record) {
  gpointer data = record.handle;
  GtkWidget* window = record.widget;
  // Every window hears the pointer move over it, as the mouse hooks expect;
  // GTK's own windows select motion only where a widget asks for it.
  gtk_widget_add_events(window, GDK_STRUCTURE_MASK | GDK_FOCUS_CHANGE_MASK | GDK_POINTER_MOTION_MASK);
  g_signal_connect(window, "delete-event", G_CALLBACK(OnDelete), data);
  g_signal_connect(window, "configure-event", G_CALLBACK(OnConfigure), data);
  g_signal_connect(window, "window-state-event", G_CALLBACK(OnWindowState), data);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(OnFocus), data);
  g_signal_connect(window, "focus-out-event", G_CALLBACK(OnFocus), data);
  g_signal_connect(window, "realize", G_CALLBACK(OnRealize), data);
}

HWND CreateWindowExW(DWORD exStyle, std::wstring_view windowName, DWORD style, int x, int y, int width, int height,
                     HWND parent, WNDPROC proc) {
  // Message-only windows never touch the main thread. Every other window comes from
  // CreateOnMainThread, whose null result becomes a null HWND.
  if (parent == HWND_MESSAGE) {
    // A message-only window: no widget, owned by the calling thread.
    const HWND hwnd = detail::AddWindow(NewRecord(exStyle, windowName, style, std::move(proc)));
    SendMessageW(hwnd, WM_CREATE, 0, 0);
    return hwnd;
  }
  // The view is copied into an owned string captured by value, so the lambda holds no pointer into
  // the caller's buffer.
  std::wstring name(windowName);
  return reinterpret_cast<HWND>(detail::CallOnMainThread([=]() -> LRESULT {
    return reinterpret_cast<LRESULT>(CreateOnMainThread(exStyle, name, style, x, y, width, height, parent, proc));
  }));
}

HWND CreateWidgetWindow(HWND parent, GtkWidget* widget, const RECT& rect, WNDPROC proc) {
  // The wrapped widget gets no container, so it cannot hold children, and no WM_CREATE is sent.
  // Because the lambda runs on the main thread, the record's owner is the main thread's queue. The
  // result is 0 when the parent has no container or the widget is null.
  return reinterpret_cast<HWND>(detail::CallOnMainThread([=]() -> LRESULT {
    GtkWidget* parentContainer = ContainerOf(parent);
    if (!parentContainer || !widget) return 0;
    auto record = std::make_shared<WindowRecord>();
    record->owner = detail::ThreadQueue::Current();
    record->proc = proc;
    record->style = WS_CHILD | WS_VISIBLE;
    record->parent = parent;
    record->rect = rect;
    record->widget = widget;
    record->visible = true;
    gtk_widget_set_size_request(widget, std::max(rect.Width(), 0), std::max(rect.Height(), 0));
    gtk_layout_put(GTK_LAYOUT(parentContainer), widget, rect.left, rect.top);
    gtk_widget_show(widget);
    return reinterpret_cast<LRESULT>(detail::AddWindow(record));
  }));
}

GtkWidget* GetWindowWidget(HWND hwnd) {
  auto record = FindWindow(hwnd);
  return record ? record->widget : nullptr;
}

GtkWidget* GetWindowContainer(HWND hwnd) {
  auto record = FindWindow(hwnd);
  return record ? record->container : nullptr;
}

LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of wParam are masked off, so for example SC_CLOSE|3 still closes. Any
      // other message, and any other command, returns 0 and does nothing.
      switch (wParam & 0xFFF0) {
        case SC_MINIMIZE:
          ShowWindow(hwnd, SW_MINIMIZE);
          break;
        case SC_MAXIMIZE:
          ShowWindow(hwnd, SW_MAXIMIZE);
          break;
        case SC_RESTORE:
          ShowWindow(hwnd, SW_RESTORE);
          break;
        case SC_CLOSE:
          SendMessageW(hwnd, WM_CLOSE, 0, 0);
          break;
        default:
          break;
      }
      return 0;
    default:
      return 0;
  }
}

BOOL DestroyWindow(HWND hwnd) {
  return detail::OnOwnerThread(hwnd, [hwnd](WindowRecord& record) -> BOOL {
    // The destroying flag makes a repeated call return FALSE_ without sending messages again. This
    // covers a handler that destroys the window again, or a window reached as both child and owned
    // window.
    if (record.destroying) return FALSE_;
    record.destroying = true;
    SendMessageW(hwnd, WM_DESTROY, 0, 0);
    // Children and owned windows go before their parent's final message.
    for (auto& other : detail::AllWindows()) {
      // Each child's whole subtree finishes before the next sibling starts, so every descendant
      // gets WM_NCDESTROY before this window does.
      if (other->parent == hwnd || other->ownerWindow == hwnd) DestroyWindow(other->handle);
    }
    SendMessageW(hwnd, WM_NCDESTROY, 0, 0);
    // The record leaves the table before the widgets are destroyed, so OnConfigure, OnWindowState
    // and OnRealize find no record during gtk_widget_destroy.
    detail::RemoveWindow(hwnd);
    record.owner->ForgetWindow(hwnd);
    // For a child from CreateOnMainThread, widget and container are the same layout, so one
    // destroy covers both. The holder is the hidden top-level that SetParent creates.
    if (record.widget) gtk_widget_destroy(record.widget);
    if (record.holder) gtk_widget_destroy(record.holder);
    record.widget = record.container = record.holder = nullptr;
    return TRUE_;
  });
}

// This looks the handle up directly on the calling thread, unlike the queries below, which go
// through OnOwnerThread.
BOOL IsWindow(HWND hwnd) { return FindWindow(hwnd) ? TRUE_ : FALSE_; }

BOOL IsWindowVisible(HWND hwnd) {
  return detail::OnOwnerThread(hwnd, [](WindowRecord& r) { return r.visible ? TRUE_ : FALSE_; });
}

BOOL IsIconic(HWND hwnd) {
  return detail::OnOwnerThread(hwnd, [](WindowRecord& r) { return r.iconic ? TRUE_ : FALSE_; });
}

BOOL IsZoomed(HWND hwnd) {
  return detail::OnOwnerThread(hwnd, [](WindowRecord& r) { return r.zoomed ? TRUE_ : FALSE_; });
}

BOOL SetWindowTextW(HWND hwnd, std::wstring_view text) {
  // The copy is captured by value so the lambda owns the text. Only top-levels show it, as a UTF-8
  // GTK title.
  std::wstring copy(text);
  return detail::OnOwnerThread(hwnd, [copy](WindowRecord& r) {
    r.text = copy;
    if (detail::IsTopLevel(r)) {
      gtk_window_set_title(GTK_WINDOW(r.widget), detail::ToUtf8(copy).c_str());
    }
    return TRUE_;
  });
}

std::wstring GetWindowTextW(HWND hwnd) {
  std::wstring text;
  // This reads only the stored text, set at creation and by SetWindowTextW; no widget is queried.
  detail::OnOwnerThread(hwnd, [&text](WindowRecord& r) {
    text = r.text;
    return TRUE_;
  });
  return text;
}

void AddMessageFilter(HWND hwnd, int cookie, MessageFilter filter) {
  detail::OnOwnerThread(hwnd, [cookie, filter](WindowRecord& r) {
    // Filters keep insertion order, and a cookie may be added more than once. RemoveMessageFilter
    // then erases every entry with that cookie.
    r.filters.emplace_back(cookie, filter);
    return TRUE_;
  });
}

void RemoveMessageFilter(HWND hwnd, int cookie) {
  detail::OnOwnerThread(hwnd, [cookie](WindowRecord& r) {
    std::erase_if(r.filters, [cookie](const auto& f) { return f.first == cookie; });
    return TRUE_;
  });
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs) {
  auto record = FindWindow(hwnd);
  if (!record) return 0;
  // Intervals under 10 ms are raised to 10, so SetTimer(h, 1, 0) fires every 10 ms. The id is
  // returned unchanged, and 0 comes back only for an unknown window.
  record->owner->SetTimer(hwnd, id, std::chrono::milliseconds(std::max<UINT>(elapseMs, 10)));
  return id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  auto record = FindWindow(hwnd);
  // Returns FALSE_ for an unknown window, or when the owner's queue reports no timer with that id.
  return record && record->owner->KillTimer(hwnd, id) ? TRUE_ : FALSE_;
}

}  // namespace win32
