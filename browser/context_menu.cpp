#include "browser/context_menu.h"

#include <cwctype>

#include "browser/cef_browser_event_handler.h"
#include "browser/main_window.h"
#include "cef/cef_task.h"
#include "core/config_info.h"
#include "core/paths.h"
#include "win32/window.h"

bool g_bDevToolShown = false;
win32::HWND g_hDevToolWnd = nullptr;

namespace {

constexpr int kVkBack = 0x08;

// The tools shown from the menu and still on screen.
bool DevToolsVisible() {
  return g_bDevToolShown && (g_hDevToolWnd == nullptr || win32::IsWindowVisible(g_hDevToolWnd));
}

}  // namespace

bool ContextMenuOffersDevTools(const CConfigInfo& shipped) {
  std::wstring value = shipped.GetText(ConfigKey::ShowDevTool);
  for (wchar_t& c : value) c = static_cast<wchar_t>(std::towupper(c));
  return value == L"TRUE";
}

void CCefBrowserEventHandler::OnBeforeContextMenu(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                                  CefRefPtr<CefContextMenuParams> params,
                                                  CefRefPtr<CefMenuModel> model) {
  CEF_REQUIRE_UI_THREAD();
  if (!params || !model) return;
  if ((params->GetTypeFlags() & (CM_TYPEFLAG_PAGE | CM_TYPEFLAG_FRAME)) == 0) return;
  model->Clear();
  // Read anew for every menu: a developer switches the tools on without a
  // restart.
  CConfigInfo shipped(GetModuleDirFilePath(L"Set.ini"));
  shipped.Load();
  if (!ContextMenuOffersDevTools(shipped)) return;  // an empty menu shows nothing
  model->AddItem(kMenuFresh, "&Fresh");
  model->AddCheckItem(kMenuDevTools, "&DevTools");
  model->SetChecked(kMenuDevTools, DevToolsVisible());
}

bool CCefBrowserEventHandler::OnContextMenuCommand(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>,
                                                   CefRefPtr<CefContextMenuParams>, int commandId, cef_event_flags_t) {
  CEF_REQUIRE_UI_THREAD();
  if (!browser) return false;
  switch (commandId) {
    case kMenuDevTools:
      if (DevToolsVisible()) {
        CloseDevTools(browser);
        g_bDevToolShown = false;
      } else {
        ShowDevTools(browser, CefPoint{0, 0});
        g_bDevToolShown = true;
      }
      return true;
    case kMenuFresh:
      browser->Reload();
      return true;
    default:
      return false;
  }
}

void CCefBrowserEventHandler::ShowDevTools(CefRefPtr<CefBrowser> browser, const CefPoint& inspectAt) {
  CEF_REQUIRE_UI_THREAD();
  // The main window's tools window when it keeps one, else the engine's own.
  g_hDevToolWnd = m_pMainWindow ? m_pMainWindow->ShowDevToolWindow() : nullptr;
  CefWindowInfo info;
  if (g_hDevToolWnd) {
    info.SetAsChild(g_hDevToolWnd, CefRect{0, 0, 800, 600});
    info.style = 0x56010000;
  }
  browser->GetHost()->ShowDevTools(info, this, CefBrowserSettings(), inspectAt);
}

void CCefBrowserEventHandler::CloseDevTools(CefRefPtr<CefBrowser> browser) {
  CEF_REQUIRE_UI_THREAD();
  browser->GetHost()->CloseDevTools();
  if (g_hDevToolWnd) win32::ShowWindow(g_hDevToolWnd, win32::SW_HIDE);
}

bool CCefBrowserEventHandler::OnPreKeyEvent(CefRefPtr<CefBrowser>, const CefKeyEvent& event, CefEventHandle, bool*) {
  CEF_REQUIRE_UI_THREAD();
  // Backspace outside a text field would go back a page and lose the
  // session's page state; in a field it deletes.
  return event.type == KEYEVENT_RAWKEYDOWN && event.windows_key_code == kVkBack && !event.focus_on_editable_field;
}
