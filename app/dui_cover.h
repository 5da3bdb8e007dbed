#pragma once
// The translucent cover laid over the main window while the page must wait
// (an update question, a certificate prompt). It only follows the main
// window; clicks, the system's close and Escape do nothing.
#include "app/zip_skin_window.h"

class CDUICover : public CZipSkinWindow {
 public:
  explicit CDUICover(win32::HWND ownerWnd) : m_hOwnerWnd(ownerWnd) {}
  ~CDUICover() override = default;

  // INotifyUI: nothing reacts to a click on the cover.
  void Notify(dui::TNotifyUI& msg) override;
  // IMessageFilterUI: Escape does not close the cover.
  win32::LRESULT MessageHandler(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam, bool& bHandled) override;

 protected:
  const wchar_t* GetWindowClassName() const override { return kSmallWindowClass; }
  std::wstring GetSkinFile() override { return L"Cover.xml"; }
  void InitWindow() override;
  win32::LRESULT OnSize(win32::UINT, win32::WPARAM, win32::LPARAM, win32::BOOL& bHandled) override {
    return RoundWindowRegion(bHandled);
  }
  win32::LRESULT OnSysCommand(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam,
                              win32::BOOL& bHandled) override {
    return SwallowSysClose(uMsg, wParam, lParam, bHandled);
  }
  win32::LRESULT HandleCustomMessage(win32::UINT, win32::WPARAM, win32::LPARAM, win32::BOOL& bHandled) override {
    return NotHandled(bHandled);
  }

 private:
  win32::HWND m_hOwnerWnd;
};
