/*
 * Tests the window layer over GTK and X. It covers geometry in screen coordinates, the messages
 * sent on move, size and destroy, calls from other threads that run on the main thread, wrapped
 * GTK widgets, minimise, topmost and foreground as the window manager sees them, the
 * posted-message loop, regions and opacity, and an exception escaping the main loop. The fixture's
 * Make records each window it creates so TearDown destroys it.
 */
#include "win32/window.h"

#include <gdk/gdk.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/gui_fixture.h"
#include "support/temp_dir.h"
#include "win32/crash_handler.h"
#include "win32/message_loop.h"

// After gtest: Xlib's macros would break it.
#include <X11/Xatom.h>
#include <gdk/gdkx.h>

namespace {

using namespace win32;
using testing_support::GuiTest;

class WindowTest : public GuiTest {
 protected:
  void TearDown() override {
    // A window the test already destroyed just makes DestroyWindow return FALSE, as the destroy
    // test shows.
    for (HWND hwnd : windows_) DestroyWindow(hwnd);
  }
  // The default rectangle {100, 100, 400, 300} gives a 300×200 top-level window. An empty proc
  // means default handling.
  HWND Make(DWORD style, DWORD exStyle = 0, WNDPROC proc = {}, HWND parent = nullptr, RECT rc = {100, 100, 400, 300}) {
    HWND hwnd =
        CreateWindowExW(exStyle, L"test", style, rc.left, rc.top, rc.Width(), rc.Height(), parent, std::move(proc));
    windows_.push_back(hwnd);
    return hwnd;
  }
  static GdkWindowState StateOf(HWND hwnd) {
    GdkWindow* window = gtk_widget_get_window(GetWindowWidget(hwnd));
    // A widget not yet realised has no GdkWindow, so its state reads as empty.
    return window ? gdk_window_get_state(window) : GdkWindowState{};
  }
  // The window manager's own record of a state (_NET_WM_STATE).
  static bool HasNetState(HWND hwnd, const char* state) {
    GdkWindow* window = gtk_widget_get_window(GetWindowWidget(hwnd));
    Display* display = GDK_WINDOW_XDISPLAY(window);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Reads up to 64 longs of _NET_WM_STATE as atoms. If the property is absent, count stays 0 and
    // data may be null, so the result is false.
    XGetWindowProperty(display, GDK_WINDOW_XID(window), XInternAtom(display, "_NET_WM_STATE", False), 0, 64, False,
                       XA_ATOM, &type, &format, &count, &after, &data);
    const Atom wanted = XInternAtom(display, state, False);
    bool found = false;
    for (unsigned long i = 0; i < count; ++i) found |= reinterpret_cast<Atom*>(data)[i] == wanted;
    if (data) XFree(data);
    return found;
  }
  std::vector<HWND> windows_;
};

TEST_F(WindowTest, MovedToNegativeCoordinatesReportsThemBack) {
  HWND hwnd = Make(WS_POPUP | WS_VISIBLE);
  // A size of 1202×802 placed at (-1202, -802) ends exactly at (0, 0).
  ASSERT_TRUE(MoveWindow(hwnd, -1202, -802, 1202, 802, FALSE_));
  RECT rc;
  ASSERT_TRUE(GetWindowRect(hwnd, &rc));
  EXPECT_EQ(rc, (RECT{-1202, -802, 0, 0}));
  // Still so after the window manager has had its say.
  Pump(std::chrono::milliseconds(300));
  ASSERT_TRUE(GetWindowRect(hwnd, &rc));
  EXPECT_EQ(rc, (RECT{-1202, -802, 0, 0}));
}

TEST_F(WindowTest, MoveSendsMoveAndSizeMessages) {
  std::vector<UINT> seen;
  HWND hwnd = Make(WS_POPUP, 0, [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_MOVE || m == WM_SIZE) seen.push_back(m);
    return DefWindowProcW(h, m, w, l);
  });
  MoveWindow(hwnd, 10, 10, 320, 200, TRUE_);
  MoveWindow(hwnd, 20, 20, 320, 200, TRUE_);
  // The first move changes both position (100,100 to 10,10) and size (300×200 to 320×200), so it
  // sends WM_MOVE then WM_SIZE. The second move changes only the position, so it sends WM_MOVE
  // alone.
  EXPECT_EQ(seen, (std::vector<UINT>{WM_MOVE, WM_SIZE, WM_MOVE}));
}

