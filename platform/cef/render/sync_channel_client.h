#pragma once
// The web process's ends of its pages' synchronous channels
// (cef/sync_channel.h): made at a page's first synchronous call, the other
// end handed to the browser side with that call, closed when the page goes.
// TID_RENDERER.
#include <webkit2/webkit-web-extension.h>

#include <map>

#include "cef/cef_process_message.h"

namespace cef_internal {

// Makes a stream socket pair, hands its one end to the page's view in a user
// message named `name` (with a file-descriptor list of that end alone) and
// returns the other; -1 when the pair cannot be made. `parameters` (a
// floating one is taken) go with it. The browser side takes the end as the
// message arrives; what is written before then waits in the socket.
// TID_RENDERER.
int HandChannelToView(WebKitWebPage* page, const char* name, GVariant* parameters = nullptr);

class SyncChannelClient {
 public:
  ~SyncChannelClient();
  // The browser side's answer to `message` from `page`; null when the
  // channel cannot be made or its browser side went (the next call makes a
  // new one).
  CefRefPtr<CefProcessMessage> Call(WebKitWebPage* page, const CefProcessMessage& message);
  void Forget(guint64 pageId);

 private:
  std::map<guint64, int> fds_;  // by page id
};

}  // namespace cef_internal
