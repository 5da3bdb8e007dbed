#include "win32/x_server.h"

#include <gdk/gdk.h>
#include <gdk/gdkx.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "win32/internal/x_display.h"

namespace win32 {
namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

std::atomic<void (*)()> g_lost{nullptr};
std::atomic<void (*)()> g_stuck{nullptr};
std::atomic<long long> g_graceMs{0};
std::atomic<bool> g_lostSeen{false};

gboolean RunLost(gpointer) {
  if (void (*lost)() = g_lost.load()) lost();
  return G_SOURCE_REMOVE;
}

// Xlib's handler of a broken connection, on the thread whose call found it
// broken: often inside GDK's event handling, so the program's reaction is
// queued for its loop rather than run here.
int OnConnectionBroken(Display*) {
  if (g_lostSeen.exchange(true)) return 0;
  g_idle_add_full(G_PRIORITY_HIGH, RunLost, nullptr, nullptr);
  // The loop may never get to it (the main thread caught in Xlib): the
  // process's end does not wait on the loop for longer than the grace.
  if (void (*stuck)() = g_stuck.load()) {
    std::thread([stuck, grace = std::chrono::milliseconds(g_graceMs.load())] {
      std::this_thread::sleep_for(grace);
      stuck();
    }).detach();
  }
  return 0;
}

// Returning from here, instead of exiting, leaves the connection marked
// broken: Xlib answers every later call on it with a failure at once.
void StayAfterBrokenConnection(Display*, void*) {}

}  // namespace

void SelectX11Backend() {
  // GDK keeps its own copy of the list and drops the previous one without
  // freeing it; both GTK start-ups call this, so the list is set once.
  static std::once_flag once;
  std::call_once(once, [] {
    g_unsetenv("GDK_BACKEND");
    gdk_set_allowed_backends("x11");
  });
}

std::string XServerProblem() {
  {
    detail::XDisplayLock x;
    if (x.Get()) return {};
  }
  constexpr char kNeeds[] = "the client needs an X server (an X11 session, or XWayland in a Wayland session)";
  if (IsSet("DISPLAY")) {
    return std::string("the X server DISPLAY=") + std::getenv("DISPLAY") + " cannot be reached: " + kNeeds;
  }
  if (IsSet("WAYLAND_DISPLAY")) {
    return std::string("this Wayland session offers no X server (WAYLAND_DISPLAY is set, DISPLAY is not): ") + kNeeds;
  }
  return std::string("no desktop session (DISPLAY is not set): ") + kNeeds;
}

void WatchXServerLoss(void (*lost)(), void (*stuck)(), std::chrono::milliseconds grace) {
  g_graceMs.store(grace.count());
  g_stuck.store(stuck);
  g_lost.store(lost);
  XSetIOErrorHandler(OnConnectionBroken);
  if (GdkDisplay* display = gdk_display_get_default(); display && GDK_IS_X11_DISPLAY(display)) {
    XSetIOErrorExitHandler(gdk_x11_display_get_xdisplay(display), StayAfterBrokenConnection, nullptr);
  }
  detail::XDisplayLock x;
  if (x.Get()) XSetIOErrorExitHandler(x.Get(), StayAfterBrokenConnection, nullptr);
}

}  // namespace win32
