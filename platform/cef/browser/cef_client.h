#pragma once
// The client of a browser: hands out the handlers of the events it wants.
// A getter that returns null leaves that kind of event to the engine's own
// behaviour (dialogs, JavaScript dialogs, drag, find, focus, geolocation:
// permission requests are denied, file choosers and alerts are WebKit's).
#include <string>

#include "cef/browser/cef_context_menu_handler.h"
#include "cef/browser/cef_display_handler.h"
#include "cef/browser/cef_download_handler.h"
#include "cef/browser/cef_keyboard_handler.h"
#include "cef/browser/cef_life_span_handler.h"
#include "cef/browser/cef_load_handler.h"
#include "cef/cef_process_message.h"
#include "cef/cef_ref_ptr.h"
#include "cef/request/cef_request_handler.h"

// What the browser side knew, as a page's synchronous call was read, of the
// document that made it.
struct CefCallingDocument {
  // The address of the main frame's document as last committed
  // (CefBrowser::GetLastCommit).
  std::string committedUrl;
  // The call came on the channel of a document before that one
  // (CefBrowser::PageChannelPredatesCommit, for the calling channel).
  bool channelPredatesCommit = false;
};

class CefClient : public virtual CefBaseRefCounted {
 public:
  virtual CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() { return nullptr; }
  virtual CefRefPtr<CefDisplayHandler> GetDisplayHandler() { return nullptr; }
  virtual CefRefPtr<CefDownloadHandler> GetDownloadHandler() { return nullptr; }
  virtual CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() { return nullptr; }
  virtual CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() { return nullptr; }
  virtual CefRefPtr<CefLoadHandler> GetLoadHandler() { return nullptr; }
  virtual CefRefPtr<CefRequestHandler> GetRequestHandler() { return nullptr; }

  // A message the browser's page sent with SendProcessMessage(PID_BROWSER),
  // on TID_UI; true when handled (nothing else happens either way).
  virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser> /*browser*/, CefProcessId /*source_process*/,
                                        CefRefPtr<CefProcessMessage> /*message*/) {
    return false;
  }
  // A message the browser's page sent with CefSendSyncProcessMessage, on the
  // page channel's serving thread as it is read (never TID_UI): false
  // refuses it, and the page gets no answer at once. `document` is what the
  // browser side knew then of the page's document.
  virtual bool OnSyncProcessMessageArrived(CefRefPtr<CefBrowser> /*browser*/, const CefCallingDocument& /*document*/,
                                           CefRefPtr<CefProcessMessage> /*message*/) {
    return true;
  }
  // A message OnSyncProcessMessageArrived took, on the page's channel thread
  // (never TID_UI, which stays free while the answer is worked out): the
  // answer, or null for none. The page's thread waits meanwhile, and the
  // channel's next call waits for this one.
  virtual CefRefPtr<CefProcessMessage> OnSyncProcessMessageReceived(CefRefPtr<CefBrowser> /*browser*/,
                                                                    CefRefPtr<CefProcessMessage> /*message*/) {
    return nullptr;
  }
};
