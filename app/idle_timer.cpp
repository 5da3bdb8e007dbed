#include "app/idle_timer.h"

#include <cassert>
#include <utility>

#include "core/logger.h"
#include "win32/hook.h"
#include "win32/session_notification.h"
#include "win32/window.h"

CIdleTimer::CIdleTimer(win32::HWND wnd, std::function<void()> nop) : m_hWnd(wnd), m_nop(std::move(nop)) {
  assert(win32::IsMainThread());
  // Neither hook swallows anything: they only see that the user is there,
  // and pass the input on to the hooks installed before them.
  m_mouseHook = win32::SetWindowsHookExW(
      win32::WH_MOUSE,
      [this](int code, win32::WPARAM wParam, win32::LPARAM lParam) {
        ResetIdle();
        return win32::CallNextHookEx(m_mouseHook, code, wParam, lParam);
      },
      nullptr, 0);
  m_keyHook = win32::SetWindowsHookExW(
      win32::WH_KEYBOARD,
      [this](int code, win32::WPARAM wParam, win32::LPARAM lParam) {
        ResetIdle();
        return win32::CallNextHookEx(m_keyHook, code, wParam, lParam);
      },
      nullptr, 0);
}

CIdleTimer::~CIdleTimer() {
  assert(win32::IsMainThread());
  if (m_mouseHook) win32::UnhookWindowsHookEx(m_mouseHook);
  if (m_keyHook) win32::UnhookWindowsHookEx(m_keyHook);
  StopLastInputTimer();
}

void CIdleTimer::Arm(unsigned limitSeconds) {
  assert(win32::IsMainThread());
  m_nIdleLimit = limitSeconds;
  WriteLog(L"CBrowserWnd -> WM_JS_NOP -> StartLastInputTimer", L" do ");
  StartLastInputTimer();
}

void CIdleTimer::StartLastInputTimer() {
  assert(win32::IsMainThread());
  WriteLog(L"CBrowserWnd::StartLastInputTimer", L" do ");
  if (m_nLastInputTimer != 0) win32::KillTimer(m_hWnd, m_nLastInputTimer);
  m_nLastInputTimer = win32::SetTimer(m_hWnd, TIMER_ID_LASTINPUT, kTickMs);
}

void CIdleTimer::StopLastInputTimer() {
  assert(win32::IsMainThread());
  if (m_nLastInputTimer == 0) return;
  WriteLog(L"CBrowserWnd::StopLastInputTimer", L" do ");
  win32::KillTimer(m_hWnd, m_nLastInputTimer);
  m_nLastInputTimer = 0;
}

bool CIdleTimer::OnTimer(win32::WPARAM id) {
  if (id != TIMER_ID_LASTINPUT) return false;
  LastInputTimeHandler();
  return true;
}

void CIdleTimer::LastInputTimeHandler() {
  assert(win32::IsMainThread());
  // A timer message already queued when the watch stopped is let go.
  if (m_nLastInputTimer == 0) return;
  // One increment; input that comes between the load and the store is
  // lost only for this second's count, never for the reset itself.
  const unsigned seconds = m_nIdleSeconds.fetch_add(1, std::memory_order_relaxed) + 1;
  if (seconds < m_nIdleLimit) return;
  WriteLog(L"CBrowserWnd::LastInputTimeHandler -> NopHandler", L" do ");
  NopHandler();
  StopLastInputTimer();
}

void CIdleTimer::OnSessionChange(win32::WPARAM code) {
  assert(win32::IsMainThread());
  switch (code) {
    case win32::WTS_CONSOLE_CONNECT:
    case win32::WTS_SESSION_LOCK:
      OnSessionLock();
      break;
    case win32::WTS_SESSION_UNLOCK:
      if (m_nIdleLimit != 0) WriteLog(L"CBrowserWnd::OnSessionUnLock", L" do ");
      break;
    default:
      break;
  }
}

void CIdleTimer::OnSessionLock() {
  // Before the page armed the watch a lock means nothing to it.
  if (m_nIdleLimit == 0) return;
  WriteLog(L"CBrowserWnd::OnSessionLock -> NopHandler", L" do ");
  NopHandler();
  StopLastInputTimer();
}

void CIdleTimer::NopHandler() {
  WriteLog(L"CBrowserWnd::NopHandler", L" do ");
  if (m_nop) m_nop();
}
