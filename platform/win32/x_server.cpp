#include "win32/x_server.h"

#include <gdk/gdk.h>

#include <cstdlib>
#include <mutex>

#include "win32/internal/x_display.h"

namespace win32 {
namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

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

}  // namespace win32
