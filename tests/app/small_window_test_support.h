#pragma once
// What the small-window tests share: a plain stand-in for the main window,
// clicks injected at a control's place on the screen, and reading texts.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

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

// A click on the middle of `control` of `window`.
inline void ClickOn(dui::WindowImplBase& window, dui::CControlUI* control) {
  win32::RECT frame;
  win32::GetWindowRect(window.GetHWND(), &frame);
  const win32::RECT& pos = control->GetPos();
  ClickAt(frame.left + (pos.left + pos.right) / 2, frame.top + (pos.top + pos.bottom) / 2);
}

inline std::wstring ShownText(dui::WindowImplBase& window, const wchar_t* name) {
  auto* label = static_cast<dui::CLabelUI*>(window.FindControl(name)->GetInterface(L"Label"));
  return label ? label->GetShownText() : L"";
}

}  // namespace small_window_test
