#include "browser/page_origin_gate.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "cef/browser/cef_frame.h"
#include "cef/cef_task.h"
#include "core/logger.h"
#include "core/url_for_log.h"
#include "protocol/page_functions.h"
#include "protocol/process_messages.h"
#include "win32/code_page.h"

namespace {

namespace pm = process_messages;

// What the client's error pages call: continue past a certificate, close
// the client, minimise it. Their origin is let through for these alone.
constexpr std::array<std::string_view, 3> kErrorPageCalls = {
    pm::SentQnAppFunction("Continue"), pm::SentQnAppFunction("Exit"), pm::SentQnAppFunction("Minimize")};

bool IsErrorPageCall(const CefRefPtr<CefProcessMessage>& message) {
  if (message->GetName().ToString() != pm::kFromRender) return false;
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  if (!args || args->GetSize() == 0) return false;
  const std::string function = args->GetString(0).ToString();
  return std::find(kErrorPageCalls.begin(), kErrorPageCalls.end(), function) != kErrorPageCalls.end();
}

}  // namespace

bool CPageOriginGate::Admits(const CefRefPtr<CefBrowser>& browser, const CefRefPtr<CefProcessMessage>& message) {
  CEF_REQUIRE_UI_THREAD();
  if (!m_policy) m_policy = ScriptOriginPolicy::FromProgramConfig();
  const std::string page = browser->GetMainFrame()->GetURL().ToString();
  const std::string origin = UrlOrigin(page);
  if (origin == kErrorPageOrigin ? IsErrorPageCall(message) : m_policy->Allows(origin)) return true;
  WriteLog(L"CCefBrowserEventHandler::OnProcessMessageReceived",
           L"refused " + message->GetName().ToWString() + L" from " + UrlForLog(win32::Utf8ToWideLossy(page)));
  return false;
}
