// The main window with real pages: a page's QnApp call travels from the web
// process to the main window and back to the page's callback; page jobs run
// one at a time; a page opens a pop-up window of ours; web addresses only
// open as web addresses; the window closes cleanly while a job runs.
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/browser_wnd.h"
#include "app/dui_about.h"
#include "app/message_wnd.h"
#include "app/msg_wnd.h"
#include "app/page_jobs.h"
#include "bridge/render_process_setup.h"
#include "printing/dui_print_file.h"
#include "printing/dui_print_pwd.h"
#include "core/config_info.h"
#include "core/language_table.h"
#include "core/logger.h"
#include "core/machine_identity.h"
#include "protocol/js_message_dispatch.h"
#include "platform/cef/browser_fixture.h"
#include "platform/cef/html_reply.h"
#include "support/client_exe_folder.h"
#include "support/cups_server.h"
#include "support/pdf_pages.h"
#include "support/sandbox.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "support/x_client.h"
#include "win32/code_page.h"
#include "win32/message_loop.h"
#include "win32/module.h"
#include "win32/window.h"
#include "main_window_test_support.h"

namespace {

using namespace std::chrono_literals;
using cef_test::Evaluate;
using cef_test::Html;
using cef_test::WaitUntil;
using testing_support::TestServer;

// The window is created with this title; the window-control test checks that it is still the title
// after maximising and restoring.
constexpr wchar_t kTitle[] = L"Talvern企业网银";

// Holds the page-job lock from another thread for 300 ms, as a long job
// would; the lock is held when the constructor returns.
class JobLockHolder {
 public:
  // Busy-waits in 1 ms steps on held_. The thread sets held_ only after EnterCriticalSection has
  // returned.
  JobLockHolder() {
    // The thread uses members of this object, so the object must outlive it. The destructor's Join
    // ensures that.
    thread_ = std::thread([this] {
      win32::EnterCriticalSection(g_csJsJob);
      held_ = true;
      std::this_thread::sleep_for(300ms);
      win32::LeaveCriticalSection(g_csJsJob);
    });
    while (!held_) std::this_thread::sleep_for(1ms);
  }
  // Joining here keeps the thread from outliving held_. Destroying a still-joinable std::thread
  // would call std::terminate.
  ~JobLockHolder() { Join(); }
  // The joinable check makes a second call a no-op. An explicit Join followed by the destructor's
  // Join is therefore fine.
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  // Atomic because the holder thread writes it while the constructing thread polls it.
  std::atomic<bool> held_{false};
  std::thread thread_;
};

class BrowserWndPageTest : public testing::Test {
 protected:
  // Runs once for the whole suite. The server must exist first, because its /main address goes
  // into the client's configuration. Both raw pointers are freed in TearDownTestSuite.
  static void SetUpTestSuite() {
    TestServer::Options options;
    options.scheme = TestServer::Scheme::Http;
    server_ = new TestServer(options);
    // The script objects answer pages of the main site only.
    exeDir_ = new testing_support::ClientExeFolder("[MainSite]\nUrl=" + server_->Url("/main") + "\n");
    PrepareRenderProcesses();
    server_->Set("GET", "/main", Html("<p>main page</p>"));
    server_->Set("GET", "/popup", Html("<p>pop-up page</p>"));
    // Gives the driver-version case its value. A lookup of Version under this key answers 2.7.1,
    // and any other value name gets E:1001.
    testing_support::WriteFile(testing_support::SandboxRoot() + "/registry.ini",
                               "[SOFTWARE\\Vendor\\Driver]\nVersion=2.7.1\n");
  }
  static void TearDownTestSuite() {
    delete server_;
    delete exeDir_;
  }

