/*
 * Drives the Windows hook layer with real X input: XTest clicks and injected keys go to a visible
 * popup window, and each test sets a thread or low-level hook, checks what it saw and whether a
 * nonzero answer kept the event from the GTK widget. Static structs carry the captured events and
 * the hook handle between the plain hook procedures and the tests. The Print Screen check needs a
 * server where no window manager holds that key, so one test starts another in a child on such a
 * server.
 */
#include "win32/hook.h"

// gtest before Xlib, whose macros (None, Bool...) would break it.
#include "platform/win32/gui_fixture.h"
#include "support/x_client.h"
#include "win32/input.h"
#include "win32/message_loop.h"

#include <string>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace {

using namespace win32;
using testing_support::GuiTest;

class HookTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    if (IsSkipped()) return;
    // The window is at 50,50 and 200 by 200, so every screen point clicked below lands inside it.
    hwnd_ = CreateWindowExW(0, L"hook", WS_POPUP | WS_VISIBLE, 50, 50, 200, 200, nullptr, {});
    pressed_ = 0;
    g_signal_connect(GetWindowWidget(hwnd_), "button-press-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent* event, gpointer self) -> gboolean {
                       // Counts single presses only, so the extra events of a double click do not
                       // add to pressed_.
                       if (event->type == GDK_BUTTON_PRESS) ++static_cast<HookTest*>(self)->pressed_;
                       return FALSE_;
                     }),
                     this);
    gtk_widget_add_events(GetWindowWidget(hwnd_), GDK_BUTTON_PRESS_MASK);
    // Without this wait the first click could come before the window manager shows the window and
    // miss it.
    ASSERT_TRUE(PumpUntil([&] { return OnScreenUnder(150, 150); }));
  }
  void TearDown() override {
    if (hwnd_) DestroyWindow(hwnd_);
  }
  // Whether a click at (x, y) of the screen would reach the window: GTK counts
  // it mapped as soon as it asked for that, the window manager maps and places
  // it when it gets to it.
  bool OnScreenUnder(int x, int y) const {
    GdkWindow* window = gtk_widget_get_window(GetWindowWidget(hwnd_));
    return window && GDK_IS_X11_WINDOW(window) && testing_support::ShownUnder(GDK_WINDOW_XID(window), x, y);
  }
  static void Click(int x, int y) {
    Display* display = XOpenDisplay(nullptr);
    // A screen of -1 moves the pointer on the current screen; closing the connection flushes the
    // three requests.
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XCloseDisplay(display);
  }

  HWND hwnd_ = nullptr;
  int pressed_ = 0;
};

struct Seen {
  static inline std::vector<MOUSEHOOKSTRUCT> downs;
  static inline HHOOK hook = nullptr;
  static inline LRESULT answer = 0;
};

LRESULT MouseProc(int code, WPARAM message, LPARAM lParam) {
  if (code == HC_ACTION && message == WM_LBUTTONDOWN) {
    // A copy, so the test can still read it after the hook call has returned.
    Seen::downs.push_back(*reinterpret_cast<MOUSEHOOKSTRUCT*>(lParam));
    // A nonzero answer returns without passing the press on, and that is what keeps it from the
    // widget in the second round.
    if (Seen::answer) return Seen::answer;
  }
  return CallNextHookEx(Seen::hook, code, message, lParam);
}

TEST_F(HookTest, MouseHookSeesAPressOnOurWindowAndCanSwallowIt) {
  // Round 0 passes presses on and round 1 swallows them; the hook is set and removed in each
  // round.
  for (const LRESULT answer : {LRESULT{0}, LRESULT{1}}) {
    Seen::downs.clear();
    Seen::answer = answer;
    pressed_ = 0;
    Seen::hook = SetWindowsHookExW(WH_MOUSE, MouseProc, nullptr, GetCurrentThreadId());
    ASSERT_NE(Seen::hook, nullptr);
    // Far apart, so the second click is no double click.
    const POINT at = answer ? POINT{180, 60} : POINT{70, 170};
    ASSERT_TRUE(PumpUntil([&] { return OnScreenUnder(at.x, at.y); }));
    Click(at.x, at.y);
    ASSERT_TRUE(PumpUntil([] { return !Seen::downs.empty(); })) << "answer " << answer;
    // Gives a press that was passed on time to reach the widget before pressed_ is read.
    Pump(std::chrono::milliseconds(100));
    EXPECT_EQ(Seen::downs[0].hwnd, hwnd_);
    EXPECT_EQ(Seen::downs[0].pt, at);
    if (answer) {
      EXPECT_EQ(pressed_, 0) << "a swallowed press reached the widget";
    } else {
      EXPECT_GE(pressed_, 1) << "a press passed on never reached the widget";
    }
    POINT cursor;
    ASSERT_TRUE(GetCursorPos(&cursor));
    EXPECT_EQ(cursor, at);
    EXPECT_TRUE(UnhookWindowsHookEx(Seen::hook));
  }
  // The last round removed this handle already, so removing it again fails.
  EXPECT_FALSE(UnhookWindowsHookEx(Seen::hook));
}

struct KeyHookSeen {
  static inline std::vector<std::pair<WPARAM, bool>> keys;  // code, released
  static inline HHOOK hook = nullptr;
  static inline LRESULT answer = 0;
};

LRESULT KeyboardProc(int code, WPARAM key, LPARAM flags) {
  // Bit 31 of the flags is set for a key being released, so each key gives a (code, false) and
  // then a (code, true) entry.
  KeyHookSeen::keys.emplace_back(key, (static_cast<unsigned long>(flags) >> 31) != 0);
  if (KeyHookSeen::answer) return KeyHookSeen::answer;
  return CallNextHookEx(KeyHookSeen::hook, code, key, flags);
}

