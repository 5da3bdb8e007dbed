#pragma once
// The end of a main window in the page tests, as every fixture needs it.
#include <memory>

#include "app/browser_wnd.h"
#include "platform/cef/browser_fixture.h"
#include "win32/message_loop.h"
#include "win32/window.h"

namespace main_window_test {

// Closes `window` as the user's close does, waits until its browsers have
// gone, destroys it and drops the quit message its end posted: these tests
// run no message loop of their own.
inline void CloseMainWindow(std::unique_ptr<CBrowserWnd>& window) {
  if (window && window->GetHWND()) {
    win32::SendMessageW(window->GetHWND(), win32::WM_CLOSE, 0, 0);
    cef_test::WaitUntil([&] { return window->GetClientHandler()->GetBrowsers().empty(); });
  }
  window.reset();
  win32::MSG quit;
  while (win32::PeekMessageW(&quit)) {
  }
}

}  // namespace main_window_test