  // Every test starts with the main page loaded in a created, shown window, and with QnApp already
  // installed in it.
  void SetUp() override {
    window_ = std::make_unique<CBrowserWnd>(win32::Utf8ToWideLossy(server_->Url("/main")));
    ASSERT_NE(window_->Create(nullptr, kTitle, 0x10CF0000, 0x100, 50, 50, 900, 700), nullptr);
    window_->ShowWindow(true, true);
    // The browser is created asynchronously, so GetCurrentBrowser stays null for a while after
    // Create.
    ASSERT_TRUE(WaitUntil([&] { return window_->GetCurrentBrowser() != nullptr; }));
    main_ = window_->GetCurrentBrowser();
    ASSERT_TRUE(WaitForQnApp(main_));
  }
  // Drops the test's reference to the main browser before the window and its browsers are closed.
  void TearDown() override {
    main_ = nullptr;
    main_window_test::CloseMainWindow(window_);
  }

  static bool WaitForQnApp(CefRefPtr<CefBrowser> browser) {
    // Polls until the page reports QnApp as an object. A page without the script objects yields
    // "undefined" and the wait times out.
    return WaitUntil([&] { return Evaluate(browser, "typeof QnApp") == "object"; });
  }
  // Runs `call` with a callback that keeps its result as JSON in window.got.
  static void CallWithCallback(CefRefPtr<CefBrowser> browser, const std::string& call) {
    // window.got is created only when absent, so results from earlier calls stay. Tests that need
    // a fresh count set window.got = [] first.
    Evaluate(browser, "window.got = window.got || []; " + call);
  }
  // Joins the kept results with '|'. For example, two answers give "{...}|{...}", and no answers
  // give an empty string.
  static std::string Got(CefRefPtr<CefBrowser> browser) { return Evaluate(browser, "(window.got || []).join('|')"); }
  static bool WaitForGot(CefRefPtr<CefBrowser> browser, int count) {
    // Compares the length as text and waits for exactly `count`. A count of 2 waits for "2", so an
    // extra answer also fails the wait.
    return WaitUntil([&] { return Evaluate(browser, "(window.got || []).length") == std::to_string(count); });
  }
  // Pasted as the last argument of a QnApp call. Each result is stored as a JSON string, which the
  // tests turn back into an object with JSON.parse.
  static constexpr char kKeep[] = "function(r) { window.got.push(JSON.stringify(r)); }";

