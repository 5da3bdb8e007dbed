// The prompt and driver-check threads on a real prompt box, answered by
// clicks injected through the X server: each question of the prompt thread
// and what each answer does, the driver states through a test implementation
// (reboot through a logind stand-in, elevation through a pkexec stand-in),
// one thread of a kind at a time, and the client's end while each waits.
#include "app/background_threads.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/logind_stand_in.h"
#include "app/msg_wnd.h"
#include "core/language_table.h"
#include "core/utility_hooks.h"
#include "small_window_test_support.h"
#include "support/private_bus.h"
#include "support/temp_dir.h"
#include "update/update_workers.h"
#include "win32/code_page.h"
#include "win32/message_loop.h"
#include "win32/module.h"

namespace {

using namespace std::chrono_literals;
using small_window_test::ClickOn;
using small_window_test::FakeMainWindow;
using small_window_test::MovePointerTo;
using small_window_test::ShownText;
using testing_support::FileExists;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// A popup that clips its children, kept topmost as a tool window; SetUp creates the prompt box
// with these styles.
constexpr win32::DWORD kBoxStyle = win32::WS_POPUP | win32::WS_CLIPCHILDREN;
constexpr win32::DWORD kBoxExStyle = win32::WS_EX_TOOLWINDOW | win32::WS_EX_TOPMOST;

// Texts are compared in the language SetUp selects, so each question is looked up here rather than
// written out.
std::wstring Lang(const wchar_t* key) { return g_pLanguageTable->GetString(key); }

// The main window's part: a real prompt box on a stand-in window, and a
// record of the window work the threads ask for.
class TestHost : public IBackgroundHost {
 public:
  TestHost(FakeMainWindow& main, CMsgWnd* box) : m_main(main), m_box(box) {}

  win32::HWND MainWindowHandle() const override { return m_main.GetMainWindowHandle(); }
  bool HasPromptBox() const override { return m_box != nullptr; }
  // Without a box every question answers 0 at once, which NoPromptBoxNoQuestion relies on to see
  // the thread end with nothing shown.
  int AskPrompt(const std::wstring& text, int type) override {
    return m_box ? m_box->ShowMessage(text, type, true, Lang(L"IDL_MSG_TITLE_PROMPT"), true) : 0;
  }
  // Each window action is only recorded, in call order, so tests compare the sequence the threads
  // asked for.
  void CloseOrHide() override { Record("close"); }
  void Minimize() override { Record("minimize"); }
  void EndProgress() override { Record("end progress"); }
  void HideProgress() override { Record("hide progress"); }
  void ShowCoverHideProgress() override { Record("cover"); }
  void CloseProgram() override { Record("close program"); }

  // Returns a copy under the lock, since background threads may still be recording while the test
  // reads.
  std::vector<std::string> Actions() const {
    std::lock_guard lock(m_lock);
    return m_actions;
  }

 private:
  void Record(const char* what) {
    std::lock_guard lock(m_lock);
    m_actions.push_back(what);
  }

  FakeMainWindow& m_main;
  CMsgWnd* m_box;
  // Mutable so that the const Actions can lock it.
  mutable std::mutex m_lock;
  std::vector<std::string> m_actions;
};

// Driver states as a driver package would report them; a check may be held
// until the test lets it go, or may fail.
class TestDrivers : public IInputProtectDrivers {
 public:
  explicit TestDrivers(int state) : m_state(state) {}
  // Counted before the hold, so a held call already shows in `calls`.
  int InstallInputProtectDrivers() override {
    ++calls;
    std::unique_lock lock(m_lock);
    // Blocks the calling check until Release; without Hold it passes at once.
    m_released.wait(lock, [this] { return !m_hold; });
    // The failure comes only after the hold, and Throw is never undone, so every later call on
    // this object throws too.
    if (m_throw) throw std::runtime_error("driver package unreadable");
    return m_state;
  }
  void Hold() { m_hold = true; }
  // The flag is cleared under the lock before notifying, so the waiting predicate cannot miss the
  // change.
  void Release() {
    {
      std::lock_guard lock(m_lock);
      m_hold = false;
    }
    m_released.notify_all();
  }
  void Throw() { m_throw = true; }
  // Atomic because the check thread increments it while the test reads it.
  std::atomic<int> calls{0};

