#include "app/mouse_hook.h"

#include <algorithm>

#include "app/app_globals.h"
#include "browser/context_menu.h"
#include "cef/browser/cef_frame.h"
#include "protocol/js_message_dispatch.h"
#include "protocol/page_functions.h"
#include "win32/hook.h"
#include "win32/input.h"
#include "win32/message_loop.h"
#include "win32/message_codes.h"
#include "win32/window.h"

namespace {

// The band along the top edge that drags the window starts a little below
// the edge, where the window's own resize border would be.
constexpr int kDragBandTop = 5;
constexpr int kBandBottom = 40;
constexpr int kLeftStripWidth = 20;

struct HookState {
  win32::HHOOK hook = nullptr;
  BrowserMouseHookTarget target;
  win32::POINT dragStart{0, 0};  // (0, 0): no drag
  win32::RECT startRect{};
};
HookState g_state;

void RunInCurrentPage(const char* script) {
  if (!g_state.target.currentBrowser) return;
  CefRefPtr<CefBrowser> browser = g_state.target.currentBrowser();
  if (!browser) return;
  CefRefPtr<CefFrame> frame = browser->GetMainFrame();
  if (frame) frame->ExecuteJavaScript(script, frame->GetURL(), 0);
}

win32::LRESULT BrowserMouseHookProc(int code, win32::WPARAM wParam, win32::LPARAM lParam) {
  if (code < 0 || !lParam) return win32::CallNextHookEx(g_state.hook, code, wParam, lParam);
  const auto message = static_cast<win32::UINT>(wParam);
  const win32::POINT pt = reinterpret_cast<const win32::MOUSEHOOKSTRUCT*>(lParam)->pt;
  if (message >= win32::WM_MOUSEFIRST && message <= win32::WM_MOUSEHWHEEL && g_state.target.onActivity) {
    g_state.target.onActivity();
  }
  win32::RECT r{};
  if (!win32::GetWindowRect(g_state.target.mainWindow, &r)) {
    return win32::CallNextHookEx(g_state.hook, code, wParam, lParam);
  }
  const win32::RECT dragBand{r.left, r.top + kDragBandTop, r.right, r.top + kBandBottom};
  const win32::RECT doubleClickBand{r.left, r.top, r.right, r.top + kBandBottom};
  const win32::RECT leftStrip{r.left, r.top, r.left + kLeftStripWidth, r.bottom};

  if (g_state.target.showTabLabels) g_state.target.showTabLabels(win32::PtInRect(leftStrip, pt));
  // The tools' own window keeps its cursors while it is in front.
  const bool toolsInFront = g_bDevToolShown && g_hDevToolWnd && win32::GetForegroundWindow() == g_hDevToolWnd;
  if (!toolsInFront && win32::PtInRect(r, pt)) RunInCurrentPage("document.body.style.cursor=\"default\";");

  switch (message) {
    case win32::WM_LBUTTONDOWN:
      if (win32::PtInRect(dragBand, pt)) {
        win32::GetCursorPos(&g_state.dragStart);
        g_state.startRect = r;
      }
      break;
    case win32::WM_LBUTTONUP:
      g_state.dragStart = {0, 0};
      break;
    case win32::WM_LBUTTONDBLCLK:
      if (win32::PtInRect(doubleClickBand, pt)) {
        PostJsMessage(g_state.target.mainWindow, WM_JS_MAXORRESTORE);
        return 1;  // the page does not see it
      }
      break;
    case win32::WM_MOUSEMOVE: {
      if (g_state.dragStart.x == 0 && g_state.dragStart.y == 0) break;
      // The pointer as the X server has it: a move's own point is measured
      // against the window's place as GDK last knew it, which lags behind
      // the moves made here, so it would lead the window back towards the
      // press. The button's state now is ahead of the queued messages: when
      // it is up, this move is the drag's last step (its release is on the
      // way, or went elsewhere), still made, so a quick drag does not stop
      // short of where the hand let go.
      const win32::POINT start = g_state.dragStart;
      if (!(win32::GetAsyncKeyState(win32::VK_LBUTTON) & 0x8000)) g_state.dragStart = {0, 0};
      // The page sees none of the drag's moves: it would take them for a
      // text selection, or start dragging the selected text away, and the
      // engine's drag would take the pointer from this hook. A maximised
      // window stays put.
      if (!g_bRestored) return 1;
      win32::POINT cursor{};
      if (!win32::GetCursorPos(&cursor) || (cursor.x == start.x && cursor.y == start.y)) return 1;
      const win32::RECT& s = g_state.startRect;
      win32::MoveWindow(g_state.target.mainWindow, s.left + cursor.x - start.x, std::max(0, s.top + cursor.y - start.y),
                        s.right - s.left, s.bottom - s.top, win32::TRUE_);
      RunInCurrentPage("document.body.style.cursor=\"pointer\";");
      return 1;
    }
    default:
      break;
  }
  return win32::CallNextHookEx(g_state.hook, code, wParam, lParam);
}

}  // namespace

void InstallBrowserMouseHook(BrowserMouseHookTarget target) {
  g_state.target = std::move(target);
  if (g_state.hook) return;
  g_state.dragStart = {0, 0};
  g_state.hook = win32::SetWindowsHookExW(win32::WH_MOUSE, BrowserMouseHookProc, nullptr, win32::GetCurrentThreadId());
}

void RemoveBrowserMouseHook() {
  if (g_state.hook) win32::UnhookWindowsHookEx(g_state.hook);
  g_state = HookState{};
}