  static TestServer* server_;
  static testing_support::ClientExeFolder* exeDir_;
  std::unique_ptr<CBrowserWnd> window_;
  CefRefPtr<CefBrowser> main_;
};

TestServer* BrowserWndPageTest::server_ = nullptr;
testing_support::ClientExeFolder* BrowserWndPageTest::exeDir_ = nullptr;

TEST_F(BrowserWndPageTest, WindowControlCallsReachTheWindow) {
  const win32::HWND hwnd = window_->GetHWND();
  // The window takes system commands once the main page was shown.
  SendJsMessage(hwnd, WM_JS_SHOWMAINPAGE);
  // The window is then restored directly, so that MaxOrRestore below starts from the normal size.
  Evaluate(main_, "QnApp.Minimize()");
  EXPECT_TRUE(WaitUntil([&] { return win32::IsIconic(hwnd) != 0; }));
  win32::ShowWindow(hwnd, win32::SW_RESTORE);
  ASSERT_TRUE(WaitUntil([&] { return win32::IsIconic(hwnd) == 0; }));

  // MaxOrRestore toggles: maximised, then back to the normal size.
  Evaluate(main_, "QnApp.MaxOrRestore()");
  EXPECT_TRUE(WaitUntil([&] { return win32::IsZoomed(hwnd) != 0; }));
  Evaluate(main_, "QnApp.MaxOrRestore()");
  EXPECT_TRUE(WaitUntil([&] { return win32::IsZoomed(hwnd) == 0; }));
  EXPECT_EQ(win32::GetWindowTextW(hwnd), kTitle);
}

// A page's alert, confirm and prompt speak the client's language, not the
// system's; each answer reaches the page's script.
TEST_F(BrowserWndPageTest, ThePagesDialogsSpeakTheClientsLanguage) {
  if (g_pLanguageTable == nullptr) g_pLanguageTable = new CLanguageTable();
  const struct {
    int language;
    const char* title;
    const char* ok;
    const char* cancel;
  } cases[] = {
      {CLanguageTable::English, "Message from the page", "OK", "Cancel"},
      {CLanguageTable::SimplifiedChinese, "来自网页的消息", "确定", "取消"},
      {CLanguageTable::TraditionalChinese, "來自網頁的訊息", "確定", "取消"},
  };
  for (const auto& c : cases) {
    g_pLanguageTable->SetLanguage(c.language);
    // Answers the next dialog with `response`, keeping what it showed.
    struct Shown {
      std::string title, ok, cancel, message;
    };
    // The handler must be registered before the script runs. alert, confirm and prompt block, so
    // Evaluate does not return until the dialog is answered.
    auto answer = [](Shown& shown, GtkResponseType response) {
      cef_test::WhenWindowShown([&shown, response](GtkWindow* window) {
        // Returns false for windows that are not dialogs and true once it has answered one.
        if (!GTK_IS_DIALOG(window)) return false;
        GtkDialog* dialog = GTK_DIALOG(window);
        shown.title = gtk_window_get_title(window) ? gtk_window_get_title(window) : "";
        GtkWidget* ok = gtk_dialog_get_widget_for_response(dialog, GTK_RESPONSE_OK);
        GtkWidget* cancel = gtk_dialog_get_widget_for_response(dialog, GTK_RESPONSE_CANCEL);
        // A missing button is recorded as "(none)", which is how the alert is shown to have no
        // Cancel button.
        shown.ok = ok ? gtk_button_get_label(GTK_BUTTON(ok)) : "(none)";
        shown.cancel = cancel ? gtk_button_get_label(GTK_BUTTON(cancel)) : "(none)";
        gtk_dialog_response(dialog, response);
        return true;
      });
    };
    Shown alerted, confirmed, refused, prompted;
    answer(alerted, GTK_RESPONSE_OK);
    // The comma expression evaluates to 'after' only once alert has returned.
    EXPECT_EQ(Evaluate(main_, "alert('hello'), 'after'"), "after");
    EXPECT_EQ(alerted.title, c.title);
    EXPECT_EQ(alerted.ok, c.ok);
    EXPECT_EQ(alerted.cancel, "(none)");

    answer(confirmed, GTK_RESPONSE_OK);
    // String() turns confirm's boolean into "true" or "false" for the text comparison.
    EXPECT_EQ(Evaluate(main_, "String(confirm('sure?'))"), "true");
    EXPECT_EQ(confirmed.cancel, c.cancel);
    answer(refused, GTK_RESPONSE_CANCEL);
    EXPECT_EQ(Evaluate(main_, "String(confirm('sure?'))"), "false");

    answer(prompted, GTK_RESPONSE_OK);
    // The dialog is answered with OK and left untouched, so prompt returns its default text,
    // 'given'.
    EXPECT_EQ(Evaluate(main_, "String(prompt('name?', 'given'))"), "given");
    EXPECT_EQ(prompted.ok, c.ok);
    EXPECT_EQ(prompted.cancel, c.cancel);
  }
  g_pLanguageTable->SetLanguage(CLanguageTable::SimplifiedChinese);
}

TEST_F(BrowserWndPageTest, APageJobAnswersTheCallersCallback) {
  CallWithCallback(main_, std::string("QnApp.GetLocalAdapterInfo(") + kKeep + ")");
  ASSERT_TRUE(WaitForGot(main_, 1));
  // The callback's retval must equal the window's own adapter JSON, converted from wide text to
  // UTF-8.
  EXPECT_EQ(Evaluate(main_, "JSON.parse(window.got[0]).retval"), win32::WideToUtf8(GetIpMacJson()));
  EXPECT_EQ(Evaluate(main_, "JSON.parse(window.got[0]).errorcode"), "");
}

TEST_F(BrowserWndPageTest, TwoPageJobsStartedTogetherAreBothAnswered) {
  // Both wait for the page-job lock, which this test holds a while.
  JobLockHolder holder;
  CallWithCallback(main_, std::string("QnApp.GetLocalAdapterInfo(") + kKeep + "); QnApp.ZoomBrowser(1, " + kKeep + ")");
  // Both jobs are counted as running while neither can finish.
  EXPECT_TRUE(WaitUntil([&] { return window_->RunningPageJobs() == 2; }));
  // No callback has fired yet, which shows that the jobs are blocked on the lock rather than
  // already answered.
  EXPECT_EQ(Evaluate(main_, "window.got.length"), "0");
  // Returns once the holder's thread has released the lock after its 300 ms.
  holder.Join();
  ASSERT_TRUE(WaitForGot(main_, 2));
  // The zoom reply is searched for in the joined text, so the order in which the two answers
  // arrive does not matter.
  EXPECT_NE(Got(main_).find(R"("retval":"Zoom Success!")"), std::string::npos) << Got(main_);
  // Once both jobs are answered, the running count is back to zero.
  EXPECT_EQ(window_->RunningPageJobs(), 0);
}

TEST_F(BrowserWndPageTest, OpenNewWindowOpensAPopupWhoseCallsAreAnsweredThere) {
  CallWithCallback(main_, "QnApp.OpenNewWindow('" + server_->Url("/popup") + "', " + kKeep + ")");
  CefRefPtr<CefBrowser> popup;
  ASSERT_TRUE(WaitUntil([&] {
    for (const auto& browser : window_->GetClientHandler()->GetBrowsers()) {
      // The pop-up is whichever browser is not main_.
      if (!browser->IsSame(main_)) popup = browser;
    }
    return popup != nullptr;
  }));
  ASSERT_TRUE(WaitForQnApp(popup));
  // Its window lives in a top-level window of ours, not in the main window.
  const win32::HWND popupWnd = win32::GetParent(popup->GetHost()->GetWindowHandle());
  ASSERT_NE(popupWnd, nullptr);
  EXPECT_NE(popupWnd, window_->GetHWND());
  EXPECT_EQ(win32::GetWindowTextW(popupWnd), L"安全平台");

  CallWithCallback(popup, std::string("QnApp.GetLocalAdapterInfo(") + kKeep + ")");
  ASSERT_TRUE(WaitForGot(popup, 1));
  EXPECT_EQ(Evaluate(main_, "window.got.length"), "0");
  // The selected tab is still the main page.
  EXPECT_TRUE(window_->GetCurrentBrowser()->IsSame(main_));

  // Closing the pop-up window tells its opener, with "1".
  win32::PostMessageW(popupWnd, win32::WM_CLOSE, 0, 0);
  ASSERT_TRUE(WaitForGot(main_, 1));
  EXPECT_EQ(Got(main_), R"({"retval":"1","errorcode":"","errormsg":""})");
  // After the close, only the main browser is left.
  EXPECT_EQ(window_->GetClientHandler()->GetBrowsers().size(), 1u);
}

TEST_F(BrowserWndPageTest, OpenNewWindowTabFailsWithoutATabStrip) {
  CallWithCallback(main_, "QnApp.OpenNewWindowTab('" + server_->Url("/popup") + "', " + kKeep + ")");
  ASSERT_TRUE(WaitForGot(main_, 1));
  // No browser is added, and the caller gets the same E:99 reply as a refused pop-up.
  EXPECT_EQ(Got(main_), R"({"retval":"0","errorcode":"E:99","errormsg":"Open New Window False"})");
  EXPECT_EQ(window_->GetClientHandler()->GetBrowsers().size(), 1u);
}

TEST_F(BrowserWndPageTest, PopupsOpenWebAddressesOnly) {
  // None of these is an http or https address. The last one is a relative path with no scheme.
  for (const char* url : {"file:///etc/passwd", "data:text/html,<p>x</p>", "javascript:alert(1)", "about:blank",
                          "ftp://127.0.0.1/", "popup"}) {
    SCOPED_TRACE(url);
    // The list is reset for each case, so WaitForGot(1) counts only this case's answer.
    Evaluate(main_, "window.got = []");
    CallWithCallback(main_, std::string("QnApp.OpenNewWindow('") + url + "', " + kKeep + ")");
    ASSERT_TRUE(WaitForGot(main_, 1));
    EXPECT_EQ(Got(main_), R"({"retval":"0","errorcode":"E:99","errormsg":"Open New Window False"})");
    EXPECT_EQ(window_->GetClientHandler()->GetBrowsers().size(), 1u);
  }
}

TEST_F(BrowserWndPageTest, OnlyWebAddressesOpenInTheDesktopsBrowser) {
  // The desktop's opener is a script of the test that notes its arguments.
  testing_support::TempDir bin;
  const std::string noted = bin.File("opened.txt");
  const std::string opener = bin.File("xdg-open");
  // The script appends its argument count and then each argument, one per line. For example, one
  // URL gives "1\n<url>\n".
  testing_support::WriteFile(opener, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >> '" + noted + "'\n");
  // The script must be executable to be found through PATH.
  chmod(opener.c_str(), 0755);
  const std::string path = getenv("PATH") ? getenv("PATH") : "";
  // Put first, so a lookup of xdg-open on PATH finds the test's script before any system one.
  setenv("PATH", (bin.path() + ":" + path).c_str(), 1);

  for (const char* refused :
       {"file:///etc/passwd", "/usr/bin/xterm", "https://x.example/; touch /tmp/x", "javascript:alert(1)", "--help"}) {
    Evaluate(main_, std::string("QnApp.OpenSystemBrowser(") + "'" + refused + "'); QnApp.OpenIEUrl('" + refused + "')");
  }
  Evaluate(main_, "QnApp.OpenSystemBrowser('https://bank.example/help?a=1&b=2')");
  const bool opened = WaitUntil([&] { return std::filesystem::exists(noted); });
  // PATH is restored before the assertion, so an early return on failure does not leave it
  // changed.
  setenv("PATH", path.c_str(), 1);
  ASSERT_TRUE(opened);
  // Gives any late opener run time to append, so it would show up in the file.
  std::this_thread::sleep_for(200ms);
  // A count of 1 shows that the address with its '&' arrived as one argument.
  EXPECT_EQ(testing_support::ReadFile(noted), "1\nhttps://bank.example/help?a=1&b=2\n");
}

TEST_F(BrowserWndPageTest, CallsAnsweredByTheWindowGetTheirFixedReplies) {
  const struct {
    const char* call;
    const char* reply;
  } cases[] = {
      {R"(QnApp.GetLocalDriverVersion('{"driver_path":"SOFTWARE\\\\Vendor\\\\Driver","driver_value":"Version"}', )",
       R"({"retval":"2.7.1","errorcode":"E:0000","errormsg":""})"},
      {R"(QnApp.GetLocalDriverVersion('{"driver_path":"SOFTWARE\\\\Vendor\\\\Driver","driver_value":"None"}', )",
       R"({"retval":"","errorcode":"E:1001","errormsg":"GetLocalDriverVersion faild"})"},
      {"QnApp.GetPCImgStatus(", R"({"retval":"","errorcode":"","errormsg":""})"},
      // The USB-key management knows no key and names none.
      {"QnApp.GetUkeyConnectCSPname(", R"({"retval":"","errorcode":"","errormsg":""})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    Evaluate(main_, "window.got = []");
    // Each call text ends in "(" or ", ", so appending kKeep and ")" completes it.
    CallWithCallback(main_, std::string(c.call) + kKeep + ")");
    ASSERT_TRUE(WaitForGot(main_, 1));
    EXPECT_EQ(Got(main_), c.reply);
  }
}

TEST_F(BrowserWndPageTest, APrintedPasswordNeverReachesTheLog) {
  testing_support::TempDir logDir;
  InitLogger(logDir.wpath(), L"testlog_client", LOGDEBUG);
  // The log is read anew each time, from the file the logger currently writes.
  const auto log = [] { return testing_support::ReadFile(win32::NativePath(g_pFilePolicy->GetCurrentFileName())); };
  Evaluate(main_, R"(QnApp.PrintPwd('{"userNumber":"7","loginName":"l","userName":"u","title":"t",)"
                  R"("password":"Pw-secret-4711","makeDate":"d"}'))");
  // The window has had the call when it logs what it does about it.
  const bool handled = WaitUntil([&] { return log().find("WM_JS_PRINT") != std::string::npos; });
  // Read once, so the assertions and their messages all use the same text.
  const std::string text = log();
  // The logger is shut down before any assertion, so an ASSERT's early return cannot leave it
  // running.
  ShutdownLogger();
  ASSERT_TRUE(handled) << text;
  // The digits and the prefix are checked apart, so a partly logged password also fails.
  EXPECT_EQ(text.find("4711"), std::string::npos) << text;
  EXPECT_EQ(text.find("Pw-secret"), std::string::npos) << text;
  // The envelope window has the texts, the password among them.
  ASSERT_NE(window_->GetPrintPwdWnd(), nullptr);
  // The password is kept as a wide string in the envelope window's print data.
  EXPECT_EQ(window_->GetPrintPwdWnd()->GetPrintData().password, L"Pw-secret-4711");
  EXPECT_EQ(window_->GetPrintPwdWnd()->GetPrintData().userNumber, L"7");
}

// A voucher template is printed on the default printer while the page
// waits, and the page hears the outcome under its key, a failure too.
TEST_F(BrowserWndPageTest, APrintedTemplateIsAnsweredUnderItsKey) {
  // The test's print server supplies the default printer that the template is printed on.
  const testing_support::CupsServer printers;
  CallWithCallback(main_, R"(QnApp.PrintTemplate('{"TpName":"receipt","a":{"x":20,"y":20,"content":"PAID"}}', )" +
                              std::string(kKeep) + ")");
  ASSERT_TRUE(WaitForGot(main_, 1));
  // retval is itself JSON text, hence the nested JSON.parse to reach its value field.
  EXPECT_EQ(Evaluate(main_, "JSON.parse(JSON.parse(window.got[0]).retval).value"), "Printing success!");
  EXPECT_EQ(Evaluate(main_, "JSON.parse(window.got[0]).errorcode"), "");
  // The job must finish on the queue, and its output must be a PDF of one page.
  ASSERT_TRUE(printers.WaitForJob(printers.LatestJobId())) << printers.ErrorLog();
  EXPECT_EQ(testing_support::PdfPageSizes(printers.OutputFile()).size(), 1u);

  CallWithCallback(main_, std::string("QnApp.PrintTemplate('not a template', ") + kKeep + ")");
  ASSERT_TRUE(WaitForGot(main_, 2));
  // Text that is not a template is answered with errorcode 007.
  EXPECT_EQ(Evaluate(main_, "JSON.parse(window.got[1]).errorcode"), "007");
  EXPECT_EQ(Evaluate(main_, "JSON.parse(window.got[1]).errormsg"), "Data parse failed!");
}

// A page's document is fetched while the main window waits; the file print
// window shows only once it is ready, and a refused file type shows nothing.
TEST_F(BrowserWndPageTest, AFileToPrintShowsItsWindowOnceFetched) {
  const testing_support::CupsServer printers;
  testing_support::TempDir dir;
  testing_support::WritePdf(dir.File("doc.pdf"), {testing_support::kA4Portrait});
  server_->Set("GET", "/doc",
               {.contentType = "application/pdf", .body = testing_support::ReadFile(dir.File("doc.pdf"))});
  // A file type of "../pdf" is refused. The window object is still created below, but it stays
  // hidden and its file is not ready.
  Evaluate(main_,
           "QnApp.PrintFile('{\"url\":\"" + server_->Url("/doc") + "\",\"fileType\":\"../pdf\",\"timeout\":\"\"}')");
  ASSERT_TRUE(WaitUntil([&] { return window_->GetPrintFileWnd() != nullptr; }));
  EXPECT_FALSE(window_->GetPrintFileWnd()->IsFileReady());
  EXPECT_EQ(win32::IsWindowVisible(window_->GetPrintFileWnd()->GetHWND()), 0);

  // With fileType "pdf" and a timeout of 3000, the document is fetched and the window becomes
  // visible.
  Evaluate(main_,
           "QnApp.PrintFile('{\"url\":\"" + server_->Url("/doc") + "\",\"fileType\":\"pdf\",\"timeout\":\"3000\"}')");
  ASSERT_TRUE(WaitUntil([&] { return win32::IsWindowVisible(window_->GetPrintFileWnd()->GetHWND()) != 0; }));
  EXPECT_TRUE(window_->GetPrintFileWnd()->IsFileReady());
  // The window offers the test server's queue, in wide text, as its printer.
  EXPECT_EQ(window_->GetPrintFileWnd()->PrinterName(), win32::Utf8ToWideLossy(printers.QueueName()));
}

TEST_F(BrowserWndPageTest, ClosingWhileAPageJobRunsEndsCleanly) {
  JobLockHolder holder;
  CallWithCallback(main_, std::string("QnApp.GetLocalAdapterInfo(") + kKeep + ")");
  // The job has started and is blocked on the held lock.
  ASSERT_TRUE(WaitUntil([&] { return window_->RunningPageJobs() == 1; }));
  // SendMessageW returns only after the close has been handled, so the count read next shows the
  // state the close left.
  win32::SendMessageW(window_->GetHWND(), win32::WM_CLOSE, 0, 0);
  // The close waited for the job.
  EXPECT_EQ(window_->RunningPageJobs(), 0);
  // The holder's thread releases the lock itself. Joining here just waits for it.
  holder.Join();
  EXPECT_TRUE(WaitUntil([&] { return window_->GetClientHandler()->GetBrowsers().empty(); }));
  // A closed window reports a null handle.
  EXPECT_EQ(window_->GetHWND(), nullptr);
}

TEST_F(BrowserWndPageTest, TheFirstShowMakesTheSmallWindowsAndAboutShowsOnItsMessage) {
  // The small windows do not exist until the main page is first shown.
  EXPECT_EQ(window_->GetMsgWnd(), nullptr);
  SendJsMessage(window_->GetHWND(), WM_JS_SHOWMAINPAGE);
  ASSERT_TRUE(window_->IsShown());
  ASSERT_NE(window_->GetMsgTipWnd(), nullptr);
  ASSERT_NE(window_->GetMsgWnd(), nullptr);
  EXPECT_NE(window_->GetCoverWnd(), nullptr);
  // Progress outside progress mode only frees its text.
  EXPECT_FALSE(window_->GetMsgWnd()->IsProgress());
  win32::SendMessageW(window_->GetHWND(), WM_JS_DOWNLOADPROGRESS.id, 40,
                      reinterpret_cast<win32::LPARAM>(new std::wstring(L"1.0MB/2.5MB")));
  EXPECT_FALSE(win32::IsWindowVisible(window_->GetMsgWnd()->GetHWND()));

  EXPECT_EQ(window_->GetAboutWnd(), nullptr);
  // PostJsMessage does not wait for handling, so the about window is polled for.
  PostJsMessage(window_->GetHWND(), WM_JS_ABOUT);
  EXPECT_TRUE(WaitUntil(
      [&] { return window_->GetAboutWnd() != nullptr && win32::IsWindowVisible(window_->GetAboutWnd()->GetHWND()); }));
}

TEST_F(BrowserWndPageTest, ClosingWhileAWorkerWaitsOnAMessageBoxEndsCleanly) {
  // Creates the small windows directly rather than through a first show.
  window_->CreateSmallWindows();
  CMsgWnd* box = window_->GetMsgTipWnd();
  ASSERT_NE(box, nullptr);
  std::atomic<int> answer{-100};
  // ShowMessage blocks this worker until the box is answered or closed.
  std::thread worker([&] { answer = box->ShowMessage(L"现在重启？", 1, true, L"", true); });
  // One waiting caller and a visible box show that the worker is inside ShowMessage.
  ASSERT_TRUE(WaitUntil([&] { return box->WaitingCallers() == 1 && win32::IsWindowVisible(box->GetHWND()); }));
  win32::SendMessageW(window_->GetHWND(), win32::WM_CLOSE, 0, 0);
  // join returns only once closing the main window has released the waiting worker.
  worker.join();
  EXPECT_EQ(answer, CPromptBox::kClosed);
  EXPECT_TRUE(WaitUntil([&] { return window_->GetClientHandler()->GetBrowsers().empty(); }));
  EXPECT_EQ(window_->GetHWND(), nullptr);
  EXPECT_EQ(window_->GetMsgTipWnd(), nullptr) << "the box goes with the main window";
}

// Where another client (the test server's window manager, and a grab of the
// test's own) holds the Print key, the page hears the error answer.
TEST_F(BrowserWndPageTest, AntiPrintScreenAnswersTheErrorWhileAnotherClientHoldsTheKey) {
  void* other = testing_support::HoldPrintKey();
  CallWithCallback(main_, std::string("QnApp.AntiPrintScreen(true, ") + kKeep + ")");
  ASSERT_TRUE(WaitForGot(main_, 1));
  EXPECT_EQ(Got(main_), R"({"retval":"","errorcode":"E:1000","errormsg":"AntiPrintScreen failed"})");
  testing_support::ReleasePrintKey(other);
}

// Run only in the child that the next test starts on a bare server.
TEST_F(BrowserWndPageTest, AntiPrintScreenOnBareServer) {
  if (!std::getenv("RIDOR_BARE_X")) GTEST_SKIP() << "started by AntiPrintScreenBlocksTheKeyForOtherClients";
  // Precondition: before blocking, another client can still grab the key.
  ASSERT_TRUE(testing_support::OtherClientCanGrabPrintKey());
  CallWithCallback(main_, std::string("QnApp.AntiPrintScreen(true, ") + kKeep + ")");
  ASSERT_TRUE(WaitForGot(main_, 1));
  EXPECT_EQ(Got(main_), R"({"retval":"成功","errorcode":"","errormsg":""})");
  EXPECT_FALSE(testing_support::OtherClientCanGrabPrintKey()) << "the key is the client's while blocked";
  // Asked twice, it stays on; any other text than "TRUE" turns it off.
  CallWithCallback(main_, std::string("QnApp.AntiPrintScreen(true, ") + kKeep + ")");
  ASSERT_TRUE(WaitForGot(main_, 2));
  CallWithCallback(main_, std::string("QnApp.AntiPrintScreen(false, ") + kKeep + ")");
  ASSERT_TRUE(WaitForGot(main_, 3));
  // The call with false is answered with success as well, and afterwards the key is free again.
  EXPECT_EQ(Evaluate(main_, "window.got[2]"), R"({"retval":"成功","errorcode":"","errormsg":""})");
  EXPECT_TRUE(testing_support::OtherClientCanGrabPrintKey());
  // On again: the window's end lets the key go.
  CallWithCallback(main_, std::string("QnApp.AntiPrintScreen(true, ") + kKeep + ")");
  ASSERT_TRUE(WaitForGot(main_, 4));
  EXPECT_FALSE(testing_support::OtherClientCanGrabPrintKey());
  // Closes the window inside the test, so the key can be checked once the window is gone.
  TearDown();
  window_.reset();
  EXPECT_TRUE(testing_support::OtherClientCanGrabPrintKey());
}

TEST(BrowserWndPrintScreenTest, AntiPrintScreenBlocksTheKeyForOtherClients) {
  // Skips itself in the child, so the child does not start yet another run.
  if (std::getenv("RIDOR_BARE_X")) GTEST_SKIP();
  const testing_support::BareXRun run =
      testing_support::RunOnBareXServer("BrowserWndPageTest.AntiPrintScreenOnBareServer");
  ASSERT_TRUE(run.serverStarted) << "Xvfb did not start";
  ASSERT_TRUE(run.exited);
  // Exit code 0 means the child's AntiPrintScreenOnBareServer passed.
  EXPECT_EQ(run.exitCode, 0);
}

}  // namespace
