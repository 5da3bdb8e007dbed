/*
 * Runs the turn-taking the prompt boxes share. Worker threads queue questions in Ask and block on
 * a condition variable, while Tell queues notices; both have the UI thread's ShowNextTurn lay out
 * and show the next item, questions before notices. Answer, called on the UI thread from a click
 * or a close, stores the result in the current question, wakes its asker and brings the next turn.
 * All queue state sits under one mutex, and AnswerAllLocked sets the closing flag so no new
 * question or notice enters.
 */
#include "app/prompt_box.h"

#include <algorithm>
#include <cassert>

#include "app/prompt_box_layout.h"
#include "core/logger.h"
#include "win32/clock.h"
#include "win32/message_loop.h"
#include "win32/window.h"

CPromptBox::~CPromptBox() {
  // The owner waited for the callers; none may wait for an answer from a box
  // that is going.
  std::lock_guard lock(m_lock);
  AnswerAllLocked();
}

void CPromptBox::InitWindow() {
  // Published for the workers: until it is set, Ask answers kNo and RequestNextTurn posts nothing.
  m_hBoxWnd = m_hWnd;
  m_pCloseBtn = FindControl(L"close");
  m_pOkBtn = FindControl(L"ok");
  m_pCancelBtn = FindControl(L"Cancel");
  m_pText = FindControl(L"MessageText");
  if (m_pText) m_dwTextColor = m_pText->GetTextColor();
}

win32::LRESULT CPromptBox::OnClose(win32::UINT, win32::WPARAM, win32::LPARAM, win32::BOOL& bHandled) {
  Answer(kClosed);
  bHandled = win32::TRUE_;
  return 0;
}

void CPromptBox::PlaceButtons(bool oneButton) {
  // The skin's ok position is read once, before any layout moves the button, so every later layout
  // starts from the skin's place.
  if (m_bFirstLayout && m_pOkBtn) {
    m_ptOkButton = m_pOkBtn->GetFixedXY();
    m_bFirstLayout = false;
  }
  prompt_box_layout::PlaceButtons(m_pOkBtn, m_pCancelBtn, m_ptOkButton, oneButton);
}

int CPromptBox::WaitingCallers() const {
  std::lock_guard lock(m_lock);
  return m_nInside;
}

int CPromptBox::Ask(Layout layout, bool foreground) {
  if (win32::IsMainThread()) {
    // The UI thread runs the box: it cannot also wait for its answer.
    WriteLog(L"CPromptBox::Ask", L"a question that waits cannot be asked on the UI thread");
    return kNo;
  }
  const win32::HWND box = m_hBoxWnd.load();
  if (!box || !win32::IsWindow(box)) return kNo;
  auto question = std::make_shared<Question>();
  question->layout = std::move(layout);
  question->foreground = foreground;
  std::unique_lock lock(m_lock);
  if (m_bClosing) return kClosed;
  m_waiting.push_back(question);
  ++m_nInside;
  lock.unlock();
  RequestNextTurn();
  lock.lock();
  // Waits in steps of kPollInterval so that a destroyed box window is noticed, since nothing will
  // ever notify an answer for it.
  while (question->result == kOpen) {
    if (m_changed.wait_for(lock, kPollInterval, [&] { return question->result != kOpen; })) break;
    if (!win32::IsWindow(box)) {
      // The box's window went without an answer: this question is no more.
      std::erase(m_waiting, question);
      if (m_current == question) m_current = nullptr;
      question->result = kNo;
    }
  }
  const int result = question->result;
  // The notify lets WaitForCallers see the count drop to zero.
  --m_nInside;
  m_changed.notify_all();
  return result;
}

void CPromptBox::Tell(Layout layout) {
  {
    std::lock_guard lock(m_lock);
    if (m_bClosing) return;
    m_notices.push_back(std::move(layout));
  }
  if (win32::IsMainThread()) {
    ShowNextTurn();
  } else {
    RequestNextTurn();
  }
}

void CPromptBox::RequestNextTurn() {
  if (const win32::HWND box = m_hBoxWnd.load()) win32::PostMessageW(box, kWmNextTurn, 0, 0);
}

