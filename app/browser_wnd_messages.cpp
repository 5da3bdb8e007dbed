// The main window's message procedure: the WM_JS_ messages of the pages'
// calls, of the browser host and of the workers (one handler row each), and
// the first show.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

#include <glib.h>
#include <malloc.h>

#include "app/app_globals.h"
#include "app/browser_wnd.h"
#include "app/dui_loading.h"
#include "app/main_window_size.h"
#include "app/message_wnd.h"
#include "app/print_screen.h"
#include "cef/browser/cef_browser_host.h"
#include "core/language_table.h"
#include "core/logger.h"
#include "core/paths.h"
#include "core/program_start.h"
#include "core/registry_values.h"
#include "protocol/js_message_dispatch.h"
#include "security/ukey_manage_utility.h"
#include "update/update_item.h"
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


namespace keys = page_call_keys;

// What each handler takes back: the payload its message declares.
using Numbers = JsDelivery<JsNumbers>;
using Text = JsDelivery<std::string>;
using WideText = JsDelivery<std::wstring>;
using MapW = JsDelivery<JsParamMapW>;
using MapA = JsDelivery<JsParamMapA>;

template <const auto& Message, class Handler>
constexpr JsHandlerRow<CBrowserWnd> On(Handler handler) {
  return OnJs<CBrowserWnd, Message>(handler);
}

}  // namespace

