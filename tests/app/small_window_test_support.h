#pragma once
// What the small-window tests share: a plain stand-in for the main window,
// clicks injected at a control's place on the screen, and reading texts.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <chrono>
#include <thread>
#include <vector>

#include "protocol/js_message_dispatch.h"
#include "protocol/page_functions.h"
#include "browser/main_window.h"
#include "dui/label_ui.h"
#include "dui/ui_automation.h"
#include "dui/window_impl_base.h"
#include "platform/win32/gui_fixture.h"
#include "win32/window.h"

namespace small_window_test {

// A visible top-level window that records the WM_JS_ messages it gets and
// answers as the main window would, without a browser.
class FakeMainWindow : public IMainWindow {
 public:
  explicit FakeMainWindow(win32::RECT rect = {100, 80, 900, 680}) {
    m_hwnd = win32::CreateWindowExW(
        0, L"main", win32::WS_POPUP, rect.left, rect.top, rect.Width(), rect.Height(), nullptr,
        [this](win32::HWND hwnd, win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam) -> win32::LRESULT {
          if (message >= win32::WM_APP) messages.push_back(message);
          return win32::DefWindowProcW(hwnd, message, wParam, lParam);
        });
  }
  ~FakeMainWindow() override {
    if (win32::IsWindow(m_hwnd)) win32::DestroyWindow(m_hwnd);
  }

  std::vector<win32::UINT> messages;

  // IMainWindow:
  win32::HWND GetMainWindowHandle() const override { return m_hwnd; }
  void BindMainTab(win32::HWND) override {}
  void BindNewTab(win32::HWND) override {}
  bool AdoptNewWindowBrowser(win32::HWND) override { return false; }
  void CloseTab(win32::HWND) override {}
  void OnMainFrameError() override {}
  CefRefPtr<CefBrowser> GetCurrentBrowser() override { return nullptr; }
  void ZoomBrowser(CefRefPtr<CefBrowser>, double) override {}

 private:
  win32::HWND m_hwnd = nullptr;
};

// The user's left click at a place on the screen: the pointer moves there
// and the button goes down and up, through the X server.
inline void ClickAt(int x, int y) {
  Display* display = XOpenDisplay(nullptr);
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XSync(display, False);
  dui::PumpUntil([] { return false; }, std::chrono::milliseconds(60));
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XSync(display, False);
  dui::PumpUntil([] { return false; }, std::chrono::milliseconds(30));
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XSync(display, False);
  XCloseDisplay(display);
}

// Whether the X server shows `hwnd` where the window layer has it. The window
// manager maps and places a new window when it gets to it; right after another
// program's windows went away that can take a moment, and a click sent before
// then lands on whatever is still there.
inline bool OnScreenAt(win32::HWND hwnd, const win32::RECT& frame) {
  GtkWidget* widget = win32::GetWindowWidget(hwnd);
  GdkWindow* gdkWindow = widget ? gtk_widget_get_window(gtk_widget_get_toplevel(widget)) : nullptr;
  if (gdkWindow == nullptr || !GDK_IS_X11_WINDOW(gdkWindow)) return false;
  Display* display = GDK_WINDOW_XDISPLAY(gdkWindow);
  const Window xid = GDK_WINDOW_XID(gdkWindow);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, xid, &attributes) || attributes.map_state != IsViewable) return false;
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(display, xid, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  return x == frame.left && y == frame.top;
}

// The pointer moves to a place on the screen without a click, so that the
// next click's button sees it come from elsewhere.
inline void MovePointerTo(int x, int y) {
  Display* display = XOpenDisplay(nullptr);
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XSync(display, False);
  XCloseDisplay(display);
  dui::PumpUntil([] { return false; }, std::chrono::milliseconds(50));
}

// A click on the middle of `control` of `window`, once the window is on the
// screen where it should be.
inline void ClickOn(dui::WindowImplBase& window, dui::CControlUI* control) {
  win32::RECT frame;
  win32::GetWindowRect(window.GetHWND(), &frame);
  dui::PumpUntil([&] { return OnScreenAt(window.GetHWND(), frame); }, std::chrono::seconds(5));
  const win32::RECT& pos = control->GetPos();
  ClickAt(frame.left + (pos.left + pos.right) / 2, frame.top + (pos.top + pos.bottom) / 2);
}

inline std::wstring ShownText(dui::WindowImplBase& window, const wchar_t* name) {
  auto* label = static_cast<dui::CLabelUI*>(window.FindControl(name)->GetInterface(L"Label"));
  return label ? label->GetShownText() : L"";
}

}  // namespace small_window_test
