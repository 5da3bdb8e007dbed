// The main window and the update service with real pages: the start-up
// report's cookies reach the main site's host and no other, and a check the
// page asks for answers in the window's prompt box; a second show during the
// automatic check says so, and a close during a download asks first; a close
// while a worker waits on a stalled service ends within the close's bound.
#include <openssl/evp.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <thread>

#include "app/browser_wnd.h"
#include "app/message_wnd.h"
#include "app/msg_wnd.h"
#include "cef/browser/cef_frame.h"
#include "core/config_info.h"
#include "core/language_table.h"
#include "core/paths.h"
#include "platform/cef/browser_fixture.h"
#include "platform/cef/html_reply.h"
#include "protocol/js_message_dispatch.h"
#include "small_window_test_support.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "update/update.h"
#include "update/update_records.h"
#include "update/update_request.h"
#include "update/update_workers.h"
#include "win32/code_page.h"
#include "win32/message_loop.h"
#include "win32/module.h"
#include "win32/window.h"
#include "main_window_test_support.h"

namespace {

using cef_test::Html;
using cef_test::WaitUntil;
using testing_support::TestServer;

constexpr char kQuery[] = "/gw/Query.json";

class BrowserWndUpdateTest : public testing::Test {
 protected:
  void SetUp() override {
    TestServer::Options plain;
    plain.scheme = TestServer::Scheme::Http;
    site_ = std::make_unique<TestServer>(plain);
    site_->Set("GET", "/main", Html("<p>main page</p>"));
    site_->Set("GET", "/sibling", Html("<p>another host</p>"));
    service_.Set("POST", kQuery,
                 {.headers = {{"Set-Cookie", "sessA=one; Path=/"}, {"Set-Cookie", "sessB=two; Domain=localhost"}},
                  .contentType = "application/json",
                  .body = R"({"_Return":"000000","_RejMessage":"","List":[]})"});
    const std::string exe = exeDir_.File("ridor-client");
    testing_support::WriteFile(exe,
                               "\x7f"
                               "ELF");
    testing_support::WriteFile(exeDir_.File("Set.ini"),
                               "[MainSite]\nUrl=" + site_->Url("/main") +
                                   "\n[UpdateSite]\nUrl=" + service_.Url(kQuery) +
                                   "\nWhitelistCookie=wlcookiex\n[Network]\nCaBundle=" + service_.CaFile() + "\n");
    win32::SetModuleFileNameForTesting(win32::Utf8ToWideLossy(exe));
    g_programConfig.ResetForTesting();
    if (g_pLanguageTable == nullptr) g_pLanguageTable = new CLanguageTable();
    g_pLanguageTable->SetLanguage(CLanguageTable::English);
  }
  void TearDown() override {
    main_window_test::CloseMainWindow(window_);
    SetUpdateCookie(L"");
    win32::SetModuleFileNameForTesting(L"");
    g_programConfig.ResetForTesting();
  }

  void OpenWindow(std::shared_ptr<IInputProtectDrivers> drivers = nullptr) {
    window_ = std::make_unique<CBrowserWnd>(L"");
    if (drivers) window_->SetInputProtectDrivers(std::move(drivers));
    ASSERT_NE(window_->Create(nullptr, L"Talvern企业网银", 0x10CF0000, 0x100, 50, 50, 900, 700), nullptr);
    window_->ShowWindow(true, true);
    ASSERT_TRUE(WaitUntil([&] { return window_->GetCurrentBrowser() != nullptr; }));
  }
  // The Cookie header of the last request for `path`; "(none)" without one,
  // "" when no such request came.
  std::string CookieOf(const std::string& path) const {
    std::string cookie;
    for (const auto& request : site_->Requests()) {
      if (request.path != path) continue;
      const auto it = request.headers.find("Cookie");
      cookie = it == request.headers.end() ? "(none)" : it->second;
    }
    return cookie;
  }

  // Waits until `box` asks `text`, then clicks `button` as the user would.
  template <class Box>
  static void AnswerBox(Box& box, const std::wstring& text, const wchar_t* button) {
    ASSERT_TRUE(WaitUntil([&] {
      return win32::IsWindowVisible(box.GetHWND()) && small_window_test::ShownText(box, L"MessageText") == text;
    }));
    WaitUntil([] { return false; },
              static_cast<int>((CPromptBox::kClickGuard + std::chrono::milliseconds(100)).count()));
    small_window_test::MovePointerTo(0, 0);
    small_window_test::ClickOn(box, box.FindControl(button));
  }

