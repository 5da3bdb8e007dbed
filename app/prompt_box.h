#pragma once
// What both message boxes share: questions asked from worker threads that
// wait for the user, notices that do not wait, and the order between them.
//
// One question at a time: askers take turns in the order they came, and an
// answer belongs to the question that was on screen when the user gave it.
// A notice that comes while a question is open or waiting is queued and
// shown once no question is left; notices show one after the other, each
// until the user dismisses it. Texts, layout and visibility change only on
// the UI thread: a worker's question is laid out there when its turn comes.
//
// The box has one owner, which deletes it only after every waiting caller
// has left: at the client's end the owner calls AnswerAllAsClosed (every
// waiting caller answers kClosed), then WaitForCallers.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "app/zip_skin_window.h"

class CPromptBox : public CZipSkinWindow {
 public:
  // Answers: a question still open, Cancel or the close button, ok, and a
  // close by any other means (Escape, the client's end).
  static constexpr int kOpen = -1;
  static constexpr int kNo = 0;
  static constexpr int kYes = 1;
  static constexpr int kClosed = 2;
  // A waiting caller looks again this often whether the box still exists.
  static constexpr std::chrono::milliseconds kPollInterval{200};
  // Clicks this soon after a question came on screen are not its answer.
  static constexpr std::chrono::milliseconds kClickGuard{250};

  // `mainWnd`: the window the box is centred on.
  explicit CPromptBox(win32::HWND mainWnd) : m_hMainWnd(mainWnd) {}
  ~CPromptBox() override;

  // Every open and waiting question answers kClosed, queued notices are
  // dropped and no question is asked any more. Any thread.
  void AnswerAllAsClosed();
  // Waits until no caller waits in the box, at most `limit`; true when none
  // is left. Callers leave without the UI thread, so the UI thread may wait.
  bool WaitForCallers(std::chrono::milliseconds limit);
  int WaitingCallers() const;

 protected:
  // Sets the box's texts, layout and place for one question or notice; runs
  // on the UI thread just before the box is shown.
  using Layout = std::function<void()>;

  // Worker threads: waits its turn, has `layout` shown and answers the
  // user's answer; 0 when the box's window is gone, kClosed when the client
  // ends. On the UI thread nothing can answer, so it answers 0 at once.
  int Ask(Layout layout, bool foreground);
  // Any thread: shows `layout` when no question is open or waiting and no
  // other notice is on screen; otherwise queues it. Never waits.
  void Tell(Layout layout);
  // UI thread: the user answered what is on screen (for a notice: dismissed
  // it). The box hides unless StaysShown(), then the next turn comes.
  void Answer(int result);
  // UI thread: a question came on screen so recently that a click now was
  // meant for what was there before (a double click on the last answer).
  bool JustShown() const;

  // UI thread, right after an answer was stored and before the box hides.
  virtual void OnAnswered(int /*result*/) {}
  // UI thread: the box stays on screen after an answer (a progress box).
  virtual bool StaysShown() const { return false; }

  // Finds the controls both skins have: "close", "ok", "Cancel" and
  // "MessageText" (whose colour is the skin's text colour).
  void InitWindow() override;
  win32::LRESULT HandleMessage(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam) override;
  // Only hidden: the box lives as long as the main window.
  win32::LRESULT OnClose(win32::UINT, win32::WPARAM, win32::LPARAM, win32::BOOL& bHandled) override;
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
  // The box is centred on the main window; while that waits off screen
  // (negative coordinates), on the screen.
  void CenterOnMainWindow();
  // UI thread: one button (ok, centred) or both, from where the skin put
  // the ok button.
  void PlaceButtons(bool oneButton);

  win32::HWND m_hMainWnd;
  std::atomic<int> m_nResult{kNo};
  dui::CControlUI* m_pCloseBtn = nullptr;
  dui::CControlUI* m_pOkBtn = nullptr;
  dui::CControlUI* m_pCancelBtn = nullptr;
  dui::CControlUI* m_pText = nullptr;
  std::uint32_t m_dwTextColor = 0;  // the skin's

 private:
  struct Question {
    Layout layout;
    bool foreground = false;
    int result = kOpen;  // under m_lock
  };

  // Asks the UI thread to show the next turn.
  static constexpr win32::UINT kWmNextTurn = win32::WM_USER + 1;
  // UI thread: shows the next question, or else the next notice, unless a
  // question is on screen.
  void ShowNextTurn();
  void RequestNextTurn();
  // Answers every open and waiting question kClosed; no window call.
  void AnswerAllLocked();

  // The box's window as workers see it (set once, on the UI thread, before
  // any worker can ask).
  std::atomic<win32::HWND> m_hBoxWnd{nullptr};
  mutable std::mutex m_lock;
  std::condition_variable m_changed;
  std::shared_ptr<Question> m_current;              // on screen, waiting for the user
  std::deque<std::shared_ptr<Question>> m_waiting;  // in the order they came
  std::deque<Layout> m_notices;
  bool m_bNoticeShown = false;
  std::chrono::milliseconds m_shownAt{0};  // UI thread: when the question came
  bool m_bClosing = false;
  int m_nInside = 0;
  dui::SIZE m_ptOkButton;  // where the skin put it, read at the first layout
  bool m_bFirstLayout = true;
};
