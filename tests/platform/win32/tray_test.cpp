/*
 * Tests Shell_NotifyIconW against a fake XEmbed tray. It covers adding, modifying and deleting an
 * icon, how pointer clicks on the icon become callback messages to the owner window, balloon
 * notices, and calls made from a worker thread. The fixture builds a message-only owner whose
 * procedure records the lParam of each callback for icon 7, and a 16×16 icon made from a pixbuf.
 * TearDown removes the icon before freeing what it uses.
 */
#include "win32/tray.h"

// gtest before Xlib, whose macros (None, Bool...) would break it.
#include "platform/win32/gui_fixture.h"
#include "win32/message_loop.h"

#include "platform/win32/fake_xembed_tray.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

using namespace win32;
using testing_support::FakeTray;
using testing_support::GuiTest;

// The callback message the owner expects. Its lParam carries the mouse or balloon notice.
constexpr UINT kTrayCallback = WM_USER + 1;

// Opens a display connection of its own and moves the pointer with XTest, where screen -1 means
// the current screen. It then presses and releases the button the given number of times. Closing
// the connection flushes the fake events.
void Click(POINT at, unsigned button, int times = 1) {
  Display* display = XOpenDisplay(nullptr);
  XTestFakeMotionEvent(display, -1, at.x, at.y, CurrentTime);
  for (int i = 0; i < times; ++i) {
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
  }
  XCloseDisplay(display);
}

class TrayTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    if (IsSkipped()) return;
    owner_ = CreateWindowExW(0, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, [this](HWND, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      // Only callbacks for this icon's identifier are recorded.
      if (m == kTrayCallback && w == kIconId) notices_.push_back(static_cast<UINT>(l));
      return 0;
    });
    data_.hWnd = owner_;
    data_.uID = kIconId;
    data_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data_.uCallbackMessage = kTrayCallback;
    // A 16×16 RGBA pixbuf in one colour is the icon's source. It lives until TearDown.
    pixbuf_ = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 16, 16);
    gdk_pixbuf_fill(pixbuf_, 0x3366ccff);
    data_.hIcon = CreateIconFromPixbuf(pixbuf_);
    data_.szTip = L"Tray test";
  }
  void TearDown() override {
    // owner_ stays null when SetUp skipped, so then nothing is freed. NIM_DELETE is attempted even
    // if the test already removed the icon.
    if (owner_) {
      Shell_NotifyIconW(NIM_DELETE, &data_);
      DestroyIcon(data_.hIcon);
      g_object_unref(pixbuf_);
      DestroyWindow(owner_);
    }
  }
  // Pumps until the notice has been recorded at any position in notices_.
  bool Saw(UINT notice) {
    return PumpUntil([&] { return std::find(notices_.begin(), notices_.end(), notice) != notices_.end(); });
  }

  static constexpr UINT kIconId = 7;
  HWND owner_ = nullptr;
  GdkPixbuf* pixbuf_ = nullptr;
  NOTIFYICONDATAW data_;
  std::vector<UINT> notices_;
};

// The test display has no tray and the test process no session bus, so no
// StatusNotifierWatcher either: adding fails cleanly, as on Windows without a
// taskbar.
TEST_F(TrayTest, WithoutATrayAddingFails) {
  // With no tray, add, modify and delete all fail.
  EXPECT_FALSE(IsTrayAvailable());
  EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &data_));
  EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &data_));
  EXPECT_FALSE(Shell_NotifyIconW(NIM_DELETE, &data_));
}

