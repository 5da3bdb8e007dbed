// The message boxes asked from worker threads: a question blocks its worker
// until the user clicks (injected through the X server at the button's place
// on the screen), answers take turns and belong to their own question,
// notices wait for an open question, and the client's end lets waiting
// workers go.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/message_wnd.h"
#include "app/msg_wnd.h"
#include "dui/progress_ui.h"
#include "dui/ui_automation.h"
#include "small_window_test_support.h"
#include "win32/message_loop.h"

namespace {

using namespace std::chrono_literals;
using small_window_test::ClickOn;
using small_window_test::FakeMainWindow;
using small_window_test::ShownText;

// Both box fixtures create their windows with these styles: a borderless popup, kept above other
// windows as a topmost tool window.
constexpr win32::DWORD kBoxStyle = win32::WS_POPUP | win32::WS_CLIPCHILDREN;
constexpr win32::DWORD kBoxExStyle = win32::WS_EX_TOOLWINDOW | win32::WS_EX_TOPMOST;

// A question asked on a worker thread; the answer once it came.
class Asker {
 public:
  // The worker starts asking as soon as the Asker is built. m_result is stored before m_done is
  // set, so a test that sees Done() reads the final Result().
  explicit Asker(std::function<int()> ask)
      : m_thread([this, ask = std::move(ask)] {
          m_result = ask();
          m_done = true;
        }) {}
  // A worker still waiting after its test is a failed test, not a hung one:
  // nothing would ever answer its box.
  ~Asker() {
    // Waits up to 1000 × 10 ms, 10 s in all, for the answer before aborting. A join on a worker
    // whose box nobody answers would never return.
    for (int i = 0; i < 1000 && !m_done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!m_done) {
      std::fprintf(stderr, "a worker still waits on its box after the test\n");
      std::abort();
    }
    m_thread.join();
  }
  bool Done() const { return m_done; }
  int Result() const { return m_result; }

 private:
  std::atomic<bool> m_done{false};
  // Stays at -100 until ask() has returned.
  std::atomic<int> m_result{-100};
  // Declared after m_done and m_result, so both are built before the thread that writes them
  // starts.
  std::thread m_thread;
};

class PromptBoxTest : public testing_support::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    // A skipped GUI test makes no windows, and TearDown finds box_ null.
    if (IsSkipped()) return;
    // Language 0 at the start of each test; the language test changes it and sets it back at its
    // end.
    dui::CPaintManagerUI::m_nMultiLanguage = 0;
    main_ = std::make_unique<FakeMainWindow>();
    win32::ShowWindow(main_->GetMainWindowHandle(), win32::SW_SHOWNORMAL);
    ASSERT_TRUE(WaitUntilPlaced(main_->GetMainWindowHandle()));
    // One box per test: every question and notice in that test goes through it, in turn.
    box_ = std::make_unique<CMsgWnd>(main_->GetMainWindowHandle());
    ASSERT_NE(box_->Create(nullptr, L"msgtip", kBoxStyle, kBoxExStyle), nullptr);
  }
  void TearDown() override {
    if (box_) {
      // Every waiting question is answered as closed, then TearDown waits up to 5 s for its
      // callers to leave ShowMessage. Only after that is the box destroyed, so no worker is still
      // inside a freed box, and no Asker reaches its 10 s abort.
      box_->AnswerAllAsClosed();
      EXPECT_TRUE(box_->WaitForCallers(5s));
    }
    box_.reset();
    main_.reset();
  }

  // The window manager places a window as it maps it, and may move it once
  // more as it adds its frame: a box is centred on where its owner is when it
  // shows, so the tests start once the owner is mapped and has stayed put.
  bool WaitUntilPlaced(win32::HWND hwnd) {
    GtkWidget* widget = win32::GetWindowWidget(hwnd);
    // Starts all zero, so the first sample counts as a move and restarts the 200 ms clock.
    win32::RECT last{};
    auto since = std::chrono::steady_clock::now();
    return PumpUntil([&] {
      GdkWindow* window = widget ? gtk_widget_get_window(gtk_widget_get_toplevel(widget)) : nullptr;
      win32::RECT now{};
      win32::GetWindowRect(hwnd, &now);
      const auto time = std::chrono::steady_clock::now();
      // A window not yet viewable, or a rectangle that changed since the last sample, restarts the
      // wait from this moment.
      if (!window || !gdk_window_is_viewable(window) || now.left != last.left || now.top != last.top ||
          now.right != last.right || now.bottom != last.bottom) {
        last = now;
        since = time;
        return false;
      }
      // Placed once the same rectangle has held for more than 200 ms of pumping.
      return time - since > 200ms;
    });
  }
  bool Visible(dui::WindowImplBase& window) { return win32::IsWindowVisible(window.GetHWND()) != 0; }
  // Waits until the box shows `text` (and has been drawn where it says).
  bool WaitForText(dui::WindowImplBase& window, const std::wstring& text) {
    // Both visibility and text are checked, because a hidden box may still hold the text of the
    // question before.
    const bool shown = PumpUntil([&] { return Visible(window) && ShownText(window, L"MessageText") == text; });
    // As long as a user takes to see it.
    Pump(CPromptBox::kClickGuard + 100ms);
    return shown;
  }

  std::unique_ptr<FakeMainWindow> main_;
  std::unique_ptr<CMsgWnd> box_;
};

