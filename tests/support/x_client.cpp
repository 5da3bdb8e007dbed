/*
 * Acts as a second X client on the display named by DISPLAY. Each function opens its own
 * connection and closes it when done, except HoldPrintKey, whose connection is handed back as an
 * opaque pointer and keeps the grab until ReleasePrintKey closes it. OtherClientCanGrabPrintKey
 * learns of a refusal through a file-static flag set by a temporary error handler, so its calls
 * must not overlap. StartBareXServer forks Xvfb and reads its display number from a pipe.
 * RunOnBareXServer then re-runs this test binary on that display with a single gtest filter and
 * stops the server afterwards.
 */
#include "support/x_client.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace testing_support {
namespace {

// Set by NoteRefusal and read by OtherClientCanGrabPrintKey once XSync has made any error arrive.
bool g_refused = false;

int NoteRefusal(Display*, XErrorEvent* error) {
  // Another client's grab of the same key and modifiers is refused with BadAccess; returning here,
  // instead of using Xlib's default handler, keeps the program running.
  if (error->error_code == BadAccess) g_refused = true;
  return 0;
}

}  // namespace

void* HoldPrintKey() {
  Display* other = XOpenDisplay(nullptr);
  if (!other) return nullptr;
  // AnyModifier grabs the key under every combination of modifiers.
  XGrabKey(other, XKeysymToKeycode(other, XK_Print), AnyModifier, DefaultRootWindow(other), False, GrabModeAsync,
           GrabModeAsync);
  // XSync makes the grab reach the server before the connection is handed out.
  XSync(other, False);
  return other;
}

void ReleasePrintKey(void* display) {
  if (display) XCloseDisplay(static_cast<Display*>(display));
}

bool OtherClientCanGrabPrintKey() {
  Display* other = XOpenDisplay(nullptr);
  if (!other) return false;
  g_refused = false;
  // The handler is swapped only around the grab and XSync, because the error arrives
  // asynchronously and XSync makes it handled before the previous handler is restored.
  XErrorHandler previous = XSetErrorHandler(NoteRefusal);
  XGrabKey(other, XKeysymToKeycode(other, XK_Print), AnyModifier, DefaultRootWindow(other), False, GrabModeAsync,
           GrabModeAsync);
  XSync(other, False);
  XSetErrorHandler(previous);
  const bool granted = !g_refused;
  // Closing the connection drops the grab again if it was granted.
  XCloseDisplay(other);
  return granted;
}

void MovePointer(int x, int y) {
  Display* display = XOpenDisplay(nullptr);
  // Screen -1 tells XTest to use the screen the pointer is on.
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  // XCloseDisplay flushes the queued fake event before closing.
  XCloseDisplay(display);
}

void LeftButton(bool down) {
  Display* display = XOpenDisplay(nullptr);
  XTestFakeButtonEvent(display, 1, down ? True : False, CurrentTime);
  XCloseDisplay(display);
}

void DoubleClick() {
  Display* display = XOpenDisplay(nullptr);
  for (int i = 0; i < 2; ++i) {
    // Two presses and releases are sent back to back with CurrentTime, so they fall within a
    // double-click interval.
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
  }
  XCloseDisplay(display);
}

std::vector<unsigned long> WindowsUnder(int x, int y) {
  std::vector<unsigned long> path;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return path;
  // Each step names the mapped child of the last window that holds the point.
  Window at = DefaultRootWindow(display);
  for (;;) {
    int inX = 0, inY = 0;
    Window child = 0;
    // `child` is the child of `at` that holds the point, or 0; for example root, then a frame,
    // then a client window, then 0, which ends the walk.
    if (!XTranslateCoordinates(display, DefaultRootWindow(display), at, x, y, &inX, &inY, &child) || !child) break;
    path.push_back(child);
    at = child;
  }
  XCloseDisplay(display);
  return path;
}

bool ShownUnder(unsigned long xid, int x, int y) {
  const std::vector<unsigned long> path = WindowsUnder(x, y);
  return std::find(path.begin(), path.end(), xid) != path.end();
}

std::pair<pid_t, std::string> StartBareXServer(const std::string& screen) {
  // Xvfb picks its display itself; when another server takes the same
  // number at the same moment it dies: then try again.
  for (int attempt = 0; attempt < 5; ++attempt) {
    int fds[2];
    if (pipe(fds) != 0) break;
    const pid_t server = fork();
    if (server == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      if (screen.empty()) {
        // With -displayfd, Xvfb writes its display number to that descriptor once it is ready.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", static_cast<char*>(nullptr));
      } else {
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", screen.c_str(),
               static_cast<char*>(nullptr));
      }
      // Reached only when exec fails.
      _exit(127);
    }
    close(fds[1]);
    char number[16] = {};
    // Blocks until Xvfb writes its number, or until the pipe closes because it died; in that case
    // n is at most 0, the wait below is skipped and the next attempt starts.
    const ssize_t n = read(fds[0], number, sizeof number - 1);
    close(fds[0]);
    // A read of "99\n" gives ":99".
    const std::string display = ":" + std::string(number, std::strcspn(number, "\n"));
    // Up to 20 s for its first client: a busy machine's new server can take
    // seconds; only a server that never answers gets there.
    for (int wait = 0; n > 0 && wait < 1000; ++wait) {
      // A server that has exited fails this attempt.
      if (waitpid(server, nullptr, WNOHANG) != 0) break;
      if (Display* probe = XOpenDisplay(display.c_str())) {
        XCloseDisplay(probe);
        return {server, display};
      }
      usleep(20000);
    }
    // The server is stopped and reaped before the next attempt or the failure result.
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
  }
  // Five failed attempts or a failed pipe give pid 0.
  return {0, ""};
}

BareXRun RunOnBareXServer(const std::string& gtestFilter, const std::string& screen,
                          const std::vector<std::pair<std::string, std::string>>& environment) {
  BareXRun run;
  const auto [server, display] = StartBareXServer(screen);
  if (server <= 0) return run;
  run.serverStarted = true;
  const std::string filter = "--gtest_filter=" + gtestFilter;
  const pid_t child = fork();
  if (child == 0) {
    // Set only in the child, after the fork, so the parent's environment is untouched.
    setenv("DISPLAY", display.c_str(), 1);
    setenv("RIDOR_BARE_X", "1", 1);
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    // /proc/self/exe re-executes this same binary, with the filter as its only option.
    execl("/proc/self/exe", "bare-x-test", filter.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  // The child is waited for first; the server it ran on is stopped only after that.
  waitpid(child, &status, 0);
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  run.exited = WIFEXITED(status);
  // `exitCode` stays -1 when the child died of a signal.
  if (run.exited) run.exitCode = WEXITSTATUS(status);
  return run;
}

}  // namespace testing_support