 private:
  const int m_state;
  std::mutex m_lock;
  std::condition_variable m_released;
  bool m_hold = false;
  bool m_throw = false;
};

class BackgroundThreadsTest : public testing_support::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    // A skipped GUI test makes no window, and every member TearDown tests stays empty.
    if (IsSkipped()) return;
    // The global table is created once and reused by later tests.
    if (g_pLanguageTable == nullptr) g_pLanguageTable = new CLanguageTable();
    g_pLanguageTable->SetLanguage(CLanguageTable::English);
    dui::CPaintManagerUI::m_nMultiLanguage = 2;
    main_ = std::make_unique<FakeMainWindow>();
    win32::ShowWindow(main_->GetMainWindowHandle(), win32::SW_SHOWNORMAL);
    box_ = std::make_unique<CMsgWnd>(main_->GetMainWindowHandle());
    ASSERT_NE(box_->Create(nullptr, L"msgtip", kBoxStyle, kBoxExStyle), nullptr);
    host_ = std::make_unique<TestHost>(*main_, box_.get());
    // Stand-ins for the desktop's opener and for pkexec record their arguments.
    oldPath_ = std::getenv("PATH");
    mkdir(dir_.File("bin").c_str(), 0755);
    setenv("PATH", (dir_.File("bin") + ":" + oldPath_).c_str(), 1);
    Recorder("xdg-open");
    Recorder("pkexec");
    GetUtilityHooks() = {};
    // The hook lambda captures nothing, so the requests go to a static member.
    GetUtilityHooks().request = [](MainWindowHandle, WindowRequest request) { requests_.push_back(request); };
    requests_.clear();
    // An empty file stands as the client's executable; its path is what an elevated start hands to
    // pkexec.
    WriteFile(dir_.File("ridor-client"), "");
    win32::SetModuleFileNameForTesting(win32::Utf8ToWideLossy(dir_.File("ridor-client")));
  }
  void TearDown() override {
    if (threads_) {
      // Closed answers release any thread still waiting in a question, so StopAll can end both
      // within its limit.
      box_->AnswerAllAsClosed();
      EXPECT_TRUE(threads_->StopAll(5s));
      threads_.reset();
    }
    if (box_) {
      // No caller may still be inside the box when it is destroyed below; the box goes before the
      // main window that owns it.
      EXPECT_TRUE(box_->WaitForCallers(5s));
    }
    box_.reset();
    main_.reset();
    if (!oldPath_.empty()) setenv("PATH", oldPath_.c_str(), 1);
    GetUtilityHooks() = {};
    win32::SetModuleFileNameForTesting(L"");
    // The downloading flag is process-wide, so a test that set it must not leak it into the next.
    CUpdateWorkers::Get().SetDownloading(false);
  }

  void Recorder(const std::string& name) {
    const std::string path = dir_.File("bin/" + name);
    const std::string out = dir_.File(name + ".txt");
    // The script writes each argument on a line of its own to <name>.txt, so the file exists only
    // once the program ran; xdg-open given "Downloads" leaves "Downloads\n".
    WriteFile(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out + "'\n");
    chmod(path.c_str(), 0755);
  }
  // What a stand-in program got, once it ran ("" when it did not within a while).
  std::string Started(const std::string& name, std::chrono::milliseconds limit = 3s) {
    const std::string out = dir_.File(name + ".txt");
    // Pumping keeps the box and the threads' window work moving while waiting; tests that expect
    // no start pass a short limit.
    PumpUntil([&] { return FileExists(out); }, limit);
    return FileExists(out) ? ReadFile(out) : "";
  }

  CBackgroundThreads& Threads(int driverState = DRIVER_STATE_OK) {
    // Each call makes fresh drivers and threads; the threads are bound to the current host_, so a
    // test that swaps host_ calls this afterwards.
    drivers_ = std::make_shared<TestDrivers>(driverState);
    threads_ = std::make_unique<CBackgroundThreads>(*host_, drivers_);
    return *threads_;
  }

  bool Visible() { return win32::IsWindowVisible(box_->GetHWND()) != 0; }
  // Waits until the box asks `text`, then clicks `button` as the user would.
  void Answer(const std::wstring& text, const wchar_t* button) {
    // Both visibility and the exact text are needed: an earlier question may still be shown while
    // the next is on its way.
    ASSERT_TRUE(PumpUntil([&] { return Visible() && ShownText(*box_, L"MessageText") == text; }))
        << "no question " << win32::WideToUtf8(text)
        << ", shown: " << win32::WideToUtf8(ShownText(*box_, L"MessageText"));
    // The click is held until the box's kClickGuard has passed, with 100 ms to spare.
    Pump(CPromptBox::kClickGuard + 100ms);
    // The pointer may still rest where the last test clicked: it comes from
    // elsewhere, as a user's would, so the button sees it enter.
    MovePointerTo(0, 0);
    ClickOn(*box_, box_->FindControl(button));
  }
  bool Ended(bool (CBackgroundThreads::*running)() const) {
    // Polls the given running-state member through the pointer while pumping; false when it is
    // still running when PumpUntil gives up.
    return PumpUntil([&] { return !((*threads_).*running)(); });
  }

  TempDir dir_;
  std::string oldPath_;
  std::unique_ptr<FakeMainWindow> main_;
  std::unique_ptr<CMsgWnd> box_;
  std::unique_ptr<TestHost> host_;
  std::shared_ptr<TestDrivers> drivers_;
  std::unique_ptr<CBackgroundThreads> threads_;
  // Static and inline so that the capture-free hook in SetUp can reach it; SetUp clears it for
  // each test.
  static inline std::vector<WindowRequest> requests_;
};

