#include "app/session_end.h"

#include <glib-unix.h>
#include <signal.h>

#include <cassert>
#include <chrono>
#include <cstdlib>
#include <string>

#include "app/single_instance.h"
#include "core/logger.h"
#include "core/paths.h"
#include "win32/child_process.h"
#include "win32/window.h"
#include "win32/x_server.h"

namespace {

constexpr wchar_t kTag[] = L"SessionEnd";

struct EndSignal {
  int signal;
  const wchar_t* why;
};

constexpr EndSignal kEndSignals[] = {
    {SIGTERM, L"SIGTERM: asked to end (a logout, the service manager)"},
    {SIGHUP, L"SIGHUP: the session or the terminal is gone"},
    {SIGINT, L"SIGINT: interrupted"},
};

// Main thread only.
std::function<void()> g_close;
bool g_requested = false;

void RequestEnd(const wchar_t* why) {
  assert(win32::IsMainThread());
  if (g_requested) {
    WriteLog(kTag, std::wstring(why) + L"; the client is ending already");
    return;
  }
  WriteLog(kTag, std::wstring(why) + L": the client closes");
  g_requested = true;
  if (g_close) g_close();
}

gboolean OnEndSignal(gpointer data) {
  RequestEnd(static_cast<const EndSignal*>(data)->why);
  return G_SOURCE_CONTINUE;
}

void OnXServerLost() { RequestEnd(L"the connection to the X server is broken"); }

// The window close needs the X server; when the loop cannot get to it after
// the server went, what the close leaves behind is done here without a
// window, and the process ends. Any thread (the main one is stuck).
[[noreturn]] void EndWithoutTheXServer() {
  WriteLog(kTag, L"the connection to the X server is broken and the close did not get through: the client ends "
                 L"without its windows");
  DeletePreviewFiles();
  SaveInstancePid(true);
  // The web engine's processes (network, web, their sandbox helpers) go with
  // their parent's end, as they do after cef_shutdown.
  win32::KillChildProcessTrees();
  // Written, not torn down: the main thread may still be logging.
  FlushDeferredLog();
  std::_Exit(0);
}

// A close that needs the X server has this long before it is cut short.
constexpr std::chrono::milliseconds kCloseWithoutXServer{1500};

// A start with SIGINT ignored (a program a shell started in the background)
// keeps it so: the user's Ctrl+C in that shell is not meant for it.
bool StartIgnored(int signal) {
  struct sigaction current {};
  return sigaction(signal, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN;
}

}  // namespace

void WatchSessionEndSignals() {
  for (const EndSignal& end : kEndSignals) {
    if (end.signal == SIGINT && StartIgnored(SIGINT)) continue;
    g_unix_signal_add(end.signal, OnEndSignal, const_cast<EndSignal*>(&end));
  }
}

void SetSessionEndClose(std::function<void()> close) {
  assert(win32::IsMainThread());
  g_close = std::move(close);
  if (!g_close) return;
  win32::WatchXServerLoss(OnXServerLost, EndWithoutTheXServer, kCloseWithoutXServer);
  if (g_requested) g_close();
}
