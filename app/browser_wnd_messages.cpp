// The main window's message procedure: the WM_JS_ messages of the pages'
// calls, of the browser host and of the workers, and the first show.
#include <algorithm>
#include <cstdlib>

#include "app/app_globals.h"
#include "app/browser_wnd.h"
#include "app/dui_loading.h"
#include "app/main_window_size.h"
#include "browser/js_messages.h"
#include "core/language_table.h"
#include "core/logger.h"
#include "core/paths.h"
#include "core/program_start.h"
#include "core/registry_values.h"
#include "win32/code_page.h"
#include "win32/message_loop.h"
#include "win32/window.h"

bool g_bRestored = true;

namespace {

constexpr wchar_t kLogTag[] = L"CBrowserWnd::HandleMessage";

// The USB-key query's answers for none and for several keys.
std::string UkeyAnswer(const std::string& text) {
  if (text == "UK_NUM_0") return "未识别到USB Key!";
  if (text == "UK_NUM_S") return "识别到多个USB Key!";
  return text;
}

void NotYet(const wchar_t* message, const wchar_t* what) {
  WriteLog(kLogTag, std::wstring(message) + L": not yet (" + what + L")");
}

}  // namespace

win32::LRESULT CBrowserWnd::HandleMessage(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam) {
  if (g_uShowMessage != 0 && uMsg == g_uShowMessage) {
    // A second start asked for this window.
    ShowWindow(true, true);
    win32::SetForegroundWindow(m_hWnd);
  } else if (uMsg == win32::WM_CLOSE) {
    WriteLog(kLogTag, L"WM_CLOSE");
  } else if (uMsg == win32::WM_DEVICECHANGE) {
    NotYet(L"WM_DEVICECHANGE", L"USB-key device check");
  } else {
    HandleJsMessage(uMsg, wParam, lParam);
  }
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

bool CBrowserWnd::HandleJsMessage(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam) {
  return HandleWindowJsMessage(uMsg, wParam, lParam) || HandlePageJsMessage(uMsg, wParam, lParam);
}

// What the window itself does: showing, closing, sizing, language, programs.
bool CBrowserWnd::HandleWindowJsMessage(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam) {
  switch (uMsg) {
    case WM_JS_SHOWMAINPAGE:
      ShowMainPage();
      return true;
    case WM_JS_CLOSE:
      WriteLog(kLogTag, L"WM_JS_CLOSE");
      g_doExit = true;
      CloseOrHide();
      return true;
    case WM_JS_CLEARANDEXIT:
      g_bClearCache = true;
      CloseOrHide();
      return true;
    case WM_JS_CLEARCACHEBEFOREEXIT:
      g_bClearCache = true;
      return true;
    case WM_JS_MINIMIZE:
      win32::ShowWindow(m_hWnd, win32::SW_MINIMIZE);
      return true;
    case WM_JS_MAXORRESTORE:
      MaxOrRestore();
      return true;
    case WM_JS_TOPMOST:
      win32::SetWindowPos(m_hWnd, lParam != 0 ? win32::HWND_TOPMOST : win32::HWND_NOTOPMOST, 0, 0, 0, 0,
                          win32::SWP_NOMOVE | win32::SWP_NOSIZE);
      return true;
    case WM_JS_CHANGELANGUAGE:
      if (g_pLanguageTable) g_pLanguageTable->SetLanguage(static_cast<int>(wParam));
      dui::CPaintManagerUI::m_nMultiLanguage = static_cast<int>(wParam);
      m_pm.ReloadText();
      return true;
    case WM_JS_SETWEBVERSION:
      if (auto text = win32::TakeLParam<std::string>(lParam)) m_strWebVersion = *text;
      return true;
    case WM_JS_REPAIRTOOL:
      RunProgram(GetModuleDir() + L"RepairTool.exe", {}, false, L"runas");
      return true;
    case WM_JS_OPENIEURL:
    case WM_JS_OPENSYSTEMBROWSER:
      // Only an absolute http(s) address opens, as one argument of the
      // desktop's opener; the helpers refuse and log anything else.
      if (auto text = win32::TakeLParam<std::string>(lParam)) {
        const std::wstring url = win32::Utf8ToWideLossy(*text);
        if (uMsg == WM_JS_OPENIEURL) {
          OpenUrlInIE(url);
        } else {
          ShellOpenFile(url);
        }
      }
      return true;
    case WM_JS_RELOADIGNORECACHE:
    case WM_JS_FRESH:
      if (CefRefPtr<CefBrowser> browser = GetCurrentBrowser()) {
        if (uMsg == WM_JS_FRESH) {
          browser->Reload();
        } else {
          browser->ReloadIgnoreCache();
        }
      }
      return true;
    case WM_JS_NOP:
      m_nIdleLimit = static_cast<int>(wParam);
      WriteLog(L"CBrowserWnd -> WM_JS_NOP -> StartLastInputTimer", L" do ");
      NotYet(L"WM_JS_NOP", L"last-input timer");
      return true;
    case WM_JS_TESTDMP:
      // A page must not be able to end the program: the dump is tested by
      // the crash filter's own tests.
      WriteLog(kLogTag, L"WM_JS_TESTDMP ignored");
      return true;
    case WM_JS_DOWNLOADCOMPLETE:
      if (auto text = win32::TakeLParam<std::string>(lParam)) m_strDownloadPath = win32::Utf8ToWideLossy(*text);
      NotYet(L"WM_JS_DOWNLOADCOMPLETE", L"prompt thread");
      return true;
    case WM_JS_DOWNLOADPROGRESS:
      win32::TakeLParam<std::wstring>(lParam);
      NotYet(L"WM_JS_DOWNLOADPROGRESS", L"progress box");
      return true;
    case WM_JS_UPDATE:
    case WM_JS_CHECKUPDATE:
      NotYet(L"WM_JS_UPDATE", L"update thread");
      return true;
    case WM_JS_ABOUT:
      NotYet(L"WM_JS_ABOUT", L"About window");
      return true;
    case WM_JS_PRINTRESULT:
    case WM_JS_PDFPRINTED:
      NotYet(L"WM_JS_PRINTRESULT/WM_JS_PDFPRINTED", L"print results and PDF preview");
      return true;
    case WM_JS_PRINTNOVIEW:
    case WM_JS_PRINTPREVIEW:
    case WM_JS_OPENUKEYMGR:
      win32::TakeLParam<std::string>(lParam);
      NotYet(L"WM_JS_PRINTNOVIEW/WM_JS_PRINTPREVIEW/WM_JS_OPENUKEYMGR", L"printing and USB-key tools");
      return true;
    default:
      return false;
  }
}

// The calls a page waits an answer for, the page jobs and the windows a page
// opens.
bool CBrowserWnd::HandlePageJsMessage(win32::UINT uMsg, win32::WPARAM, win32::LPARAM lParam) {
  switch (uMsg) {
    case WM_JS_GETLOCALADAPTERINFO:
      if (auto params = win32::TakeLParam<JsParamMapW>(lParam)) {
        StartPageJob([this, params = std::shared_ptr<JsParamMapW>(std::move(params))] {
          GetLocalAdapterInfoHandler(*params);
        });
      }
      return true;
    case WM_JS_ZOOMBROWSER:
    case WM_JS_GETUKEYCONNECTCN:
      if (auto params = win32::TakeLParam<JsParamMapA>(lParam)) {
        StartPageJob([this, uMsg, params = std::shared_ptr<JsParamMapA>(std::move(params))] {
          if (uMsg == WM_JS_ZOOMBROWSER) {
            ZoomBrowserHandler(*params);
          } else {
            GetUkeyConnectCNHandler(*params);
          }
        });
      }
      return true;
    case WM_JS_GETUKEYCONNECTCSPNAME:
      if (auto params = win32::TakeLParam<JsParamMapA>(lParam)) {
        NotYet(L"WM_JS_GETUKEYCONNECTCSPNAME", L"USB-key management query; no key is known");
        ReplyToPage(CallerBrowserId(*params), ReadParam(*params, "jsfuncname"), JsCallResult::Success(UkeyAnswer("")));
      }
      return true;
    case WM_JS_GETUKEYSTATUS:
      if (auto params = win32::TakeLParam<JsParamMapW>(lParam)) {
        WriteLog(L"CCefBrowserEventHandler::OnProcessMessageReceived", L"WM_JS_GETUKEYSTATUS");
        m_strUkeyStatusCallback = win32::WideToUtf8(ReadParam(*params, "jsfuncname"));
        m_nUkeyStatusCaller = CallerBrowserId(*params);
      }
      return true;
    case WM_JS_GETPCIMGSTATUS:
      if (auto params = win32::TakeLParam<JsParamMapW>(lParam)) {
        WriteLog(L"CCefBrowserEventHandler::OnProcessMessageReceived", L"WM_JS_GETPCIMGSTATUS");
        ReplyToPage(CallerBrowserId(*params), win32::WideToUtf8(ReadParam(*params, "jsfuncname")), {});
      }
      return true;
    case WM_JS_GETLOCALDRIVERVERSION:
      if (auto params = win32::TakeLParam<JsParamMapW>(lParam)) {
        std::wstring value;
        const std::string key = win32::WideToUtf8(ReadParam(*params, "timestrap"));
        if (ReadRegString(ReadParam(*params, "driver_path"), ReadParam(*params, "driver_value"), value)) {
          ReplyToPage(CallerBrowserId(*params), key,
                      JsCallResult{win32::WideToUtf8(value), std::string(js_error::kRegistryReadSucceeded), ""});
        } else {
          ReplyToPage(CallerBrowserId(*params), key,
                      JsCallResult::Failure(js_error::kInvalidInput, "GetLocalDriverVersion faild"));
        }
      }
      return true;
    case WM_JS_OPENNEWWINDOW:
    case WM_JS_OPENNEWWINDOWTAB:
      if (auto params = win32::TakeLParam<JsParamMapW>(lParam)) {
        const std::wstring url = ReadParam(*params, "url");
        const std::string key = win32::WideToUtf8(ReadParam(*params, "timestrap"));
        const int opener = CallerBrowserId(*params);
        const bool opened =
            uMsg == WM_JS_OPENNEWWINDOW ? OpenNewWindow(url, key, opener) : OpenNewWindowTab(url, key);
        if (!opened) {
          if (m_pClientHandler) m_pClientHandler->CancelPendingWindow();
          ReplyToPage(opener, key, JsCallResult::Failure(js_error::kOpenWindowFailed, "Open New Window False", "0"));
        }
      }
      return true;
    case WM_JS_WINDOWCLOSED:
      if (auto params = win32::TakeLParam<JsParamMapA>(lParam)) {
        ReplyToPage(CallerBrowserId(*params), ReadParam(*params, "timestrap"), JsCallResult::Success("1"));
      }
      return true;
    case WM_JS_ISIGN:
      win32::TakeLParam<JsParamMapW>(lParam);
      NotYet(L"WM_JS_ISIGN", L"signing executor");
      return true;
    case WM_JS_PRINTPWD:
    case WM_JS_PRINTFILE:
    case WM_JS_PRINTFILEWITHPOST:
    case WM_JS_PRINTTEMPLATE:
      win32::TakeLParam<JsParamMapW>(lParam);
      NotYet(L"WM_JS_PRINT*", L"print windows");
      return true;
    case WM_JS_CALLKEYBOARDSHORTCUTSKEY:
    case WM_JS_ANTIPRINTSCREEN:
      win32::TakeLParam<JsParamMapA>(lParam);
      NotYet(L"WM_JS_CALLKEYBOARDSHORTCUTSKEY/WM_JS_ANTIPRINTSCREEN", L"shortcut keys and PrintScreen blocking");
      return true;
    default:
      return false;
  }
}

void CBrowserWnd::MaxOrRestore() {
  if (g_bRestored) {
    win32::SendMessageW(m_hWnd, win32::WM_SYSCOMMAND, win32::SC_MAXIMIZE, 0);
    win32::SendMessageW(m_hWnd, win32::WM_SIZE, win32::SIZE_MAXIMIZED, 0);
    g_bRestored = false;
  } else {
    win32::SendMessageW(m_hWnd, win32::WM_SYSCOMMAND, win32::SC_RESTORE, 0);
    g_bRestored = true;
  }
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
  NotYet(L"WM_JS_SHOWMAINPAGE", L"auxiliary windows, driver check and automatic update");
}
