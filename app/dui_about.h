#pragma once
// The About window: the client's and the web front end's versions. It hides
// (never closes) on its close button, on Escape and as soon as the focus
// leaves it, so the main window shows the same window again.
#include <string>

#include "app/zip_skin_window.h"

class CDUIAbout : public CZipSkinWindow {
 public:
  // `ownerWnd`: the window it is centred on (the main window).
  explicit CDUIAbout(win32::HWND ownerWnd) : m_hOwnerWnd(ownerWnd) {}
  ~CDUIAbout() override = default;

  // INotifyUI: "close" hides the window.
  void Notify(dui::TNotifyUI& msg) override;
  // IMessageFilterUI: Escape hides the window.
  win32::LRESULT MessageHandler(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam, bool& bHandled) override;

 protected:
  const wchar_t* GetWindowClassName() const override { return kSmallWindowClass; }
  std::wstring GetSkinFile() override { return L"About.xml"; }
  void InitWindow() override;
  // WM_JS_SHOWWEBVERSION: the web version to show.
  win32::LRESULT HandleMessage(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam) override;
  // WM_KILLFOCUS to a window that is not this one nor inside it hides it.
  win32::LRESULT HandleCustomMessage(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam,
                                     win32::BOOL& bHandled) override;
  win32::LRESULT OnSize(win32::UINT, win32::WPARAM, win32::LPARAM, win32::BOOL& bHandled) override {
    return RoundWindowRegion(bHandled);
  }
  win32::LRESULT OnSysCommand(win32::UINT, win32::WPARAM, win32::LPARAM, win32::BOOL& bHandled) override {
    return NotHandled(bHandled);
  }

 private:
  bool IsThisOrInside(win32::HWND hwnd) const;

  dui::CControlUI* m_pWebVersionText = nullptr;
  win32::HWND m_hOwnerWnd;
};
