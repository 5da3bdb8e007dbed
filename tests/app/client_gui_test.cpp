// The client binary itself under the test's X server: against the demo front
// end it comes up and closes cleanly; a second start while an instance runs
// only asks that one to show itself; a stale PID of another program is left
// alone.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "core/paths.h"
#include "dui/ui_automation.h"
#include "support/temp_dir.h"
#include "win32/code_page.h"
#include "win32/instance_mutex.h"
#include "win32/kernel_object.h"
#include "win32/last_error.h"
#include "win32/profile.h"
#include "win32/registered_message.h"
#include "win32/window.h"

// Last: Xlib's macros would rename words of the headers above.
#include "app/client_process_support.h"
#include <X11/Xatom.h>
#include <gdk/gdk.h>

namespace {

using namespace std::chrono_literals;
using namespace client_process;

constexpr char kTitle[] = "Talvern企业网银";
constexpr wchar_t kMutexName[] = L"804DC05C-6C4F-4D76-A344-3B5B773C795C";

class ClientTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { win32::InitMainThread(); }

  void SetUp() override {
    // The client reads its shipped Set.ini beside its executable: a copy of
    // the executable in a folder of the test's own.
    client_ = folder_.File("ridor-client");
    std::filesystem::copy_file(RIDOR_CLIENT_PATH, client_);
    // With its render-process library beside it, as installed.
    const std::filesystem::path extensions = std::filesystem::path(RIDOR_CLIENT_PATH).parent_path() / "render-process";
    std::filesystem::copy(extensions, folder_.File("render-process"), std::filesystem::copy_options::recursive);
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
    TolerateGoneWindows(display_);
  }
  void TearDown() override {
    if (client_pid_ > 0 && !WaitForExit(client_pid_, 0ms)) {
      kill(client_pid_, SIGKILL);
      waitpid(client_pid_, nullptr, 0);
    }
    if (display_) XCloseDisplay(display_);
  }

  void WriteShippedSettings(const std::string& url, int timeoutTicks) {
    const std::wstring path = win32::Utf8ToWideLossy(folder_.File("Set.ini"));
    win32::WritePrivateProfileStringW(L"MainSite", L"Url", win32::Utf8ToWideLossy(url).c_str(), path);
    win32::WritePrivateProfileStringW(L"Test", L"Timeout", std::to_wstring(timeoutTicks).c_str(), path);
  }

  void StartClient() {
    client_pid_ = Spawn({client_});
    ASSERT_GT(client_pid_, 0);
  }

  // Waits until the main window is on screen (the client first places it
  // off screen, behind the loading window).
  std::optional<ClientWindow> WaitForMainWindowShown(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (auto window = FindWindow(display_, DefaultRootWindow(display_), kTitle)) {
        if (window->x >= 0 && window->y >= 0) return window;
      }
      if (WaitForExit(client_pid_, 0ms)) return std::nullopt;
      std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
  }

  testing_support::TempDir folder_;
  std::string client_;
  pid_t client_pid_ = -1;
  Display* display_ = nullptr;
};

// Pixels of the demo page's header colour inside the window.
int HeaderPixels(GdkPixbuf* shot, const ClientWindow& window) {
  const int channels = gdk_pixbuf_get_n_channels(shot);
  const int stride = gdk_pixbuf_get_rowstride(shot);
  const guchar* pixels = gdk_pixbuf_get_pixels(shot);
  int count = 0;
  for (int y = std::max(window.y, 0); y < std::min(window.y + window.height, gdk_pixbuf_get_height(shot)); ++y) {
    for (int x = std::max(window.x, 0); x < std::min(window.x + window.width, gdk_pixbuf_get_width(shot)); ++x) {
      const guchar* p = pixels + y * stride + x * channels;
      if (p[0] == 0x1f && p[1] == 0x4e && p[2] == 0x8c) ++count;
    }
  }
  return count;
}

TEST_F(ClientTest, ShowsTheDemoFrontEndAndClosesCleanly) {
  DemoServer demo;
  ASSERT_GT(demo.Port(), 0);
  // No script bridge yet: the loading window's time-out (2 s) shows the window.
  WriteShippedSettings("http://127.0.0.1:" + std::to_string(demo.Port()) + "/index.html", 20);
  StartClient();
  const std::optional<ClientWindow> window = WaitForMainWindowShown(30s);
  ASSERT_TRUE(window) << "the main window never came on screen";

  // The page paints a moment after the window moved.
  gdk_init(nullptr, nullptr);
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* shot = nullptr;
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (shot) g_object_unref(shot);
    shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
    if (shot && HeaderPixels(shot, *window) > 1000) break;
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_NE(shot, nullptr);
  std::filesystem::create_directories(RIDOR_RENDER_DIR);
  gdk_pixbuf_save(shot, RIDOR_RENDER_DIR "/client.png", "png", nullptr, nullptr);
  EXPECT_GT(HeaderPixels(shot, *window), 1000) << "the demo page is not in the window; see client.png";
  g_object_unref(shot);

  // The window manager's close: WM_CLOSE, the window goes, the loop ends.
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = window->id;
  close.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, window->id, False, NoEventMask, &close);
  XFlush(display_);
  const std::optional<int> status = WaitForExit(client_pid_, 20s);
  ASSERT_TRUE(status) << "the client did not end after WM_CLOSE";
  EXPECT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  client_pid_ = -1;
  // The instance record went with it.
  EXPECT_EQ(win32::GetPrivateProfileStringW(L"Mutex", L"PID", L"", 16, GetAppDataPath() + L"Set.ini"), L"");
}

