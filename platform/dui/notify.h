#pragma once
// Notifications from controls to their window, and the interfaces a window
// implements to receive them, to filter messages first and to build controls
// that the skin framework does not know.
#include <string>

#include "win32/window_handles.h"

namespace dui {

class CControlUI;

// Notification types, by the names windows compare them with.
inline constexpr const wchar_t* DUI_MSGTYPE_WINDOWINIT = L"windowinit";
inline constexpr const wchar_t* DUI_MSGTYPE_CLICK = L"click";
inline constexpr const wchar_t* DUI_MSGTYPE_SELECTCHANGED = L"selectchanged";
inline constexpr const wchar_t* DUI_MSGTYPE_ITEMSELECT = L"itemselect";
inline constexpr const wchar_t* DUI_MSGTYPE_KILLFOCUS = L"killfocus";
inline constexpr const wchar_t* DUI_MSGTYPE_SETFOCUS = L"setfocus";
inline constexpr const wchar_t* DUI_MSGTYPE_RETURN = L"return";
inline constexpr const wchar_t* DUI_MSGTYPE_TEXTCHANGED = L"textchanged";
inline constexpr const wchar_t* DUI_MSGTYPE_VALUECHANGED = L"valuechanged";

struct TNotifyUI {
  std::wstring sType;
  CControlUI* pSender = nullptr;
  win32::DWORD dwTimestamp = 0;
  win32::WPARAM wParam = 0;
  win32::LPARAM lParam = 0;
};

class INotifyUI {
 public:
  virtual void Notify(TNotifyUI& msg) = 0;

 protected:
  ~INotifyUI() = default;
};

// A message filter sees a window's key and posted messages before the window
// does; setting `bHandled` stops them there.
class IMessageFilterUI {
 public:
  virtual win32::LRESULT MessageHandler(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam,
                                        bool& bHandled) = 0;

 protected:
  ~IMessageFilterUI() = default;
};

// Asked by the skin builder for an element name it does not know; null means
// the window knows it neither, and the skin fails to load.
class IDialogBuilderCallback {
 public:
  virtual CControlUI* CreateControl(const wchar_t* pstrClass) = 0;

 protected:
  ~IDialogBuilderCallback() = default;
};

}  // namespace dui
