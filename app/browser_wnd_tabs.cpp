// The main window's browsers: the main tab, new tabs, pop-up windows and the
// answer to "which browser is the current one". A skin with "pageLabel",
// "pageContainer", "pageLabel_main" and "page_main" has a tab strip: each
// tab a label with its close button in the strip and a page in the
// container that keeps the tab's browser on itself. Only the page shown has
// its browser in view; the others are moved to an empty rectangle.
#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cwctype>
#include <iterator>

#include "app/browser_wnd.h"
#include "app/mouse_hook.h"
#include "app/qn_simple_browser_wnd.h"
#include "cef/browser/cef_browser_host.h"
#include "cef/cef_task.h"
#include "core/logger.h"
#include "dui/button_ui.h"
#include "dui/container_ui.h"
#include "protocol/js_message_dispatch.h"
#include "win32/message_loop.h"
#include "win32/window.h"

namespace {

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](wchar_t x, wchar_t y) { return std::towlower(x) == std::towlower(y); });
}

dui::CContainerUI* FindContainer(const dui::WindowImplBase& window, std::wstring_view name) {
  dui::CControlUI* control = window.FindControl(name);
  return control ? static_cast<dui::CContainerUI*>(control->GetInterface(L"Container")) : nullptr;
}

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

class CloseBrowserTask : public CefTask {
 public:
  explicit CloseBrowserTask(CefRefPtr<CefBrowserHost> host) : host_(std::move(host)) {}
  void Execute() override { host_->CloseBrowser(false); }

 private:
  CefRefPtr<CefBrowserHost> host_;
  IMPLEMENT_REFCOUNTING(CloseBrowserTask);
};

}  // namespace