// A loopback port that takes connections and never answers: the front end
// of a bank that is slow to answer, so that the loading window stays.
class SilentServer {
 public:
  SilentServer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 8) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
  }
  ~SilentServer() {
    for (int connection : connections_) close(connection);
    if (listener_ >= 0) close(listener_);
  }
  int Port() const { return port_; }
  // Waits for the first connection and keeps it open, unanswered.
  bool WaitForConnection(std::chrono::milliseconds timeout) {
    pollfd watch{listener_, POLLIN, 0};
    if (poll(&watch, 1, static_cast<int>(timeout.count())) != 1) return false;
    const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) return false;
    connections_.push_back(connection);
    return true;
  }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::vector<int> connections_;
};

// While the loading window waits for the front end, the main window is not
// mapped at all: placed off screen, a window manager may move it into view.
// The loading window, as every window of the client, has the client's icon.
TEST_F(ClientTest, TheMainWindowStaysUnmappedBehindTheLoadingWindow) {
  SilentServer server;
  ASSERT_GT(server.Port(), 0);
  WriteShippedSettings("http://127.0.0.1:" + std::to_string(server.Port()) + "/index.html", 600);
  StartClient();
  // The main page's request comes once the main window and its browser exist.
  ASSERT_TRUE(server.WaitForConnection(30s)) << "the client never asked for its front end";
  const Window root = DefaultRootWindow(display_);
  std::optional<ClientWindow> loading;
  // Found by its title in the desktop's window list, in the client's first
  // language.
  ASSERT_TRUE(dui::PumpUntil(
      [&] { return (loading = FindWindow(display_, root, "Talvern企业网银 - 安全启动")).has_value(); }, 10s))
      << "the loading window is not on screen";
  EXPECT_FALSE(FindWindow(display_, root, kTitle)) << "the main window is mapped";

  // Its windows carry the client's mark for the task bar: 48 x 48, a white
  // column of the building beside the shield's blue.
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(display_, loading->id, XInternAtom(display_, "_NET_WM_ICON", False), 0, 2 + 48 * 48, False,
                     XA_CARDINAL, &type, &format, &count, &after, &data);
  const auto* icon = reinterpret_cast<const unsigned long*>(data);
  ASSERT_EQ(count, 2u + 48 * 48) << "the loading window has no icon of the mark's size";
  EXPECT_EQ(icon[0], 48u);
  EXPECT_EQ(icon[1], 48u);
  const auto pixel = [&](int x, int y) { return static_cast<std::uint32_t>(icon[2 + y * 48 + x]); };
  EXPECT_EQ(pixel(24, 25) & 0xF0F0F0F0u, 0xF0F0F0F0u) << std::hex << pixel(24, 25);
  const std::uint32_t blue = pixel(20, 25);
  EXPECT_GT(blue & 0xFF, ((blue >> 16) & 0xFF) + 60) << std::hex << blue;
  XFree(data);
}

// Holds the instance mutex as a running instance would, with a window that
// hears the "show" broadcast.
class RunningInstance {
 public:
  RunningInstance() {
    mutex_ = win32::CreateMutexW(win32::TRUE_, kMutexName);
    showMessage_ = win32::RegisterWindowMessageW(L"RIdorClientTORV_Show_Message");
    window_ = win32::CreateWindowExW(0, L"instance", win32::WS_POPUP, 0, 0, 10, 10, nullptr,
                                     [this](win32::HWND hwnd, win32::UINT message, win32::WPARAM w, win32::LPARAM l) {
                                       if (message == showMessage_ && showMessage_ != 0) ++shows_;
                                       return win32::DefWindowProcW(hwnd, message, w, l);
                                     });
  }
  ~RunningInstance() {
    win32::DestroyWindow(window_);
    win32::CloseHandle(mutex_);
  }
  bool Held() const { return mutex_ != nullptr; }
  int Shows() const { return shows_; }

 private:
  win32::HANDLE mutex_ = nullptr;
  win32::UINT showMessage_ = 0;
  win32::HWND window_ = nullptr;
  int shows_ = 0;
};

TEST_F(ClientTest, ASecondStartAsksTheRunningOneToShowAndEnds) {
  RunningInstance running;
  ASSERT_TRUE(running.Held());
  WriteShippedSettings("http://127.0.0.1:9/", 20);
  StartClient();
  const std::optional<int> status = WaitForExit(client_pid_, 20s);
  ASSERT_TRUE(status) << "the second start kept running";
  client_pid_ = -1;
  EXPECT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_TRUE(dui::PumpUntil([&] { return running.Shows() >= 1; }, 30s));
}

TEST_F(ClientTest, AStalePidOfAnotherProgramIsNotKilled) {
  RunningInstance running;
  ASSERT_TRUE(running.Held());
  const pid_t sleeper = Spawn({"/bin/sleep", "30"});
  ASSERT_GT(sleeper, 0);
  win32::WritePrivateProfileStringW(L"Mutex", L"PID", std::to_wstring(sleeper).c_str(), GetAppDataPath() + L"Set.ini");
  WriteShippedSettings("http://127.0.0.1:9/", 20);
  StartClient();
  const std::optional<int> status = WaitForExit(client_pid_, 20s);
  ASSERT_TRUE(status) << "the start did not behave as with no PID recorded";
  client_pid_ = -1;
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_TRUE(IsRunning(sleeper));
  EXPECT_TRUE(dui::PumpUntil([&] { return running.Shows() >= 1; }, 30s));
  kill(sleeper, SIGKILL);
  waitpid(sleeper, nullptr, 0);
}

}  // namespace
