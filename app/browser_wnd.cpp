#include "app/browser_wnd.h"

#include <sys/stat.h>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstdlib>
#include <mutex>

#include "app/app_globals.h"
#include "app/background_boxes.h"
#include "app/dui_about.h"
#include "app/dui_cover.h"
#include "app/dui_loading.h"
#include "app/dui_pop_wnd.h"
#include "app/main_window_size.h"
#include "app/mouse_hook.h"
#include "app/print_screen.h"
#include "app/message_wnd.h"
#include "app/msg_wnd.h"
#include "app/qn_simple_browser_wnd.h"
#include "app/update_boxes.h"
#include "printing/dui_print.h"
#include "cef/browser/cef_browser_host.h"
#include "core/config_info.h"
#include "core/front_end_urls.h"
#include "core/logger.h"
#include "core/paths.h"
#include "printing/dui_print_file.h"
#include "printing/dui_print_pwd.h"
#include "protocol/js_message_dispatch.h"
#include "update/update_workers.h"
#include "win32/code_page.h"
#include "win32/message_loop.h"
#include "win32/registered_message.h"
#include "win32/session_notification.h"
#include "win32/window.h"

CBrowserWnd* CBrowserWnd::m_pCBrowserWnd = nullptr;

namespace {

// How long the close waits for the page jobs before the browsers close.
constexpr std::chrono::seconds kPageJobsLimit{3};

// The style of the main browser's window: child, visible, clipping, tab stop.
constexpr win32::DWORD kBrowserStyle = 0x56010000;

std::wstring ShippedUrl(FrontEndUrl (*effective)(const CConfigInfo&)) {
  g_programConfig->Load();
  FrontEndUrl url = effective(*g_programConfig);
  WriteLog(L"CBrowserWnd::CBrowserWnd", url.fromSettings ? L"set.ini Mainsite" : L"program Mainsite");
  return std::move(url.url);
}

}  // namespace

CBrowserWnd::CBrowserWnd(const std::wstring& startUrl) {
  const std::wstring url = startUrl.empty() ? GetMainUrl() : startUrl;
  WriteLog(L"CBrowserWnd::CBrowserWnd", L"Mainsite:" + url);
  m_strStartUrl = url;
  m_strCurUrl = url;
  m_pCBrowserWnd = this;
  BindNotify(L"windowinit", [this](dui::TNotifyUI& msg) { OnWindowInit(msg); });
  BindNotify(L"selectchanged", [this](dui::TNotifyUI& msg) { OnSelectChanged(msg); });
}

CBrowserWnd::~CBrowserWnd() {
  AnswerWaitingBoxes();
  StopBackgroundWork();
  UnhookAntiPrintScreen(&m_hAntiPrintScreenHook);
  RemoveBrowserMouseHook();
  StopUpdateWorkers();
  m_jobs.Close();
  DeleteSmallWindows();
  if (m_pClientHandler) m_pClientHandler->DetachMainWindow();
  m_pClientHandler = nullptr;
  if (m_pCBrowserWnd == this) m_pCBrowserWnd = nullptr;
}

std::wstring CBrowserWnd::GetMainUrl() {
  const std::wstring url = ShippedUrl(EffectiveMainSiteUrl);
  WriteLogFormat(true, "CBrowserWnd::GetMainUrl", __LINE__, L"strMainUrl:%s", url.c_str());
  return url;
}

std::wstring CBrowserWnd::GetUpdateUrl() { return ShippedUrl(EffectiveUpdateSiteUrl); }

