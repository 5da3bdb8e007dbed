#pragma once
// Whose page calls the browser side relays: only those of a browser whose
// committed page is of an origin the script objects are for
// (ScriptOriginPolicy, the shipped Set.ini), and only from that document:
// not from the one before it while a navigation is under way, nor on that
// one's channel once the new document committed. The render side already gives
// the objects to no other document; this holds as well when a web process
// no longer keeps to that. The client's own error pages are let through
// only for the few functions their buttons call.
#include <mutex>
#include <optional>

#include "bridge/script_origin_policy.h"
#include "cef/browser/cef_browser.h"
#include "cef/browser/cef_client.h"
#include "cef/cef_process_message.h"

class CPageOriginGate {
 public:
  // True when the page of `browser` may have `message` relayed, judged by
  // its committed page and the channel it uses now; a refused message is
  // logged with the committed page's address as UrlForLog writes it. TID_UI.
  bool Admits(const CefRefPtr<CefBrowser>& browser, const CefRefPtr<CefProcessMessage>& message);
  // The same for a synchronous call, judged by what the browser side knew of
  // the calling document as the call was read. Any thread.
  bool Admits(const CefCallingDocument& document, const CefRefPtr<CefProcessMessage>& message);

 private:
  std::once_flag m_policyRead;
  std::optional<ScriptOriginPolicy> m_policy;  // read at the first message
};