TEST_F(WindowTest, CallFromAnotherThreadRunsOnTheMainThread) {
  DWORD handledOn = 0;
  const DWORD mainThread = GetCurrentThreadId();
  HWND hwnd = Make(WS_POPUP, 0, [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_SIZE) handledOn = GetCurrentThreadId();
    return DefWindowProcW(h, m, w, l);
  });
  BOOL moved = FALSE_;
  RECT rc{};
  std::thread worker([&] {
    moved = MoveWindow(hwnd, 5, 6, 70, 80, FALSE_);
    GetWindowRect(hwnd, &rc);
  });
  // The main thread keeps its loop running, as it does in the program.
  ASSERT_TRUE(PumpUntil([&] { return rc.right != 0; }));
  worker.join();
  EXPECT_TRUE(moved);
  EXPECT_EQ(rc, (RECT{5, 6, 75, 86}));
  // WM_SIZE must have been handled on the main thread, not the worker.
  EXPECT_EQ(handledOn, mainThread);
}

TEST_F(WindowTest, DestroySendsDestroyThenTheFinalMessageAndDestroysChildren) {
  std::vector<std::pair<char, UINT>> seen;
  auto record = [&](char who) {
    return [&, who](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      if (m == WM_DESTROY || m == WM_NCDESTROY) seen.emplace_back(who, m);
      return DefWindowProcW(h, m, w, l);
    };
  };
  HWND parent = CreateWindowExW(0, L"p", WS_POPUP, 0, 0, 200, 200, nullptr, record('p'));
  HWND child = CreateWindowExW(0, L"c", WS_CHILD, 10, 10, 50, 50, parent, record('c'));
  ASSERT_TRUE(IsWindow(child));
  EXPECT_TRUE(DestroyWindow(parent));
  EXPECT_FALSE(IsWindow(parent));
  EXPECT_FALSE(IsWindow(child));
  // The parent hears WM_DESTROY first and WM_NCDESTROY last, with the child's pair in between.
  EXPECT_EQ(seen, (std::vector<std::pair<char, UINT>>{
                      {'p', WM_DESTROY}, {'c', WM_DESTROY}, {'c', WM_NCDESTROY}, {'p', WM_NCDESTROY}}));
  // Destroying a handle that is already gone returns FALSE.
  EXPECT_FALSE(DestroyWindow(parent));
}

TEST_F(WindowTest, ChildRectIsReportedInScreenCoordinates) {
  HWND parent = Make(WS_POPUP, 0, {}, nullptr, {100, 50, 500, 450});
  HWND child = CreateWindowExW(0, L"c", WS_CHILD | WS_VISIBLE, 10, 20, 30, 40, parent, {});
  RECT rc;
  ASSERT_TRUE(GetWindowRect(child, &rc));
  // The child at (10, 20) inside a parent at (100, 50) sits at (110, 70). Its 30×40 size ends it
  // at (140, 110).
  EXPECT_EQ(rc, (RECT{110, 70, 140, 110}));
}

TEST_F(WindowTest, WrappedWidgetFollowsMoveAndParentChanges) {
  HWND parent = Make(WS_POPUP | WS_VISIBLE);
  GtkWidget* label = gtk_label_new("view");
  HWND view = CreateWidgetWindow(parent, label, {1, 1, 101, 51});
  ASSERT_TRUE(IsWindow(view));
  EXPECT_EQ(GetWindowWidget(view), label);
  // The wrapped widget is placed in the parent's container.
  EXPECT_EQ(gtk_widget_get_parent(label), GetWindowContainer(parent));
  MoveWindow(view, 5, 5, 200, 100, TRUE_);
  int w = 0, h = 0;
  // MoveWindow on a wrapped window sets the widget's size request to the new width and height.
  gtk_widget_get_size_request(label, &w, &h);
  EXPECT_EQ(w, 200);
  EXPECT_EQ(h, 100);
  // SetParent returns the old parent. Moving the window to the desktop leaves GetParent null and
  // takes the label out of the parent's container.
  EXPECT_EQ(SetParent(view, GetDesktopWindow()), parent);
  EXPECT_EQ(GetParent(view), nullptr);
  EXPECT_NE(gtk_widget_get_parent(label), GetWindowContainer(parent));
  HWND other = Make(WS_POPUP);
  // The previous parent is now reported as the desktop handle.
  EXPECT_EQ(SetParent(view, other), GetDesktopWindow());
  EXPECT_EQ(gtk_widget_get_parent(label), GetWindowContainer(other));
  ShowWindow(view, SW_HIDE);
  EXPECT_FALSE(gtk_widget_get_visible(label));
  EXPECT_TRUE(DestroyWindow(view));
}

