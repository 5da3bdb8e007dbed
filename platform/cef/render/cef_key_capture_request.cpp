/*
 * Sends the browser process a key-capture message for `browser` with one boolean argument saying
 * whether to start or stop. Returns false for a null browser, and otherwise whatever
 * SendProcessMessage returns.
 */
#include "cef/render/cef_key_capture_request.h"

#include <string>

#include "cef/cef_key_capture.h"
#include "cef/cef_process_message.h"
#include "cef/cef_task.h"

bool CefCaptureKeys(CefRefPtr<CefBrowser> browser, bool capture) {
  CEF_REQUIRE_RENDERER_THREAD();
  if (!browser) return false;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(std::string(kKeyCaptureMessage));
  message->GetArgumentList()->SetBool(0, capture);
  return browser->SendProcessMessage(PID_BROWSER, message);
}