TEST_F(PromptBoxTest, AQuestionBlocksItsWorkerUntilTheUserClicks) {
  struct Case {
    const wchar_t* button;
    int answer;
  };
  // Clicking "ok" answers 1, while "Cancel" and "close" both answer 0. Each case asks again on the
  // same box.
  for (const Case& c : {Case{L"ok", 1}, Case{L"Cancel", 0}, Case{L"close", 0}}) {
    Asker asker([&] { return box_->ShowMessage(L"现在重启？", 1, true, L"", true); });
    ASSERT_TRUE(WaitForText(*box_, L"现在重启？"));
    // Pumping 300 ms gives an answer that came without a click time to show.
    Pump(300ms);
    EXPECT_FALSE(asker.Done()) << "answered before the click";
    ClickOn(*box_, box_->FindControl(c.button));
    ASSERT_TRUE(PumpUntil([&] { return asker.Done(); })) << "no answer for a click on " << c.button;
    EXPECT_EQ(asker.Result(), c.answer);
    // An answered question hides its box.
    EXPECT_FALSE(Visible(*box_));
  }
}

TEST_F(PromptBoxTest, TheQuestionIsCentredOnTheMainWindowWithTwoButtons) {
  Asker asker([&] { return box_->ShowMessage(L"继续？", 1, true, L"确认", true); });
  ASSERT_TRUE(WaitForText(*box_, L"继续？"));
  win32::RECT main;
  win32::RECT box;
  win32::GetWindowRect(main_->GetMainWindowHandle(), &main);
  win32::GetWindowRect(box_->GetHWND(), &box);
  // Centring as computed here: with the main window from 40 to 1240 and a box 400 wide, left = (40
  // + 1240 - 400) / 2 = 440.
  EXPECT_EQ(box.left, (main.left + main.right - box.Width()) / 2);
  EXPECT_EQ(box.top, (main.top + main.bottom - box.Height()) / 2);
  EXPECT_EQ(ShownText(*box_, L"MessageTitle"), L"确认");
  EXPECT_EQ(ShownText(*box_, L"ok"), L"是");
  EXPECT_TRUE(box_->FindControl(L"Cancel")->IsVisible());
  ClickOn(*box_, box_->FindControl(L"ok"));
  ASSERT_TRUE(PumpUntil([&] { return asker.Done(); }));
}