  testing_support::TempDir exeDir_;
  TestServer service_;
  std::unique_ptr<TestServer> site_;
  std::unique_ptr<CBrowserWnd> window_;
};

TEST_F(BrowserWndUpdateTest, TheReportsCookiesReachTheMainSiteHostOnly) {
  OpenWindow();
  ASSERT_TRUE(WaitUntil([&] { return !CookieOf("/main").empty(); }));
  EXPECT_EQ(CookieOf("/main"), "sessA=one; sessB=two");
  EXPECT_EQ(GetUpdateCookie(), L"sessA=one;sessB=two;");
  const auto reports = service_.Requests();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].headers.find("Cookie")->second, "whtlst-head=wlcookiex");

  window_->GetCurrentBrowser()->GetMainFrame()->LoadURL(site_->Url("/sibling", "localhost"));
  ASSERT_TRUE(WaitUntil([&] { return !CookieOf("/sibling").empty(); }));
  EXPECT_EQ(CookieOf("/sibling"), "(none)");
}

TEST_F(BrowserWndUpdateTest, ACheckThePageAsksForAnswersInThePromptBox) {
  OpenWindow();
  SendJsMessage(window_->GetHWND(), WM_JS_SHOWMAINPAGE);
  ASSERT_NE(window_->GetMsgTipWnd(), nullptr);
  // The automatic check of the first show finds nothing new and says nothing.
  ASSERT_TRUE(WaitUntil([] { return !CUpdateWorkers::Get().CheckRunning(); }));
  EXPECT_FALSE(win32::IsWindowVisible(window_->GetMsgTipWnd()->GetHWND()));
  service_.ClearRequests();
  SendJsMessage(window_->GetHWND(), WM_JS_CHECKUPDATE);
  ASSERT_TRUE(WaitUntil([&] { return win32::IsWindowVisible(window_->GetMsgTipWnd()->GetHWND()); }));
  EXPECT_EQ(service_.Requests().size(), 1u);
  EXPECT_EQ(service_.Requests()[0].headers.find("Cookie")->second, "sessA=one;sessB=two;");
}

TEST_F(BrowserWndUpdateTest, ACheckWithoutAnUpdateServiceSaysSoAndAsksNoAddress) {
  testing_support::WriteFile(exeDir_.File("Set.ini"), "[MainSite]\nUrl=" + site_->Url("/main") + "\n");
  g_programConfig.ResetForTesting();
  OpenWindow();
  SendJsMessage(window_->GetHWND(), WM_JS_SHOWMAINPAGE);
  ASSERT_NE(window_->GetMsgTipWnd(), nullptr);
  EXPECT_FALSE(win32::IsWindowVisible(window_->GetMsgTipWnd()->GetHWND()));
  // As the tray's menu item does.
  window_->StartUpdate(UPDATE_MODE_MANUAL);
  EXPECT_FALSE(CUpdateWorkers::Get().CheckRunning());
  ASSERT_TRUE(WaitUntil([&] {
    return win32::IsWindowVisible(window_->GetMsgTipWnd()->GetHWND()) &&
           small_window_test::ShownText(*window_->GetMsgTipWnd(), L"MessageText") ==
               L"No update service is configured for this client.";
  }));
  EXPECT_TRUE(service_.Requests().empty());
}

// A driver check that waits until the test lets it go, counting its runs.
class HeldDrivers : public IInputProtectDrivers {
 public:
  int InstallInputProtectDrivers() override {
    ++calls;
    while (held) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return DRIVER_STATE_OK;
  }
  std::atomic<int> calls{0};
  std::atomic<bool> held{true};
};

TEST_F(BrowserWndUpdateTest, ASecondShowDuringTheAutomaticCheckSaysSoAndStartsNoSecondCheck) {
  auto drivers = std::make_shared<HeldDrivers>();
  OpenWindow(drivers);
  // From now on the service is slow: the first show's check is still waiting.
  service_.Set("POST", kQuery,
               {.contentType = "application/json",
                .body = R"({"_Return":"000000","_RejMessage":"","List":[]})",
                .delayBeforeHeaders = std::chrono::milliseconds(1500)});
  service_.ClearRequests();
  SendJsMessage(window_->GetHWND(), WM_JS_SHOWMAINPAGE);
  ASSERT_TRUE(CUpdateWorkers::Get().CheckRunning());
  ASSERT_TRUE(WaitUntil([&] { return drivers->calls.load() == 1; }));
  SendJsMessage(window_->GetHWND(), WM_JS_SHOWMAINPAGE);
  CMsgWnd& box = *window_->GetMsgTipWnd();
  const std::wstring updating = g_pLanguageTable->GetString(L"IDL_MSG_UPDATING");
  ASSERT_TRUE(WaitUntil([&] {
    return win32::IsWindowVisible(box.GetHWND()) && small_window_test::ShownText(box, L"MessageText") == updating;
  }));
  EXPECT_EQ(drivers->calls.load(), 1);
  EXPECT_TRUE(window_->GetBackgroundThreads()->DriverCheckRunning());
  // A manual request now is dropped without a word.
  SendJsMessage(window_->GetHWND(), WM_JS_UPDATE);
  drivers->held = false;
  ASSERT_TRUE(WaitUntil([] { return !CUpdateWorkers::Get().CheckRunning(); }));
  EXPECT_EQ(service_.Requests().size(), 1u);
  EXPECT_EQ(small_window_test::ShownText(box, L"MessageText"), updating);
  ASSERT_TRUE(WaitUntil([&] { return !window_->GetBackgroundThreads()->DriverCheckRunning(); }));
  // The next show checks the drivers again.
  SendJsMessage(window_->GetHWND(), WM_JS_SHOWMAINPAGE);
  ASSERT_TRUE(WaitUntil([&] { return drivers->calls.load() == 2; }));
}

