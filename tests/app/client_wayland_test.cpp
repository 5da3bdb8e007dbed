// The client binary on a Wayland desktop: a compositor of the test's own
// (weston on its headless back end) in the test's private runtime folder.
// Where the session offers XWayland, the client opens its windows there, so
// what the window layer does over X11 reaches them: a second start's "show"
// broadcast, keys typed through the X server. Where no X server can be
// reached, the start ends at once with one line that says why.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/paths.h"
#include "support/daemon_process.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "win32/code_page.h"
#include "win32/profile.h"

// Last: Xlib's macros would rename words of the headers above.
#include "app/client_process_support.h"
#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using namespace std::chrono_literals;
using namespace client_process;

constexpr char kTitle[] = "Talvern企业网银";
constexpr char kWaylandSocket[] = "wayland-ridor";

// Sets or removes an environment variable for the life of the object.
class EnvVariable {
 public:
  EnvVariable(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    if (const char* previous = std::getenv(name_.c_str())) previous_ = previous;
    Apply(value);
  }
  ~EnvVariable() { Apply(previous_); }
  EnvVariable(const EnvVariable&) = delete;
  EnvVariable& operator=(const EnvVariable&) = delete;

 private:
  void Apply(const std::optional<std::string>& value) {
    if (value) {
      setenv(name_.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  std::string name_;
  std::optional<std::string> previous_;
};

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The first line of `path` that holds only a number, or -1 while there is none.
int NumberLine(const std::string& path) {
  std::istringstream lines(ReadText(path));
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) return std::stoi(line);
  }
  return -1;
}

// Polls `find` until it gives a value or `timeout` passes.
template <class Find>
auto Poll(Find find, std::chrono::milliseconds timeout) -> decltype(find()) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (auto found = find()) return found;
    if (std::chrono::steady_clock::now() >= deadline) return {};
    std::this_thread::sleep_for(20ms);
  }
}

// A Wayland desktop session: weston listening in the test's private
// XDG_RUNTIME_DIR, with or without XWayland.
//
// Weston's headless back end has no seat, and its X window manager keeps the
// X focus where the seat's keyboard focus is (it puts back any other), so no
// window there is given the keyboard. A session that types therefore runs
// weston on its X11 back end instead, inside an Xvfb of its own that stands
// for the machine's screen and keyboard: that back end gives weston a seat
// with a keyboard, as on a real desktop, and weston activates a window that
// maps.
class WestonSession {
 public:
  enum class XWayland { On, Off };
  enum class Seat { Headless, Keyboard };

  WestonSession(XWayland xwayland, Seat seat) {
    const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
    log_ = runtime + "/weston.log";
    std::filesystem::remove(log_);
    // A desktop without a panel: nothing of weston's own lies over the
    // windows or starts programs when clicked.
    const std::string config = runtime + "/weston.ini";
    testing_support::WriteFile(config, "[core]\nidle-time=0\n[shell]\npanel-position=none\nlocking=false\n");
    std::vector<std::string> argv = {"/usr/bin/weston", "--config=" + config, std::string("--socket=") + kWaylandSocket,
                                     "--log=" + log_,   "--width=1600",       "--height=1000"};
    std::vector<std::string> environment;
    if (seat == Seat::Keyboard) {
      const std::string xvfbLog = runtime + "/xvfb.log";
      std::filesystem::remove(xvfbLog);
      xvfb_.Start({"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"}, xvfbLog);
      const std::optional<int> screen = Poll(
          [&]() -> std::optional<int> {
            const int number = NumberLine(xvfbLog);
            return number >= 0 ? std::optional<int>(number) : std::nullopt;
          },
          20s);
      if (!screen) return;
      argv.push_back("--backend=x11-backend.so");
      environment.push_back("DISPLAY=:" + std::to_string(*screen));
    } else {
      argv.push_back("--backend=headless-backend.so");
    }
    if (xwayland == XWayland::On) argv.push_back("--xwayland");
    weston_.Start(argv, runtime + "/weston.out", environment);
    if (!weston_.WaitForSocket(runtime + "/" + kWaylandSocket, 20s)) return;
    if (xwayland == XWayland::Off) {
      started_ = true;
      return;
    }
    // Weston picks a free X display itself and names it in its log; it
    // starts XWayland on the first connection.
    constexpr std::string_view kListening = "xserver listening on display ";
    xDisplay_ = Poll(
                    [&]() -> std::optional<std::string> {
                      const std::string log = ReadText(log_);
                      const std::size_t at = log.find(kListening);
                      if (at == std::string::npos) return std::nullopt;
                      const std::size_t from = at + kListening.size();
                      return log.substr(from, log.find('\n', from) - from);
                    },
                    20s)
                    .value_or("");
    started_ = !xDisplay_.empty();
  }