// The box is made once, in the language of the first show; a question after
// the language changed shows both buttons in the new one.
TEST_F(PromptBoxTest, AQuestionAfterALanguageChangeSpeaksTheNewLanguage) {
  const struct {
    int language;
    const wchar_t* ok;
    const wchar_t* cancel;
    // Screenshot file name for the case; only the English case takes one.
    const char* render;  // "": none
  } cases[] = {
      {2, L"Yes", L"No", "msg_after_language_change_en.png"},
      {1, L"是", L"否", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    dui::CPaintManagerUI::m_nMultiLanguage = c.language;
    Asker asker([&] { return box_->ShowMessage(L"Restart now?", 1, true, L"", true); });
    ASSERT_TRUE(WaitForText(*box_, L"Restart now?"));
    EXPECT_EQ(ShownText(*box_, L"ok"), c.ok);
    EXPECT_EQ(ShownText(*box_, L"Cancel"), c.cancel);
    // An empty name skips the screenshot.
    if (*c.render) {
      const std::filesystem::path folder = RIDOR_RENDER_DIR;
      std::filesystem::create_directories(folder);
      EXPECT_TRUE(dui::RenderWindowToPng(box_->GetHWND(), (folder / c.render).string()));
    }
    ClickOn(*box_, box_->FindControl(L"ok"));
    ASSERT_TRUE(PumpUntil([&] { return asker.Done(); }));
  }
  // Leaves the language at 0, as SetUp sets it.
  dui::CPaintManagerUI::m_nMultiLanguage = 0;
}

TEST_F(PromptBoxTest, TwoWorkersAskingAtOnceEachGetTheirOwnAnswer) {
  Asker first([&] { return box_->ShowMessage(L"第一个问题", 1, true, L"", true); });
  ASSERT_TRUE(WaitForText(*box_, L"第一个问题"));
  Asker second([&] { return box_->ShowMessage(L"第二个问题", 1, true, L"", true); });
  // The second waits its turn behind the question on screen.
  ASSERT_TRUE(PumpUntil([&] { return box_->WaitingCallers() == 2; }));
  Pump(300ms);
  EXPECT_EQ(ShownText(*box_, L"MessageText"), L"第一个问题");
  ClickOn(*box_, box_->FindControl(L"ok"));
  ASSERT_TRUE(PumpUntil([&] { return first.Done(); }));
  EXPECT_EQ(first.Result(), 1);
  // The first answer does not release the second question: it stays waiting, and its text comes on
  // screen next.
  EXPECT_FALSE(second.Done());
  ASSERT_TRUE(WaitForText(*box_, L"第二个问题"));
  ClickOn(*box_, box_->FindControl(L"Cancel"));
  ASSERT_TRUE(PumpUntil([&] { return second.Done(); }));
  EXPECT_EQ(second.Result(), 0);
  // Checked again after the second answer, which must not have overwritten the first one's.
  EXPECT_EQ(first.Result(), 1);
}

TEST_F(PromptBoxTest, AClickRightAfterTheNextQuestionCameIsNotItsAnswer) {
  Asker first([&] { return box_->ShowMessage(L"删除文件？", 1, true, L"", true); });
  ASSERT_TRUE(WaitForText(*box_, L"删除文件？"));
  Asker second([&] { return box_->ShowMessage(L"现在重启？", 1, true, L"", true); });
  ASSERT_TRUE(PumpUntil([&] { return box_->WaitingCallers() == 2; }));
  ClickOn(*box_, box_->FindControl(L"ok"));
  ASSERT_TRUE(PumpUntil([&] { return first.Done(); }));
  EXPECT_EQ(first.Result(), 1);
  // The second question came with the answer; a click at once (the second
  // half of a double click) was aimed at the first.
  ASSERT_EQ(ShownText(*box_, L"MessageText"), L"现在重启？");
  // Activate presses "ok" at once, with no mouse move, right after the second question appeared
  // and inside CPromptBox::kClickGuard. The pump then outlasts the guard, so any answer that press
  // produced would be seen below.
  box_->FindControl(L"ok")->Activate();
  Pump(CPromptBox::kClickGuard + 100ms);
  EXPECT_FALSE(second.Done()) << "a click meant for the question before answered this one";
  ClickOn(*box_, box_->FindControl(L"Cancel"));
  ASSERT_TRUE(PumpUntil([&] { return second.Done(); }));
  EXPECT_EQ(second.Result(), 0);
}

TEST_F(PromptBoxTest, ANoticeDuringAPendingQuestionWaitsForItsAnswer) {
  Asker question([&] { return box_->ShowMessage(L"现在重启？", 1, true, L"", true); });
  ASSERT_TRUE(WaitForText(*box_, L"现在重启？"));
  // A print result arrives (no wait): it answers at once and does not touch
  // the question on screen.
  EXPECT_EQ(box_->ShowMessage(L"打印完成", 0, false, L"", false), CPromptBox::kOpen);
  Pump(200ms);
  // The question keeps its text and both buttons while the notice waits.
  EXPECT_EQ(ShownText(*box_, L"MessageText"), L"现在重启？");
  EXPECT_TRUE(box_->FindControl(L"Cancel")->IsVisible());
  EXPECT_FALSE(question.Done());
  ClickOn(*box_, box_->FindControl(L"Cancel"));
  ASSERT_TRUE(PumpUntil([&] { return question.Done(); }));
  EXPECT_EQ(question.Result(), 0) << "the notice turned the question into another answer";
  // Then the notice: one OK button in the work area's corner.
  ASSERT_TRUE(WaitForText(*box_, L"打印完成"));
  EXPECT_FALSE(box_->FindControl(L"Cancel")->IsVisible());
  EXPECT_EQ(ShownText(*box_, L"ok"), L"确定");
  win32::RECT box;
  win32::GetWindowRect(box_->GetHWND(), &box);
  const win32::RECT work = win32::GetWorkArea();
  // The notice's right and bottom edges sit on those of the work area.
  EXPECT_EQ(box.right, work.right);
  EXPECT_EQ(box.bottom, work.bottom);
}

TEST_F(PromptBoxTest, ANoticeFromAWorkerAnswersAtOnceAndStaysOnScreen) {
  // Asked from a worker with type 0: the worker gets CPromptBox::kOpen once shown, without a
  // click, and the box stays until its OK is clicked.
  Asker notice([&] { return box_->ShowMessage(L"已保存", 0, true, L"", false); });
  ASSERT_TRUE(PumpUntil([&] { return notice.Done(); }));
  EXPECT_EQ(notice.Result(), CPromptBox::kOpen);
  ASSERT_TRUE(WaitForText(*box_, L"已保存"));
  ClickOn(*box_, box_->FindControl(L"ok"));
  EXPECT_TRUE(PumpUntil([&] { return !Visible(*box_); }));
}

TEST_F(PromptBoxTest, TypeTenShowsOneButtonButWaits) {
  // Type 10 shows a notice's single button but blocks its worker like a question.
  Asker asker([&] { return box_->ShowMessage(L"请插入USB Key", 10, true, L"", false); });
  ASSERT_TRUE(WaitForText(*box_, L"请插入USB Key"));
  EXPECT_FALSE(box_->FindControl(L"Cancel")->IsVisible());
  dui::CControlUI* ok = box_->FindControl(L"ok");
  const dui::CControlUI* bar = ok->GetParent();
  // The single button is centred in its bar: with a bar 300 wide and a button 80 wide, x = (300 -
  // 80) / 2 = 110.
  EXPECT_EQ(ok->GetFixedXY().cx, (bar->GetFixedWidth() - ok->GetFixedWidth()) / 2);
  Pump(300ms);
  EXPECT_FALSE(asker.Done());
  ClickOn(*box_, ok);
  ASSERT_TRUE(PumpUntil([&] { return asker.Done(); }));
  EXPECT_EQ(asker.Result(), 1);
}

TEST_F(PromptBoxTest, ClosingTheBoxOtherwiseThanByItsButtonsAnswersClosed) {
  Asker asker([&] { return box_->ShowMessage(L"继续？", 1, true, L"", true); });
  ASSERT_TRUE(WaitForText(*box_, L"继续？"));
  // A close posted to the window rather than clicked on a button answers CPromptBox::kClosed.
  win32::PostMessageW(box_->GetHWND(), win32::WM_CLOSE, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return asker.Done(); }));
  EXPECT_EQ(asker.Result(), CPromptBox::kClosed);
  EXPECT_TRUE(win32::IsWindow(box_->GetHWND())) << "a box is only hidden";
}

