#pragma once
// The loading window shown in front of the off-screen main window while the
// first page loads. Its dots move every 100 ms; when the page never asks to
// be shown, its time-out shows the main window with the network error page.
#include <string>

#include "app/zip_skin_window.h"

class IMainWindow;

inline constexpr win32::UINT_PTR TIMER_ID_LOADING = 186;

// The dots shown after the text (1 to 6) and the time-out in ticks of 100 ms.
extern int g_nLoadingDots;
extern int g_nLoadingLimit;

class CDUILoading : public CZipSkinWindow {
 public:
  // `owner`: the main window, which the time-out shows.
  explicit CDUILoading(IMainWindow* owner);
  ~CDUILoading() override;

  int GetTicks() const { return m_nTicks; }

  // INotifyUI:
  void Notify(dui::TNotifyUI& msg) override;
  // IMessageFilterUI: keys do nothing here.
  win32::LRESULT MessageHandler(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam, bool& bHandled) override;

 protected:
  const wchar_t* GetWindowClassName() const override { return kSmallWindowClass; }
  std::wstring GetSkinFile() override { return L"LoadWnd.xml"; }
  void InitWindow() override;
  win32::LRESULT OnSysCommand(win32::UINT, win32::WPARAM, win32::LPARAM, win32::BOOL& bHandled) override {
    return NotHandled(bHandled);
  }
  win32::LRESULT HandleCustomMessage(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam,
                                     win32::BOOL& bHandled) override;

 private:
  void OnLoadingTimer();
  void OnTimeOut();

  IMainWindow* m_pOwner;
  dui::CControlUI* m_pLoadMsgLabel = nullptr;
  std::wstring m_strLoadText;
  int m_nTicks = 0;
};