  bool Started() const { return started_; }
  // ":N" of its XWayland server.
  const std::string& XDisplay() const { return xDisplay_; }
  std::string Log() const { return ReadText(log_); }

 private:
  testing_support::DaemonProcess xvfb_;
  testing_support::DaemonProcess weston_;
  std::string log_;
  std::string xDisplay_;
  bool started_ = false;
};

// The client's daily logs, all of them in one text.
std::string ClientLog() {
  std::string text;
  const std::filesystem::path folder = win32::WideToUtf8(GetAppDataPath());
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().filename().string().starts_with("testlog_client")) text += ReadText(entry.path());
  }
  return text;
}

// A copy of the client in a folder of the test's own, as installed: the
// shipped Set.ini it reads lies beside its executable.
class InstalledClient {
 public:
  InstalledClient() {
    path_ = folder_.File("ridor-client");
    std::filesystem::copy_file(RIDOR_CLIENT_PATH, path_);
    const std::filesystem::path extensions = std::filesystem::path(RIDOR_CLIENT_PATH).parent_path() / "render-process";
    std::filesystem::copy(extensions, folder_.File("render-process"), std::filesystem::copy_options::recursive);
  }
  const std::string& Path() const { return path_; }
  void WriteShippedSettings(const std::string& url, int timeoutTicks) const {
    const std::wstring path = win32::Utf8ToWideLossy(folder_.File("Set.ini"));
    win32::WritePrivateProfileStringW(L"MainSite", L"Url", win32::Utf8ToWideLossy(url).c_str(), path);
    win32::WritePrivateProfileStringW(L"Test", L"Timeout", std::to_wstring(timeoutTicks).c_str(), path);
  }

 private:
  testing_support::TempDir folder_;
  std::string path_;
};

// Clients started by a test, ended with it.
class Clients {
 public:
  ~Clients() {
    for (pid_t pid : pids_) {
      if (!WaitForExit(pid, 0ms)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    }
  }
  pid_t Start(const std::string& path, OutputPipes pipes = {}) {
    const pid_t pid = Spawn({path}, pipes);
    if (pid > 0) pids_.push_back(pid);
    return pid;
  }
  // The exit status; the process is no longer this object's.
  std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds timeout) {
    const std::optional<int> status = client_process::WaitForExit(pid, timeout);
    if (status) std::erase(pids_, pid);
    return status;
  }

 private:
  std::vector<pid_t> pids_;
};

long WindowPid(Display* display, Window window) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long pid = 0;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type,
                         &format, &count, &after, &data) == Success &&
      data && count == 1) {
    pid = *reinterpret_cast<long*>(data);
  }
  if (data) XFree(data);
  return pid;
}

// Whether `inner` is `outer` or lies inside it.
bool IsWithin(Display* display, Window inner, Window outer) {
  for (Window window = inner; window != 0 && window != PointerRoot;) {
    if (window == outer) return true;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return false;
    if (children) XFree(children);
    if (window == root) return false;
    window = parent;
  }
  return false;
}

template <WestonSession::Seat kSeat>
class WaylandSessionTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/weston")) << "weston is missing: tools/deps installs it";
    ASSERT_TRUE(weston_.Started()) << "weston with XWayland did not start:\n" << weston_.Log();
    // The session as a Wayland desktop with XWayland sets it for its programs.
    display_env_.emplace("DISPLAY", weston_.XDisplay());
    wayland_env_.emplace("WAYLAND_DISPLAY", kWaylandSocket);
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr) << "XWayland on " << weston_.XDisplay() << " cannot be reached";
    TolerateGoneWindows(display_);
  }
  void TearDown() override {
    if (display_) XCloseDisplay(display_);
  }

  // Waits until the main window is on screen: the client first places it
  // off screen, behind the loading window.
  std::optional<ClientWindow> WaitForMainWindowShown(pid_t client, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      // The window counts once it is placed and carries the owner's
      // process id, which GDK sets while the window is being shown.
      if (auto window = FindWindow(display_, DefaultRootWindow(display_), kTitle)) {
        if (window->x >= 0 && window->y >= 0 && WindowPid(display_, window->id) != 0) return window;
      }
      if (!IsRunning(client)) return std::nullopt;
      std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
  }

  // A click, through XWayland, into the middle of the main window where it
  // is now (weston places it after it was mapped): the page's view takes the
  // keyboard from a click. True once the window has the X focus, which
  // weston's seat gave it.
  bool ClickIntoMainWindow() {
    const std::optional<ClientWindow> window = FindWindow(display_, DefaultRootWindow(display_), kTitle);
    if (!window) return false;
    const int x = window->x + window->width / 2;
    const int y = window->y + window->height / 2;
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XSync(display_, False);
    std::this_thread::sleep_for(50ms);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XSync(display_, False);
    std::this_thread::sleep_for(50ms);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
    return dui::PumpUntil([&] { return FocusWithin(window->id); }, 300ms);
  }

  // Whether the page in the main window asked to be shown, through its
  // script object: it was loaded from the configured front end.
  static bool PageAskedToBeShown() { return ClientLog().find("Function name: ShowMainPage") != std::string::npos; }

  bool FocusWithin(Window window) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    return IsWithin(display_, focus, window);
  }

  WestonSession weston_{WestonSession::XWayland::On, kSeat};
  std::optional<EnvVariable> display_env_;
  std::optional<EnvVariable> wayland_env_;
  Display* display_ = nullptr;
  InstalledClient client_;
  Clients clients_;
};

