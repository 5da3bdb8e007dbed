// The frame around the main browser: session notifications and the idle
// watch, the tray icon and its menu, the system commands that are filtered,
// the key filter, the skin's buttons, the first size and the language switch.
#include <algorithm>
#include <array>
#include <cassert>
#include <string>

#include "app/browser_wnd.h"
#include "app/dui_cover.h"
#include "app/idle_timer.h"
#include "app/message_wnd.h"
#include "cef/browser/cef_frame.h"
#include "cef/browser/cef_script_dialog.h"
#include "core/language_table.h"
#include "core/logger.h"
#include "protocol/js_message_dispatch.h"
#include "update/update_item.h"
#include "protocol/process_messages.h"
#include "cef/cef_process_message.h"
#include "win32/code_page.h"
#include "win32/icon.h"
#include "win32/input.h"
#include "win32/menu.h"
#include "win32/message_loop.h"
#include "win32/session_notification.h"
#include "win32/tray.h"
#include "win32/window.h"

namespace {

// The framework turns the tray icon's callback message 0 into this one.
constexpr win32::UINT WM_TRAY_CALLBACK = win32::WM_USER + 1;
constexpr win32::UINT kTrayIconId = 1;
constexpr int kTrayIconResource = 128;
constexpr wchar_t kTrayTip[] = L"Talvern企业网银";

// The tray menu's commands.
constexpr win32::UINT ID_TRAY_ABOUT = 32778;
constexpr win32::UINT ID_TRAY_EXIT = 32779;
constexpr win32::UINT ID_TRAY_SHOWMAIN = 32780;
constexpr win32::UINT ID_TRAY_MINIMIZE = 32781;
constexpr win32::UINT ID_TRAY_UPDATE = 32782;
constexpr win32::UINT ID_TRAY_LANG_ZHCN = 32785;
constexpr win32::UINT ID_TRAY_LANG_ZHTW = 32786;
constexpr win32::UINT ID_TRAY_LANG_EN = 32787;
constexpr win32::UINT ID_TRAY_MAXRESTORE = 32789;

// The tray menu of each language: zh-CN, zh-TW, and English for any other.
int TrayMenuOf(int language) {
  switch (language) {
    case CLanguageTable::SimplifiedChinese:
      return 131;
    case CLanguageTable::TraditionalChinese:
      return 134;
    default:
      return 133;
  }
}

// The language codes the page's chooseLangulage knows, by language.
constexpr std::array<const char*, 3> kPageLanguageCodes = {"zh-CN", "zh-TW", "en-US"};

int CurrentLanguage() { return g_pLanguageTable ? g_pLanguageTable->GetLanguage() : 0; }


// Checks the item of `language` in the menu's language popup (the first
// popup whose first item is the Simplified Chinese one); false when the menu
// has no such popup. A position past the popup's items checks nothing.
bool CheckTrayLanguageItem(win32::HMENU menu, int language) {
  const int count = win32::GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    win32::HMENU popup = win32::GetSubMenu(menu, i);
    if (popup == nullptr || win32::GetMenuItemID(popup, 0) != ID_TRAY_LANG_ZHCN) continue;
    win32::CheckMenuItem(popup, static_cast<win32::UINT>(language), win32::MF_BYPOSITION | win32::MF_CHECKED);
    return true;
  }
  return false;
}

// The tray menu of `language` with that language checked (null and logged
// when it is missing); `popup` is its first popup.
win32::HMENU LoadTrayMenu(int language, win32::HMENU* popup) {
  win32::HMENU menu = win32::LoadMenuW(TrayMenuOf(language));
  *popup = menu ? win32::GetSubMenu(menu, 0) : nullptr;
  if (*popup == nullptr) {
    WriteLog(L"CBrowserWnd::HandleMessage", L"the tray menu is missing");
    if (menu) win32::DestroyMenu(menu);
    return nullptr;
  }
  CheckTrayLanguageItem(*popup, language);
  return menu;
}

}  // namespace

