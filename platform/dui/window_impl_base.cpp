/*
 * Builds a window's control tree from its skin when WM_CREATE arrives and attaches that tree to
 * the paint manager. HandleMessage passes each message along a fixed chain: its named virtual
 * handler, then HandleCustomMessage, then the paint manager, and last the plain window's default
 * handling. The chain stops at the first step that marks the message handled. The paint manager is
 * initialised and registered as a key filter before the skin is built, and OnFinalMessage removes
 * the filter and notifier again. Control notifications go through the pump table that the
 * constructor fills.
 */
#include "dui/window_impl_base.h"

#include <string_view>

#include "dui/dialog_builder.h"
#include "dui/ui_log.h"
#include "win32/input.h"
#include "win32/window.h"

namespace dui {

using win32::BOOL;
using win32::LPARAM;
using win32::LRESULT;
using win32::UINT;
using win32::WPARAM;

WindowImplBase::WindowImplBase() {
  // The lambda calls OnClick through `this`, so a derived class that overrides OnClick receives
  // the clicks without binding anything itself.
  BindNotify(L"click", [this](TNotifyUI& msg) { OnClick(msg); });
}

WindowImplBase::~WindowImplBase() {
  // The window goes before the controls, so that no message reaches a
  // half-destroyed object.
  DetachWindow();
}

void WindowImplBase::Notify(TNotifyUI& msg) { NotifyPump(msg); }

void WindowImplBase::OnClick(TNotifyUI& msg) {
  // A notification without a sender gets an empty name, which matches none of the buttons below.
  const std::wstring& name = msg.pSender ? msg.pSender->GetName() : std::wstring();
  if (name == L"closebtn") {
    // Close posts WM_CLOSE with IDOK, so the window closes only after this notification has
    // returned.
    Close();
  } else if (name == L"minbtn") {
    // Sent rather than performed directly, so the command passes through HandleMessage and
    // OnSysCommand, where a derived class may intercept it.
    SendMessage(win32::WM_SYSCOMMAND, win32::SC_MINIMIZE, 0);
  } else if (name == L"maxbtn") {
    SendMessage(win32::WM_SYSCOMMAND, win32::SC_MAXIMIZE, 0);
  } else if (name == L"restorebtn") {
    SendMessage(win32::WM_SYSCOMMAND, win32::SC_RESTORE, 0);
  }
}

LRESULT WindowImplBase::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
  // Only WM_KEYDOWN is looked at; for any other message bHandled is left as it came and the
  // message goes on.
  if (uMsg == win32::WM_KEYDOWN) return ResponseDefaultKeyEvent(wParam, bHandled);
  return 0;
}

LRESULT WindowImplBase::ResponseDefaultKeyEvent(WPARAM wParam, bool& bHandled) {
  if (wParam == static_cast<WPARAM>(win32::VK_ESCAPE)) {
    // IDCANCEL travels as WM_CLOSE's wParam, which tells an Escape close apart from closebtn's
    // IDOK.
    Close(IDCANCEL);
    bHandled = true;
  }
  return 0;
}

// Null means the builder has no extra control for that class; a derived window overrides this to
// supply its own.
CControlUI* WindowImplBase::CreateControl(const wchar_t*) { return nullptr; }

LRESULT WindowImplBase::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // Starts as handled so that each named handler only has to clear it to pass the message on;
  // unknown messages clear it in the default case.
  BOOL handled = win32::TRUE_;
  switch (uMsg) {
    case win32::WM_CREATE:
      result = OnCreate(uMsg, wParam, lParam, handled);
      break;
    case win32::WM_CLOSE:
      result = OnClose(uMsg, wParam, lParam, handled);
      break;
    case win32::WM_DESTROY:
      result = OnDestroy(uMsg, wParam, lParam, handled);
      break;
    case win32::WM_SIZE:
      // Marks the layout stale before OnSize runs, so it is redone for the new size even if an
      // override answers WM_SIZE.
      m_pm.NeedUpdate();
      result = OnSize(uMsg, wParam, lParam, handled);
      break;
    case win32::WM_SYSCOMMAND:
      result = OnSysCommand(uMsg, wParam, lParam, handled);
      break;
    case win32::WM_KEYDOWN:
      result = OnKeyDown(uMsg, wParam, lParam, handled);
      break;
    case win32::WM_KILLFOCUS:
      result = OnKillFocus(uMsg, wParam, lParam, handled);
      break;
    case win32::WM_SETFOCUS:
      result = OnSetFocus(uMsg, wParam, lParam, handled);
      break;
    case win32::WM_SHOWWINDOW:
      // A window made before the language changed speaks the new one when
      // it next shows (the message boxes and small windows are made once).
      if (wParam) m_pm.ReloadTextIfStale();
      // Never answered here, so showing still reaches the paint manager and the default handling.
      handled = win32::FALSE_;
      break;
    default:
      handled = win32::FALSE_;
      break;
  }
  if (handled) return result;
  result = HandleCustomMessage(uMsg, wParam, lParam, handled);
  if (handled) return result;
  // The paint manager reports whether it answered and writes its answer into `result`.
  if (m_pm.MessageHandler(uMsg, wParam, lParam, result)) return result;
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