TEST_F(BackgroundThreadsTest, AFinishedDownloadOffersToOpenItsFolder) {
  struct Case {
    const wchar_t* button;
    bool opens;
  };
  CBackgroundThreads& threads = Threads();
  // Both answers go to one threads object: Cancel opens nothing and ok opens the file's folder, so
  // one prompt thread serves questions one after another.
  for (const Case& c : {Case{L"Cancel", false}, Case{L"ok", true}}) {
    const std::string folder = dir_.File("Downloads");
    mkdir(folder.c_str(), 0700);
    ASSERT_TRUE(threads.DownloadComplete(win32::Utf8ToWideLossy(folder + "/statement 03.pdf")));
    // The question is the file's name, a space, then the table's text.
    Answer(L"statement 03.pdf " + Lang(L"IDL_MSG_FILE_DOWNLOAD_COMPLETE_OPEN"), c.button);
    ASSERT_TRUE(Ended(&CBackgroundThreads::PromptRunning));
    // Only the folder reaches xdg-open, as one Recorder line; the wait is cut to 300 ms where
    // nothing should start.
    EXPECT_EQ(Started("xdg-open", c.opens ? 3s : 300ms), c.opens ? folder + "\n" : "") << c.button;
  }
  // A download question asks no window work of the host, whatever the answer.
  EXPECT_TRUE(host_->Actions().empty());
}

TEST_F(BackgroundThreadsTest, APathWithoutAFolderAsksButOpensNothing) {
  CBackgroundThreads& threads = Threads();
  // A bare name has no folder, so even ok leaves xdg-open unstarted.
  ASSERT_TRUE(threads.DownloadComplete(L"report.pdf"));
  Answer(L"report.pdf " + Lang(L"IDL_MSG_FILE_DOWNLOAD_COMPLETE_OPEN"), L"ok");
  ASSERT_TRUE(Ended(&CBackgroundThreads::PromptRunning));
  EXPECT_EQ(Started("xdg-open", 300ms), "");
}

TEST_F(BackgroundThreadsTest, NoPromptBoxNoQuestion) {
  // Swapped before Threads, which binds the host it is given.
  host_ = std::make_unique<TestHost>(*main_, nullptr);
  CBackgroundThreads& threads = Threads();
  ASSERT_TRUE(threads.DownloadComplete(win32::Utf8ToWideLossy(dir_.File("a.pdf"))));
  ASSERT_TRUE(Ended(&CBackgroundThreads::PromptRunning));
  EXPECT_FALSE(Visible());
}

TEST_F(BackgroundThreadsTest, TheExitQuestionDuringADownload) {
  struct Case {
    const wchar_t* button;
    std::vector<std::string> actions;
    bool stillDownloading;
  };
  // Only ok ends the download and closes; Cancel and the box's close both hide the progress and
  // minimize, leaving the download running.
  const Case cases[] = {
      {L"ok", {"end progress", "close"}, false},
      {L"Cancel", {"hide progress", "minimize"}, true},
      {L"close", {"hide progress", "minimize"}, true},
  };
  for (const Case& c : cases) {
    // A fresh host per case, so Actions starts empty.
    host_ = std::make_unique<TestHost>(*main_, box_.get());
    CBackgroundThreads& threads = Threads();
    // Set again for each case because the ok case clears it.
    CUpdateWorkers::Get().SetDownloading(true);
    ASSERT_TRUE(threads.ExitDuringDownload());
    EXPECT_TRUE(threads.ExitPending());
    Answer(Lang(L"IDL_MSG_UPDATE_DOWNLOADING_EXIT"), c.button);
    ASSERT_TRUE(Ended(&CBackgroundThreads::PromptRunning));
    EXPECT_EQ(host_->Actions(), c.actions) << c.button;
    EXPECT_EQ(CUpdateWorkers::Get().Downloading(), c.stillDownloading) << c.button;
    // Answered: a download that finishes later asks its own question.
    EXPECT_FALSE(threads.ExitPending());
    ASSERT_TRUE(threads.DownloadComplete(win32::Utf8ToWideLossy(dir_.File("b.pdf"))));
    Answer(L"b.pdf " + Lang(L"IDL_MSG_FILE_DOWNLOAD_COMPLETE_OPEN"), L"Cancel");
    ASSERT_TRUE(Ended(&CBackgroundThreads::PromptRunning));
    // The threads go before the next case replaces the host they refer to.
    threads_.reset();
  }
}

