// The main window and the update service: the start-up report whose answer
// plants cookies, the checks the page, the tray and the first show ask for,
// and the update's workers stopped before the window and its boxes go.
#include <cassert>
#include <chrono>

#include "app/browser_wnd.h"
#include "app/msg_wnd.h"
#include "app/update_boxes.h"
#include "cef/browser/cef_cookie_manager.h"
#include "core/config_info.h"
#include "core/cookie_text.h"
#include "core/front_end_urls.h"
#include "core/logger.h"
#include "core/string_convert.h"
#include "update/update.h"
#include "update/update_request.h"
#include "update/update_workers.h"
#include "win32/window.h"

namespace {

// How long the window waits for the update's workers at its end; a worker
// still in a transfer then is let go, cut off from the window.
constexpr std::chrono::seconds kUpdateWorkersLimit{3};

// The built-in address names no real service: without a configured one the
// client neither reports nor checks on its own.
bool UpdateServiceConfigured() {
  g_programConfig->Load();
  return EffectiveUpdateSiteUrl(*g_programConfig).fromSettings;
}

}  // namespace

void CBrowserWnd::ReportToUpdateService() {
  assert(win32::IsMainThread());
  if (!UpdateServiceConfigured()) {
    WriteLog(L"CBrowserWnd::OnWindowInit", L"no update service configured: no start-up report");
    return;
  }
  std::wstring headers;
  if (PostReport(headers) != 0) SetCefCookies(ParseSetCookies(headers));
  SetUpdateCookie(BuildCookieHeader(headers));
}

void CBrowserWnd::SetCefCookies(const std::vector<CookieItem>& cookies) {
  assert(win32::IsMainThread());
  CefRefPtr<CefCookieManager> manager = CefCookieManager::GetGlobalManager(nullptr);
  if (!manager) return;
  const std::wstring mainUrl = GetMainUrl();
  for (const CookieItem& item : cookies) {
    // A host cookie of the main site for this session, whatever Domain the
    // service named: it reaches no other host.
    CefCookie cookie;
    cookie.name = AnsiToCString(item.GetName());
    cookie.value = AnsiToCString(item.GetValue());
    cookie.path = item.GetPath().empty() ? std::wstring(L"/") : AnsiToCString(item.GetPath());
    manager->SetCookie(mainUrl, cookie, nullptr);
  }
}

void CBrowserWnd::StartUpdate(int mode) {
  assert(win32::IsMainThread());
  if (!UpdateServiceConfigured()) {
    // Asking the built-in address would only fail and then tell a user who
    // asked that no update was found.
    WriteLog(L"CBrowserWnd::StartUpdate", mode == UPDATE_MODE_MANUAL ? L"no update service configured: the user is told"
                                                                      : L"no update service configured: no automatic check");
    if (mode == UPDATE_MODE_MANUAL && m_pMsgTipWnd) {
      m_pMsgTipWnd->ShowMessage(UpdateText(L"IDL_MSG_UPDATE_NO_SERVICE"), 0, true, UpdateText(L"IDL_MSG_TITLE_PROMPT"),
                                false);
    }
    return;
  }
  if (StartUpdateCheck(mode)) return;
  if (mode == UPDATE_MODE_AUTO && m_pMsgTipWnd && CUpdateWorkers::Get().CheckRunning()) {
    m_pMsgTipWnd->ShowMessage(UpdateText(L"IDL_MSG_UPDATING"), 0, true, UpdateText(L"IDL_MSG_TITLE_PROMPT"), false);
  }
}

void CBrowserWnd::StopUpdateWorkers() {
  assert(win32::IsMainThread());
  if (!m_pUpdateBoxes) return;
  // A worker waiting for the user leaves its box first.
  AnswerWaitingBoxes();
  if (!CUpdateWorkers::Get().StopAll(kUpdateWorkersLimit)) {
    WriteLog(L"CBrowserWnd::OnClose", L"an update worker was still in a transfer and was let go");
  }
}
