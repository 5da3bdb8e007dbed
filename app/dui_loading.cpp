#include "app/dui_loading.h"

#include "app/browser_wnd.h"
#include "protocol/page_functions.h"
#include "browser/error_page_html.h"
#include "browser/error_page_store.h"
#include "browser/main_window.h"
#include "core/config_info.h"
#include "core/file_version.h"
#include "core/language_table.h"
#include "core/logger.h"
#include "protocol/js_message_dispatch.h"
#include "win32/code_page.h"
#include "win32/message_loop.h"
#include "win32/window.h"

int g_nLoadingDots = 0;
int g_nLoadingLimit = 0;

namespace {

constexpr int kDefaultLimit = 1800;  // 180 s
constexpr int kMaxDots = 6;

}  // namespace

CDUILoading::CDUILoading(IMainWindow* owner)
    : m_pOwner(owner), m_strLoadText(g_pLanguageTable ? g_pLanguageTable->GetString(L"IDL_SAFE_START") : L"") {}

CDUILoading::~CDUILoading() = default;

void CDUILoading::InitWindow() {
  const win32::RECT work = win32::GetWorkArea();
  win32::RECT rc;
  win32::GetWindowRect(m_hWnd, &rc);
  win32::SetWindowPos(m_hWnd, nullptr, work.left + (work.Width() - rc.Width()) / 2,
                      work.top + (work.Height() - rc.Height()) / 2, 0, 0, win32::SWP_NOSIZE | win32::SWP_NOZORDER);
  // Its title in the desktop's window list: the brand and what the client
  // does meanwhile, in the current language (not the moving dots). Never
  // the brand alone, the main window's title.
  if (dui::CControlUI* brand = FindControl(L"Brand"); brand && !m_strLoadText.empty()) {
    win32::SetWindowTextW(m_hWnd, brand->GetText() + L" - " + m_strLoadText);
  }
  m_pLoadMsgLabel = FindControl(L"LoadMes");
  if (m_pLoadMsgLabel) {
    m_pLoadMsgLabel->SetText(m_strLoadText);
    win32::SetTimer(m_hWnd, TIMER_ID_LOADING, 100);
  }
  if (dui::CControlUI* version = FindControl(L"Version")) {
    std::wstring exeVersion;
    GetExeVersion(exeVersion);
    version->SetText(L"V" + exeVersion);
  }
}

win32::LRESULT CDUILoading::HandleCustomMessage(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam,
                                                win32::BOOL& bHandled) {
  if (uMsg == win32::WM_TIMER && wParam == TIMER_ID_LOADING) OnLoadingTimer();
  return WindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

void CDUILoading::OnLoadingTimer() {
  if (++g_nLoadingDots > kMaxDots) g_nLoadingDots = 1;
  if (m_pLoadMsgLabel) m_pLoadMsgLabel->SetText(m_strLoadText + std::wstring(g_nLoadingDots, L'.'));
  g_nLoadingLimit = kDefaultLimit;
  // The shipped settings are looked at on every tick, so that a time-out
  // written there while the window waits counts; read again only when the
  // file changed.
  g_programConfig->LoadIfChanged();
  if (const int timeout = g_programConfig->GetNumber(ConfigKey::TestTimeout); timeout > 0) g_nLoadingLimit = timeout;
  // Only the tick that reaches the limit gives up; the timer runs on until
  // the main window's first show stops it.
  if (++m_nTicks == g_nLoadingLimit) OnTimeOut();
}

void CDUILoading::OnTimeOut() {
  WriteLogFormat(true, "WM_TIMER-123:", __LINE__, L"TIME_OUT %d", g_nLoadingLimit);
  const win32::HWND owner = m_pOwner ? m_pOwner->GetMainWindowHandle() : nullptr;
  if (!owner) return;
  // The browser still runs on the cache folder: it is emptied at the exit,
  // after the browser layer has stopped.
  PostJsMessage(owner, WM_JS_CLEARCACHEBEFOREEXIT);
  const std::wstring mainUrl = CBrowserWnd::GetMainUrl();
  SendJsMessage(owner, WM_JS_SHOWMAINPAGE);
  CefRefPtr<CefBrowser> browser = m_pOwner->GetCurrentBrowser();
  if (!browser) {
    WriteLog(L"WM_TIMER-123:", L"no main browser: the main window shows without a page");
    return;
  }
  // The network error page of a load that never answered, with its buttons
  // (retry, close, minimise): the window has no caption of its own. It is
  // served from the error pages' host, as every error page is, so that its
  // buttons reach QnApp.
  constexpr int kErrCacheMiss = -400;
  if (CefRefPtr<CefFrame> frame = browser->GetMainFrame()) {
    frame->LoadURL(StoreErrorPage(BuildNetErrorPage(win32::WideToUtf8(mainUrl), kErrCacheMiss)));
  }
}

void CDUILoading::Notify(dui::TNotifyUI& msg) {
  if (msg.sType == L"click" && msg.pSender) {
    if (msg.pSender->GetName() == L"close") PostMessage(win32::WM_CLOSE);
    if (msg.pSender->GetName() == L"min") PostMessage(win32::WM_SYSCOMMAND, win32::SC_MINIMIZE);
  }
  WindowImplBase::Notify(msg);
}

win32::LRESULT CDUILoading::MessageHandler(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam,
                                           bool& bHandled) {
  if (uMsg == win32::WM_KEYDOWN) {
    bHandled = true;
    return 0;
  }
  return WindowImplBase::MessageHandler(uMsg, wParam, lParam, bHandled);
}
