#include "app/browser_wnd.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "app/app_globals.h"
#include "app/dui_loading.h"
#include "app/main_window_size.h"
#include "cef/cef_browser_host.h"
#include "core/config_info.h"
#include "core/logger.h"
#include "core/paths.h"
#include "win32/code_page.h"
#include "win32/message.h"
#include "win32/registered_message.h"
#include "win32/window.h"

CBrowserWnd* CBrowserWnd::m_pCBrowserWnd = nullptr;

namespace {

// The built-in front end; a deployment names its own in the shipped Set.ini.
constexpr wchar_t kDefaultFrontEnd[] = L"https://frontend.ridor.invalid:3443";

// The style of the main browser's window: child, visible, clipping, tab stop.
constexpr win32::DWORD kBrowserStyle = 0x56010000;

std::wstring ShippedUrl(ConfigKey key, const wchar_t* builtInPath) {
  g_programConfig->Load();
  std::wstring url = g_programConfig->GetText(key);
  if (!url.empty()) {
    WriteLog(L"CBrowserWnd::CBrowserWnd", L"set.ini Mainsite");
    return url;
  }
  WriteLog(L"CBrowserWnd::CBrowserWnd", L"program Mainsite");
  return std::wstring(kDefaultFrontEnd) + builtInPath;
}

}  // namespace

CBrowserWnd::CBrowserWnd(const std::wstring& startUrl) {
  const std::wstring url = startUrl.empty() ? GetMainUrl() : startUrl;
  WriteLog(L"CBrowserWnd::CBrowserWnd", L"Mainsite:" + url);
  m_strStartUrl = url;
  m_strCurUrl = url;
  m_pCBrowserWnd = this;
  BindNotify(L"windowinit", [this](dui::TNotifyUI& msg) { OnWindowInit(msg); });
}

CBrowserWnd::~CBrowserWnd() {
  m_pClientHandler = nullptr;
  m_pCefApp = nullptr;
  if (m_pCBrowserWnd == this) m_pCBrowserWnd = nullptr;
}

std::wstring CBrowserWnd::GetMainUrl() {
  const std::wstring url = ShippedUrl(ConfigKey::MainSiteUrl, L"/view-rire/#!/login?bankId=100");
  WriteLogFormat(true, "CBrowserWnd::GetMainUrl", __LINE__, L"strMainUrl:%s", url.c_str());
  return url;
}

std::wstring CBrowserWnd::GetUpdateUrl() {
  return ShippedUrl(ConfigKey::UpdateSiteUrl,
                    L"/gw-nbs/at/eaip-ecommon/PCVersionList/Query.json?version=1.0.0&channel=RIRE&PartyId=ougc_jvqi_7");
}

void CBrowserWnd::OnWindowInit(dui::TNotifyUI&) {
  m_pLoadingWnd = g_pLoadingWnd;
  WriteLog(L"OnWindowInit-1307", L"Loading ShowWindow");
  const std::string tmp = win32::NativePath(GetModuleDir() + L"tmp");
  struct stat info {};
  if (stat(tmp.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) mkdir(tmp.c_str(), 0755);
  dui::CControlUI* body = FindControl(L"body");
  if (!body) return;
  m_rcBody = body->GetPos();
  CreateMainBrowser();
}

void CBrowserWnd::CreateMainBrowser() {
  CefWindowInfo info;
  info.SetAsChild(m_pm.GetPaintWindow(), CefRect{m_rcBody.left, m_rcBody.top, m_rcBody.Width(), m_rcBody.Height()});
  info.style = kBrowserStyle;
  m_pClientHandler = new CCefBrowserEventHandler(this);
  CefBrowserHost::CreateBrowser(info, m_pClientHandler.get(), m_strStartUrl, CefBrowserSettings(), nullptr);
}

void CBrowserWnd::OnMainFrameError() {
  m_bErrorBeforeShow = m_bStarting;
  if (m_bShown) return;
  m_bErrorBeforeShow = false;
  win32::SendMessageW(m_hWnd, WM_JS_SHOWMAINPAGE, 0, 0);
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

win32::LRESULT CBrowserWnd::HandleMessage(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam) {
  if (g_uShowMessage != 0 && uMsg == g_uShowMessage) {
    // A second start asked for this window.
    ShowWindow(true, true);
    win32::SetForegroundWindow(m_hWnd);
  } else if (uMsg == WM_JS_SHOWMAINPAGE) {
    ShowMainPage();
  } else if (uMsg == WM_JS_CLOSE) {
    WriteLog(L"CBrowserWnd::HandleMessage", L"WM_JS_CLOSE");
    g_doExit = true;
    CloseOrHide();
  } else if (uMsg == WM_JS_CLEARCACHEBEFOREEXIT) {
    g_bClearCache = true;
  } else if (uMsg == win32::WM_CLOSE) {
    WriteLog(L"CBrowserWnd::HandleMessage", L"WM_CLOSE");
  }
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void CBrowserWnd::ShowMainPage() {
  if (!m_bShown && !m_bErrorBeforeShow) {
    if (m_pLoadingWnd && m_pLoadingWnd->GetHWND()) {
      m_pLoadingWnd->ShowWindow(false, false);
      win32::KillTimer(m_pLoadingWnd->GetHWND(), TIMER_ID_LOADING);
    }
    const MainWindowSize size = ReadMainWindowSize();
    m_nWndWidth = size.width;
    m_nWndHeight = size.height;
    const win32::RECT work = win32::GetWorkArea();
    // A window larger than the work area takes the work area.
    m_nWndWidth = std::min<int>(m_nWndWidth, work.Width());
    m_nWndHeight = std::min<int>(m_nWndHeight, work.Height());
    win32::MoveWindow(m_hWnd, work.left + std::abs(work.Width() - m_nWndWidth) / 2,
                      work.top + std::abs(work.Height() - m_nWndHeight) / 2, m_nWndWidth, m_nWndHeight, win32::FALSE_);
    win32::SetForegroundWindow(m_hWnd);
    m_bShown = true;
    win32::SendMessageW(m_hWnd, win32::WM_SIZE, 0, 0);
  }
  m_bErrorBeforeShow = false;
  if (!m_bShown) return;
  m_bStarting = false;
}

win32::LRESULT CBrowserWnd::OnClose(win32::UINT, win32::WPARAM, win32::LPARAM, win32::BOOL& bHandled) {
  if (m_pClientHandler) m_pClientHandler->CloseAllBrowsers(true);
  DeletePreviewFiles();
  bHandled = win32::FALSE_;
  return 0;
}

win32::LRESULT CBrowserWnd::OnSize(win32::UINT, win32::WPARAM, win32::LPARAM, win32::BOOL& bHandled) {
  bHandled = win32::FALSE_;
  if (win32::IsIconic(m_hWnd)) return 0;
  if (m_hMainBrowserWnd && win32::IsWindow(m_hMainBrowserWnd)) {
    win32::RECT client;
    win32::GetClientRect(m_hWnd, &client);
    win32::MoveWindow(m_hMainBrowserWnd, client.left + 1, client.top + 1, client.Width() - 2, client.Height() - 2,
                      win32::TRUE_);
  }
  SetRoundRegion({3, 3});
  return 0;
}

void CBrowserWnd::OnFinalMessage(win32::HWND hWnd) {
  WindowImplBase::OnFinalMessage(hWnd);
  // The loading window goes with the main window; then the loop ends.
  delete m_pLoadingWnd;
  if (g_pLoadingWnd == m_pLoadingWnd) g_pLoadingWnd = nullptr;
  m_pLoadingWnd = nullptr;
  win32::PostQuitMessage(0);
}