TEST_F(BackgroundThreadsTest, ASecondCloseWhileAskingStartsNoSecondQuestion) {
  CBackgroundThreads& threads = Threads();
  ASSERT_TRUE(threads.ExitDuringDownload());
  ASSERT_TRUE(PumpUntil([&] { return Visible(); }));
  // While the exit question is shown, a second close and a finished download are both refused.
  EXPECT_FALSE(threads.ExitDuringDownload());
  EXPECT_FALSE(threads.DownloadComplete(L"c.pdf"));
  Answer(Lang(L"IDL_MSG_UPDATE_DOWNLOADING_EXIT"), L"Cancel");
  ASSERT_TRUE(Ended(&CBackgroundThreads::PromptRunning));
  // Closing again asks again.
  ASSERT_TRUE(threads.ExitDuringDownload());
  Answer(Lang(L"IDL_MSG_UPDATE_DOWNLOADING_EXIT"), L"Cancel");
  ASSERT_TRUE(Ended(&CBackgroundThreads::PromptRunning));
}

TEST_F(BackgroundThreadsTest, AFailedSiteCheckEndsTheProgramOnOk) {
  CBackgroundThreads& threads = Threads();
  ASSERT_TRUE(threads.VerifyFailed());
  Answer(Lang(L"IDL_SITECERT_VERIFY_FAILED"), L"ok");
  ASSERT_TRUE(Ended(&CBackgroundThreads::PromptRunning));
  // The cover comes before closing the program, in this order.
  EXPECT_EQ(host_->Actions(), (std::vector<std::string>{"cover", "close program"}));
}

TEST_F(BackgroundThreadsTest, DriverStateOkAsksNothing) {
  CBackgroundThreads& threads = Threads(DRIVER_STATE_OK);
  ASSERT_TRUE(threads.StartDriverCheck());
  ASSERT_TRUE(Ended(&CBackgroundThreads::DriverCheckRunning));
  // Gives a late question time to show before checking that none did.
  Pump(200ms);
  EXPECT_FALSE(Visible());
  EXPECT_EQ(drivers_->calls.load(), 1);
  EXPECT_TRUE(requests_.empty());
}

TEST_F(BackgroundThreadsTest, ARebootStateAsksAndRebootsThroughLogind) {
  struct Case {
    const wchar_t* button;
    std::vector<bool> reboots;
  };
  testing_support::PrivateBus bus("DBUS_SYSTEM_BUS_ADDRESS");
  for (const Case& c : {Case{L"Cancel", {}}, Case{L"ok", {false}}}) {
    LogindStandIn logind(bus.Address(), LogindStandIn::Answer::Accept);
    CBackgroundThreads& threads = Threads(DRIVER_STATE_REBOOT);
    ASSERT_TRUE(threads.StartDriverCheck());
    Answer(Lang(L"IDL_MSG_DRIVE_UPDATED_REBOOT"), c.button);
    ASSERT_TRUE(Ended(&CBackgroundThreads::DriverCheckRunning));
    // Cancel makes no call; ok makes one, with false as the recorded argument of Reboot.
    EXPECT_EQ(logind.RebootCalls(), c.reboots) << c.button;
    // A reboot state never elevates.
    EXPECT_EQ(Started("pkexec", 100ms), "");
  }
}