void CBrowserWnd::InitWindow() {
  assert(win32::IsMainThread());
  win32::WTSRegisterSessionNotification(m_hWnd, win32::NOTIFY_FOR_THIS_SESSION);
  m_pIdleTimer = std::make_unique<CIdleTimer>(m_hWnd, [this] { NopHandler(); });
  CreateTrayIcon();
  // A page's alert, confirm and prompt speak the client's language, as its
  // windows do, not the system's.
  CefSetScriptDialogTexts([] {
    const auto text = [](const wchar_t* key) {
      return g_pLanguageTable ? win32::WideToUtf8(g_pLanguageTable->GetString(key)) : std::string();
    };
    return CefScriptDialogTexts{text(L"IDL_PAGE_DIALOG_TITLE"), text(L"IDL_PAGE_DIALOG_OK"),
                                text(L"IDL_PAGE_DIALOG_CANCEL")};
  });
}

void CBrowserWnd::CreateTrayIcon() {
  win32::NOTIFYICONDATAW data;
  data.hWnd = m_hWnd;
  data.uID = kTrayIconId;
  data.uFlags = win32::NIF_MESSAGE | win32::NIF_ICON | win32::NIF_TIP;
  data.uCallbackMessage = WM_TRAY_CALLBACK;
  data.hIcon = win32::LoadIconW(kTrayIconResource);
  data.szTip = kTrayTip;
  m_bTrayIcon = win32::Shell_NotifyIconW(win32::NIM_ADD, &data) != 0;
  if (data.hIcon) win32::DestroyIcon(data.hIcon);
  if (m_bTrayIcon) GiveTrayIconItsMenu();
  // Without a tray the window still works: it only has no icon to come back from.
  if (!m_bTrayIcon) WriteLog(L"CBrowserWnd::InitWindow", L"no tray: the window has no tray icon");
}

void CBrowserWnd::DeleteTrayIcon() {
  if (!m_bTrayIcon) return;
  win32::NOTIFYICONDATAW data;
  data.hWnd = m_hWnd;
  data.uID = kTrayIconId;
  win32::Shell_NotifyIconW(win32::NIM_DELETE, &data);
  m_bTrayIcon = false;
}

void CBrowserWnd::NopHandler() {
  CefRefPtr<CefBrowser> browser = GetCurrentBrowser();
  if (!browser) {
    WriteLog(L"CBrowserWnd::NopHandler", L"no page to tell");
    return;
  }
  namespace pm = process_messages;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(std::string(pm::kFromBrowser));
  message->GetArgumentList()->SetString(0, std::string(pm::kExecuteNopCallback));
  browser->SendProcessMessage(PID_RENDERER, message);
}

