#pragma once
// The synchronous calls of one page channel (CefSendSyncProcessMessage):
// read, judged, worked out and answered by a thread of the channel's own on
// the channel's call socket, never by TID_UI (a signing call waits for the
// token and the PIN prompt). A call wakes this thread and, with its answer,
// the page's: no other thread of the browser side takes part, and this
// thread is the socket's one reader and one writer on this side.
#include <glib.h>

#include <cstdint>
#include <memory>

#include "cef/browser/cef_browser.h"
#include "cef/browser/cef_client.h"

namespace cef_internal {

class PageCallServer {
 public:
  // Serves the calls that come on `fd` (a stream socket end, taken) from
  // `browser`'s page, whose channel came when the view had seen `commit`
  // main-frame commits, with `client`. The thread is made at the first
  // call (most documents make none), then kept for the channel: each new
  // thread would pay the crypto libraries' per-thread set-up again, a
  // millisecond and more per signature. TID_UI.
  PageCallServer(CefRefPtr<CefBrowser> browser, CefRefPtr<CefClient> client, int fd, std::uint64_t commit);
  // Ends the socket: the page reads its end, and a call still being worked
  // out ends on its own, its answer written nowhere. TID_UI.
  ~PageCallServer();
  PageCallServer(const PageCallServer&) = delete;
  PageCallServer& operator=(const PageCallServer&) = delete;

 private:
  struct State;
  static gboolean OnFirstCall(gint fd, GIOCondition condition, gpointer data);
  static void Run(std::shared_ptr<State> state);

  // Shared with the thread: the socket is closed when both let it go, so
  // its number names no other file while either may use it.
  std::shared_ptr<State> state_;
  guint watch_ = 0;  // TID_UI's watch for the first call, until it came
};

}  // namespace cef_internal