TEST_F(BackgroundThreadsTest, NoPermissionOrRestartAsksAndStartsTheClientElevated) {
  struct Case {
    int state;
    const wchar_t* text;
    const wchar_t* button;
    bool elevates;
  };
  const Case cases[] = {
      {DRIVER_STATE_NO_PERMISSION, L"IDL_MSG_INSUFFICIENT_PERMISSIONS", L"Cancel", false},
      {DRIVER_STATE_NO_PERMISSION, L"IDL_MSG_INSUFFICIENT_PERMISSIONS", L"ok", true},
      {DRIVER_STATE_RESTART, L"IDL_MSG_DRIVE_UPDATED_RESTART", L"ok", true},
  };
  for (const Case& c : cases) {
    // A file left by an earlier case would read as a start.
    std::remove(dir_.File("pkexec.txt").c_str());
    requests_.clear();
    CBackgroundThreads& threads = Threads(c.state);
    ASSERT_TRUE(threads.StartDriverCheck());
    Answer(Lang(c.text), c.button);
    ASSERT_TRUE(Ended(&CBackgroundThreads::DriverCheckRunning));
    EXPECT_EQ(Started("pkexec", c.elevates ? 3s : 300ms), c.elevates ? dir_.File("ridor-client") + "\n" : "")
        << win32::WideToUtf8(c.text);
    // Once the elevated client runs, this one is asked to end.
    EXPECT_EQ(requests_,
              c.elevates ? std::vector<WindowRequest>{WindowRequest::CloseProgram} : std::vector<WindowRequest>{});
  }
}

TEST_F(BackgroundThreadsTest, TwoShowsInARowStartOneCheck) {
  CBackgroundThreads& threads = Threads(DRIVER_STATE_OK);
  // Held inside the driver call, the first check stays running, so the second start is refused and
  // the driver is asked once.
  drivers_->Hold();
  ASSERT_TRUE(threads.StartDriverCheck());
  EXPECT_FALSE(threads.StartDriverCheck());
  drivers_->Release();
  ASSERT_TRUE(Ended(&CBackgroundThreads::DriverCheckRunning));
  EXPECT_EQ(drivers_->calls.load(), 1);
  // Once it ended, the next show checks again.
  ASSERT_TRUE(threads.StartDriverCheck());
  ASSERT_TRUE(Ended(&CBackgroundThreads::DriverCheckRunning));
  EXPECT_EQ(drivers_->calls.load(), 2);
}

TEST_F(BackgroundThreadsTest, AFailedCheckDoesNotDisableTheNext) {
  CBackgroundThreads& threads = Threads(DRIVER_STATE_OK);
  // Every call now throws; the check still ends, and the next start is accepted and runs.
  drivers_->Throw();
  ASSERT_TRUE(threads.StartDriverCheck());
  ASSERT_TRUE(Ended(&CBackgroundThreads::DriverCheckRunning));
  EXPECT_TRUE(threads.StartDriverCheck());
  ASSERT_TRUE(Ended(&CBackgroundThreads::DriverCheckRunning));
  EXPECT_EQ(drivers_->calls.load(), 2);
}

TEST_F(BackgroundThreadsTest, TheEndWhileEachThreadAsksLetsItGoAtOnce) {
  // A reboot state, so the driver check also waits in a question while the exit question waits.
  CBackgroundThreads& threads = Threads(DRIVER_STATE_REBOOT);
  ASSERT_TRUE(threads.ExitDuringDownload());
  ASSERT_TRUE(threads.StartDriverCheck());
  ASSERT_TRUE(PumpUntil([&] { return Visible(); }));
  Pump(300ms);
  const auto start = std::chrono::steady_clock::now();
  // Closed answers with StopAll end both waiting threads well inside the limit; unlike a user's
  // close in TheExitQuestionDuringADownload, they leave no host action.
  box_->AnswerAllAsClosed();
  EXPECT_TRUE(threads.StopAll(3s));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_FALSE(threads.PromptRunning());
  EXPECT_FALSE(threads.DriverCheckRunning());
  EXPECT_TRUE(host_->Actions().empty());
  // Nothing starts after the end.
  EXPECT_FALSE(threads.StartDriverCheck());
  EXPECT_FALSE(threads.DownloadComplete(L"d.pdf"));
}

TEST_F(BackgroundThreadsTest, ACheckStillRunningAtTheEndIsLetGoAndTouchesNoWindow) {
  CBackgroundThreads& threads = Threads(DRIVER_STATE_REBOOT);
  drivers_->Hold();
  ASSERT_TRUE(threads.StartDriverCheck());
  const auto start = std::chrono::steady_clock::now();
  // StopAll gives up after its limit rather than waiting for the held driver call, and reports
  // that with false.
  EXPECT_FALSE(threads.StopAll(200ms));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  // The threads go while the check is still held; the test's own drivers_ reference lets Release
  // reach it.
  threads_.reset();
  // The check ends after the window's part went: it asks nothing.
  drivers_->Release();
  Pump(300ms);
  // The late end shows no question and leaves no caller waiting in the box.
  EXPECT_FALSE(Visible());
  EXPECT_EQ(box_->WaitingCallers(), 0);
}

}  // namespace