TEST_F(WindowTest, MinimiseAndRestoreReachTheWindowManager) {
  std::vector<WPARAM> sizes;
  HWND hwnd = Make(WS_POPUP | WS_VISIBLE, 0, [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_SIZE) sizes.push_back(w);
    return DefWindowProcW(h, m, w, l);
  });
  // Waits for the map before minimising, so the request reaches a window the window manager knows.
  ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(GetWindowWidget(hwnd)); }));
  SendMessageW(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  // IsIconic turns true at once. The window manager's iconified state follows only later.
  EXPECT_TRUE(IsIconic(hwnd));
  ASSERT_TRUE(PumpUntil([&] { return (StateOf(hwnd) & GDK_WINDOW_STATE_ICONIFIED) != 0; }));
  ShowWindow(hwnd, SW_RESTORE);
  EXPECT_FALSE(IsIconic(hwnd));
  ASSERT_TRUE(PumpUntil([&] { return (StateOf(hwnd) & GDK_WINDOW_STATE_ICONIFIED) == 0; }));
  // At least one WM_SIZE must have carried SIZE_MINIMIZED.
  EXPECT_NE(std::find(sizes.begin(), sizes.end(), SIZE_MINIMIZED), sizes.end());
}

TEST_F(WindowTest, TopMostReachesTheWindowManager) {
  HWND hwnd = Make(WS_POPUP | WS_VISIBLE);
  ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(GetWindowWidget(hwnd)); }));
  SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // Topmost shows as _NET_WM_STATE_ABOVE in the window manager's record, and NOTOPMOST removes it.
  ASSERT_TRUE(PumpUntil([&] { return HasNetState(hwnd, "_NET_WM_STATE_ABOVE"); }));
  SetWindowPos(hwnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ASSERT_TRUE(PumpUntil([&] { return !HasNetState(hwnd, "_NET_WM_STATE_ABOVE"); }));
}

TEST_F(WindowTest, ForegroundFollowsSetForegroundWindow) {
  HWND first = Make(WS_POPUP | WS_VISIBLE, 0, {}, nullptr, {0, 0, 200, 200});
  HWND second = Make(WS_POPUP | WS_VISIBLE, 0, {}, nullptr, {300, 0, 500, 200});
  SetForegroundWindow(first);
  ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == first; }));
  SetForegroundWindow(second);
  ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == second; }));
}

