// The main window's browsers: the main tab, new tabs, pop-up windows and the
// answer to "which browser is the current one".
#include "app/browser_wnd.h"
#include "app/mouse_hook.h"
#include "app/qn_simple_browser_wnd.h"
#include "cef/browser/cef_browser_host.h"
#include "cef/cef_task.h"
#include "core/logger.h"
#include "protocol/js_message_dispatch.h"
#include "win32/message_loop.h"
#include "win32/window.h"

namespace {

// Child, visible, clipping, tab stop: the style of every browser window.
constexpr win32::DWORD kBrowserStyle = 0x56010000;
constexpr wchar_t kPopupTitle[] = L"安全平台";

class ZoomTask : public CefTask {
 public:
  ZoomTask(CefRefPtr<CefBrowserHost> host, double step) : host_(std::move(host)), step_(step) {}
  void Execute() override { host_->SetZoomLevel(host_->GetZoomLevel() + step_); }

 private:
  CefRefPtr<CefBrowserHost> host_;
  double step_;
  IMPLEMENT_REFCOUNTING(ZoomTask);
};

}  // namespace

void CBrowserWnd::BindMainTab(win32::HWND browserWnd) {
  {
    // A skin without a tab strip has only the main browser; an option that no
    // layout shows stands for its tab, selected, so that it is the current one.
    std::lock_guard lock(m_tabLock);
    m_hMainBrowserWnd = browserWnd;
    auto option = std::make_unique<dui::COptionUI>();
    option->Selected(true, false);
    m_mapTabBrowser[option.get()] = browserWnd;
    m_tabOptions.push_back(std::move(option));
  }
  // The page fills the window and has no caption of ours: from now on the
  // band along its top edge drags the window.
  InstallMouseHook();
}

void CBrowserWnd::InstallMouseHook() {
  BrowserMouseHookTarget target;
  target.mainWindow = m_hWnd;
  target.onActivity = [this] {
    if (m_pIdleTimer) m_pIdleTimer->ResetIdle();
  };
  target.showTabLabels = [this](bool show) {
    // Only a skin with a tab strip has the labels.
    dui::CControlUI* labels = FindControl(L"pageLabel");
    if (labels && labels->IsVisible() != show) labels->SetVisible(show);
  };
  target.currentBrowser = [this] { return GetCurrentBrowser(); };
  InstallBrowserMouseHook(std::move(target));
}

void CBrowserWnd::SetTabTitle(win32::HWND browserWnd, const std::wstring& title) {
  // A tab label is narrow: a longer title shows its first four characters,
  // one a line. The window keeps its own title: a second start finds the
  // running client by it.
  std::wstring label = title;
  if (title.size() > 4) {
    label.clear();
    for (std::size_t i = 0; i < 4; ++i) label += (i ? L"{n}" : L"") + title.substr(i, 1);
  }
  std::lock_guard lock(m_tabLock);
  for (const auto& [option, window] : m_mapTabBrowser) {
    if (window == browserWnd) option->SetText(label);
  }
}

std::wstring CBrowserWnd::GetTabTitle(win32::HWND browserWnd) const {
  std::lock_guard lock(m_tabLock);
  for (const auto& [option, window] : m_mapTabBrowser) {
    if (window == browserWnd) return option->GetText();
  }
  return L"";
}

void CBrowserWnd::BindNewTab(win32::HWND browserWnd) {
  // No skin of ours has a tab strip, so no tab page waits for a browser.
  WriteLog(L"CBrowserWnd::BindNewTab", L"no tab page waits: the browser stays where it was made");
  (void)browserWnd;
}

void CBrowserWnd::CloseTab(win32::HWND browserWnd) {
  std::lock_guard lock(m_tabLock);
  for (auto it = m_mapTabBrowser.begin(); it != m_mapTabBrowser.end();) {
    it = it->second == browserWnd ? m_mapTabBrowser.erase(it) : std::next(it);
  }
  if (m_hMainBrowserWnd == browserWnd) m_hMainBrowserWnd = nullptr;
}

CefRefPtr<CefBrowser> CBrowserWnd::GetCurrentBrowser() {
  win32::HWND current = nullptr;
  CefRefPtr<CCefBrowserEventHandler> handler;
  {
    std::lock_guard lock(m_tabLock);
    for (const auto& [option, browserWnd] : m_mapTabBrowser) {
      if (option && option->IsSelected()) {
        current = browserWnd;
        break;
      }
    }
    handler = m_pClientHandler;
  }
  return current && handler ? handler->GetBrowser(current) : nullptr;
}

void CBrowserWnd::ZoomBrowser(CefRefPtr<CefBrowser> browser, double step) {
  if (!browser) return;
  // The level is read on the browsers' thread, where the change is made too.
  CefPostTask(TID_UI, new ZoomTask(browser->GetHost(), step));
}

bool CBrowserWnd::OpenNewWindowTab(const std::wstring&, const std::string&) {
  // The shipped skin has no "pageContainer" and "pageLabel": a new tab has
  // nowhere to go, and the page is told so.
  if (!FindControl(L"pageContainer") || !FindControl(L"pageLabel")) return false;
  WriteLog(L"CBrowserWnd::OpenNewWindowTab", L"tab strip: not yet");
  return false;
}

bool CBrowserWnd::OpenNewWindow(const std::wstring& url, const std::string& key, int openerId) {
  if (!m_pClientHandler) return false;
  auto* popup = new QnSimpleBrowserWnd(key, [this](QnSimpleBrowserWnd* gone) { PopupGone(gone); });
  if (!popup->Create(m_hWnd, kPopupTitle, win32::WS_OVERLAPPEDWINDOW | win32::WS_CLIPCHILDREN,
                     win32::WS_EX_WINDOWEDGE)) {
    // Its final message has run: the object is gone.
    return false;
  }
  m_popupOpeners[popup] = openerId;
  m_pNewWindowWnd = popup;
  popup->CenterWindow();
  popup->ShowWindow(true, true);

  CefWindowInfo info;
  info.SetAsChild(popup->GetHWND(), CefRect{0, 0, 1100, 600});
  info.style = kBrowserStyle;
  // The relay marked the pending window already; marked here as well, the
  // browser can never land in the main window's place.
  m_pClientHandler->Modes().openNewWindow = true;
  if (!CefBrowserHost::CreateBrowser(info, m_pClientHandler.get(), url, CefBrowserSettings(), nullptr)) {
    // The page hears of the failure once, as "E:99": not again as a close.
    m_popupOpeners[popup] = -1;
    popup->Close(1);
    return false;
  }
  return true;
}

bool CBrowserWnd::AdoptNewWindowBrowser(win32::HWND browserWnd) {
  if (!m_pNewWindowWnd || !m_pNewWindowWnd->GetHWND()) return false;
  m_pNewWindowWnd->AttachBrowser(browserWnd);
  return true;
}

void CBrowserWnd::PopupGone(QnSimpleBrowserWnd* popup) {
  if (m_pNewWindowWnd == popup) m_pNewWindowWnd = nullptr;
  const auto it = m_popupOpeners.find(popup);
  const int opener = it == m_popupOpeners.end() ? -1 : it->second;
  if (it != m_popupOpeners.end()) m_popupOpeners.erase(it);
  if (opener < 0 || popup->TimestampKey().empty()) return;
  auto params = std::make_unique<JsParamMapA>();
  SetParam(*params, page_call_keys::kTimestamp, popup->TimestampKey());
  SetParam(*params, page_call_keys::kCallerBrowser, std::to_string(opener));
  PostJsMessage(m_hWnd, WM_JS_WINDOWCLOSED, std::move(params));
}
