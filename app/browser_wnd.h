#pragma once
// The main window: a skinned window whose "body" holds the main browser. It
// is created off screen and shown when the page asks for it (or when the
// first load fails, or when the loading window gives up).
#include <string>

#include "app/cef_browser_event_handler.h"
#include "cef/cef_app.h"
#include "cef/cef_ref_ptr.h"
#include "dui/window_impl_base.h"

class CDUILoading;

class CBrowserWnd : public dui::WindowImplBase {
 public:
  // An empty start URL becomes GetMainUrl().
  explicit CBrowserWnd(const std::wstring& startUrl);
  ~CBrowserWnd() override;

  static CBrowserWnd* getCBrowserWndHandle() { return m_pCBrowserWnd; }

  void OnWindowInit(dui::TNotifyUI& msg);
  void CreateMainBrowser();
  // "MainSite" / "Url" of the shipped Set.ini, else the built-in login page.
  static std::wstring GetMainUrl();
  // "UpdateSite" / "Url" of the shipped Set.ini, else the built-in query.
  static std::wstring GetUpdateUrl();
  void CloseOrHide();
  CefRefPtr<CCefBrowserEventHandler> GetClientHandler() const { return m_pClientHandler; }

  // The main browser's window arrived (its browser was created).
  void BindMainBrowser(win32::HWND browserWnd) { m_hMainBrowserWnd = browserWnd; }
  // A load or certificate error of the main frame: before the first show the
  // window must come up anyway, or the user would see only the loading window.
  void OnMainFrameError();

  void SetCefApp(CefRefPtr<CefApp> app) { m_pCefApp = std::move(app); }
  bool IsShown() const { return m_bShown; }

 protected:
  // WindowImplBase:
  const wchar_t* GetWindowClassName() const override { return L"CBrowserWnd"; }
  win32::LRESULT HandleMessage(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam) override;
  void OnFinalMessage(win32::HWND hWnd) override;
  std::wstring GetSkinFolder() override { return L""; }
  std::wstring GetSkinFile() override { return L"132"; }
  dui::UILIB_RESOURCETYPE GetResourceType() const override { return dui::UILIB_RESOURCE; }
  int GetResourceID() const override { return 129; }
  win32::LRESULT OnClose(win32::UINT, win32::WPARAM, win32::LPARAM, win32::BOOL& bHandled) override;
  win32::LRESULT OnSize(win32::UINT, win32::WPARAM, win32::LPARAM, win32::BOOL& bHandled) override;

 private:
  void ShowMainPage();

  static CBrowserWnd* m_pCBrowserWnd;

  bool m_bStarting = true;
  bool m_bErrorBeforeShow = false;
  bool m_bShown = false;
  std::wstring m_strCurUrl;
  CDUILoading* m_pLoadingWnd = nullptr;
  std::wstring m_strStartUrl;
  win32::HWND m_hMainBrowserWnd = nullptr;
  win32::RECT m_rcBody;
  CefRefPtr<CCefBrowserEventHandler> m_pClientHandler;
  CefRefPtr<CefApp> m_pCefApp;
  int m_nMinWidth = 0;
  int m_nMinHeight = 0;
  int m_nWndWidth = 0;
  int m_nWndHeight = 0;
};
