#include "cef/browser/cef_frame.h"

#include <cstdint>

#include "cef/browser/browser_view.h"
#include "cef/browser/process_message_route.h"
#include "cef/cef_frame_load.h"
#include "cef/cef_process_message.h"
#include "cef/cef_task.h"
#include "cef/task_thread.h"

CefString CefFrame::GetURL() const {
  if (inRenderer_) return url_;
  CEF_REQUIRE_UI_THREAD();
  cef_internal::BrowserView* view = browser_->View();
  const char* uri = view ? webkit_web_view_get_uri(view->WebView()) : nullptr;
  return uri ? uri : "";
}

void CefFrame::LoadURL(const CefString& url) {
  // The browser side reaches only the main frame's view: a sub-frame is
  // loaded by its web process, which knows the failed ones it named
  // (cef/cef_frame_load.h); any other sub-frame's load does nothing, and
  // never replaces the whole page.
  if (inRenderer_ && !main_) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(std::string(kFailedFrameLoadMessage));
    message->GetArgumentList()->SetInt(0, static_cast<int>(id_));
    message->GetArgumentList()->SetString(1, url);
    if (id_ > 0 && id_ <= INT32_MAX) cef_internal::SendToRenderer(browser_, message);
    return;
  }
  CefRefPtr<CefBrowser> browser = browser_;
  cef_internal::RunOnUi([browser, url = url.ToString()] {
    if (cef_internal::BrowserView* view = browser->View()) view->LoadUrl(url);
  });
}

void CefFrame::ExecuteJavaScript(const CefString& code, const CefString& script_url, int /*start_line*/) {
  CefRefPtr<CefBrowser> browser = browser_;
  cef_internal::RunOnUi([browser, code = code.ToString(), source = script_url.ToString()] {
    cef_internal::BrowserView* view = browser->View();
    if (!view) return;
    webkit_web_view_evaluate_javascript(view->WebView(), code.c_str(), static_cast<gssize>(code.size()), nullptr,
                                        source.empty() ? nullptr : source.c_str(), nullptr, nullptr, nullptr);
  });
}
