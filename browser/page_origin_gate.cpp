#include "browser/page_origin_gate.h"

#include <string>

#include "cef/browser/cef_frame.h"
#include "cef/cef_task.h"
#include "core/logger.h"
#include "win32/code_page.h"

namespace {

std::string WithoutQuery(const std::string& url) { return url.substr(0, url.find_first_of("?#")); }

}  // namespace

bool CPageOriginGate::Admits(const CefRefPtr<CefBrowser>& browser, const CefRefPtr<CefProcessMessage>& message) {
  CEF_REQUIRE_UI_THREAD();
  if (!m_policy) m_policy = ScriptOriginPolicy::FromProgramConfig();
  const std::string page = browser->GetMainFrame()->GetURL().ToString();
  if (m_policy->Allows(UrlOrigin(page))) return true;
  WriteLog(L"CCefBrowserEventHandler::OnProcessMessageReceived",
           L"refused " + message->GetName().ToWString() + L" from " + win32::Utf8ToWideLossy(WithoutQuery(page)));
  return false;
}
