#pragma once
// The web process's ends of its pages' synchronous channels
// (cef/sync_channel.h): made at a page's first synchronous call, the other
// end handed to the browser side with that call, closed when the page goes.
// TID_RENDERER.
#include <webkit2/webkit-web-extension.h>

#include <map>

#include "cef/cef_process_message.h"

namespace cef_internal {

class SyncChannelClient {
 public:
  ~SyncChannelClient();
  // The browser side's answer to `message` from `page`; null when the
  // channel cannot be made or its browser side went (the next call makes a
  // new one).
  CefRefPtr<CefProcessMessage> Call(WebKitWebPage* page, const CefProcessMessage& message);
  void Forget(guint64 pageId);

 private:
  int Open(WebKitWebPage* page);
  std::map<guint64, int> fds_;  // by page id
};

}  // namespace cef_internal
