#include "browser/page_origin_gate.h"

#include <string>

#include "cef/browser/cef_frame.h"
#include "cef/cef_task.h"
#include "core/logger.h"
#include "core/url_for_log.h"
#include "win32/code_page.h"

bool CPageOriginGate::Admits(const CefRefPtr<CefBrowser>& browser, const CefRefPtr<CefProcessMessage>& message) {
  CEF_REQUIRE_UI_THREAD();
  if (!m_policy) m_policy = ScriptOriginPolicy::FromProgramConfig();
  const std::string page = browser->GetMainFrame()->GetURL().ToString();
  if (m_policy->Allows(UrlOrigin(page))) return true;
  WriteLog(L"CCefBrowserEventHandler::OnProcessMessageReceived",
           L"refused " + message->GetName().ToWString() + L" from " + UrlForLog(win32::Utf8ToWideLossy(page)));
  return false;
}
