// The process helpers' requests and error boxes, as the main window and the
// window layer receive them once start-up has connected them.
#include "app/utility_hooks_link.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/utility_hooks.h"
#include "platform/win32/gui_fixture.h"
#include "protocol/page_functions.h"
#include "support/message_box_watch.h"
#include "win32/window.h"

namespace {

using testing_support::MessageBoxWatch;

class UtilityHooksLinkTest : public testing_support::GuiTest {
 protected:
  void TearDown() override {
    GetUtilityHooks() = {};
    if (window_ != nullptr) win32::DestroyWindow(window_);
  }
  win32::HWND window_ = nullptr;
};

TEST_F(UtilityHooksLinkTest, RequestsArriveAsTheMainWindowsMessages) {
  std::vector<win32::UINT> seen;
  window_ = win32::CreateWindowExW(
      0, L"main", win32::WS_POPUP, 0, 0, 100, 100, nullptr,
      [&seen](win32::HWND hwnd, win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam) -> win32::LRESULT {
        if (message == win32::WM_CLOSE || message == WM_JS_CLOSE.id) {
          seen.push_back(message);
          return 0;
        }
        return win32::DefWindowProcW(hwnd, message, wParam, lParam);
      });
  ASSERT_NE(window_, nullptr);
  ConnectUtilityHooks(window_);
  ASSERT_EQ(FrameworkMainWindow(), window_);
  AskWindow(window_, WindowRequest::CloseProgram, L"test");
  AskWindow(FrameworkMainWindow(), WindowRequest::Close, L"test");
  // Sent, not posted: both were handled before the helper went on.
  EXPECT_EQ(seen, (std::vector<win32::UINT>{WM_JS_CLOSE.id, win32::WM_CLOSE}));
  ConnectUtilityHooks(nullptr);
  EXPECT_EQ(FrameworkMainWindow(), nullptr);
}

TEST_F(UtilityHooksLinkTest, AHelpersErrorBoxIsTheWindowLayersErrorBox) {
  ConnectUtilityHooks(nullptr);
  MessageBoxWatch watch;
  std::atomic<bool> returned{false};
  // The updater's start fails on a worker (the update thread).
  std::thread worker([&] {
    ShowErrorBox(L"启动更新程序失败", L"错误");
    returned = true;
  });
  EXPECT_TRUE(PumpUntil([&] { return returned.load(); }));
  worker.join();
  ASSERT_TRUE(watch.Answered());
  EXPECT_EQ(watch.Box().title, "错误");
  EXPECT_EQ(watch.Box().text, "启动更新程序失败");
  EXPECT_EQ(watch.Box().kind, GTK_MESSAGE_ERROR);
}

}  // namespace