void CPromptBox::ShowNextTurn() {
  assert(win32::IsMainThread());
  if (!m_hWnd) return;
  Layout layout;
  bool foreground = false;
  {
    std::lock_guard lock(m_lock);
    // A question on screen keeps the box until Answer clears m_current; a posted turn that arrives
    // meanwhile does nothing.
    if (m_current) return;
    if (!m_waiting.empty()) {
      // A question takes the box from a notice on screen.
      m_current = m_waiting.front();
      m_waiting.pop_front();
      m_bNoticeShown = false;
      layout = m_current->layout;
      foreground = m_current->foreground;
      // Starts the click guard: with kClickGuard at 250 ms, a click 100 ms after this is ignored
      // by JustShown, while one at 300 ms answers.
      m_nResult = kOpen;
      m_shownAt = win32::GetClock().Now();
    } else if (!m_notices.empty() && !m_bNoticeShown) {
      layout = std::move(m_notices.front());
      m_notices.pop_front();
      m_bNoticeShown = true;
    } else {
      return;
    }
  }
  // Only this thread lays out and answers, so the turn stays ours meanwhile.
  layout();
  ShowWindow(true, true);
  if (foreground) win32::SetForegroundWindow(m_hWnd);
}

void CPromptBox::Answer(int result) {
  assert(win32::IsMainThread());
  {
    std::lock_guard lock(m_lock);
    if (m_current) {
      m_nResult = result;
      m_current->result = result;
      m_current = nullptr;
      m_changed.notify_all();
    } else {
      // With no current question, the answer dismissed a notice, so the next notice may show.
      m_bNoticeShown = false;
    }
  }
  OnAnswered(result);
  if (!StaysShown()) ShowWindow(false);
  ShowNextTurn();
}

void CPromptBox::AnswerAllAsClosed() {
  {
    std::lock_guard lock(m_lock);
    AnswerAllLocked();
  }
  // Hiding is a window call, so it happens only when this runs on the UI thread.
  if (win32::IsMainThread() && m_hWnd) ShowWindow(false);
}

void CPromptBox::AnswerAllLocked() {
  m_bClosing = true;
  if (m_current) {
    m_current->result = kClosed;
    m_current = nullptr;
    m_nResult = kClosed;
  }
  for (auto& question : m_waiting) question->result = kClosed;
  m_waiting.clear();
  m_notices.clear();
  m_changed.notify_all();
}

bool CPromptBox::JustShown() const {
  assert(win32::IsMainThread());
  std::lock_guard lock(m_lock);
  return m_current && win32::GetClock().Now() - m_shownAt < kClickGuard;
}

bool CPromptBox::WaitForCallers(std::chrono::milliseconds limit) {
  std::unique_lock lock(m_lock);
  return m_changed.wait_for(lock, limit, [this] { return m_nInside == 0; });
}

win32::LRESULT CPromptBox::HandleMessage(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam) {
  if (uMsg == kWmNextTurn) {
    ShowNextTurn();
    return 0;
  }
  return CZipSkinWindow::HandleMessage(uMsg, wParam, lParam);
}

void CPromptBox::CenterOnMainWindow() {
  win32::RECT main{};
  const bool mainKnown = m_hMainWnd && win32::GetWindowRect(m_hMainWnd, &main);
  // A negative top or bottom means the main window is still parked off screen, and centring on it
  // would put the box off screen too.
  if (!mainKnown || main.top < 0 || main.bottom < 0) {
    CenterWindow();
    return;
  }
  win32::RECT client;
  win32::GetClientRect(m_hWnd, &client);
  const int w = client.Width();
  const int h = client.Height();
  // Example: a main window from 0 to 1000 wide and a box 400 wide put the box's left edge at (0 +
  // 1000 - 400) / 2 = 300.
  win32::SetWindowPos(m_hWnd, nullptr, (main.left + main.right - w) / 2, (main.top + main.bottom - h) / 2, w, h,
                      win32::SWP_NOZORDER | win32::SWP_NOACTIVATE);
}
