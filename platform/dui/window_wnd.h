#pragma once
// A C++ object behind a native window: creates it, receives its messages in
// HandleMessage, and hears OnFinalMessage once the native window is gone
// (the object may delete itself there). Deleting the object while its window
// lives takes the window down without calling back into the object.
#include <memory>
#include <string_view>

#include "win32/message_codes.h"
#include "win32/window_handles.h"

namespace dui {

inline constexpr win32::UINT IDOK = 1;
inline constexpr win32::UINT IDCANCEL = 2;

class CWindowWnd {
 public:
  CWindowWnd();
  virtual ~CWindowWnd();
  CWindowWnd(const CWindowWnd&) = delete;
  CWindowWnd& operator=(const CWindowWnd&) = delete;

  win32::HWND GetHWND() const { return m_hWnd; }
  // Null when the window could not be made: WM_CREATE answered -1 (its final
  // message has then run).
  win32::HWND Create(win32::HWND parent, std::wstring_view name, win32::DWORD style, win32::DWORD exStyle,
                     int x = win32::CW_USEDEFAULT, int y = win32::CW_USEDEFAULT, int cx = win32::CW_USEDEFAULT,
                     int cy = win32::CW_USEDEFAULT);
  void ShowWindow(bool show = true, bool takeFocus = true);
  // Posts WM_CLOSE with `result` as wParam.
  void Close(win32::UINT result = IDOK);
  // Centres the window on its owner, or on the work area when it has none
  // (or the owner is hidden or minimised); it stays inside the work area.
  void CenterWindow();
  win32::LRESULT SendMessage(win32::UINT uMsg, win32::WPARAM wParam = 0, win32::LPARAM lParam = 0);
  bool PostMessage(win32::UINT uMsg, win32::WPARAM wParam = 0, win32::LPARAM lParam = 0);

 protected:
  virtual const wchar_t* GetWindowClassName() const = 0;
  // The default handling of the layer (WM_CLOSE destroys the window).
  virtual win32::LRESULT HandleMessage(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam);
  // After the native window was destroyed; GetHWND() is null by then.
  virtual void OnFinalMessage(win32::HWND hWnd);
  // Stops the window's messages reaching this object and destroys the window.
  void DetachWindow();

  win32::HWND m_hWnd = nullptr;
  win32::HWND m_hOwner = nullptr;

 private:
  // Shared with the window procedure; cleared when the object goes.
  std::shared_ptr<CWindowWnd*> m_self;
  bool m_bCreateFailed = false;
};

}  // namespace dui
