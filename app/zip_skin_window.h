#pragma once
// What every small skinned window of the program shares: its skin is an entry
// of the skin archive embedded as resource 129 (at the archive's root), and a
// few small handlers that several windows plug into their message slots.
#include <string>

#include "dui/bind_control_ui.h"
#include "dui/window_impl_base.h"

class CZipSkinWindow : public dui::WindowImplBase {
 public:
  static constexpr int kSkinArchive = 129;
  // One window class for the loading, cover, About, DevTools and print-host
  // windows.
  static constexpr wchar_t kSmallWindowClass[] = L"CTestDlg";

  // IMessageFilterUI: in a window that hosts a browser (a pop-up window, the
  // developer tools) Escape is the page's key, as in the main window: the
  // framework's Escape would close the window and the form half filled in
  // it. The boxes and dialogs keep it.
  win32::LRESULT MessageHandler(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam, bool& bHandled) override;

 protected:
  std::wstring GetSkinFolder() override { return L""; }
  dui::UILIB_RESOURCETYPE GetResourceType() const override { return dui::UILIB_ZIPRESOURCE; }
  int GetResourceID() const override { return kSkinArchive; }

  // OnSize: a 3 x 3 round region over the whole window, whatever corner the
  // skin asks for (unless minimised); the base sees the message too.
  win32::LRESULT RoundWindowRegion(win32::BOOL& bHandled);
  // Answers 0 and leaves the message to the base.
  static win32::LRESULT NotHandled(win32::BOOL& bHandled);
  // OnSysCommand: the system's close is swallowed (the window decides when it
  // goes); every other command goes on.
  win32::LRESULT SwallowSysClose(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam, win32::BOOL& bHandled);
  static bool IsEscapeKeyDown(win32::UINT uMsg, win32::WPARAM wParam);
  // Builder callback of the windows that host a browser: the "BindContorl"
  // element (any case) becomes m_pBindControl; nothing else is made.
  dui::CControlUI* CreateBindControl(const wchar_t* pstrClass);

  dui::CBindContorlUI* m_pBindControl = nullptr;
};
