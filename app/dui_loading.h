#pragma once
// The loading window shown in front of the off-screen main window while the
// first page loads. Its dots move every 100 ms; when the page never asks to
// be shown, its time-out shows the main window.
#include <string>

#include "dui/window_impl_base.h"

class CBrowserWnd;

inline constexpr win32::UINT_PTR TIMER_ID_LOADING = 186;

// The dots shown after the text (1 to 6) and the time-out in ticks of 100 ms.
extern int g_nLoadingDots;
extern int g_nLoadingLimit;

class CDUILoading : public dui::WindowImplBase {
 public:
  explicit CDUILoading(CBrowserWnd* owner);
  ~CDUILoading() override;

  int GetTicks() const { return m_nTicks; }

 protected:
  const wchar_t* GetWindowClassName() const override { return L"CTestDlg"; }
  void InitWindow() override;
  std::wstring GetSkinFolder() override { return L""; }
  std::wstring GetSkinFile() override { return L"LoadWnd.xml"; }
  dui::UILIB_RESOURCETYPE GetResourceType() const override { return dui::UILIB_ZIPRESOURCE; }
  int GetResourceID() const override { return 129; }
  win32::LRESULT OnSize(win32::UINT, win32::WPARAM, win32::LPARAM, win32::BOOL& bHandled) override;
  win32::LRESULT OnSysCommand(win32::UINT, win32::WPARAM, win32::LPARAM, win32::BOOL& bHandled) override;
  win32::LRESULT HandleCustomMessage(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam,
                                     win32::BOOL& bHandled) override;

 public:
  // INotifyUI:
  void Notify(dui::TNotifyUI& msg) override;
  // IMessageFilterUI: keys do nothing here.
  win32::LRESULT MessageHandler(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam,
                                bool& bHandled) override;

 private:
  void OnLoadingTimer();
  void OnTimeOut();

  CBrowserWnd* m_pOwner;
  dui::CControlUI* m_pLoadMsgLabel = nullptr;
  std::wstring m_strLoadText;
  int m_nTicks = 0;
};
