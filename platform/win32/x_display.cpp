#include "win32/internal/x_display.h"

#include <unistd.h>

namespace win32::detail {
namespace {

std::recursive_mutex g_mutex;
Display* g_display = nullptr;
pid_t g_displayPid = 0;

}  // namespace

XDisplayLock::XDisplayLock() : lock_(g_mutex) {
  // A forked child must not talk over its parent's socket: it opens its own.
  if (!g_display || g_displayPid != getpid()) {
    g_display = XOpenDisplay(nullptr);
    g_displayPid = getpid();
  }
  display_ = g_display;
}

XDisplayLock::~XDisplayLock() = default;

}  // namespace win32::detail