LRESULT WindowImplBase::HandleCustomMessage(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = win32::FALSE_;
  return 0;
}

LRESULT WindowImplBase::OnCreate(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = win32::TRUE_;
  // Init needs the native handle, which CWindowWnd has already recorded by the time WM_CREATE
  // arrives.
  m_pm.Init(m_hWnd);
  m_pm.AddPreMessageFilter(this);
  const SkinLocation where{GetResourceType(), GetResourceID(), GetSkinFolder(), GetSkinFile()};
  // `where` is captured by value, so images loaded long after OnCreate returns still resolve
  // against this skin.
  m_pm.SetImageLoader([where](const std::wstring& name) { return LoadSkinImage(where, name); });

  std::wstring error;
  CControlUI* root = nullptr;
  if (auto bytes = LoadSkinFile(where, &error)) {
    CDialogBuilder builder;
    root = builder.Create(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), this, &m_pm);
    // For folder "skin/" and file "main.xml" this reads: skin "skin/main.xml": followed by the
    // builder's message. When LoadSkinFile fails, `error` keeps whatever it wrote.
    if (!root) error = L"skin \"" + where.folder + where.file + L"\": " + builder.GetLastErrorMessage();
  }
  if (!root) {
    Log(std::wstring(GetWindowClassName()) + L": " + error);
    // Answering -1 makes CWindowWnd::Create destroy the window again and return null.
    return -1;
  }
  // The tree is attached before notifications are heard, and InitWindow runs before "windowinit"
  // is sent, so both can already find controls by name.
  m_pm.AttachDialog(root);
  m_pm.AddNotifier(this);
  InitWindow();
  m_pm.SendNotify(root, L"windowinit", 0, 0, true);
  return 0;
}

LRESULT WindowImplBase::OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  // Left unhandled, WM_CLOSE reaches the default handling and destroys the window, unless the
  // paint manager answers it first.
  bHandled = win32::FALSE_;
  return 0;
}

LRESULT WindowImplBase::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = win32::FALSE_;
  return 0;
}

LRESULT WindowImplBase::OnSize(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  const SIZE corner = m_pm.GetRoundCorner();
  // A corner of 0 by 0 leaves the window region untouched; resizing still passes on because
  // bHandled is cleared below.
  if (corner.cx > 0 || corner.cy > 0) SetRoundRegion(corner);
  bHandled = win32::FALSE_;
  return 0;
}

LRESULT WindowImplBase::OnSysCommand(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
  // The low four bits of a system command are used by the system, so they are masked off; 0xF061
  // masked gives SC_CLOSE.
  if ((wParam & 0xFFF0) == win32::SC_CLOSE) {
    // The system's close goes through WM_CLOSE, so OnClose decides.
    SendMessage(win32::WM_CLOSE, 0, 0);
    // Returns with handled still true, so the default handling does not act on the close a second
    // time.
    return 0;
  }
  bHandled = win32::FALSE_;
  return 0;
}

LRESULT WindowImplBase::OnKeyDown(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = win32::FALSE_;
  return 0;
}

LRESULT WindowImplBase::OnKillFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = win32::FALSE_;
  return 0;
}

LRESULT WindowImplBase::OnSetFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = win32::FALSE_;
  return 0;
}

void WindowImplBase::OnFinalMessage(win32::HWND) {
  // Both registrations are dropped here because a derived class may delete the object in its own
  // final message.
  m_pm.RemovePreMessageFilter(this);
  m_pm.RemoveNotifier(this);
}

void WindowImplBase::SetRoundRegion(SIZE corner) {
  // A minimised window is skipped, because its rectangle is not the window's real size.
  if (!m_hWnd || win32::IsIconic(m_hWnd)) return;
  win32::RECT rc;
  win32::GetWindowRect(m_hWnd, &rc);
  // The region is in window coordinates from the origin; a 400 by 300 window gets 0, 0, 401, 301.
  const win32::RECT region{0, 0, rc.Width() + 1, rc.Height() + 1};
  win32::SetWindowRgn(m_hWnd, win32::RoundRectRgn{region, corner.cx, corner.cy}, win32::TRUE_);
}

}  // namespace dui
