// A page whose web process ends, seen by the client's own handler with real
// pages on a loopback server: the process is killed from outside (SIGKILL,
// SIGABRT) or ended by the client, and a new process shows the page again;
// a second end within a minute, or an end for using too much memory, shows
// the client's error page for the page's address instead of loading it
// again and again. The decision itself is tested as a table.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "browser/cef_browser_event_handler.h"
#include "browser/error_page_host.h"
#include "browser/error_page_store.h"
#include "browser/web_process_recovery.h"
#include "cef/browser/browser_view.h"
#include "platform/cef/browser_fixture.h"
#include "platform/cef/html_reply.h"
#include "support/test_server.h"

namespace {

using namespace std::chrono_literals;
using cef_test::Evaluate;
using cef_test::WaitUntil;
using testing_support::TestServer;

TEST(WebProcessRecoveryTest, ReloadsOnceThenShowsTheErrorPageWithinTheWindow) {
  struct Case {
    const char* what;
    int browser;
    cef_termination_status_t status;
    std::chrono::milliseconds at;
    PageRecovery expected;
  };
  constexpr std::chrono::milliseconds kWindow = CWebProcessRecovery::kWindow;
  // One history, in order: each row is an end of that browser's process.
  const Case cases[] = {
      {"a first crash reloads", 1, TS_PROCESS_CRASHED, 1000ms, PageRecovery::kReload},
      {"another browser counts apart", 2, TS_PROCESS_CRASHED, 2000ms, PageRecovery::kReload},
      {"a second end within the window shows the error page", 1, TS_PROCESS_WAS_KILLED, 1000ms + kWindow - 1ms,
       PageRecovery::kErrorPage},
      {"a third one too", 1, TS_PROCESS_CRASHED, 1000ms + kWindow + 1ms, PageRecovery::kErrorPage},
      {"ends older than the window are forgotten", 1, TS_PROCESS_CRASHED, 1000ms + 3 * kWindow, PageRecovery::kReload},
      {"the memory limit shows the error page at once", 3, TS_PROCESS_OOM, 5000ms, PageRecovery::kErrorPage},
      {"an end by the client reloads", 4, TS_PROCESS_WAS_KILLED, 5000ms, PageRecovery::kReload},
      {"an abnormal exit reloads", 5, TS_ABNORMAL_TERMINATION, 5000ms, PageRecovery::kReload},
      {"and counts as an end", 5, TS_ABNORMAL_TERMINATION, 6000ms, PageRecovery::kErrorPage},
  };
  CWebProcessRecovery recovery;
  for (const Case& c : cases) {
    EXPECT_EQ(recovery.ProcessEnded(c.browser, c.status, c.at), c.expected) << c.what;
  }
  // A closed browser's count goes with it.
  recovery.Forget(2);
  EXPECT_EQ(recovery.ProcessEnded(2, TS_PROCESS_CRASHED, 2500ms), PageRecovery::kReload);
}

TEST(WebProcessRecoveryTest, TheLogNamesEveryReason) {
  EXPECT_EQ(TerminationReasonText(TS_PROCESS_CRASHED), "crashed");
  EXPECT_EQ(TerminationReasonText(TS_PROCESS_OOM), "exceeded the memory limit");
  EXPECT_EQ(TerminationReasonText(TS_PROCESS_WAS_KILLED), "ended by the client");
  EXPECT_EQ(TerminationReasonText(TS_ABNORMAL_TERMINATION), "exited abnormally");
}

// The web processes among this process's descendants (WebKit starts them,
// through its sandbox), by their program's name.
std::vector<pid_t> WebProcesses() {
  auto parentOf = [](pid_t pid) -> pid_t {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(stat.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    return parent;
  };
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    std::ifstream in(entry.path() / "cmdline");
    std::string program;
    std::getline(in, program, '\0');
    if (!program.ends_with("WebKitWebProcess")) continue;
    for (pid_t up = parentOf(pid); up > 1; up = parentOf(up)) {
      if (up == getpid()) {
        found.push_back(pid);
        break;
      }
    }
  }
  return found;
}

// The recording client whose process ends and error pages are the client's own.
class ClientRecovery : public cef_test::RecordingClient {
 public:
  CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                   CefRefPtr<CefRequest> request) override {
    return client_->GetResourceHandler(browser, frame, request);
  }
  void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, cef_termination_status_t status) override {
    ends.push_back(status);
    client_->OnRenderProcessTerminated(browser, status);
  }

  std::vector<cef_termination_status_t> ends;

 private:
  CefRefPtr<CCefBrowserEventHandler> client_{new CCefBrowserEventHandler(nullptr)};
};

