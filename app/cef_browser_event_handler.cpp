/*
 * Implements the browsers' client callbacks on the UI thread. It keeps a list of its browsers, the
 * first created being the main one, binds that browser's window to the owner when it is created
 * and unbinds it when it closes. Load errors of a main frame and refused certificates are logged
 * and reported to the owner through OnMainFrameError. CloseAllBrowsers asks each browser to close,
 * and each close comes back through OnBeforeClose.
 */
#include "app/cef_browser_event_handler.h"

#include <algorithm>

#include "app/browser_wnd.h"
#include "cef/cef_browser_host.h"
#include "cef/cef_task.h"
#include "core/logger.h"

void CCefBrowserEventHandler::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
  CEF_REQUIRE_UI_THREAD();
  // Only the first browser binds to the window; later ones join the list behind it.
  if (m_browsers.empty() && m_pOwner) m_pOwner->BindMainBrowser(browser->GetHost()->GetWindowHandle());
  m_browsers.push_back(browser);
}

void CCefBrowserEventHandler::OnBeforeClose(CefRefPtr<CefBrowser> browser) {
  CEF_REQUIRE_UI_THREAD();
  // Checked before the erase, since afterwards the front no longer shows whether the closing
  // browser was the main one.
  const bool main = !m_browsers.empty() && m_browsers.front()->IsSame(browser);
  std::erase_if(m_browsers, [&](const CefRefPtr<CefBrowser>& b) { return b->IsSame(browser); });
  if (main && m_pOwner) m_pOwner->BindMainBrowser(nullptr);
}

void CCefBrowserEventHandler::OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, ErrorCode errorCode,
                                          const CefString& errorText, const CefString& failedUrl) {
  CEF_REQUIRE_UI_THREAD();
  if (!frame || !frame->IsMain()) return;
  WriteLog(L"CCefBrowserEventHandler::OnLoadError", L"error " + std::to_wstring(errorCode) + L" " +
                                                        failedUrl.ToWString() + L" " + errorText.ToWString());
  if (m_pOwner) m_pOwner->OnMainFrameError();
}

bool CCefBrowserEventHandler::OnCertificateError(CefRefPtr<CefBrowser>, cef_errorcode_t certError,
                                                 const CefString& requestUrl, CefRefPtr<CefSSLInfo>,
                                                 CefRefPtr<CefRequestCallback>) {
  CEF_REQUIRE_UI_THREAD();
  WriteLog(L"CCefBrowserEventHandler::OnCertificateError",
           L"refused " + std::to_wstring(certError) + L" " + requestUrl.ToWString());
  if (m_pOwner) m_pOwner->OnMainFrameError();
  // Returning false refuses the certificate without using the callback.
  return false;
}

void CCefBrowserEventHandler::CloseAllBrowsers(bool forceClose) {
  CEF_REQUIRE_UI_THREAD();
  // Closing one removes it from the list (OnBeforeClose): work on a copy.
  const std::vector<CefRefPtr<CefBrowser>> browsers = m_browsers;
  for (const auto& browser : browsers) browser->GetHost()->CloseBrowser(forceClose);
}
