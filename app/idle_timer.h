#pragma once
// The page's idle watch: once a page armed it (SetNopCallback), the main
// window counts idle seconds on a one-second timer and calls the page's nop
// callback when the count reaches the page's limit, or at once when the
// desktop session is locked. Any key or mouse input in any window of the
// client, its browser views included, starts the count again.
#include <atomic>
#include <functional>

#include "win32/window_handles.h"

class CIdleTimer {
 public:
  static constexpr win32::UINT_PTR TIMER_ID_LASTINPUT = 101;
  static constexpr win32::UINT kTickMs = 1000;

  // `nop` tells the page (the nop message to the selected tab's page). UI thread.
  CIdleTimer(win32::HWND wnd, std::function<void()> nop);
  ~CIdleTimer();
  CIdleTimer(const CIdleTimer&) = delete;
  CIdleTimer& operator=(const CIdleTimer&) = delete;

  // WM_JS_NOP: the page's limit in seconds, and the timer (re)started. The
  // count is not reset: a page that arms again right after the callback
  // hears it at the next tick unless input came meanwhile.
  void Arm(unsigned limitSeconds);
  void StartLastInputTimer();
  void StopLastInputTimer();
  // WM_TIMER; false for a timer that is not the idle timer.
  bool OnTimer(win32::WPARAM id);
  // WM_WTSSESSION_CHANGE.
  void OnSessionChange(win32::WPARAM code);
  // Input came. Any thread.
  void ResetIdle() { m_nIdleSeconds.store(0, std::memory_order_relaxed); }

  unsigned IdleSeconds() const { return m_nIdleSeconds.load(std::memory_order_relaxed); }
  bool IsRunning() const { return m_nLastInputTimer != 0; }

 private:
  void LastInputTimeHandler();
  void OnSessionLock();
  void NopHandler();

  const win32::HWND m_hWnd;
  const std::function<void()> m_nop;
  win32::UINT_PTR m_nLastInputTimer = 0;
  unsigned m_nIdleLimit = 0;
  // Written by the input hooks and the timer.
  std::atomic<unsigned> m_nIdleSeconds{0};
  win32::HHOOK m_mouseHook = nullptr;
  win32::HHOOK m_keyHook = nullptr;
};
