#pragma once
// What the small-window tests share: a plain stand-in for the main window,
// clicks injected at a control's place on the screen, and reading texts.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/dui_about.h"
#include "app/dui_dev_tool.h"
#include "app/dui_loading.h"
#include "app/message_wnd.h"
#include "app/msg_wnd.h"
#include "printing/dui_print.h"
#include "printing/dui_print_file.h"
#include "printing/dui_print_pwd.h"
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

// A print preview host without a browser: no preview is asked for here.
class NoPreviewHost : public IPrintPreviewHost {
 public:
  explicit NoPreviewHost(win32::HWND results) : results_(results) {}
  win32::HWND PrintResultWindow() const override { return results_; }
  std::wstring CurrentPageUrl() const override { return L"https://bank.example/statement"; }
  void RequestPreviewPdf(CefRefPtr<CefBrowser>, const CefPdfPrintSettings&) override {}

 private:
  win32::HWND results_;
};

// A skinned window a user sees: its skin and how the client makes it (the
// print windows titled and centred, the boxes without a message yet).
struct SkinnedWindow {
  const char* skin;
  std::function<std::unique_ptr<dui::WindowImplBase>()> make;
};

// Every skinned window but the main window, owned by `main`; `host` serves
// the print preview and outlives the windows.
inline std::vector<SkinnedWindow> SkinnedWindows(FakeMainWindow& main, IPrintPreviewHost& host) {
  const win32::HWND mainWnd = main.GetMainWindowHandle();
  // The print windows as the main window makes them.
  auto print = [mainWnd](auto window, const wchar_t* name) {
    window->Create(mainWnd, name, win32::WS_OVERLAPPEDWINDOW, win32::WS_EX_WINDOWEDGE);
    window->SetTitle();
    window->CenterWindow();
    return std::unique_ptr<dui::WindowImplBase>(std::move(window));
  };
  return {
      {"About",
       [=] {
         auto window = std::make_unique<CDUIAbout>(mainWnd);
         window->Create(mainWnd, L"About", win32::WS_POPUP, win32::WS_EX_TOPMOST);
         return std::unique_ptr<dui::WindowImplBase>(std::move(window));
       }},
      {"LoadWnd",
       [&main] {
         auto window = std::make_unique<CDUILoading>(&main);
         window->Create(nullptr, L"Load", win32::WS_POPUP, win32::WS_EX_TOOLWINDOW);
         return std::unique_ptr<dui::WindowImplBase>(std::move(window));
       }},
      {"msg",
       [=] {
         auto window = std::make_unique<CMsgWnd>(mainWnd);
         window->Create(nullptr, L"msgtip", win32::WS_POPUP, win32::WS_EX_TOOLWINDOW);
         return std::unique_ptr<dui::WindowImplBase>(std::move(window));
       }},
      {"MsgWindow",
       [=] {
         auto window = std::make_unique<CMessageWnd>(mainWnd);
         window->Create(nullptr, L"msgwnd", win32::WS_POPUP, win32::WS_EX_TOOLWINDOW);
         return std::unique_ptr<dui::WindowImplBase>(std::move(window));
       }},
      {"DevTool",
       [] {
         auto window = std::make_unique<CDUIDevTool>();
         window->Create(nullptr, L"DevTool", win32::WS_OVERLAPPEDWINDOW, 0);
         return std::unique_ptr<dui::WindowImplBase>(std::move(window));
       }},
      {"PrintPre", [=, &host] { return print(std::make_unique<CDUIPrint>(host), L"PrintPre"); }},
      {"PrintFilePre", [=] { return print(std::make_unique<CDUIPrintFile>(mainWnd), L"PrintFilePre"); }},
      {"PrintPwdPre", [=] { return print(std::make_unique<CDUIPrintPwd>(mainWnd), L"PrintPwdPre"); }},
  };
}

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
