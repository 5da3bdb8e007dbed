#include "browser/page_origin_gate.h"

#include <string>

#include "cef/browser/cef_frame.h"
#include "cef/cef_task.h"
#include "core/logger.h"
#include "core/url_for_log.h"
#include "protocol/page_functions.h"
#include "protocol/process_messages.h"
#include "win32/code_page.h"

namespace {

namespace pm = process_messages;

// The error pages' functions are functions the pages may send.
static_assert(pm::SentQnAppFunction("Continue") == kErrorPageFunctions[0] &&
              pm::SentQnAppFunction("Exit") == kErrorPageFunctions[1] &&
              pm::SentQnAppFunction("Minimize") == kErrorPageFunctions[2]);

bool IsErrorPageCall(const CefRefPtr<CefProcessMessage>& message) {
  if (message->GetName().ToString() != pm::kFromRender) return false;
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  if (!args || args->GetSize() == 0) return false;
  return ErrorPageMayCall(args->GetStringUtf8(0));
}

}  // namespace

bool CPageOriginGate::Admits(const CefRefPtr<CefBrowser>& browser, const CefRefPtr<CefProcessMessage>& message) {
  CEF_REQUIRE_UI_THREAD();
  // The document the view committed, not the address a navigation under
  // way already shows: until the new document commits, the earlier one
  // runs and may still call.
  return Admits(CefCallingDocument{browser->GetCommittedURL().ToString(), browser->PageChannelPredatesCommit()},
                message);
}

bool CPageOriginGate::Admits(const CefCallingDocument& document, const CefRefPtr<CefProcessMessage>& message) {
  std::call_once(m_policyRead, [this] { m_policy = ScriptOriginPolicy::FromProgramConfig(); });
  const std::string& page = document.committedUrl;
  // And what comes on the channel of a document before it is that one's,
  // whatever origin the committed one has.
  if (document.channelPredatesCommit) {
    WriteLog(L"CCefBrowserEventHandler::OnProcessMessageReceived", L"refused " + message->GetName().ToWString() +
                                                                       L" from the document before " +
                                                                       UrlForLog(win32::Utf8ToWideLossy(page)));
    return false;
  }
  const std::string origin = UrlOrigin(page);
  if (origin == kErrorPageOrigin ? IsErrorPageCall(message) : m_policy->Allows(origin)) return true;
  WriteLog(L"CCefBrowserEventHandler::OnProcessMessageReceived",
           L"refused " + message->GetName().ToWString() + L" from " + UrlForLog(win32::Utf8ToWideLossy(page)));
  return false;
}