TEST_F(WindowTest, CloseCommandDestroysThroughTheDefaultHandling) {
  HWND hwnd = Make(WS_POPUP);
  // The default handling of SC_CLOSE destroys the window before SendMessageW returns.
  SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(WindowTest, PostedMessagesReachTheMainThreadLoopAndQuitEndsIt) {
  std::vector<int> seen;
  HWND hwnd = Make(WS_POPUP, 0, [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_APP + 1) {
      seen.push_back(static_cast<int>(w));
      // The third post ends the loop, and RunMessageLoop returns the code 9 given to
      // PostQuitMessage.
      if (w == 3) PostQuitMessage(9);
      return 0;
    }
    return DefWindowProcW(h, m, w, l);
  });
  std::thread poster([hwnd] {
    // Posts from a thread other than the main one arrive in order 1, 2, 3.
    for (WPARAM i = 1; i <= 3; ++i) PostMessageW(hwnd, WM_APP + 1, i, 0);
  });
  EXPECT_EQ(RunMessageLoop(), 9);
  poster.join();
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

// A window procedure posting to a window of its own thread (the main
// thread, inside a dispatch of its loop) gets the message in a next round of
// the loop, even one that blocks: the queue's source asks for it before the
// loop waits, with no wake-up of the loop needed.
TEST_F(WindowTest, APostFromTheMainLoopsOwnDispatchIsTakenWithoutAWakeUp) {
  std::vector<int> seen;
  HWND hwnd = Make(WS_POPUP, 0, [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_APP + 1) {
      seen.push_back(static_cast<int>(w));
      // Each dispatch posts the next value until 3, all from inside the main loop's dispatch.
      if (w < 3) PostMessageW(h, WM_APP + 1, w + 1, 0);
      return 0;
    }
    return DefWindowProcW(h, m, w, l);
  });
  // Only against a hang: the loop below blocks until something is dispatched.
  bool gaveUp = false;
  // Sets gaveUp after 10 s and removes itself.
  const guint guard = g_timeout_add_seconds(
      10, +[](gpointer flag) -> gboolean { return *static_cast<bool*>(flag) = true, G_SOURCE_REMOVE; }, &gaveUp);
  ASSERT_TRUE(PostMessageW(hwnd, WM_APP + 1, 1, 0));
  while (seen.size() < 3 && !gaveUp) g_main_context_iteration(nullptr, TRUE);
  // The guard is removed only while it still exists. Once it has fired it has already removed
  // itself.
  if (!gaveUp) g_source_remove(guard);
  EXPECT_FALSE(gaveUp);
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

// The desktop's handle is no window's: whatever number a window gets, its
// rectangle is its own, never the monitor's.
TEST_F(WindowTest, NoWindowHasTheDesktopsHandle) {
  // Each of the 12 windows gets its own rectangle. For example, i = 3 gives {13, 23, 116, 89}.
  for (int i = 0; i < 12; ++i) {
    const RECT place{10 + i, 20 + i, 110 + 2 * i, 80 + 3 * i};
    const HWND hwnd = Make(WS_POPUP, 0, {}, nullptr, place);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_NE(hwnd, GetDesktopWindow()) << i;
    RECT rect;
    ASSERT_TRUE(GetWindowRect(hwnd, &rect));
    EXPECT_EQ(rect, place) << i;
  }
}

TEST_F(WindowTest, WorkAreaAndDpiScaleAreSane) {
  RECT area;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, &area));
  EXPECT_GT(area.Width(), 0);
  EXPECT_GT(area.Height(), 0);
  // The scale is never below 1.0.
  EXPECT_GE(GetDpiScale(), 1.0);
}

TEST_F(WindowTest, RoundRegionAndOpacityApply) {
  HWND hwnd = Make(WS_POPUP | WS_VISIBLE);
  EXPECT_TRUE(SetWindowRgn(hwnd, RoundRectRgn{{0, 0, 301, 201}, 3, 3}, TRUE_));
  EXPECT_TRUE(SetLayeredWindowAttributes(hwnd, 0, 140, LWA_ALPHA));
  // 140 of 255 is about 0.549, within 0.01.
  EXPECT_NEAR(gtk_widget_get_opacity(GetWindowWidget(hwnd)), 140 / 255.0, 0.01);
  // std::nullopt clears the region.
  EXPECT_TRUE(SetWindowRgn(hwnd, std::nullopt, TRUE_));
}

// An exception that a source of the main loop lets out arrives at the loop
// through GLib's frames and ends the process there, naming the loop; it
// never returns from RunMessageLoop. In a child made before GTK starts, so
// the child owns its own X connection.
TEST(MainLoop, AnExceptionThatReachesTheMainLoopEndsTheProcessNamingTheLoop) {
  // Skips when there is no X display to connect to.
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
  if (gdk_display_get_default()) GTEST_SKIP() << "GTK already runs in this process";
  testing_support::TempDir dir;
  // Static so the hook's lambda, which captures nothing, can reach the path.
  static std::string reportPath;
  reportPath = dir.File("escape");
  const pid_t child = fork();
  if (child == 0) {
    // The expected abort must not leave a core file.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    SetEscapedExceptionHook(
        [](const char* place, const char* what) noexcept { std::ofstream(reportPath) << place << ": " << what; });
    InitMainThread();
    // The idle callback throws out of a GLib source.
    g_idle_add([](gpointer) -> gboolean { throw std::runtime_error("thrown on purpose"); }, nullptr);
    RunMessageLoop();
    // Reached only if RunMessageLoop returns. Then the child exits normally and the SIGABRT check
    // fails.
    _exit(0);
  }
  int status = 0;
  // Polls up to 1000 × 10 ms = 10 s. On the last round the child is killed and the test fails.
  for (int i = 0; i < 1000 && waitpid(child, &status, WNOHANG) != child; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (i == 999) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      FAIL() << "the child hung";
    }
  }
  // The child must end through SIGABRT, not a normal exit.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status;
  EXPECT_EQ(testing_support::ReadFile(reportPath), "the main thread's message loop: thrown on purpose");
}

}  // namespace
