#include "browser/page_reply.h"

#include <string>

#include "protocol/process_messages.h"
#include "cef/cef_process_message.h"

bool SendQnAppReply(CefRefPtr<CefBrowser> browser, std::string_view key, const JsCallResult& result) {
  namespace pm = process_messages;
  if (!browser) return false;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(std::string(pm::kFromBrowserQnApp));
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  args->SetString(pm::reply::kAction, std::string(pm::kExecuteQnAppCallback));
  args->SetString(pm::reply::kKey, std::string(key));
  args->SetString(pm::reply::kRetval, result.retval);
  args->SetString(pm::reply::kErrorcode, result.errorcode);
  args->SetString(pm::reply::kErrormsg, result.errormsg);
  return browser->SendProcessMessage(PID_RENDERER, message);
}