win32::LRESULT CBrowserWnd::HandleMessage(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam) {
  if (g_uShowMessage != 0 && uMsg == g_uShowMessage) {
    // A second start asked for this window.
    ShowWindow(true, true);
    win32::SetForegroundWindow(m_hWnd);
  } else if (uMsg == win32::WM_CLOSE) {
    WriteLog(kLogTag, L"WM_CLOSE");
    HoldCloseForDownload();
  } else if (uMsg == win32::WM_TIMER && OnPrintTimer(wParam)) {
    return 0;
  } else if (std::optional<win32::LRESULT> answer = HandleFrameMessage(uMsg, wParam, lParam)) {
    return *answer;
  } else if (uMsg == win32::WM_DEVICECHANGE) {
    OnDeviceChange();
  } else {
    HandleJsMessage(uMsg, wParam, lParam);
  }
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

bool CBrowserWnd::HandleJsMessage(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam) {
  return DispatchJsMessage(JsHandlers(), *this, uMsg, wParam, lParam);
}

std::span<const JsHandlerRow<CBrowserWnd>> CBrowserWnd::JsHandlers() {
  using W = CBrowserWnd;
  static constexpr auto kRows = std::to_array<JsHandlerRow<W>>({
      // What the window itself does: showing, closing, sizing, language, programs.
      On<WM_JS_SHOWMAINPAGE>([](W& w, Numbers) { w.ShowMainPage(); }),
      On<WM_JS_CLOSE>([](W& w, Numbers) {
        WriteLog(kLogTag, L"WM_JS_CLOSE");
        g_doExit = true;
        w.CloseOrHide();
      }),
      On<WM_JS_CLEARANDEXIT>([](W& w, Numbers) {
        g_bClearCache = true;
        w.CloseOrHide();
      }),
      On<WM_JS_CLEARCACHEBEFOREEXIT>([](W&, Numbers) { g_bClearCache = true; }),
      On<WM_JS_MINIMIZE>([](W& w, Numbers) { win32::ShowWindow(w.m_hWnd, win32::SW_MINIMIZE); }),
      On<WM_JS_MAXORRESTORE>([](W& w, Numbers) { w.MaxOrRestore(); }),
      On<WM_JS_TOPMOST>([](W& w, Numbers m) { w.SetTopMost(m.lParam != 0); }),
      On<WM_JS_CHANGELANGUAGE>(
          [](W& w, Numbers m) { w.ChangeLanguage(static_cast<int>(m.wParam), LanguageAsker::kPage); }),
      On<WM_JS_SETWEBVERSION>([](W& w, Text m) {
        if (m.payload) w.m_strWebVersion = *m.payload;
      }),
      On<WM_JS_REPAIRTOOL>([](W&, Numbers) { RunProgram(GetModuleDir() + L"RepairTool.exe", {}, false, L"runas"); }),
      // Only an absolute http(s) address opens, as one argument of the
      // desktop's opener; the helpers refuse and log anything else.
      On<WM_JS_OPENIEURL>([](W&, Text m) {
        if (m.payload) OpenUrlInIE(win32::Utf8ToWideLossy(*m.payload));
      }),
      On<WM_JS_OPENSYSTEMBROWSER>([](W&, Text m) {
        if (m.payload) ShellOpenFile(win32::Utf8ToWideLossy(*m.payload));
      }),
      On<WM_JS_FRESH>([](W& w, Numbers) {
        if (CefRefPtr<CefBrowser> browser = w.GetCurrentBrowser()) browser->Reload();
      }),
      On<WM_JS_RELOADIGNORECACHE>([](W& w, Numbers) {
        if (CefRefPtr<CefBrowser> browser = w.GetCurrentBrowser()) browser->ReloadIgnoreCache();
      }),
      On<WM_JS_NOP>([](W& w, Numbers m) {
        if (w.m_pIdleTimer) w.m_pIdleTimer->Arm(static_cast<unsigned>(m.wParam));
      }),
      // A page must not be able to end the program: the dump is tested by
      // the crash filter's own tests.
      On<WM_JS_TESTDMP>([](W&, Numbers) { WriteLog(kLogTag, L"WM_JS_TESTDMP ignored"); }),
      On<WM_JS_DOWNLOADCOMPLETE>([](W& w, Text m) {
        if (m.payload) w.OnDownloadComplete(win32::Utf8ToWideLossy(*m.payload));
      }),
      On<WM_JS_VERIFYFAILED>([](W& w, Numbers) { w.OnVerifyFailed(); }),
      // Nothing sends it (no push service listens); its map is freed here.
      On<WM_JS_PUSHMSG>([](W&, MapA) { WriteLog(kLogTag, L"WM_JS_PUSHMSG ignored"); }),
      On<WM_JS_DOWNLOADPROGRESS>([](W& w, WideText m) {
        // The text is freed here in every case; only a box in progress mode
        // shows it.
        CMessageWnd* box = w.GetMsgWnd();
        if (box != nullptr && box->IsProgress()) {
          box->SetDownloadProgress(m.payload ? *m.payload : std::wstring(), static_cast<int>(m.wParam));
        }
      }),
      On<WM_JS_UPDATE>([](W& w, Numbers) { w.StartUpdate(UPDATE_MODE_MANUAL); }),
      On<WM_JS_CHECKUPDATE>([](W& w, Numbers) { w.StartUpdate(UPDATE_MODE_MANUAL); }),
      On<WM_JS_ABOUT>([](W& w, Numbers) { w.ShowAbout(); }),
      On<WM_JS_PRINTRESULT>([](W& w, Numbers m) { w.ShowPrintResult(static_cast<int>(m.wParam)); }),
      On<WM_JS_PDFPRINTED>([](W& w, Numbers) { w.OnPdfPrinted(); }),
      On<WM_JS_PRINTNOVIEW>([](W& w, Text m) {
        if (m.payload) w.PrintNoView(*m.payload);
      }),
      On<WM_JS_PRINTPREVIEW>([](W& w, Text m) {
        if (m.payload) w.PrintPreView(*m.payload);
      }),
      On<WM_JS_OPENUKEYMGR>([](W& w, Text m) {
        if (m.payload) w.OpenUkeyMgr(*m.payload);
      }),

      // The calls a page waits an answer for, the page jobs and the windows a
      // page opens.
      On<WM_JS_GETLOCALADAPTERINFO>([](W& w, MapW m) {
        if (!m.payload) return;
        w.StartPageJob([&w, params = std::shared_ptr<JsParamMapW>(std::move(m.payload))] {
          w.GetLocalAdapterInfoHandler(*params);
        });
      }),
      On<WM_JS_ZOOMBROWSER>([](W& w, MapA m) {
        if (!m.payload) return;
        w.StartPageJob(
            [&w, params = std::shared_ptr<JsParamMapA>(std::move(m.payload))] { w.ZoomBrowserHandler(*params); });
      }),
      On<WM_JS_GETUKEYCONNECTCN>([](W& w, MapA m) {
        if (!m.payload) return;
        w.StartPageJob(
            [&w, params = std::shared_ptr<JsParamMapA>(std::move(m.payload))] { w.GetUkeyConnectCNHandler(*params); });
      }),
      On<WM_JS_GETUKEYCONNECTCSPNAME>([](W& w, MapA m) {
        if (!m.payload) return;
        w.ReplyToPage(CallerOf(*m.payload), ReadParam(*m.payload, keys::kFunctionName),
                      JsCallResult::Success(UkeyAnswer(win32::WideToUtf8(CUkeyManageUitily().GetUkeyCSPName()))));
      }),
      On<WM_JS_GETUKEYSTATUS>([](W& w, MapW m) {
        if (!m.payload) return;
        WriteLog(L"CCefBrowserEventHandler::OnProcessMessageReceived", L"WM_JS_GETUKEYSTATUS");
        w.m_ukeyStatus.SetCallback(win32::WideToUtf8(ReadParam(*m.payload, keys::kFunctionName)), CallerOf(*m.payload));
      }),
      On<WM_JS_GETPCIMGSTATUS>([](W& w, MapW m) {
        if (!m.payload) return;
        // Answered at once: the line is written after the answer went.
        LogLineBatch logLines;
        WriteLog(L"CCefBrowserEventHandler::OnProcessMessageReceived", L"WM_JS_GETPCIMGSTATUS");
        w.ReplyToPage(CallerOf(*m.payload), win32::WideToUtf8(ReadParam(*m.payload, keys::kFunctionName)), {});
      }),
      On<WM_JS_GETLOCALDRIVERVERSION>([](W& w, MapW m) {
        if (!m.payload) return;
        const JsParamMapW& params = *m.payload;
        std::wstring value;
        const std::string key = win32::WideToUtf8(ReadParam(params, keys::kTimestamp));
        if (ReadRegString(ReadParam(params, keys::kDriverPath), ReadParam(params, keys::kDriverValue), value)) {
          w.ReplyToPage(CallerOf(params), key,
                        JsCallResult{win32::WideToUtf8(value), std::string(js_error::kRegistryReadSucceeded), ""});
        } else {
          w.ReplyToPage(CallerOf(params), key,
                        JsCallResult::Failure(js_error::kInvalidInput, "GetLocalDriverVersion faild"));
        }
      }),
      On<WM_JS_OPENNEWWINDOW>([](W& w, MapW m) { w.OpenWindowForPage(m.payload.get(), WindowPlace::kPopup); }),
      On<WM_JS_OPENNEWWINDOWTAB>([](W& w, MapW m) { w.OpenWindowForPage(m.payload.get(), WindowPlace::kTab); }),
      On<WM_JS_WINDOWCLOSED>([](W& w, MapA m) {
        if (!m.payload) return;
        w.ReplyToPage(CallerOf(*m.payload), ReadParam(*m.payload, keys::kTimestamp), JsCallResult::Success("1"));
      }),
      On<WM_JS_ISIGN>([](W& w, MapW m) {
        if (!m.payload) return;
        const int operation = static_cast<int>(m.wParam);
        w.StartPageJob([&w, operation, params = std::shared_ptr<JsParamMapW>(std::move(m.payload))] {
          w.ISignCallbackHandler(*params, operation);
        });
      }),
      On<WM_JS_PRINTPWD>([](W& w, MapW m) {
        if (m.payload) w.PrintPwdForPage(*m.payload);
      }),
      On<WM_JS_PRINTFILE>([](W& w, MapW m) {
        if (m.payload) w.PrintFileForPage(*m.payload, false);
      }),
      On<WM_JS_PRINTFILEWITHPOST>([](W& w, MapW m) {
        if (m.payload) w.PrintFileForPage(*m.payload, true);
      }),
      On<WM_JS_PRINTTEMPLATE>([](W& w, MapW m) {
        if (m.payload) w.PrintTemplateForPage(*m.payload, static_cast<int>(m.wParam));
      }),
      On<WM_JS_CALLKEYBOARDSHORTCUTSKEY>([](W& w, MapA m) {
        if (m.payload) w.CallKeyBoardShortcutsKey(ReadParam(*m.payload, keys::kShortcutsKey));
      }),
      On<WM_JS_ANTIPRINTSCREEN>([](W& w, MapA m) {
        if (!m.payload) return;
        const JsCallResult result =
            SetAntiPrintScreen(&w.m_hAntiPrintScreenHook, ReadParam(*m.payload, keys::kAntiPrintScreen));
        w.ReplyToPage(CallerOf(*m.payload), ReadParam(*m.payload, keys::kFunctionName), result);
      }),
  });
  static_assert(JsRowsAreUnique<W>(kRows), "two handlers for one WM_JS_ message");
  return kRows;
}

void CBrowserWnd::OpenWindowForPage(const JsParamMapW* params, WindowPlace place) {
  if (!params) return;
  const std::wstring url = ReadParam(*params, keys::kUrl);
  const std::string key = win32::WideToUtf8(ReadParam(*params, keys::kTimestamp));
  const int opener = CallerBrowserId(*params);
  // A client window shows web pages only: a page must not open local files
  // or other schemes in a window of ours.
  const bool webAddress = IsWebUrl(url);
  if (!webAddress) WriteLog(L"OpenNewWindow", L"refused: not an absolute http(s) URL");
  const bool opened = webAddress && (place == WindowPlace::kPopup ? OpenNewWindow(url, key, opener)
                                                                  : OpenNewWindowTab(url, key, opener));
  if (!opened) {
    if (m_pClientHandler) m_pClientHandler->CancelPendingWindow();
    ReplyToPage(CallerOf(*params), key,
                JsCallResult::Failure(js_error::kOpenWindowFailed, "Open New Window False", "0"));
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
    int width = work.Width();
    int height = work.Height();
    AdjustMinInfo(width, height);
    win32::MoveWindow(m_hWnd, work.left + std::abs(width - m_nWndWidth) / 2,
                      work.top + std::abs(height - m_nWndHeight) / 2, m_nWndWidth, m_nWndHeight, win32::FALSE_);
    // Start-up left the window unmapped; it is mapped where it now stands.
    ShowWindow(true, true);
    win32::SetForegroundWindow(m_hWnd);
    m_bShown = true;
    win32::SendMessageW(m_hWnd, win32::WM_SIZE, 0, 0);
    // The shown page has the keyboard, as a browser's page has: the user
    // types into its login field without clicking into the page first.
    if (CefRefPtr<CefBrowser> browser = GetCurrentBrowser()) browser->GetHost()->SetFocus(true);
    // Start-up ends with the first page shown. What it allocated and freed
    // (the skins parsed, the tables read, the font cut's search on a thread
    // of its own) sits in the allocator's free lists, resident for as long
    // as the client runs: about 1 MiB, given back once the loop is idle.
    g_idle_add_full(
        G_PRIORITY_LOW,
        [](gpointer) -> gboolean {
          malloc_trim(0);
          return G_SOURCE_REMOVE;
        },
        nullptr, nullptr);
  }
  m_bErrorBeforeShow = false;
  if (!m_bShown) return;
  m_bStarting = false;
  CreateSmallWindows();
  if (m_pBackgroundThreads) m_pBackgroundThreads->StartDriverCheck();
  StartUpdate(UPDATE_MODE_AUTO);
}
