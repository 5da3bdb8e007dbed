#pragma once
// What the tests of the client binary share: starting programs without a
// shell, waiting for them, the demo front end's server, and finding the
// client's windows on the X server. Included last: Xlib's macros would rename
// words of the system's headers.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dui/ui_automation.h"

#include <X11/Xlib.h>

extern char** environ;

namespace client_process {

using namespace std::chrono_literals;

// A pipe end the parent reads a child's output from.
struct OutputPipes {
  int* stdoutFd = nullptr;
  int* stderrFd = nullptr;
};

// Starts `argv` with the test's environment; the output streams asked for in
// `pipes` come back as readable file descriptors.
inline pid_t Spawn(const std::vector<std::string>& argv, OutputPipes pipes = {}) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  struct Redirect {
    int* out;
    int target;
    int fds[2] = {-1, -1};
  };
  std::vector<Redirect> redirects;
  if (pipes.stdoutFd) redirects.push_back({pipes.stdoutFd, STDOUT_FILENO});
  if (pipes.stderrFd) redirects.push_back({pipes.stderrFd, STDERR_FILENO});
  for (Redirect& redirect : redirects) {
    if (pipe2(redirect.fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_adddup2(&actions, redirect.fds[1], redirect.target);
  }
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  for (Redirect& redirect : redirects) {
    close(redirect.fds[1]);
    *redirect.out = redirect.fds[0];
  }
  return pid;
}

// Everything left to read on `fd`, which is then closed.
inline std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t count = 0;
  while ((count = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(count));
  close(fd);
  return text;
}

// The exit status, or nullopt when the process is still running at the deadline.
inline std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    dui::PumpEvents();
    std::this_thread::sleep_for(10ms);
  }
  return std::nullopt;
}

inline bool IsRunning(pid_t pid) {
  char state = 0;
  FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (!stat) return false;
  const int read = std::fscanf(stat, "%*d %*s %c", &state);
  std::fclose(stat);
  return read == 1 && state != 'Z';
}

// The demo front end on loopback, for one test.
class DemoServer {
 public:
  DemoServer() {
    int out = -1;
    pid_ = Spawn({RIDOR_DEMO_SERVER_PATH, RIDOR_DEMO_DIR}, {.stdoutFd = &out});
    FILE* stream = fdopen(out, "r");
    if (stream && std::fscanf(stream, "%d", &port_) != 1) port_ = 0;
    if (stream) std::fclose(stream);
  }
  ~DemoServer() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  DemoServer(const DemoServer&) = delete;
  DemoServer& operator=(const DemoServer&) = delete;
  int Port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// A top-level client window of the display: its X id, title and position.
struct ClientWindow {
  Window id = 0;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

inline std::string WindowName(Display* display, Window window) {
  const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string name;
  if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
          Success &&
      data) {
    name.assign(reinterpret_cast<char*>(data), count);
  }
  if (data) XFree(data);
  return name;
}

// Other programs' windows go at any moment, also between two requests of a
// walk over them: a BadWindow or BadDrawable on the test's own connection is
// part of watching another program, not a fault of the test. Other errors,
// and every error on another connection (GDK's, with its own traps), go to
// the handler that was there before.
inline void TolerateGoneWindows(Display* watching) {
  static Display* g_watching = nullptr;
  static XErrorHandler g_previous = nullptr;
  static bool installed = false;
  g_watching = watching;
  if (installed) return;
  installed = true;
  g_previous = XSetErrorHandler(+[](Display* display, XErrorEvent* error) -> int {
    if (display == g_watching && (error->error_code == BadWindow || error->error_code == BadDrawable)) return 0;
    return g_previous ? g_previous(display, error) : 0;
  });
}

// Walks the window tree (the window manager's frames included) for a mapped
// window with that title.
inline std::optional<ClientWindow> FindWindow(Display* display, Window under, const std::string& title) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, under, &root, &parent, &children, &count)) return std::nullopt;
  std::optional<ClientWindow> found;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    if (WindowName(display, children[i]) == title) {
      ClientWindow window{children[i], 0, 0, attributes.width, attributes.height};
      Window child = 0;
      XTranslateCoordinates(display, children[i], root, 0, 0, &window.x, &window.y, &child);
      found = window;
    } else {
      found = FindWindow(display, children[i], title);
    }
  }
  if (children) XFree(children);
  return found;
}

}  // namespace client_process
