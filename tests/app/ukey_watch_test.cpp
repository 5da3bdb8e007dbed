// USB keys plugged in and out (fake keys of umockdev) reach a window as
// WM_DEVICECHANGE, and the presence answer the page of the last
// GetUkeyStatus gets changes with them: "disconnect" after every change that
// leaves no key of a known type.
#include "app/ukey_watch.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/ukey_status.h"
#include "platform/win32/gui_fixture.h"
#include "support/fake_usb_keys.h"
#include "win32/message_codes.h"
#include "win32/window.h"

namespace {

using testing_support::FakeKeyTexts;
using testing_support::FakeUsbKeys;

const FakeKeyTexts kJsKey{"JANSH   ", "ET OKEY157CD443 ", "1.00", "J7"};
const FakeKeyTexts kOtherDrive{"Generic ", "USB CD-ROM      ", "1.00", "G7"};

struct Reply {
  int callerId;
  std::string key;
  std::string retval;
  bool operator==(const Reply&) const = default;
};

class UkeyWatchTest : public testing_support::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    if (IsSkipped()) return;
    if (!FakeUsbKeys::Available()) GTEST_SKIP() << "not under umockdev-wrapper";
    keys_.emplace();
    // The main window's part: each device change asks for the keys.
    window_ = win32::CreateWindowExW(
        0, L"main", win32::WS_POPUP, 0, 0, 10, 10, nullptr,
        [this](win32::HWND hwnd, win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam) -> win32::LRESULT {
          if (message == win32::WM_DEVICECHANGE) {
            changes_.push_back(wParam);
            present_.push_back(
                status_.OnDeviceChange([this](PageCaller caller, std::string_view key, const JsCallResult& r) {
                  replies_.push_back({caller.browser, std::string(key), r.retval});
                }));
          }
          return win32::DefWindowProcW(hwnd, message, wParam, lParam);
        });
    ASSERT_TRUE(watch_.Start(window_));
  }
  void TearDown() override {
    watch_.Stop();
    if (window_) win32::DestroyWindow(window_);
  }
  bool ChangesCame(std::size_t count) {
    return PumpUntil([&] { return changes_.size() >= count; });
  }

  std::optional<FakeUsbKeys> keys_;
  win32::HWND window_ = nullptr;
  CUkeyStatus status_;
  CUkeyWatch watch_;
  std::vector<win32::WPARAM> changes_;
  std::vector<bool> present_;
  std::vector<Reply> replies_;
};

TEST_F(UkeyWatchTest, PlugAndUnplugChangeThePagesAnswer) {
  status_.SetCallback("GetUkeyStatus", {7});
  const std::string drive = keys_->PlugCdRom(kJsKey);
  ASSERT_TRUE(ChangesCame(1));
  EXPECT_EQ(changes_, std::vector<win32::WPARAM>{win32::DBT_DEVICEARRIVAL});
  EXPECT_EQ(present_, std::vector<bool>{true});
  EXPECT_TRUE(replies_.empty());

  keys_->Unplug(drive);
  ASSERT_TRUE(ChangesCame(2));
  EXPECT_EQ(changes_[1], win32::DBT_DEVICEREMOVECOMPLETE);
  EXPECT_EQ(present_, (std::vector<bool>{true, false}));
  EXPECT_EQ(replies_, (std::vector<Reply>{{7, "GetUkeyStatus", "disconnect"}}));
}

TEST_F(UkeyWatchTest, EveryChangeWithoutAKeyAnswersEvenAnArrival) {
  // No page asked yet: the answer goes out with an empty key.
  keys_->PlugCdRom(kOtherDrive);
  ASSERT_TRUE(ChangesCame(1));
  status_.SetCallback("GetUkeyStatus", {3});
  keys_->PlugReader({"Generic", "Smart Card Reader", "0100", "R7"});
  ASSERT_TRUE(ChangesCame(2));
  EXPECT_EQ(replies_, (std::vector<Reply>{{0, "", "disconnect"}, {3, "GetUkeyStatus", "disconnect"}}));
}

TEST_F(UkeyWatchTest, AStoppedWatchPostsNothing) {
  watch_.Stop();
  keys_->PlugCdRom(kJsKey);
  Pump(std::chrono::milliseconds(300));
  EXPECT_TRUE(changes_.empty());
}

}  // namespace