std::optional<win32::LRESULT> CBrowserWnd::HandleFrameMessage(win32::UINT uMsg, win32::WPARAM wParam,
                                                              win32::LPARAM lParam) {
  switch (uMsg) {
    case win32::WM_TIMER:
      if (m_pIdleTimer && m_pIdleTimer->OnTimer(wParam)) return 0;
      if (wParam == kShortcutsTimer) {
        PressPendingShortcuts();
        return 0;
      }
      return std::nullopt;
    case win32::WM_WTSSESSION_CHANGE:
      if (m_pIdleTimer) m_pIdleTimer->OnSessionChange(wParam);
      return std::nullopt;
    case win32::WM_MOVE:
      OnMove();
      return std::nullopt;
    case WM_TRAY_CALLBACK:
      OnTrayCallback(lParam);
      return std::nullopt;
    case win32::WM_COMMAND:
      if (!OnTrayCommand(static_cast<win32::UINT>(wParam & 0xFFFF))) return 0;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

void CBrowserWnd::OnTrayCallback(win32::LPARAM mouseMessage) {
  if (mouseMessage == win32::WM_LBUTTONUP) {
    if (win32::IsIconic(m_hWnd)) {
      win32::SendMessageW(m_hWnd, win32::WM_SYSCOMMAND, win32::SC_RESTORE, 0);
    } else {
      // A window closed to the tray comes back from it.
      win32::ShowWindow(m_hWnd, win32::SW_SHOW);
    }
    ShowProgressWnd(true);
    win32::SetForegroundWindow(m_hWnd);
  } else if (mouseMessage == win32::WM_RBUTTONUP) {
    win32::HMENU popup = nullptr;
    win32::HMENU menu = LoadTrayMenu(CurrentLanguage(), &popup);
    if (!menu) return;
    win32::SetForegroundWindow(m_hWnd);
    win32::POINT at{};
    win32::GetCursorPos(&at);
    win32::TrackPopupMenu(popup, win32::TPM_LEFTALIGN, at.x, at.y, 0, m_hWnd);
    win32::DestroyMenu(menu);
  }
}


void CBrowserWnd::GiveTrayIconItsMenu() {
  // A tray that opens an icon's menu itself (a StatusNotifierItem host)
  // holds the menu of the current language; after a language change it is
  // given again.
  win32::HMENU popup = nullptr;
  win32::HMENU menu = LoadTrayMenu(CurrentLanguage(), &popup);
  if (!menu) return;
  win32::SetTrayIconMenu(m_hWnd, kTrayIconId, popup);
  win32::DestroyMenu(menu);
}

bool CBrowserWnd::OnTrayCommand(win32::UINT id) {
  switch (id) {
    case ID_TRAY_EXIT:
      win32::PostMessageW(m_hWnd, win32::WM_CLOSE, 0, 0);
      break;
    case ID_TRAY_SHOWMAIN:
      if (win32::IsIconic(m_hWnd)) {
        win32::SendMessageW(m_hWnd, win32::WM_SYSCOMMAND, win32::SC_RESTORE, 0);
      } else {
        ShowWindow(true, true);
      }
      ShowProgressWnd(true);
      win32::SetForegroundWindow(m_hWnd);
      break;
    case ID_TRAY_ABOUT:
      // Before the main page was shown there is no About to offer.
      if (m_bStarting) return false;
      ShowAbout();
      break;
    case ID_TRAY_MINIMIZE:
      ShowProgressWnd(false);
      MinimizeWnd();
      break;
    case ID_TRAY_MAXRESTORE:
      PostJsMessage(m_hWnd, WM_JS_MAXORRESTORE);
      break;
    case ID_TRAY_UPDATE:
      StartUpdate(UPDATE_MODE_MANUAL);
      break;
    case ID_TRAY_LANG_ZHCN:
      ChangeLanguage(CLanguageTable::SimplifiedChinese, LanguageAsker::kUser);
      break;
    case ID_TRAY_LANG_ZHTW:
      ChangeLanguage(CLanguageTable::TraditionalChinese, LanguageAsker::kUser);
      break;
    case ID_TRAY_LANG_EN:
      ChangeLanguage(CLanguageTable::English, LanguageAsker::kUser);
      break;
    default:
      break;
  }
  return true;
}

win32::LRESULT CBrowserWnd::OnSysCommand(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam,
                                         win32::BOOL& bHandled) {
  // Until the main page was shown once, the window takes no system command
  // (a close from the taskbar included).
  if (!m_bShown) return 0;
  CMessageWnd* progress = GetMsgWnd();
  const bool inProgress = progress != nullptr && progress->IsProgress();
  switch (wParam & 0xFFF0) {
    case win32::SC_MINIMIZE:
      if (inProgress) progress->ShowWindow(false, false);
      break;
    case win32::SC_RESTORE:
      if (inProgress) progress->ShowWindow(true, false);
      break;
    case win32::SC_CLOSE:
      win32::PostMessageW(m_hWnd, win32::WM_CLOSE, 0, 0);
      return 0;
    case win32::SC_KEYMENU:
      return 0;
    default:
      break;
  }
  return WindowImplBase::OnSysCommand(uMsg, wParam, lParam, bHandled);
}

win32::LRESULT CBrowserWnd::MessageHandler(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam,
                                           bool& bHandled) {
  if (uMsg >= win32::WM_KEYFIRST && uMsg <= win32::WM_KEYFIRST + 9) {
    if (m_pIdleTimer) m_pIdleTimer->ResetIdle();
    // The framework's Enter and Escape handling never runs: Escape must not
    // close the main window. The key still goes on to the page.
    if (uMsg == win32::WM_KEYDOWN) return 0;
  }
  return WindowImplBase::MessageHandler(uMsg, wParam, lParam, bHandled);
}

void CBrowserWnd::Notify(dui::TNotifyUI& msg) {
  if (msg.sType == dui::DUI_MSGTYPE_CLICK && msg.pSender != nullptr) {
    const std::wstring& name = msg.pSender->GetName();
    if (name == L"minbtn") {
      MinimizeWnd();
      return;
    }
    if (name == L"close") {
      CloseOrHide();
      return;
    }
    if (name == L"fresh") Fresh();
    if (name == L"backbtn") GoBack();
    if (name == L"forwordbtn") GoForward();
    if (name == L"mainpagebtn") {
      if (CefRefPtr<CefBrowser> browser = GetCurrentBrowser()) browser->GetMainFrame()->LoadURL(m_strStartUrl);
    }
    if (dui::CControlUI* parent = msg.pSender->GetParent(); parent && parent->GetName() == L"pageLabel") {
      if (!OnTabClick(*msg.pSender)) return;
    }
  }
  WindowImplBase::Notify(msg);
}

void CBrowserWnd::MinimizeWnd() { win32::ShowWindow(m_pm.GetPaintWindow(), win32::SW_MINIMIZE); }

void CBrowserWnd::Fresh() {
  if (CefRefPtr<CefBrowser> browser = GetCurrentBrowser()) browser->Reload();
}

void CBrowserWnd::GoBack() {
  if (CefRefPtr<CefBrowser> browser = GetCurrentBrowser()) browser->GoBack();
}

void CBrowserWnd::GoForward() {
  if (CefRefPtr<CefBrowser> browser = GetCurrentBrowser()) browser->GoForward();
}

void CBrowserWnd::SetTopMost(bool topMost) {
  win32::SetWindowPos(m_hWnd, topMost ? win32::HWND_TOPMOST : win32::HWND_NOTOPMOST, 0, 0, 0, 0,
                      win32::SWP_NOMOVE | win32::SWP_NOSIZE);
}

void CBrowserWnd::OnMove() {
  // WebKit closes its own pop-ups (select lists) when its window moves, so
  // the browser needs no word of it; the cover follows its owner.
  if (CDUICover* cover = GetCoverWnd(); cover && cover->GetHWND()) {
    win32::RECT owner;
    win32::GetWindowRect(m_hWnd, &owner);
    win32::SetWindowPos(cover->GetHWND(), nullptr, owner.left, owner.top, owner.Width(), owner.Height(),
                        win32::SWP_NOZORDER | win32::SWP_NOACTIVATE);
  }
}

void CBrowserWnd::AdjustMinInfo(int& width, int& height) {
  // The desktop's scale is 1 here: sizes are the configured pixels.
  const dui::SIZE minimum = m_pm.GetMinInfo();
  m_nMinWidth = minimum.cx;
  m_nMinHeight = minimum.cy;
  // A configured size that does not fit takes the work area's, but never
  // less than the skin's minimum.
  m_nWndWidth = std::max(std::min(m_nWndWidth, width), m_nMinWidth);
  m_nWndHeight = std::max(std::min(m_nWndHeight, height), m_nMinHeight);
  width = std::max(width, m_nMinWidth);
  height = std::max(height, m_nMinHeight);
  m_pm.SetMinInfo(m_nMinWidth, m_nMinHeight);
}

void CBrowserWnd::ChangeLanguage(int language, LanguageAsker asker) {
  if (g_pLanguageTable) g_pLanguageTable->SetLanguage(language);
  dui::CPaintManagerUI::m_nMultiLanguage = language;
  m_pm.ReloadText();
  if (m_bTrayIcon) GiveTrayIconItsMenu();
  if (asker != LanguageAsker::kPage) NotifyPageLanguage(language);
}

void CBrowserWnd::NotifyPageLanguage(int language) {
  CefRefPtr<CefBrowser> browser = GetCurrentBrowser();
  if (!browser) return;
  const bool known = language >= 0 && language < static_cast<int>(kPageLanguageCodes.size());
  const std::string code = known ? kPageLanguageCodes[static_cast<std::size_t>(language)] : "";
  CefRefPtr<CefFrame> frame = browser->GetMainFrame();
  frame->ExecuteJavaScript("chooseLangulage('" + code + "')", frame->GetURL(), 0);
}