// A desktop nobody types on: weston headless.
using HeadlessWaylandTest = WaylandSessionTest<WestonSession::Seat::Headless>;
// A desktop with a keyboard and a pointer.
using WaylandDesktopTest = WaylandSessionTest<WestonSession::Seat::Keyboard>;

TEST_F(HeadlessWaylandTest, OpensItsWindowsOnXWaylandAndShowsTheDemoFrontEnd) {
  DemoServer demo;
  ASSERT_GT(demo.Port(), 0);
  client_.WriteShippedSettings("http://127.0.0.1:" + std::to_string(demo.Port()) + "/index.html", 20);
  // Even where the session asks GTK for its Wayland back end.
  const EnvVariable gdkBackend("GDK_BACKEND", "wayland");
  const pid_t client = clients_.Start(client_.Path());
  ASSERT_GT(client, 0);
  const std::optional<ClientWindow> window = WaitForMainWindowShown(client, 30s);
  ASSERT_TRUE(window) << "no main window on XWayland; the client's log:\n" << ClientLog();
  // An X11 window of XWayland that belongs to this client, not a window of
  // the compositor's own protocol.
  EXPECT_EQ(WindowPid(display_, window->id), client);
  EXPECT_TRUE(dui::PumpUntil(PageAskedToBeShown, 20s)) << "the demo page did not load; the client's log:\n"
                                                       << ClientLog();

  // The window manager's close ends the client as on an X11 desktop.
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = window->id;
  close.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  // The window takes no close until the page's show request has reached it,
  // and the log line the test waited for comes a moment earlier: the close
  // is repeated, as a user clicks again.
  std::optional<int> status;
  for (int tries = 0; tries < 20 && !status; ++tries) {
    XSendEvent(display_, window->id, False, NoEventMask, &close);
    XFlush(display_);
    status = clients_.WaitForExit(client, 1s);
  }
  ASSERT_TRUE(status) << "the client did not end after WM_CLOSE";
  EXPECT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

TEST_F(HeadlessWaylandTest, ASecondStartReachesTheRunningInstance) {
  DemoServer demo;
  ASSERT_GT(demo.Port(), 0);
  client_.WriteShippedSettings("http://127.0.0.1:" + std::to_string(demo.Port()) + "/index.html", 20);
  const pid_t first = clients_.Start(client_.Path());
  ASSERT_GT(first, 0);
  const std::optional<ClientWindow> window = WaitForMainWindowShown(first, 30s);
  ASSERT_TRUE(window) << "no main window on XWayland; the client's log:\n" << ClientLog();

  // Coming forward is a request to the window manager, which a Wayland
  // compositor may refuse (weston does): the test hears the request itself,
  // as any client watching the root window may.
  const Window root = DefaultRootWindow(display_);
  const Atom activate = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
  XSelectInput(display_, root, SubstructureNotifyMask);
  const auto activationAsked = [&] {
    bool asked = false;
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      asked = asked || (event.type == ClientMessage && event.xclient.message_type == activate &&
                        event.xclient.window == window->id);
    }
    return asked;
  };
  // The first start's own requests are over once its page has settled.
  dui::PumpUntil([] { return false; }, 3s);
  activationAsked();

  // Without a recorded PID the second start does not replace the first: it
  // asks the running one, through the X server, to come forward, and ends.
  win32::WritePrivateProfileStringW(L"Mutex", nullptr, nullptr, GetAppDataPath() + L"Set.ini");
  const pid_t second = clients_.Start(client_.Path());
  ASSERT_GT(second, 0);
  const std::optional<int> status = clients_.WaitForExit(second, 20s);
  ASSERT_TRUE(status) << "the second start kept running";
  EXPECT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_TRUE(dui::PumpUntil(activationAsked, 10s)) << "the running instance's window did not come forward";
  EXPECT_TRUE(IsRunning(first));
}