TEST_F(PromptBoxTest, ClosingTheClientLetsAWaitingWorkerGo) {
  Asker first([&] { return box_->ShowMessage(L"现在重启？", 1, true, L"", true); });
  ASSERT_TRUE(WaitForText(*box_, L"现在重启？"));
  Asker second([&] { return box_->ShowMessage(L"下一个", 1, true, L"", true); });
  ASSERT_TRUE(PumpUntil([&] { return box_->WaitingCallers() == 2; }));
  // Releases both the question on screen and the one queued behind it.
  box_->AnswerAllAsClosed();
  EXPECT_TRUE(box_->WaitForCallers(5s));
  // The callers have left the box; their threads store what they got after.
  ASSERT_TRUE(PumpUntil([&] { return first.Done() && second.Done(); }));
  EXPECT_EQ(first.Result(), CPromptBox::kClosed);
  EXPECT_EQ(second.Result(), CPromptBox::kClosed);
  // TearDown then skips its answering and waiting, since box_ is already null.
  box_.reset();
  // A question after the end does not wait either.
}

TEST_F(PromptBoxTest, AQuestionWhoseBoxIsGoneAnswersZero) {
  Asker asker([&] { return box_->ShowMessage(L"继续？", 1, true, L"", true); });
  ASSERT_TRUE(WaitForText(*box_, L"继续？"));
  // Destroying the window under a waiting question answers it 0. A question asked of the box after
  // that answers 0 at once.
  win32::DestroyWindow(box_->GetHWND());
  ASSERT_TRUE(PumpUntil([&] { return asker.Done(); }));
  EXPECT_EQ(asker.Result(), 0);
  Asker late([&] { return box_->ShowMessage(L"还在吗？", 1, true, L"", true); });
  ASSERT_TRUE(PumpUntil([&] { return late.Done(); }));
  EXPECT_EQ(late.Result(), 0);
}