TEST_F(HookTest, KeyboardHookSeesKeysInOurWindowAndCanSwallowThem) {
  int widgetKeys = 0;
  GtkWidget* widget = GetWindowWidget(hwnd_);
  gtk_widget_add_events(widget, GDK_KEY_PRESS_MASK);
  g_signal_connect(widget, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer count) -> gboolean {
                     ++*static_cast<int*>(count);
                     return FALSE_;
                   }),
                   &widgetKeys);
  gtk_window_present(GTK_WINDOW(widget));
  // The keys go to the focused window, so the window is presented and the test waits until it is
  // active.
  ASSERT_TRUE(PumpUntil([&] { return gtk_window_is_active(GTK_WINDOW(widget)); }));
  for (const LRESULT answer : {LRESULT{0}, LRESULT{1}}) {
    KeyHookSeen::keys.clear();
    KeyHookSeen::answer = answer;
    widgetKeys = 0;
    KeyHookSeen::hook = SetWindowsHookExW(WH_KEYBOARD, KeyboardProc, nullptr, GetCurrentThreadId());
    ASSERT_NE(KeyHookSeen::hook, nullptr);
    keybd_event('Q', 0, 0, 0);
    keybd_event('Q', 0, KEYEVENTF_KEYUP, 0);
    keybd_event(VK_SHIFT, 0, 0, 0);
    keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
    ASSERT_TRUE(PumpUntil([] { return KeyHookSeen::keys.size() >= 4; })) << "answer " << answer;
    Pump(std::chrono::milliseconds(50));
    // Shift reaches this hook with code 0 rather than VK_SHIFT; each key comes as a press and then
    // a release.
    const std::vector<std::pair<WPARAM, bool>> expected = {{'Q', false}, {'Q', true}, {0, false}, {0, true}};
    EXPECT_EQ(KeyHookSeen::keys, expected);
    // The widget counts presses only, so Q and Shift make 2 when they are passed on.
    EXPECT_EQ(widgetKeys, answer ? 0 : 2) << "answer " << answer;
    EXPECT_TRUE(UnhookWindowsHookEx(KeyHookSeen::hook));
  }
}

TEST_F(HookTest, AsyncKeyStateFollowsInjectedKeys) {
  keybd_event(VK_SHIFT, 0, 0, 0);
  // The high bit 0x8000 is set while the key is down, with no pumping needed in between.
  EXPECT_TRUE(GetAsyncKeyState(VK_SHIFT) & 0x8000);
  keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
  EXPECT_FALSE(GetAsyncKeyState(VK_SHIFT) & 0x8000);
}

struct KeySeen {
  static inline std::vector<std::pair<WPARAM, DWORD>> events;
};

LRESULT KeyProc(int, WPARAM message, LPARAM lParam) {
  KeySeen::events.emplace_back(message, reinterpret_cast<KBDLLHOOKSTRUCT*>(lParam)->vkCode);
  // Returning 1 swallows each key, so Print does not go on past the hook.
  return 1;
}

// The check itself; runs only in the child that the next test starts on a
// server where no window manager holds the Print key.
TEST_F(HookTest, PrintScreenBlockerOnBareServer) {
  if (!std::getenv("RIDOR_BARE_X")) GTEST_SKIP() << "started by PrintScreenBlockerSeesTheKey";
  KeySeen::events.clear();
  HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, KeyProc, nullptr, 0);
  ASSERT_NE(hook, nullptr);
  keybd_event(VK_SNAPSHOT, 0, 0, 0);
  keybd_event(VK_SNAPSHOT, 0, KEYEVENTF_KEYUP, 0);
  ASSERT_TRUE(PumpUntil([] { return KeySeen::events.size() >= 2; }));
  EXPECT_EQ(KeySeen::events[0], (std::pair<WPARAM, DWORD>{WM_KEYDOWN, VK_SNAPSHOT}));
  EXPECT_EQ(KeySeen::events[1], (std::pair<WPARAM, DWORD>{WM_KEYUP, VK_SNAPSHOT}));
  EXPECT_TRUE(UnhookWindowsHookEx(hook));
  // Released again: another client can take the key now.
  void* other = testing_support::HoldPrintKey();
  // While another client holds Print, no low-level hook can be set and the call returns null.
  EXPECT_EQ(SetWindowsHookExW(WH_KEYBOARD_LL, KeyProc, nullptr, 0), nullptr);
  testing_support::ReleasePrintKey(other);
}

TEST(PrintScreenBlocker, SeesTheKeyOnAServerWhereNoOneHoldsIt) {
  if (std::getenv("RIDOR_BARE_X")) GTEST_SKIP();
  // Runs the named test in a child process on a fresh Xvfb server and reports whether the server
  // started, whether the child exited, and its exit code.
  const testing_support::BareXRun run = testing_support::RunOnBareXServer("HookTest.PrintScreenBlockerOnBareServer");
  ASSERT_TRUE(run.serverStarted) << "Xvfb did not start";
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(run.exitCode, 0);
}

TEST_F(HookTest, PrintScreenBlockerFailsWhenAnotherClientHoldsTheKey) {
  // Under the test command the window manager binds Print already; a grab of
  // our own makes sure the key is held either way.
  void* other = testing_support::HoldPrintKey();
  EXPECT_EQ(SetWindowsHookExW(WH_KEYBOARD_LL, KeyProc, nullptr, 0), nullptr);
  testing_support::ReleasePrintKey(other);
}

}  // namespace
