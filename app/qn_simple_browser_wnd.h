#pragma once
// A pop-up window that a page opened with OpenNewWindow: it holds one
// browser on its "BindContorl" area. When it goes, the opening page hears of
// it (under the key it opened the window with) and the object deletes itself.
#include <functional>
#include <string>

#include "app/zip_skin_window.h"

class QnSimpleBrowserWnd : public CZipSkinWindow {
 public:
  // `onGone` runs once the native window is gone, with the window's key,
  // just before the object deletes itself.
  explicit QnSimpleBrowserWnd(std::string timestampKey, std::function<void(QnSimpleBrowserWnd*)> onGone);

  const std::string& TimestampKey() const { return m_strTimestampKey; }
  win32::HWND BrowserWindow() const { return m_hBrowserWnd; }
  // Takes the browser's window onto the browser area.
  void AttachBrowser(win32::HWND browserWnd);

  // INotifyUI: "canclebtn" closes the window.
  void Notify(dui::TNotifyUI& msg) override;
  // IDialogBuilderCallback: the browser area.
  dui::CControlUI* CreateControl(const wchar_t* pstrClass) override { return CreateBindControl(pstrClass); }

 protected:
  const wchar_t* GetWindowClassName() const override { return L"SimpleBrowserWindow"; }
  std::wstring GetSkinFile() override { return L"SimpleBrowserWnd.xml"; }
  win32::LRESULT OnSize(win32::UINT, win32::WPARAM, win32::LPARAM, win32::BOOL& bHandled) override {
    return RoundWindowRegion(bHandled);
  }
  void OnFinalMessage(win32::HWND hWnd) override;

 private:
  ~QnSimpleBrowserWnd() override = default;

  win32::HWND m_hBrowserWnd = nullptr;
  std::string m_strTimestampKey;
  std::function<void(QnSimpleBrowserWnd*)> m_onGone;
};
