#pragma once
// A pop-up window that a page opened with OpenNewWindow: it holds one
// browser on its "BindContorl" area. When it goes, the opening page hears of
// it (under the key it opened the window with) and the object deletes itself.
#include <functional>
#include <string>

#include "dui/bind_control_ui.h"
#include "dui/window_impl_base.h"

class QnSimpleBrowserWnd : public dui::WindowImplBase {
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
  dui::CControlUI* CreateControl(const wchar_t* pstrClass) override;

 protected:
  const wchar_t* GetWindowClassName() const override { return L"SimpleBrowserWindow"; }
  std::wstring GetSkinFolder() override { return L""; }
  std::wstring GetSkinFile() override { return L"SimpleBrowserWnd.xml"; }
  dui::UILIB_RESOURCETYPE GetResourceType() const override { return dui::UILIB_ZIPRESOURCE; }
  int GetResourceID() const override { return 129; }
  void OnFinalMessage(win32::HWND hWnd) override;

 private:
  ~QnSimpleBrowserWnd() override = default;

  win32::HWND m_hBrowserWnd = nullptr;
  dui::CBindContorlUI* m_pBindControl = nullptr;
  std::string m_strTimestampKey;
  std::function<void(QnSimpleBrowserWnd*)> m_onGone;
};