TEST_F(PromptBoxTest, AWaitingQuestionOnTheUiThreadAnswersAtOnce) {
  // Asked on the thread that pumps the box, a waiting question answers 0 at once and never counts
  // as a waiting caller.
  EXPECT_EQ(box_->ShowMessage(L"继续？", 1, true, L"", true), 0);
  EXPECT_EQ(box_->WaitingCallers(), 0);
}

class MessageWndTest : public PromptBoxTest {
 protected:
  void SetUp() override {
    PromptBoxTest::SetUp();
    if (IsSkipped()) return;
    // The update box is owned by the same main window as the prompt box from the base SetUp.
    update_ = std::make_unique<CMessageWnd>(main_->GetMainWindowHandle());
    ASSERT_NE(update_->Create(nullptr, L"msgwnd", kBoxStyle, kBoxExStyle), nullptr);
  }
  void TearDown() override {
    if (update_) {
      // The update box's callers are released and waited for before it is destroyed, and before
      // the base TearDown does the same for the prompt box.
      update_->AnswerAllAsClosed();
      EXPECT_TRUE(update_->WaitForCallers(5s));
    }
    update_.reset();
    PromptBoxTest::TearDown();
  }
  dui::CProgressUI* Bar() {
    // The progress bar inside the "slrProgress" control, reached through its "Progress" interface.
    return static_cast<dui::CProgressUI*>(update_->FindControl(L"slrProgress")->GetInterface(L"Progress"));
  }
  std::unique_ptr<CMessageWnd> update_;
};