TEST_F(BrowserWndUpdateTest, ClosingTheWindowDuringAPatchBatchAsksFirstAndYesEndsItCleanly) {
  OpenWindow();
  SendJsMessage(window_->GetHWND(), WM_JS_SHOWMAINPAGE);
  ASSERT_TRUE(WaitUntil([] { return !CUpdateWorkers::Get().CheckRunning(); }));
  std::deque<UpdateItem> patches;
  for (int i = 0; i < 6; ++i) {
    const std::string path = "/patch" + std::to_string(i) + ".so";
    service_.Set("GET", path, {.body = std::string(20000, 'p'), .delayBeforeHeaders = std::chrono::milliseconds(1000)});
    patches.push_back({.url = win32::Utf8ToWideLossy(service_.Url(path)),
                       .kind = UpdateKind::Patch,
                       .sha1digest = L"0000000000000000000000000000000000000000"});
  }
  ASSERT_TRUE(CUpdateWorkers::Get().StartPatchBatch(patches, false));
  const auto fetched = [&] {
    int n = 0;
    for (const auto& request : service_.Requests()) n += request.method == "GET" ? 1 : 0;
    return n;
  };
  ASSERT_TRUE(WaitUntil([&] { return fetched() >= 1; }));
  const win32::HWND hwnd = window_->GetHWND();
  CMsgWnd& box = *window_->GetMsgTipWnd();
  const std::wstring question = g_pLanguageTable->GetString(L"IDL_MSG_UPDATE_DOWNLOADING_EXIT");

  // No: the window goes down to the task bar and the download goes on.
  win32::SendMessageW(hwnd, win32::WM_CLOSE, 0, 0);
  EXPECT_TRUE(win32::IsWindow(hwnd));
  AnswerBox(box, question, L"Cancel");
  ASSERT_TRUE(WaitUntil([&] { return win32::IsIconic(hwnd) != 0; }));
  ASSERT_TRUE(WaitUntil([&] { return !window_->GetBackgroundThreads()->PromptRunning(); }));
  EXPECT_TRUE(CUpdateWorkers::Get().BatchRunning());

  // Closing again asks again; yes ends the download with the client.
  win32::SendMessageW(hwnd, win32::WM_CLOSE, 0, 0);
  AnswerBox(box, question, L"ok");
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitUntil([&] { return !win32::IsWindow(hwnd); }));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_FALSE(CUpdateWorkers::Get().BatchRunning());
  EXPECT_LT(fetched(), 6);
  EXPECT_FALSE(StartUpdateCheck(UPDATE_MODE_MANUAL));
}

TEST_F(BrowserWndUpdateTest, ClosingTheWindowWhileTheBatchAsksLetsTheQuestionGo) {
  OpenWindow();
  SendJsMessage(window_->GetHWND(), WM_JS_SHOWMAINPAGE);
  ASSERT_TRUE(WaitUntil([] { return !CUpdateWorkers::Get().CheckRunning(); }));
  // A patch already downloaded and intact: the batch asks at once whether to
  // restart into the updater.
  const std::string content = "patch bytes";
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(content.data(), content.size(), digest, &size, EVP_sha1(), nullptr);
  std::wstring hex;
  for (unsigned int i = 0; i < size; ++i) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", digest[i]);
    hex += win32::Utf8ToWideLossy(two);
  }
  testing_support::WriteFile(win32::NativePath(GetAppDataPath()) + "ready.so", content);
  std::deque<UpdateItem> patches{
      {.url = win32::Utf8ToWideLossy(service_.Url("/ready.so")), .kind = UpdateKind::Patch, .sha1digest = hex}};
  ASSERT_TRUE(CUpdateWorkers::Get().StartPatchBatch(patches, false));
  ASSERT_TRUE(WaitUntil([&] { return win32::IsWindowVisible(window_->GetMsgTipWnd()->GetHWND()); }));
  EXPECT_TRUE(CUpdateWorkers::Get().BatchRunning());
  const auto start = std::chrono::steady_clock::now();
  win32::SendMessageW(window_->GetHWND(), win32::WM_CLOSE, 0, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_FALSE(CUpdateWorkers::Get().BatchRunning());
}

