#include "win32/hook.h"

#include <X11/keysym.h>
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <vector>

#include "win32/input.h"
#include "win32/main_thread.h"
#include "win32/message_codes.h"
#include "win32/window.h"
#include "win32/internal/window_table.h"
#include "win32/internal/x_display.h"

namespace win32 {
namespace {

struct Hook {
  HHOOK handle;
  int type;
  HOOKPROC proc;
};

// Used on the main thread only (hooks are installed and called there).
std::vector<Hook> g_hooks;  // newest first, as Windows calls them
std::uintptr_t g_nextHook = 0;
bool g_eventHandlerSet = false;
guint g_grabWatch = 0;
guint g_grabPoll = 0;
unsigned int g_grabbedKey = 0;

LRESULT CallChain(std::vector<Hook>::const_iterator from, int type, int code, WPARAM wParam, LPARAM lParam) {
  auto it = std::find_if(from, g_hooks.cend(), [type](const Hook& h) { return h.type == type; });
  if (it == g_hooks.cend()) return 0;
  const HOOKPROC proc = it->proc;  // the procedure may unhook itself
  return proc(code, wParam, lParam);
}

UINT MouseMessageOf(const GdkEvent* event) {
  auto pick = [](guint button, UINT left, UINT middle, UINT right) -> UINT {
    return button == 1 ? left : button == 2 ? middle : button == 3 ? right : WM_NULL;
  };
  switch (event->type) {
    case GDK_MOTION_NOTIFY:
      return WM_MOUSEMOVE;
    case GDK_BUTTON_PRESS:
      return pick(event->button.button, WM_LBUTTONDOWN, WM_MBUTTONDOWN, WM_RBUTTONDOWN);
    case GDK_2BUTTON_PRESS:
      return pick(event->button.button, WM_LBUTTONDBLCLK, WM_MBUTTONDBLCLK, WM_RBUTTONDBLCLK);
    case GDK_BUTTON_RELEASE:
      return pick(event->button.button, WM_LBUTTONUP, WM_MBUTTONUP, WM_RBUTTONUP);
    case GDK_SCROLL:
      return WM_MOUSEWHEEL;
    default:
      return WM_NULL;
  }
}

// Letters and digits have their own code as virtual key; the keyboard
// hook's users only need to know that a key came.
WPARAM VirtualKeyOfKeyval(guint keyval) {
  const guint upper = gdk_keyval_to_upper(keyval);
  return (upper >= 'A' && upper <= 'Z') || (upper >= '0' && upper <= '9') ? upper : 0;
}

// The keyboard chain: a non-zero answer swallows the key.
bool KeySwallowed(const GdkEvent* event) {
  if (event->type != GDK_KEY_PRESS && event->type != GDK_KEY_RELEASE) return false;
  gpointer widget = nullptr;
  if (event->any.window) gdk_window_get_user_data(event->any.window, &widget);
  if (!widget || !detail::FindWindowByWidget(gtk_widget_get_toplevel(GTK_WIDGET(widget)))) return false;
  const LPARAM flags = event->type == GDK_KEY_RELEASE ? static_cast<LPARAM>(1u << 31) : 0;
  return CallChain(g_hooks.cbegin(), WH_KEYBOARD, HC_ACTION, VirtualKeyOfKeyval(event->key.keyval), flags) != 0;
}

void OnGdkEvent(GdkEvent* event, gpointer) {
  if (KeySwallowed(event)) return;
  const UINT message = MouseMessageOf(event);
  if (message != WM_NULL) {
    gpointer widget = nullptr;
    if (event->any.window) gdk_window_get_user_data(event->any.window, &widget);
    // A skinned window's controls are widgets of their own inside it: their
    // mouse messages are the nearest window's, as its own painting is.
    std::shared_ptr<detail::WindowRecord> record;
    for (GtkWidget* w = widget ? GTK_WIDGET(widget) : nullptr; w && !record; w = gtk_widget_get_parent(w)) {
      record = detail::FindWindowByWidget(w);
    }
    gdouble x = 0, y = 0;
    if (record && gdk_event_get_root_coords(event, &x, &y)) {
      MOUSEHOOKSTRUCT info;
      info.pt = {static_cast<LONG>(x), static_cast<LONG>(y)};
      info.hwnd = record->handle;
      if (CallChain(g_hooks.cbegin(), WH_MOUSE, HC_ACTION, message, reinterpret_cast<LPARAM>(&info)) != 0) {
        return;  // swallowed
      }
    }
  }
  gtk_main_do_event(event);
}

// Key events of the grab arrive on the layer's own X connection.
gboolean OnGrabbedKeys(gint, GIOCondition, gpointer) {
  std::vector<XEvent> events;
  {
    detail::XDisplayLock x;
    while (x.Get() && XPending(x.Get())) {
      XEvent event;
      XNextEvent(x.Get(), &event);
      events.push_back(event);
    }
  }
  for (const XEvent& event : events) {
    if (event.type != KeyPress && event.type != KeyRelease) continue;
    if (event.xkey.keycode != g_grabbedKey) continue;
    const bool alt = event.xkey.state & Mod1Mask;
    const UINT message = event.type == KeyPress ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
    KBDLLHOOKSTRUCT info;
    info.vkCode = VK_SNAPSHOT;
    info.scanCode = event.xkey.keycode;
    info.time = static_cast<DWORD>(event.xkey.time);
    CallChain(g_hooks.cbegin(), WH_KEYBOARD_LL, HC_ACTION, message, reinterpret_cast<LPARAM>(&info));
  }
  return G_SOURCE_CONTINUE;
}

int g_grabError = 0;
int OnGrabError(Display*, XErrorEvent* error) {
  g_grabError = error->error_code;
  return 0;
}

bool GrabPrintKey(bool grab) {
  detail::XDisplayLock x;
  Display* display = x.Get();
  if (!display) return false;
  const unsigned int code = XKeysymToKeycode(display, XK_Print);
  if (!code) return false;
  const Window root = DefaultRootWindow(display);
  if (!grab) {
    XUngrabKey(display, static_cast<int>(code), AnyModifier, root);
    XSync(display, False);
    return true;
  }
  XSync(display, False);
  g_grabError = 0;
  auto previous = XSetErrorHandler(OnGrabError);
  XGrabKey(display, static_cast<int>(code), AnyModifier, root, False, GrabModeAsync, GrabModeAsync);
  XSync(display, False);
  XSetErrorHandler(previous);
  if (g_grabError != 0) return false;  // BadAccess: another client holds it
  g_grabbedKey = code;
  g_grabWatch = g_unix_fd_add(ConnectionNumber(display), G_IO_IN, OnGrabbedKeys, nullptr);
  // Other calls on the connection (pointer and key state) may read the key
  // events into Xlib's queue, where the socket watch no longer sees them.
  g_grabPoll = g_timeout_add(
      50, [](gpointer) { return OnGrabbedKeys(0, G_IO_IN, nullptr); }, nullptr);
  return true;
}

int CountOf(int type) {
  return static_cast<int>(
      std::count_if(g_hooks.begin(), g_hooks.end(), [type](const Hook& h) { return h.type == type; }));
}

}  // namespace

HHOOK SetWindowsHookExW(int idHook, HOOKPROC proc, void*, DWORD) {
  if (!proc || (idHook != WH_MOUSE && idHook != WH_KEYBOARD && idHook != WH_KEYBOARD_LL)) return nullptr;
  return reinterpret_cast<HHOOK>(detail::CallOnMainThread([idHook, proc]() -> LRESULT {
    if ((idHook == WH_MOUSE || idHook == WH_KEYBOARD) && !g_eventHandlerSet) {
      gdk_event_handler_set(OnGdkEvent, nullptr, nullptr);
      g_eventHandlerSet = true;
    }
    if (idHook == WH_KEYBOARD_LL && CountOf(WH_KEYBOARD_LL) == 0 && !GrabPrintKey(true)) return 0;
    auto handle = reinterpret_cast<HHOOK>(++g_nextHook);
    g_hooks.insert(g_hooks.begin(), Hook{handle, idHook, proc});
    return reinterpret_cast<LRESULT>(handle);
  }));
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  return static_cast<BOOL>(detail::CallOnMainThread([hook]() -> LRESULT {
    auto it = std::find_if(g_hooks.begin(), g_hooks.end(), [hook](const Hook& h) { return h.handle == hook; });
    if (it == g_hooks.end()) return FALSE_;
    const int type = it->type;
    g_hooks.erase(it);
    if (type == WH_KEYBOARD_LL && CountOf(WH_KEYBOARD_LL) == 0) {
      for (guint* source : {&g_grabWatch, &g_grabPoll}) {
        if (*source) g_source_remove(*source);
        *source = 0;
      }
      GrabPrintKey(false);
    }
    return TRUE_;
  }));
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
  auto it = std::find_if(g_hooks.cbegin(), g_hooks.cend(), [hook](const Hook& h) { return h.handle == hook; });
  if (it == g_hooks.cend()) return 0;
  return CallChain(std::next(it), it->type, code, wParam, lParam);
}

}  // namespace win32