TEST_F(MessageWndTest, AcceptingTurnsTheBoxIntoAProgressBox) {
  // The sixth argument is shown in the "Version" label.
  Asker asker([&] { return update_->ShowMessage(L"发现新版本", 1, L"", L"", L"", L"V2.0.0.1"); });
  ASSERT_TRUE(WaitForText(*update_, L"发现新版本"));
  EXPECT_EQ(ShownText(*update_, L"Version"), L"V2.0.0.1");
  EXPECT_TRUE(update_->FindControl(L"buttons")->IsVisible());
  EXPECT_FALSE(update_->FindControl(L"slider")->IsVisible());
  ClickOn(*update_, update_->FindControl(L"ok"));
  ASSERT_TRUE(PumpUntil([&] { return asker.Done(); }));
  EXPECT_EQ(asker.Result(), 1);
  // Accepting leaves the box on screen in progress mode: the button row is hidden and the slider
  // shown.
  EXPECT_TRUE(update_->IsProgress());
  EXPECT_TRUE(Visible(*update_));
  EXPECT_FALSE(update_->FindControl(L"buttons")->IsVisible());
  EXPECT_TRUE(update_->FindControl(L"slider")->IsVisible());

  // Known size: the bar runs from 0 to the percent, and the text reads size then percent in
  // full-width brackets.
  update_->SetDownloadProgress(L"1.5MB/3.0MB", 50);
  EXPECT_EQ(Bar()->GetValue(), 50);
  EXPECT_EQ(Bar()->GetStartValue(), 0);
  EXPECT_NE(ShownText(*update_, L"SliderValue").find(L"1.5MB/3.0MB（50%）"), std::wstring::npos);
  // Escape does nothing to a progress box.
  win32::PostMessageW(update_->GetHWND(), win32::WM_KEYDOWN, 0x1B, 0);
  Pump(100ms);
  EXPECT_TRUE(Visible(*update_));
  // EndProgress both hides the box and leaves progress mode.
  update_->EndProgress();
  EXPECT_FALSE(Visible(*update_));
  EXPECT_FALSE(update_->IsProgress());
}

TEST_F(MessageWndTest, ADownloadOfUnknownSizeShowsAMovingBar) {
  struct Case {
    int percent;
    int start;
    int value;
  };
  // The cases fit a moving segment up to 20 wide that ends at the percent modulo 100. For example,
  // 65 gives 45 to 65, 15 gives 0 to 15, and 230 gives 30 with a start of 10.
  for (const Case& c : {Case{15, 0, 15}, Case{20, 0, 20}, Case{65, 45, 65}, Case{230, 10, 30}}) {
    update_->SetDownloadProgress(L"（未知大小）", c.percent);
    EXPECT_EQ(Bar()->GetStartValue(), c.start) << c.percent;
    EXPECT_EQ(Bar()->GetValue(), c.value) << c.percent;
    // A download of unknown size shows no percent in its text.
    EXPECT_EQ(ShownText(*update_, L"SliderValue").find(L"%"), std::wstring::npos);
  }
  // Done fills the bar from 0 to 100 and replaces the text with the one given.
  update_->SetProgressDone(L"下载完成");
  EXPECT_EQ(ShownText(*update_, L"SliderValue"), L"下载完成");
  EXPECT_EQ(Bar()->GetValue(), 100);
  EXPECT_EQ(Bar()->GetStartValue(), 0);
}

TEST_F(MessageWndTest, DecliningHidesTheBoxAndTypeZeroShowsOnlyOk) {
  // Type 0 hides "Cancel" and, with an empty version, the version label. The fourth argument
  // becomes the label of "ok".
  Asker asker([&] { return update_->ShowMessage(L"必须更新", 0, L"", L"立即更新", L"", L""); });
  ASSERT_TRUE(WaitForText(*update_, L"必须更新"));
  EXPECT_FALSE(update_->FindControl(L"Cancel")->IsVisible());
  EXPECT_FALSE(update_->FindControl(L"Version")->IsVisible());
  EXPECT_EQ(ShownText(*update_, L"ok"), L"立即更新");
  // The close button answers 0, hides the box and does not enter progress mode.
  ClickOn(*update_, update_->FindControl(L"close"));
  ASSERT_TRUE(PumpUntil([&] { return asker.Done(); }));
  EXPECT_EQ(asker.Result(), 0);
  EXPECT_FALSE(update_->IsProgress());
  EXPECT_FALSE(Visible(*update_));
}

}  // namespace