TEST_F(WaylandDesktopTest, AKeyTypedThroughTheXServerReachesThePage) {
  // The page records every key it gets by asking its server for /key.
  testing_support::TestServer server(
      testing_support::TestServer::Options{.scheme = testing_support::TestServer::Scheme::Http});
  server.Set(
      "GET", "/index.html",
      {.contentType = "text/html",
       .body =
           "<!doctype html><html><body><p>keys</p><script>"
           "document.addEventListener('keydown', e => { new Image().src = '/key?k=' + encodeURIComponent(e.key); });"
           "QnApp.ShowMainPage();"
           "</script></body></html>"});
  server.Set("GET", "/key", {.body = "ok"});
  // The page shows the window itself: the loading time-out would replace it.
  client_.WriteShippedSettings(server.Url("/index.html"), 300);
  const pid_t client = clients_.Start(client_.Path());
  ASSERT_GT(client, 0);
  const std::optional<ClientWindow> window = WaitForMainWindowShown(client, 30s);
  ASSERT_TRUE(window) << "no main window on XWayland; the client's log:\n" << ClientLog();
  const auto typed = [&] {
    for (const auto& request : server.Requests()) {
      if (request.path == "/key?k=q") return true;
    }
    return false;
  };
  const KeyCode q = XKeysymToKeycode(display_, XK_q);
  ASSERT_NE(q, 0);
  // The user clicks into the page, which gives it the keyboard, and types;
  // again until the page hears, as it may still be loading at first.
  bool focused = false;
  const bool heard = dui::PumpUntil(
      [&] {
        focused = ClickIntoMainWindow() || focused;
        XTestFakeKeyEvent(display_, q, True, CurrentTime);
        XTestFakeKeyEvent(display_, q, False, CurrentTime);
        XSync(display_, False);
        return dui::PumpUntil(typed, 500ms);
      },
      15s);
  std::string asked;
  for (const auto& request : server.Requests()) asked += " " + request.path;
  EXPECT_TRUE(heard) << "the page never got the key (the window " << (focused ? "had" : "never had")
                     << " the focus); its server was asked for" << asked;
}

// A desktop where no X server can be reached: the start ends at once with one
// line on its error output and in its log.
TEST(NoXServerTest, TheStartEndsWithOneLineThatSaysWhy) {
  WestonSession wayland(WestonSession::XWayland::Off, WestonSession::Seat::Headless);
  ASSERT_TRUE(wayland.Started()) << wayland.Log();
  // A display number no X server uses.
  int unused = 90;
  while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(unused))) ++unused;

  struct Case {
    const char* name;
    std::optional<std::string> display;
    std::optional<std::string> waylandDisplay;
    const char* says;
  };
  const Case cases[] = {
      {"Wayland without XWayland", std::nullopt, kWaylandSocket,
       "this Wayland session offers no X server (WAYLAND_DISPLAY is set, DISPLAY is not)"},
      {"no desktop at all", std::nullopt, std::nullopt, "no desktop session (DISPLAY is not set)"},
      {"an X server that is gone", ":" + std::to_string(unused), std::nullopt, "cannot be reached"},
  };
  const InstalledClient installed;
  installed.WriteShippedSettings("http://127.0.0.1:9/", 20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string logBefore = ClientLog();
    std::string errors;
    std::optional<int> status;
    {
      const EnvVariable display("DISPLAY", c.display);
      const EnvVariable wayland("WAYLAND_DISPLAY", c.waylandDisplay);
      Clients clients;
      int stderrFd = -1;
      const pid_t client = clients.Start(installed.Path(), {.stderrFd = &stderrFd});
      ASSERT_GT(client, 0);
      status = clients.WaitForExit(client, 20s);
      errors = ReadAll(stderrFd);
    }
    ASSERT_TRUE(status) << "the client kept running";
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 1);
    EXPECT_NE(errors.find(c.says), std::string::npos) << errors;
    EXPECT_NE(errors.find("the client needs an X server"), std::string::npos) << errors;
    const std::string logged = ClientLog().substr(logBefore.size());
    EXPECT_NE(logged.find(c.says), std::string::npos) << logged;
  }
}

}  // namespace