class WebProcessRecoveryPageTest : public cef_test::BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    client_ = recovery_;
    ASSERT_TRUE(ServeErrorPageHostLocally());
    server_.Set("GET", "/page", cef_test::Html("<title>page</title><p>shown</p>"));
  }

  static TestServer::Options Http() {
    TestServer::Options options;
    options.scheme = TestServer::Scheme::Http;
    return options;
  }

  std::string PageUrl() const { return "http://127.0.0.1:" + std::to_string(server_.Port()) + "/page"; }

  // Opens the page and returns its web process.
  CefRefPtr<CefBrowser> OpenPage() {
    CefRefPtr<CefBrowser> browser = Create(PageUrl());
    EXPECT_TRUE(WaitForLoadEnd());
    EXPECT_EQ(Evaluate(browser, "document.title"), "page");
    Evaluate(browser, "window.oldProcess = true;''");
    return browser;
  }

  // Kills every web process of this test with `signal` and waits for the
  // view to hear of it; the time it was killed.
  std::chrono::steady_clock::time_point Kill(int signal, std::size_t endsBefore) {
    const std::vector<pid_t> processes = WebProcesses();
    EXPECT_FALSE(processes.empty());
    const auto at = std::chrono::steady_clock::now();
    for (const pid_t pid : processes) kill(pid, signal);
    EXPECT_TRUE(WaitUntil([&] { return recovery_->ends.size() > endsBefore; }));
    return at;
  }

  // Waits for the page, shown again by a new web process (the old one's
  // mark is gone; the document may come from the cache); prints how long
  // that took since `since`.
  bool PageBack(CefRefPtr<CefBrowser> browser, std::chrono::steady_clock::time_point since, const char* what) {
    const bool back = WaitUntil(
        [&] { return Evaluate(browser, "document.title + ' ' + typeof window.oldProcess") == "page undefined"; },
        30000);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since);
    std::printf("[ measured ] %s: the page back %lld ms after the end\n", what, static_cast<long long>(took.count()));
    return back;
  }

  // The error page is shown once its document has loaded: its address is
  // the view's from the commit on, before its text and buttons are there.
  bool ShowsTheErrorPage(CefRefPtr<CefBrowser> browser) {
    return WaitUntil(
        [&] {
          return IsErrorPageUrl(Evaluate(browser, "location.href")) &&
                 Evaluate(browser, "document.readyState") == "complete";
        },
        30000);
  }

  TestServer server_{Http()};
  CefRefPtr<ClientRecovery> recovery_{new ClientRecovery()};
};

class KilledWebProcessTest : public WebProcessRecoveryPageTest, public testing::WithParamInterface<int> {};

TEST_P(KilledWebProcessTest, ANewWebProcessShowsThePageAgain) {
  CefRefPtr<CefBrowser> browser = OpenPage();
  const std::vector<pid_t> before = WebProcesses();
  const auto at = Kill(GetParam(), 0);
  EXPECT_EQ(recovery_->ends, std::vector<cef_termination_status_t>{TS_PROCESS_CRASHED});
  ASSERT_TRUE(PageBack(browser, at, strsignal(GetParam())));
  for (const pid_t pid : WebProcesses()) EXPECT_EQ(std::count(before.begin(), before.end(), pid), 0) << pid;
  EXPECT_FALSE(IsErrorPageUrl(Evaluate(browser, "location.href")));
}

INSTANTIATE_TEST_SUITE_P(Signals, KilledWebProcessTest, testing::Values(SIGKILL, SIGABRT),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGKILL ? "SIGKILL" : "SIGABRT");
                         });

TEST_F(WebProcessRecoveryPageTest, AnEndByTheClientShowsThePageAgain) {
  CefRefPtr<CefBrowser> browser = OpenPage();
  const auto at = std::chrono::steady_clock::now();
  webkit_web_view_terminate_web_process(browser->View()->WebView());
  ASSERT_TRUE(WaitUntil([&] { return !recovery_->ends.empty(); }));
  EXPECT_EQ(recovery_->ends, std::vector<cef_termination_status_t>{TS_PROCESS_WAS_KILLED});
  EXPECT_TRUE(PageBack(browser, at, "ended by the client"));
}

TEST_F(WebProcessRecoveryPageTest, ASecondEndWithinAMinuteShowsTheErrorPageWhoseRetryLoadsThePage) {
  CefRefPtr<CefBrowser> browser = OpenPage();
  auto at = Kill(SIGKILL, 0);
  ASSERT_TRUE(PageBack(browser, at, "first SIGKILL"));
  at = Kill(SIGKILL, 1);
  ASSERT_TRUE(ShowsTheErrorPage(browser));
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - at);
  std::printf("[ measured ] second SIGKILL: the error page %lld ms after the end\n",
              static_cast<long long>(took.count()));
  EXPECT_NE(Evaluate(browser, "document.body.innerHTML").find("TS_PROCESS_CRASHED"), std::string::npos);
  // Its retry goes back to the page's address, in the error page's new process.
  Evaluate(browser, "document.getElementById('reload1').click();''");
  EXPECT_TRUE(PageBack(browser, std::chrono::steady_clock::now(), "retry"));
}

TEST_F(WebProcessRecoveryPageTest, TheMemoryLimitShowsTheErrorPageAtOnce) {
  CefRefPtr<CefBrowser> browser = OpenPage();
  // The memory limit cannot be reached cheaply: the client ends the process
  // and the view reports that reason.
  browser->View()->TerminateWebProcess(WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT);
  ASSERT_TRUE(WaitUntil([&] { return !recovery_->ends.empty(); }));
  EXPECT_EQ(recovery_->ends, std::vector<cef_termination_status_t>{TS_PROCESS_OOM});
  ASSERT_TRUE(ShowsTheErrorPage(browser));
  EXPECT_NE(Evaluate(browser, "document.body.innerHTML").find("TS_PROCESS_OOM"), std::string::npos);
}

}  // namespace
