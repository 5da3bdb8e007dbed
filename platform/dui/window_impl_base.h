#pragma once
// The base of every skinned window: builds the skin when the native window is
// created, routes the window's messages to overridable handlers, hears its
// controls' notifications (through a table of handlers by type) and filters
// its key messages. A window answers where its skin lies (folder, file,
// resource type and identifier) and may build controls the framework does not
// know (CreateControl).
#include <string>

#include "dui/notify.h"
#include "dui/notify_pump.h"
#include "dui/paint_manager_ui.h"
#include "dui/skin_location.h"
#include "dui/window_wnd.h"

namespace dui {

class WindowImplBase : public CWindowWnd,
                       public CNotifyPump,
                       public INotifyUI,
                       public IMessageFilterUI,
                       public IDialogBuilderCallback {
 public:
  WindowImplBase();
  ~WindowImplBase() override;

  // After the skin is built and before "windowinit" arrives.
  virtual void InitWindow() {}
  // INotifyUI: the handler table (by default "click" -> OnClick).
  void Notify(TNotifyUI& msg) override;
  // The framework's buttons: "closebtn" closes, "minbtn", "maxbtn" and
  // "restorebtn" send the matching system command.
  virtual void OnClick(TNotifyUI& msg);
  // IMessageFilterUI: Escape closes the window, other keys go on.
  win32::LRESULT MessageHandler(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam, bool& bHandled) override;
  // IDialogBuilderCallback: no controls of its own.
  CControlUI* CreateControl(const wchar_t* pstrClass) override;

  CPaintManagerUI& GetPaintManager() { return m_pm; }
  // Client-area control by name (null when the skin has none).
  CControlUI* FindControl(std::wstring_view name) const { return m_pm.FindControl(name); }

 protected:
  virtual std::wstring GetSkinFolder() = 0;
  virtual std::wstring GetSkinFile() = 0;
  virtual UILIB_RESOURCETYPE GetResourceType() const { return UILIB_FILE; }
  virtual int GetResourceID() const { return 0; }

  win32::LRESULT HandleMessage(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam) override;
  // Messages no handler below took; set `bHandled` to answer them.
  virtual win32::LRESULT HandleCustomMessage(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam,
                                             win32::BOOL& bHandled);
  void OnFinalMessage(win32::HWND hWnd) override;

  // Each handler answers the message when it sets `bHandled`; otherwise the
  // message goes on to the default handling.
  virtual win32::LRESULT OnCreate(win32::UINT, win32::WPARAM, win32::LPARAM, win32::BOOL& bHandled);
  virtual win32::LRESULT OnClose(win32::UINT, win32::WPARAM, win32::LPARAM, win32::BOOL& bHandled);
  virtual win32::LRESULT OnDestroy(win32::UINT, win32::WPARAM, win32::LPARAM, win32::BOOL& bHandled);
  virtual win32::LRESULT OnSize(win32::UINT, win32::WPARAM, win32::LPARAM, win32::BOOL& bHandled);
  virtual win32::LRESULT OnSysCommand(win32::UINT, win32::WPARAM, win32::LPARAM, win32::BOOL& bHandled);
  virtual win32::LRESULT OnKeyDown(win32::UINT, win32::WPARAM, win32::LPARAM, win32::BOOL& bHandled);
  virtual win32::LRESULT OnKillFocus(win32::UINT, win32::WPARAM, win32::LPARAM, win32::BOOL& bHandled);
  virtual win32::LRESULT OnSetFocus(win32::UINT, win32::WPARAM, win32::LPARAM, win32::BOOL& bHandled);
  // Escape: closes the window; everything else is left alone.
  virtual win32::LRESULT ResponseDefaultKeyEvent(win32::WPARAM wParam, bool& bHandled);

  // The window region as a rounded rectangle over the whole window (right
  // and bottom one pixel wider), unless the window is minimised.
  void SetRoundRegion(SIZE corner);

  CPaintManagerUI m_pm;
};

}  // namespace dui
