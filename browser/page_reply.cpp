/*
 * Builds the reply message for a page's call and sends it to one page of a browser. Both public
 * functions share one builder and differ only in the message name, the action and what fills the
 * key slot.
 */
#include "browser/page_reply.h"

#include <string>

#include "protocol/process_messages.h"
#include "cef/cef_process_message.h"

namespace {

namespace pm = process_messages;

bool SendReply(CefRefPtr<CefBrowser> browser, int page, std::string_view name, std::string_view action,
               std::string_view key, const JsCallResult& result) {
  // With no browser there is no page to reach, so nothing is built and the caller gets false.
  if (!browser) return false;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(std::string(name));
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  args->SetString(pm::reply::kAction, std::string(action));
  args->SetString(pm::reply::kKey, std::string(key));
  args->SetString(pm::reply::kRetval, result.retval);
  args->SetString(pm::reply::kErrorcode, result.errorcode);
  args->SetString(pm::reply::kErrormsg, result.errormsg);
  // The result is the send's own, so a page that cannot be reached also answers false.
  return browser->SendProcessMessageToPage(page, message);
}

}  // namespace

bool SendQnAppReply(CefRefPtr<CefBrowser> browser, int page, std::string_view key, const JsCallResult& result) {
  return SendReply(std::move(browser), page, pm::kFromBrowserQnApp, pm::kExecuteQnAppCallback, key, result);
}

bool SendISignReply(CefRefPtr<CefBrowser> browser, int page, std::string_view function, const JsCallResult& result) {
  return SendReply(std::move(browser), page, pm::kFromBrowserISign, pm::kExecuteISignCallback, function, result);
}