void CBrowserWnd::OnWindowInit(dui::TNotifyUI&) {
  m_pLoadingWnd = g_pLoadingWnd;
  WriteLog(L"OnWindowInit-1307", L"Loading ShowWindow");
  const std::string tmp = win32::NativePath(GetModuleDir() + L"tmp");
  struct stat info {};
  if (stat(tmp.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) mkdir(tmp.c_str(), 0755);
  StartBackgroundWork();
  dui::CControlUI* body = FindControl(L"body");
  if (!body) return;
  ReportToUpdateService();
  m_rcBody = body->GetPos();
  CreateMainBrowser();
}

void CBrowserWnd::CreateMainBrowser() {
  CefWindowInfo info;
  info.SetAsChild(m_pm.GetPaintWindow(), CefRect{m_rcBody.left, m_rcBody.top, m_rcBody.Width(), m_rcBody.Height()});
  info.style = kBrowserStyle;
  CefRefPtr<CCefBrowserEventHandler> handler = new CCefBrowserEventHandler(this, m_securityCalls);
  {
    std::lock_guard lock(m_tabLock);
    if (m_pClientHandler) m_pClientHandler->DetachMainWindow();
    m_pClientHandler = handler;
  }
  CefBrowserHost::CreateBrowser(info, handler.get(), m_strStartUrl, CefBrowserSettings(), nullptr);
}

void CBrowserWnd::OnMainFrameError() {
  m_bErrorBeforeShow = m_bStarting;
  if (m_bShown) return;
  m_bErrorBeforeShow = false;
  SendJsMessage(m_hWnd, WM_JS_SHOWMAINPAGE);
}

void CBrowserWnd::CloseOrHide() {
  g_programConfig->Load();
  std::wstring closeToTray = g_programConfig->GetText(ConfigKey::CloseToTray);
  std::transform(closeToTray.begin(), closeToTray.end(), closeToTray.begin(), ::towlower);
  if (closeToTray == L"true") {
    ShowWindow(false);
  } else {
    Close(1);
  }
}

void CBrowserWnd::CloseForSessionEnd() {
  assert(win32::IsMainThread());
  m_bSessionEnding = true;
  win32::PostMessageW(m_hWnd, win32::WM_CLOSE, 0, 0);
}

win32::LRESULT CBrowserWnd::OnClose(win32::UINT, win32::WPARAM, win32::LPARAM, win32::BOOL& bHandled) {
  if (!m_bSessionEnding && CUpdateWorkers::Get().Downloading()) {
    // The exit question decides (HoldCloseForDownload); the window stays.
    bHandled = win32::TRUE_;
    return 0;
  }
  // The idle watch and the session's news end with the window, and so do
  // the DevTools.
  if (m_pIdleTimer) m_pIdleTimer->StopLastInputTimer();
  win32::WTSUnRegisterSessionNotification(m_hWnd);
  CloseDevTool();
  // No page job starts from now on, and the one running ends before the
  // browsers and the window it answers through go.
  m_bClosing = true;
  AnswerWaitingBoxes();
  StopBackgroundWork();
  RemoveBrowserMouseHook();
  StopUpdateWorkers();
  // A job still waiting (a PIN prompt open) does not hold the close; the
  // window's end waits for it, since it answers through the window.
  if (!m_jobs.Close(kPageJobsLimit)) {
    WriteLog(L"CBrowserWnd::OnClose", L"a page job still runs; the window's end waits for it");
  }
  if (m_pClientHandler) m_pClientHandler->CloseAllBrowsers();
  DeletePreviewFiles();
  bHandled = win32::FALSE_;
  return 0;
}

win32::LRESULT CBrowserWnd::OnSize(win32::UINT, win32::WPARAM, win32::LPARAM, win32::BOOL& bHandled) {
  bHandled = win32::FALSE_;
  if (win32::IsIconic(m_hWnd)) return 0;
  PlaceMainBrowser();
  SetRoundRegion({3, 3});
  return 0;
}

void CBrowserWnd::OnFinalMessage(win32::HWND hWnd) {
  WindowImplBase::OnFinalMessage(hWnd);
  DeleteTrayIcon();
  // A window destroyed without its close still leaves the session's news.
  win32::WTSUnRegisterSessionNotification(hWnd);
  // Pop-up windows do not outlive the main window; each one deletes itself.
  std::vector<QnSimpleBrowserWnd*> popups;
  for (const auto& [popup, opener] : m_popupOpeners) popups.push_back(popup);
  for (QnSimpleBrowserWnd* popup : popups) win32::DestroyWindow(popup->GetHWND());
  if (m_pClientHandler) m_pClientHandler->DetachMainWindow();
  DeleteSmallWindows();
  // The loading window goes with the main window; then the loop ends.
  delete m_pLoadingWnd;
  if (g_pLoadingWnd == m_pLoadingWnd) g_pLoadingWnd = nullptr;
  m_pLoadingWnd = nullptr;
  win32::PostQuitMessage(0);
}