// The installer offer of the service, one newer than anything installed.
std::string InstallerOffer(const std::string& url) {
  return R"({"_Return":"000000","_RejMessage":"","List":[{"vType":"Setup","url":")" + url +
         R"(","version":"9.9.9.9","profile":"about 9.9.9.9","forceUpgrade":"N","sha1digest":")" + std::string(40, '0') +
         R"("}]})";
}

TEST_F(BrowserWndUpdateTest, ClosingWhileTheUpdateWaitsOnAStalledServiceEndsCleanly) {
  struct Case {
    const char* name;
    bool installer;  // false: the check's POST stalls; true: the installer's download stalls mid-transfer
  };
  const Case cases[] = {{"the check's POST waits on the service", false},
                        {"the installer download is mid-transfer", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenWindow();
    // The start-up report is answered before the service stalls.
    ASSERT_TRUE(WaitUntil([&] { return !service_.Requests().empty(); }));
    auto released = std::make_shared<std::atomic<bool>>(false);
    const std::string installer = "/ridor-setup-" + std::to_string(c.installer) + ".run";
    const std::wstring target = UpdateFilePath(win32::Utf8ToWideLossy(installer.substr(1)));
    unlink(win32::NativePath(target).c_str());
    if (c.installer) {
      service_.Set("POST", kQuery,
                   {.contentType = "application/json", .body = InstallerOffer(service_.Url(installer))});
      service_.Set("GET", installer,
                   {.contentType = "application/octet-stream",
                    .body = std::string(200000, 's'),
                    .chunked = true,
                    .chunkSize = 16384,
                    .stallAfterFirstChunk = true});
    } else {
      service_.SetHandler("POST", kQuery, [released](const auto&, auto&) {
        while (!*released) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      });
    }
    service_.ClearRequests();
    SendJsMessage(window_->GetHWND(), WM_JS_SHOWMAINPAGE);
    ASSERT_TRUE(CUpdateWorkers::Get().CheckRunning());
    const win32::HWND hwnd = window_->GetHWND();
    if (c.installer) {
      AnswerBox(*window_->GetMsgWnd(), L"about 9.9.9.9", L"ok");
      // The first chunk is in the temporary file; the rest never comes.
      ASSERT_TRUE(WaitUntil([&] {
        return access((win32::NativePath(target) + ".tmp").c_str(), F_OK) == 0 && CUpdateWorkers::Get().Downloading();
      }));
      win32::SendMessageW(hwnd, win32::WM_CLOSE, 0, 0);
      AnswerBox(*window_->GetMsgTipWnd(), g_pLanguageTable->GetString(L"IDL_MSG_UPDATE_DOWNLOADING_EXIT"), L"ok");
    } else {
      ASSERT_TRUE(WaitUntil([&] { return service_.Requests().size() == 1; }));
      win32::SendMessageW(hwnd, win32::WM_CLOSE, 0, 0);
    }
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitUntil([&] { return !win32::IsWindow(hwnd); }));
    // The stop ends the waiting transfer: the worker ends with the window,
    // well within the close's bound (3 s), and is not let go.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_FALSE(CUpdateWorkers::Get().CheckRunning());
    EXPECT_TRUE(WaitUntil([&] { return window_->GetClientHandler()->GetBrowsers().empty(); }));
    window_.reset();
    // Were it let go, it would still reach no window (the address sanitizer
    // watches) and would end with its transfer.
    *released = true;
    if (c.installer) service_.ReleaseStalls();
    EXPECT_TRUE(WaitUntil([] { return !CUpdateWorkers::Get().CheckRunning(); }, 20000));
    EXPECT_FALSE(CUpdateWorkers::Get().Downloading());
    // Half an installer is never the installer.
    EXPECT_NE(access(win32::NativePath(target).c_str(), F_OK), 0);
    EXPECT_NE(access((win32::NativePath(target) + ".tmp").c_str(), F_OK), 0);
    service_.Set("POST", kQuery,
                 {.contentType = "application/json", .body = R"({"_Return":"000000","_RejMessage":"","List":[]})"});
  }
}

}  // namespace