void CBrowserWnd::BindMainTab(win32::HWND browserWnd) {
  assert(win32::IsMainThread());
  // A skin with a tab strip gives the main browser its label and page.
  dui::CControlUI* label = FindControl(L"pageLabel_main");
  dui::CControlUI* page = FindControl(L"page_main");
  if (label && page) {
    m_vecTabLabels.push_back(label);
    m_mapLabelWnd[label] = browserWnd;
    m_mapWndLabel[browserWnd] = label;
    m_mapLabelPage[label] = page;
    if (!m_pSelectedPage) m_pSelectedPage = page;
  }
  {
    // An option that no layout shows stands for the main tab, selected, so
    // that the main browser is the current one whichever tab is shown.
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
  assert(win32::IsMainThread());
  // A tab label is narrow: a longer title shows its first four characters,
  // one a line. The window keeps its own title: a second start finds the
  // running client by it.
  std::wstring text = title;
  if (title.size() > 4) {
    text.clear();
    for (std::size_t i = 0; i < 4; ++i) text += (i ? L"{n}" : L"") + title.substr(i, 1);
  }
  if (const auto it = m_mapWndLabel.find(browserWnd); it != m_mapWndLabel.end()) it->second->SetText(text);
  std::lock_guard lock(m_tabLock);
  for (const auto& [option, window] : m_mapTabBrowser) {
    if (window == browserWnd) option->SetText(text);
  }
}

std::wstring CBrowserWnd::GetTabTitle(win32::HWND browserWnd) const {
  if (const auto it = m_mapWndLabel.find(browserWnd); it != m_mapWndLabel.end()) return it->second->GetText();
  std::lock_guard lock(m_tabLock);
  for (const auto& [option, window] : m_mapTabBrowser) {
    if (window == browserWnd) return option->GetText();
  }
  return L"";
}

dui::CControlUI* CBrowserWnd::GetTabLabel(win32::HWND browserWnd) const {
  const auto it = m_mapWndLabel.find(browserWnd);
  return it == m_mapWndLabel.end() ? nullptr : it->second;
}

dui::CControlUI* CBrowserWnd::GetTabPage(win32::HWND browserWnd) const {
  dui::CControlUI* label = GetTabLabel(browserWnd);
  const auto it = label ? m_mapLabelPage.find(label) : m_mapLabelPage.end();
  return it == m_mapLabelPage.end() ? nullptr : it->second;
}

dui::CControlUI* CBrowserWnd::CreateControl(const wchar_t* pstrClass) {
  // A skin may place browsers on "BindContorl" areas of its own.
  return EqualsNoCase(pstrClass, L"BindContorl") ? new dui::CBindContorlUI() : nullptr;
}

void CBrowserWnd::BindNewTab(win32::HWND browserWnd) {
  assert(win32::IsMainThread());
  if (m_pendingTabs.empty()) {
    WriteLog(L"CBrowserWnd::BindNewTab", L"no tab page waits: the browser stays where it was made");
    return;
  }
  // Tabs are made one by one, so their browsers come in the same order.
  dui::CBindContorlUI* page = m_pendingTabs.front();
  m_pendingTabs.pop_front();
  if (const auto it = m_mapPageLabel.find(page); it != m_mapPageLabel.end()) {
    m_mapLabelWnd[it->second] = browserWnd;
    m_mapWndLabel[browserWnd] = it->second;
  }
  win32::SetParent(browserWnd, m_hWnd);
  page->SetHostedWindow(browserWnd);
  if (page->IsVisible()) {
    page->SetPos(page->GetPos(), true);
  } else {
    // Another tab was chosen meanwhile: the browser waits out of sight.
    win32::MoveWindow(browserWnd, 0, 0, 0, 0, win32::FALSE_);
  }
}

void CBrowserWnd::CloseTab(win32::HWND browserWnd) {
  assert(win32::IsMainThread());
  {
    std::lock_guard lock(m_tabLock);
    for (auto it = m_mapTabBrowser.begin(); it != m_mapTabBrowser.end();) {
      it = it->second == browserWnd ? m_mapTabBrowser.erase(it) : std::next(it);
    }
    if (m_hMainBrowserWnd == browserWnd) m_hMainBrowserWnd = nullptr;
  }
  if (!FindContainer(*this, L"pageContainer") || !FindContainer(*this, L"pageLabel")) return;
  if (const auto it = m_mapWndLabel.find(browserWnd); it != m_mapWndLabel.end()) {
    dui::CControlUI* label = it->second;
    const auto page = m_mapLabelPage.find(label);
    // The page closed itself while shown: a neighbour takes its place.
    const bool wasShown = page != m_mapLabelPage.end() && page->second == m_pSelectedPage;
    dui::CControlUI* neighbour = wasShown ? NeighbourTab(label) : nullptr;
    if (const auto key = m_mapTabKeys.find(label); key != m_mapTabKeys.end()) {
      const auto opener = m_mapTabOpeners.find(label);
      auto params = std::make_unique<JsParamMapA>();
      SetParam(*params, page_call_keys::kTimestamp, key->second);
      SetParam(*params, page_call_keys::kCallerBrowser,
               std::to_string(opener == m_mapTabOpeners.end() ? 0 : opener->second));
      PostJsMessage(m_hWnd, WM_JS_WINDOWCLOSED, std::move(params));
    }
    DropTabControls(label);
    if (wasShown) {
      m_pSelectedPage = nullptr;
      if (neighbour) SelectTab(neighbour);
    }
  }
  m_mapWndLabel.erase(browserWnd);
}

void CBrowserWnd::DropTabControls(dui::CControlUI* label) {
  auto* strip = FindContainer(*this, L"pageLabel");
  auto* pages = FindContainer(*this, L"pageContainer");
  if (!strip || !pages) return;
  dui::CControlUI* close = FindControl(label->GetName() + L"_close");
  dui::CControlUI* page = nullptr;
  if (const auto it = m_mapLabelPage.find(label); it != m_mapLabelPage.end()) page = it->second;
  if (const auto it = m_mapLabelWnd.find(label); it != m_mapLabelWnd.end()) m_mapWndLabel.erase(it->second);
  m_mapLabelWnd.erase(label);
  m_mapLabelPage.erase(label);
  m_mapTabKeys.erase(label);
  m_mapTabOpeners.erase(label);
  // The label's control goes last from the maps: its address may come again.
  if (close && close->GetParent() == strip) strip->Remove(close);
  if (label->GetParent() == strip) strip->Remove(label);
  if (page) {
    std::erase(m_pendingTabs, page);
    m_mapPageLabel.erase(page);
    if (page->GetParent() == pages) pages->Remove(page);
  }
}

void CBrowserWnd::HideTab(dui::CControlUI* label, dui::CControlUI* page) {
  if (const auto it = m_mapLabelWnd.find(label); it != m_mapLabelWnd.end() && win32::IsWindow(it->second)) {
    win32::MoveWindow(it->second, 0, 0, 0, 0, win32::FALSE_);
  }
  page->SetVisible(false);
}

void CBrowserWnd::ShowTab(dui::CControlUI* label) {
  const auto it = m_mapLabelPage.find(label);
  if (it == m_mapLabelPage.end()) return;
  dui::CControlUI* page = it->second;
  m_pSelectedPage = page;
  page->SetVisible(true);
  // A page shown already is not laid out again: its browser is put back here.
  if (auto* bind = static_cast<dui::CBindContorlUI*>(page->GetInterface(L"BindContorl"))) {
    bind->SetPos(bind->GetPos(), true);
  }
  if (const auto wnd = m_mapLabelWnd.find(label); wnd != m_mapLabelWnd.end() && wnd->second == m_hMainBrowserWnd) {
    PlaceMainBrowser();
  }
}

void CBrowserWnd::SelectTab(dui::CControlUI* label, const dui::CControlUI* except) {
  for (const auto& [other, page] : m_mapLabelPage) {
    if (other != label && other != except) HideTab(other, page);
  }
  ShowTab(label);
}

dui::CControlUI* CBrowserWnd::NeighbourTab(const dui::CControlUI* label) const {
  const auto at = std::find(m_vecTabLabels.begin(), m_vecTabLabels.end(), label);
  if (at == m_vecTabLabels.end()) return nullptr;
  // Labels whose tab its page closed meanwhile are passed over.
  const auto live = [this](dui::CControlUI* l) { return m_mapLabelPage.contains(l); };
  if (const auto after = std::find_if(std::next(at), m_vecTabLabels.end(), live); after != m_vecTabLabels.end()) {
    return *after;
  }
  const auto before = std::find_if(std::make_reverse_iterator(at), m_vecTabLabels.rend(), live);
  return before == m_vecTabLabels.rend() ? nullptr : *before;
}

bool CBrowserWnd::OnTabClick(dui::CControlUI& sender) {
  assert(win32::IsMainThread());
  const std::wstring& name = sender.GetName();
  const std::size_t mark = name.find(L"_close", 1);
  const bool close = mark != std::wstring::npos;
  const std::wstring tab = close ? name.substr(0, mark) : name;
  if (close && EqualsNoCase(tab, L"pageLabel_main")) return false;  // the main tab stays
  dui::CControlUI* label = nullptr;
  for (const auto& [candidate, page] : m_mapLabelPage) {
    if (EqualsNoCase(candidate->GetName(), tab)) label = candidate;
  }
  // A control of the strip that is no tab's (a picture, a tab already
  // closing) changes nothing.
  if (!label) return true;
  if (!close) {
    SelectTab(label);
    return true;
  }
  const bool selected = m_mapLabelPage.at(label) == m_pSelectedPage;
  dui::CControlUI* neighbour = selected ? NeighbourTab(label) : nullptr;
  std::erase(m_vecTabLabels, label);
  if (neighbour) SelectTab(neighbour, label);
  if (const auto wnd = m_mapLabelWnd.find(label); wnd != m_mapLabelWnd.end() && m_pClientHandler) {
    if (CefRefPtr<CefBrowser> browser = m_pClientHandler->GetBrowser(wnd->second)) {
      // Out of the window at once; its controls go when it has closed
      // (CloseTab). The close itself starts from the loop: a page that ends
      // at once would take the clicked button away under its own click.
      const win32::HWND host = browser->GetHost()->GetWindowHandle();
      if (host && win32::GetParent(host)) win32::SetParent(host, win32::GetDesktopWindow());
      browser->StopLoad();
      CefPostTask(TID_UI, new CloseBrowserTask(browser->GetHost()));
    }
  }
  return true;
}

void CBrowserWnd::OnSelectChanged(dui::TNotifyUI& msg) {
  auto* option = static_cast<dui::COptionUI*>(msg.pSender ? msg.pSender->GetInterface(L"Option") : nullptr);
  win32::HWND browserWnd = nullptr;
  {
    std::lock_guard lock(m_tabLock);
    const auto it = option ? m_mapTabBrowser.find(option) : m_mapTabBrowser.end();
    if (it == m_mapTabBrowser.end()) return;
    browserWnd = it->second;
  }
  if (option->IsSelected() && m_pClientHandler) {
    if (CefRefPtr<CefBrowser> browser = m_pClientHandler->GetBrowser(browserWnd)) {
      m_strCurUrl = browser->GetMainFrame()->GetURL().ToWString();
    }
  }
  ShowTabBrowser(option);
}

void CBrowserWnd::ShowTabBrowser(dui::COptionUI* option) {
  std::vector<std::pair<win32::HWND, bool>> windows;
  {
    std::lock_guard lock(m_tabLock);
    if (!m_mapTabBrowser.contains(option)) return;
    for (const auto& [key, window] : m_mapTabBrowser) windows.emplace_back(window, key == option);
  }
  for (const auto& [window, shown] : windows) win32::ShowWindow(window, shown ? win32::SW_SHOW : win32::SW_HIDE);
}

dui::COptionUI* CBrowserWnd::FindTabOption(win32::HWND browserWnd) {
  std::lock_guard lock(m_tabLock);
  for (const auto& [option, window] : m_mapTabBrowser) {
    if (window == browserWnd) return option;
  }
  return nullptr;
}

void CBrowserWnd::PlaceMainBrowser() {
  if (!m_hMainBrowserWnd || !win32::IsWindow(m_hMainBrowserWnd)) return;
  if (const auto label = m_mapWndLabel.find(m_hMainBrowserWnd); label != m_mapWndLabel.end()) {
    const auto page = m_mapLabelPage.find(label->second);
    if (page != m_mapLabelPage.end() && !page->second->IsVisible()) return;  // another tab is shown
  }
  // The browser takes the skin's "body" (the whole client area in the
  // shipped skin), so that the buttons of a skin that has them stay free.
  win32::RECT place;
  win32::GetClientRect(m_hWnd, &place);
  if (dui::CControlUI* body = FindControl(L"body"); body && body->GetPos().Width() > 0 && body->GetPos().Height() > 0) {
    place = body->GetPos();
  }
  win32::MoveWindow(m_hMainBrowserWnd, place.left + 1, place.top + 1, place.Width() - 2, place.Height() - 2,
                    win32::TRUE_);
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

bool CBrowserWnd::OpenNewWindowTab(const std::wstring& url, const std::string& key, int openerId) {
  assert(win32::IsMainThread());
  // The shipped skin has no "pageContainer" and "pageLabel": a new tab has
  // nowhere to go, and the page is told so.
  auto* pages = FindContainer(*this, L"pageContainer");
  auto* strip = FindContainer(*this, L"pageLabel");
  if (!pages || !strip || !m_pClientHandler) return false;

  auto* page = new dui::CBindContorlUI();
  pages->Add(page);
  page->SetEnabled(true);
  // The page's address names the tab: unique while the tab lives.
  const std::wstring name = std::to_wstring(reinterpret_cast<std::uintptr_t>(page));
  const std::wstring look =
      LR"( multiline="true" showhtml="true" align="center" valign="center" textcolor="#FF386382" font="2")";
  auto* label = new dui::CButtonUI();
  label->SetAttributeList(L"name=\"" + name + LR"(" width="20" height="100" text="网{n}页{n}2")" + look +
                          LR"( bkimage="tabbar_normal.png")");
  auto* close = new dui::CButtonUI();
  close->SetAttributeList(L"name=\"" + name + LR"(_close" width="20" height="10")" + look +
                          LR"( bkimage="tab_close.png")");
  strip->Add(close);
  strip->Add(label);
  close->SetEnabled(true);
  label->SetEnabled(true);

  dui::CControlUI* before = nullptr;
  for (const auto& [other, otherPage] : m_mapLabelPage) {
    if (otherPage == m_pSelectedPage) before = other;
    HideTab(other, otherPage);
  }
  m_pendingTabs.push_back(page);
  m_mapPageLabel[page] = label;
  m_mapLabelPage[label] = page;
  // A label of a tab its page closed may have had this address.
  std::erase(m_vecTabLabels, label);
  m_vecTabLabels.push_back(label);
  if (!key.empty()) {
    m_mapTabKeys[label] = key;
    m_mapTabOpeners[label] = openerId;
  }
  m_pSelectedPage = page;

  CefWindowInfo info;
  info.SetAsChild(m_hWnd, CefRect{0, 0, 1100, 600});
  info.style = kBrowserStyle;
  // The relay marked the pending tab already; marked here as well, two tabs
  // asked for at once each find their page.
  m_pClientHandler->Modes().openNewWindowTab = true;
  if (!CefBrowserHost::CreateBrowser(info, m_pClientHandler.get(), url, CefBrowserSettings(), nullptr)) {
    // No browser, no tab: the one shown before comes back, and the page
    // hears "E:99".
    DropTabControls(label);
    std::erase(m_vecTabLabels, label);
    m_pSelectedPage = nullptr;
    if (before) SelectTab(before);
    return false;
  }
  return true;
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