TEST_F(TrayTest, ClicksOnTheIconReachTheOwnerAsMouseMessages) {
  FakeTray tray;
  ASSERT_TRUE(IsTrayAvailable());
  ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &data_));
  // The same owner and identifier may be added only once.
  EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &data_)) << "the same icon twice";
  ASSERT_TRUE(PumpUntil([&] { return tray.IconShown(); }));

  struct Case {
    unsigned button;
    int times;
    std::vector<UINT> expected;
  } cases[] = {
      {1, 1, {WM_LBUTTONDOWN, WM_LBUTTONUP}},
      {3, 1, {WM_RBUTTONDOWN, WM_RBUTTONUP}},
      {1, 2, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONUP}},
  };
  for (const auto& c : cases) {
    notices_.clear();
    Click(tray.IconCenter(), c.button, c.times);
    // After the expected count arrives, 50 ms more lets any extra message show in the comparison.
    EXPECT_TRUE(PumpUntil([&] { return notices_.size() >= c.expected.size(); }));
    Pump(std::chrono::milliseconds(50));
    EXPECT_EQ(notices_, c.expected) << "button " << c.button << " x" << c.times;
    Pump(std::chrono::milliseconds(600));  // no double click across cases
  }

  // NIM_MODIFY with a callback message of 0 now.
  NOTIFYICONDATAW quiet = data_;
  // Only NIF_MESSAGE is set, so the icon and tip stay as they were. WM_APP + 9 is not the message
  // the owner records, so the click below must record nothing.
  quiet.uFlags = NIF_MESSAGE;
  quiet.uCallbackMessage = WM_APP + 9;
  EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &quiet));
  notices_.clear();
  Click(tray.IconCenter(), 1);
  Pump(std::chrono::milliseconds(200));
  EXPECT_TRUE(notices_.empty()) << "the callback message changed";

  EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data_));
  // The icon is already gone, so a second delete fails.
  EXPECT_FALSE(Shell_NotifyIconW(NIM_DELETE, &data_));
}

// Returns the last mapped top-level widget named "tray-balloon", or null. It frees the list, not
// the widgets.
GtkWidget* FindBalloon() {
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* l = windows; l; l = l->next) {
    auto* widget = GTK_WIDGET(l->data);
    if (std::string(gtk_widget_get_name(widget)) == "tray-balloon" && gtk_widget_get_mapped(widget)) {
      found = widget;
    }
  }
  g_list_free(windows);
  return found;
}

TEST_F(TrayTest, BalloonReportsShowClickAndHide) {
  FakeTray tray;
  ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &data_));
  NOTIFYICONDATAW info = data_;
  info.uFlags = NIF_INFO;
  info.szInfoTitle = L"Update";
  info.szInfo = L"A new version is ready.";
  info.dwInfoFlags = NIIF_INFO;
  // A modify with NIF_INFO shows the balloon and reports NIN_BALLOONSHOW to the owner.
  ASSERT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &info));
  ASSERT_TRUE(Saw(NIN_BALLOONSHOW));
  GtkWidget* balloon = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (balloon = FindBalloon()) != nullptr; }));
  // Gives the balloon time to be placed before its origin is read.
  Pump(std::chrono::milliseconds(100));
  int x = 0;
  int y = 0;
  gdk_window_get_origin(gtk_widget_get_window(balloon), &x, &y);
  // Clicks 10 px inside the balloon's top-left corner, which reports NIN_BALLOONUSERCLICK and
  // closes it.
  Click({x + 10, y + 10}, 1);
  ASSERT_TRUE(Saw(NIN_BALLOONUSERCLICK));
  EXPECT_TRUE(PumpUntil([] { return FindBalloon() == nullptr; }));

  // Shown again, then the icon goes: the balloon goes with it.
  notices_.clear();
  ASSERT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &info));
  ASSERT_TRUE(Saw(NIN_BALLOONSHOW));
  // Deleting the icon while its balloon shows reports NIN_BALLOONHIDE and unmaps the balloon.
  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data_));
  EXPECT_TRUE(Saw(NIN_BALLOONHIDE));
  EXPECT_EQ(FindBalloon(), nullptr);
}

TEST_F(TrayTest, CallsFromAWorkerThreadRunOnTheMainThread) {
  FakeTray tray;
  std::atomic<BOOL> added{FALSE_};
  // The worker's call completes on the main thread, so the main thread pumps until the result
  // arrives and only then joins.
  std::thread worker([&] { added = Shell_NotifyIconW(NIM_ADD, &data_); });
  ASSERT_TRUE(PumpUntil([&] { return added.load() != FALSE_; }));
  worker.join();
  // This second add fails, which shows the worker's add took effect.
  EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &data_));
}

}  // namespace
