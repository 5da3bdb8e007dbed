// The client's error pages in the main window with real pages, the real
// QnApp and the loopback test servers: each kind of failure shows its page
// with its name and code; "Continue" loads the server whose certificate page
// was shown; a hostile
// failed address runs nothing in the page; a failure at start-up, or the
// loading window's time-out, brings the window up with its page; titles
// reach the tab of their browser.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/browser_wnd.h"
#include "app/dui_loading.h"
#include "bridge/render_process_setup.h"
#include "bridge/script_origin_policy.h"
#include "browser/error_page_host.h"
#include "cef/cef_app.h"
#include "core/config_info.h"
#include "core/language_table.h"
#include "core/logger.h"
#include "protocol/js_message_dispatch.h"
#include "dui/ui_automation.h"
#include "platform/cef/browser_fixture.h"
#include "platform/cef/html_reply.h"
#include "support/client_exe_folder.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "support/x_client.h"
#include "win32/code_page.h"
#include "win32/message_loop.h"
#include "win32/module.h"
#include "win32/window.h"
#include "main_window_test_support.h"

namespace {

using cef_test::Evaluate;
using cef_test::Html;
using cef_test::WaitUntil;
using testing_support::TestServer;

constexpr wchar_t kTitle[] = L"Talvern企业网银";
const std::string kPagePrefix = std::string(kErrorPageOrigin) + "/page/";
// What the pages' headlines read.
constexpr char kNetHeadline[] = "哎呀，网络好像不给力！";
constexpr char kCertHeadline[] = "您的连接可能不安全";
constexpr char kPageHeadline[] = "您访问的页面出错了!";

// A loopback port that nothing listens on.
int ClosedPort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  bind(s, reinterpret_cast<sockaddr*>(&address), size);
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
  close(s);
  return ntohs(address.sin_port);
}

std::unique_ptr<TestServer> HttpsServer(std::vector<std::string> hosts, bool selfSigned) {
  TestServer::Options options;
  options.certificate.hosts = std::move(hosts);
  options.certificate.selfSigned = selfSigned;
  auto server = std::make_unique<TestServer>(options);
  server->Set("GET", "/", Html("<title>Secure</title><p>secure page</p>"));
  return server;
}

class ErrorPagesTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    TestServer::Options options;
    options.scheme = TestServer::Scheme::Http;
    http_ = new TestServer(options);
    http_->Set("GET", "/main", Html("<title>Main</title><p>main page</p>"));
    http_->Set("GET", "/titled", Html("<title>Corporate banking</title><p>titled</p>"));
    auto missing = Html("<title>Missing</title><p>the server's own page</p>");
    missing.status = 404;
    http_->Set("GET", "/missing", missing);
    selfSigned_ = HttpsServer({"localhost", "127.0.0.1"}, true).release();
    otherSelfSigned_ = HttpsServer({"localhost", "127.0.0.1"}, true).release();
    wrongHost_ = HttpsServer({"wrong.example"}, false).release();
    exeDir_ = new testing_support::ClientExeFolder("[MainSite]\nUrl=" + http_->Url("/main") + "\n");
    PrepareRenderProcesses();
    languages_ = new CLanguageTable;
    languages_->SetLanguage(CLanguageTable::SimplifiedChinese);
    g_pLanguageTable = languages_;
    ASSERT_TRUE(ServeErrorPageHostLocally());
    // The wrong-host server's issuer is trusted: only its name is wrong.
    ASSERT_TRUE(cef_add_trusted_ca_file(wrongHost_->CaFile()));
  }
  static void TearDownTestSuite() {
    delete http_;
    delete selfSigned_;
    delete otherSelfSigned_;
    delete wrongHost_;
    delete exeDir_;
    g_pLanguageTable = nullptr;
    delete languages_;
  }

  void TearDown() override {
    main_ = nullptr;
    main_window_test::CloseMainWindow(window_);
  }

  // The main window made as start-up makes it, off screen until shown,
  // starting on `url`.
  void Open(const std::string& url) {
    window_ = std::make_unique<CBrowserWnd>(win32::Utf8ToWideLossy(url));
    ASSERT_NE(window_->Create(nullptr, kTitle, 0x10CF0000, 0x100, 50, 50, 900, 700), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return window_->GetCurrentBrowser() != nullptr; }));
    main_ = window_->GetCurrentBrowser();
  }

  std::string PageUrl() { return Evaluate(main_, "location.href"); }
  // A user's click on the middle of the element `id` of the main page.
  void ClickElement(const std::string& id) {
    GtkWidget* view = win32::GetWindowWidget(main_->GetHost()->GetWindowHandle());
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(view), &x, &y);
    GtkAllocation a;
    gtk_widget_get_allocation(view, &a);
    const std::string rect =
        "(r => Math.round(r.left + r.width / 2) + ' ' + Math.round(r.top + r.height / 2))"
        "(document.getElementById('" +
        id + "').getBoundingClientRect())";
    const std::string at = Evaluate(main_, rect);
    const std::size_t space = at.find(' ');
    testing_support::MovePointer(x + a.x + std::stoi(at.substr(0, space)), y + a.y + std::stoi(at.substr(space + 1)));
    testing_support::LeftButton(true);
    testing_support::LeftButton(false);
  }
  bool WaitForErrorPage() {
    return WaitUntil(
        [&] { return PageUrl().starts_with(kPagePrefix) && Evaluate(main_, "document.readyState") == "complete"; });
  }
  std::string Text() { return Evaluate(main_, "document.body ? document.body.innerText : ''"); }
  void Load(const std::string& url) { main_->GetMainFrame()->LoadURL(url); }

  static TestServer* http_;
  static TestServer* selfSigned_;
  static TestServer* otherSelfSigned_;
  static TestServer* wrongHost_;
  static testing_support::ClientExeFolder* exeDir_;
  static CLanguageTable* languages_;
  std::unique_ptr<CBrowserWnd> window_;
  CefRefPtr<CefBrowser> main_;
};

TestServer* ErrorPagesTest::http_ = nullptr;
TestServer* ErrorPagesTest::selfSigned_ = nullptr;
TestServer* ErrorPagesTest::otherSelfSigned_ = nullptr;
TestServer* ErrorPagesTest::wrongHost_ = nullptr;
testing_support::ClientExeFolder* ErrorPagesTest::exeDir_ = nullptr;
CLanguageTable* ErrorPagesTest::languages_ = nullptr;

TEST_F(ErrorPagesTest, EachFailureShowsItsPageWithItsNameAndCode) {
  Open(http_->Url("/main"));
  ASSERT_TRUE(WaitUntil([&] { return Text().find("main page") != std::string::npos; }));
  struct Case {
    std::string what;
    std::string url;
    std::string headline;  // empty: no error page, the server's own answer stays
    std::string line;
  };
  const std::vector<Case> cases = {
      {"refused connection", "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/", kNetHeadline,
       "ERR_CONNECTION_REFUSED(-102)"},
      // Names under .invalid never resolve; they go through the front-end proxy.
      {"unknown host", "http://x.invalid/", kNetHeadline, "ERR_NAME_NOT_RESOLVED(-105)"},
      {"unknown host over https", "https://x.invalid/", kNetHeadline, "ERR_NAME_NOT_RESOLVED(-105)"},
      // Port 6000 (X11) is one the engine never connects to.
      {"port the engine refuses", "http://127.0.0.1:6000/", kPageHeadline, "ERR_UNSAFE_PORT(-312)"},
      {"404 main document", http_->Url("/missing"), "", "the server's own page"},
      {"self-signed certificate", selfSigned_->Url("/"), kCertHeadline, "ERR_CERT_AUTHORITY_INVALID(-202)"},
      {"certificate of another host", wrongHost_->Url("/"), kCertHeadline, "ERR_CERT_COMMON_NAME_INVALID(-200)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Load(http_->Url("/main"));
    ASSERT_TRUE(WaitUntil([&] { return PageUrl() == http_->Url("/main"); }));
    Load(c.url);
    if (c.headline.empty()) {
      ASSERT_TRUE(WaitUntil([&] { return Text().find(c.line) != std::string::npos; }));
      EXPECT_EQ(PageUrl(), c.url);
      continue;
    }
    ASSERT_TRUE(WaitForErrorPage()) << PageUrl();
    EXPECT_TRUE(WaitUntil([&] { return Text().find(c.line) != std::string::npos; })) << Text();
    EXPECT_NE(Text().find(c.headline), std::string::npos) << Text();
    EXPECT_EQ(Evaluate(main_, "document.title"), "linkError");
    // The page's buttons reach QnApp, and nothing else of it is there.
    EXPECT_EQ(Evaluate(main_, "typeof QnApp"), "object");
  }
}

// A user's click on a link of a loaded page to an address that is none
// shows that address's error page, as a load asked for by the client does,
// and the log names the failure; the page's pictures from a port the engine
// refuses leave the page in place.
TEST_F(ErrorPagesTest, AClickedLinkToNoAddressShowsItsErrorPage) {
  http_->Set("GET", "/links",
             Html("<title>Links</title><p>links page</p><a id='bad' href='http://127.0.0.1:99999/'>bad</a>"));
  http_->Set("GET", "/pictures",
             Html("<title>Pictures</title><p>pictures page</p><img src='http://127.0.0.1:6000/a.png'>"
                  "<div style='width:9px;height:9px;background:url(http://127.0.0.1:6000/b.png)'></div><script>"
                  "setTimeout(function() { new Image().src = 'http://127.0.0.1:6000/c.png'; window.done = 1; }, 50);"
                  "</script>"));
  testing_support::TempDir logDir;
  InitLogger(logDir.wpath(), L"testlog_client", LOGINFO);
  const auto log = [] { return testing_support::ReadFile(win32::NativePath(g_pFilePolicy->GetCurrentFileName())); };
  Open(http_->Url("/links"));
  // The window on screen, where a user clicks its links.
  SendJsMessage(window_->GetHWND(), WM_JS_SHOWMAINPAGE);
  ASSERT_TRUE(WaitUntil([&] { return Text().find("links page") != std::string::npos; }));
  ClickElement("bad");
  ASSERT_TRUE(WaitForErrorPage()) << PageUrl();
  EXPECT_TRUE(WaitUntil([&] { return Text().find("ERR_INVALID_URL(-300)") != std::string::npos; })) << Text();
  EXPECT_NE(Text().find(kPageHeadline), std::string::npos) << Text();
  EXPECT_NE(log().find("OnLoadError errorCode ] -300"), std::string::npos) << log();

  Load(http_->Url("/pictures"));
  ASSERT_TRUE(WaitUntil([&] { return Evaluate(main_, "String(window.done)") == "1"; }));
  WaitUntil([] { return false; }, 500);
  EXPECT_EQ(PageUrl(), http_->Url("/pictures"));
  ShutdownLogger();
}

// The first error page of a process, after a page of the bank's and before
// any other error page, shows with its buttons: the error pages' host was
// answered locally, and its certificate allowed, before the first browser's
// web process started and before that page's handshake.
TEST_F(ErrorPagesTest, TheFirstErrorPageOfTheProcessShowsWithItsButtons) {
  Open(http_->Url("/main"));
  ASSERT_TRUE(WaitUntil([&] { return Text().find("main page") != std::string::npos; }));
  Load("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/");
  ASSERT_TRUE(WaitForErrorPage()) << PageUrl();
  EXPECT_TRUE(WaitUntil([&] { return Text().find("ERR_CONNECTION_REFUSED(-102)") != std::string::npos; })) << Text();
  EXPECT_NE(Text().find(kNetHeadline), std::string::npos) << Text();
  EXPECT_EQ(Evaluate(main_, "typeof QnApp"), "object");
}

// In English the page reads English from its headline to its buttons; its
// render lands in <build>/renders/error_page_en.png.
TEST_F(ErrorPagesTest, TheEnglishPageReadsEnglish) {
  languages_->SetLanguage(CLanguageTable::English);
  Open(http_->Url("/main"));
  ASSERT_TRUE(WaitUntil([&] { return Text().find("main page") != std::string::npos; }));
  window_->ShowWindow(true, false);
  Load("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/");
  ASSERT_TRUE(WaitForErrorPage()) << PageUrl();
  EXPECT_TRUE(WaitUntil([&] { return Text().find("ERR_CONNECTION_REFUSED(-102)") != std::string::npos; })) << Text();
  std::string text = Text();
  // The spaces before the advice are no-break spaces; all else is ASCII.
  for (auto at = text.find("\u00A0"); at != std::string::npos; at = text.find("\u00A0")) text.replace(at, 2, " ");
  for (const char* part :
       {"Oops, the network is not responding!", "Please check the network settings", "Try again", "Close the client"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
  }
  EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
      << text;
  // The logo is the client's mark, drawn.
  EXPECT_EQ(Evaluate(main_,
                     "getComputedStyle(document.querySelector('.logo')).backgroundImage.startsWith("
                     "'url(\"data:image/png;base64,iVBORw0KGgo')"),
            "true");
  const std::filesystem::path folder = RIDOR_RENDER_DIR;
  std::filesystem::create_directories(folder);
  WaitUntil([] { return false; }, 300);
  EXPECT_TRUE(dui::RenderWindowToPng(window_->GetHWND(), (folder / "error_page_en.png").string()));
  languages_->SetLanguage(CLanguageTable::SimplifiedChinese);
}

TEST_F(ErrorPagesTest, ContinueLoadsTheServerOfTheCertificatePage) {
  Open(http_->Url("/main"));
  Load(selfSigned_->Url("/"));
  ASSERT_TRUE(WaitForErrorPage());
  ASSERT_NE(Text().find("ERR_CERT_AUTHORITY_INVALID(-202)"), std::string::npos);
  Evaluate(main_, "document.querySelector('.refresh').click()");
  ASSERT_TRUE(WaitUntil([&] {
    return Text().find("secure page") != std::string::npos && Evaluate(main_, "document.readyState") == "complete";
  })) << PageUrl();
  EXPECT_EQ(PageUrl(), selfSigned_->Url("/"));
  ASSERT_TRUE(WaitUntil([&] { return !main_->IsLoading(); }));

  // Another server of the host with a bad certificate still shows its own
  // page, every time (it once failed now and then as a cancellation).
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    Load(http_->Url("/main"));
    ASSERT_TRUE(WaitUntil([&] { return PageUrl() == http_->Url("/main"); }));
    Load(otherSelfSigned_->Url("/"));
    ASSERT_TRUE(WaitForErrorPage()) << PageUrl();
    EXPECT_TRUE(WaitUntil([&] { return Text().find("ERR_CERT_AUTHORITY_INVALID(-202)") != std::string::npos; }))
        << Text();
  }
}

TEST_F(ErrorPagesTest, AHostileFailedAddressRunsNothingInThePage) {
  Open(http_->Url("/main"));
  ASSERT_TRUE(WaitUntil([&] { return Text().find("main page") != std::string::npos; }));
  // The address as a failure could report it, quotes, script end and line
  // break included; each piece would mark the page if it ran.
  const std::string hostile = http_->Url("/hostile") +
                              "?a=');document.title='ran1';('\"+(document.title='ran2')+\"</script><script>"
                              "document.title='ran3'</script>\n');document.title='ran4';//\u2028x";
  window_->GetClientHandler()->OnLoadError(main_, main_->GetMainFrame(), ERR_CONNECTION_REFUSED, "refused", hostile);
  ASSERT_TRUE(WaitForErrorPage());
  EXPECT_EQ(Evaluate(main_, "document.title"), "linkError");
  EXPECT_EQ(Evaluate(main_, "document.scripts.length"), "1");
  // Retrying goes to the whole address, as one string.
  http_->ClearRequests();
  Evaluate(main_, "document.getElementById('reload1').click()");
  ASSERT_TRUE(WaitUntil([&] {
    for (const TestServer::Request& request : http_->Requests()) {
      if (request.path.starts_with("/hostile?")) return true;
    }
    return false;
  }));
  for (const TestServer::Request& request : http_->Requests()) {
    if (request.path.starts_with("/hostile?")) {
      EXPECT_NE(request.path.find("ran4"), std::string::npos) << request.path;
    }
  }
}

// A frame of the page that fails leaves the page where it is: no error page
// takes the whole window for it.
TEST_F(ErrorPagesTest, AFailedSubFrameLeavesThePageInPlace) {
  const std::string refused = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/frame";
  http_->Set("GET", "/framed", Html("<title>Framed</title><p>outer page</p><iframe src='" + refused + "'></iframe>"));
  Open(http_->Url("/framed"));
  ASSERT_TRUE(WaitUntil([&] { return Text().find("outer page") != std::string::npos; }));
  // A failure reported for the sub-frame, as the layer names one.
  const CefRefPtr<CefFrame> frame(new CefFrame(main_, 4711, false, refused));
  window_->GetClientHandler()->OnLoadError(main_, frame, ERR_CONNECTION_REFUSED, "refused", refused);
  const std::string page = http_->Url("/framed");
  EXPECT_FALSE(WaitUntil([&] { return PageUrl() != page; }, 1500)) << PageUrl();
  EXPECT_NE(Text().find("outer page"), std::string::npos);
}

// A frame of the page whose document fails shows its error page inside
// itself: the frame leaves its empty document for the error pages' origin,
// and the page around it stays.
TEST_F(ErrorPagesTest, AFailedSubFrameShowsItsErrorPageInPlace) {
  const std::string refused = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/frame";
  http_->Set("GET", "/with-frame",
             Html("<title>Framed</title><p>outer page</p><iframe src='" + refused + "'></iframe>"));
  Open(http_->Url("/main"));
  ASSERT_TRUE(WaitUntil([&] { return Text().find("main page") != std::string::npos; }));
  std::vector<std::string> requested;
  GObject* view = G_OBJECT(win32::GetWindowWidget(main_->GetHost()->GetWindowHandle()));
  const gulong watch = g_signal_connect(
      view, "resource-load-started",
      G_CALLBACK(+[](WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest*, std::vector<std::string>* seen) {
        seen->push_back(webkit_web_resource_get_uri(resource));
      }),
      &requested);
  Load(http_->Url("/with-frame"));
  EXPECT_TRUE(WaitUntil([&] {
    return Evaluate(
               main_,
               "(() => { const f = document.querySelector('iframe'); return !!f && f.contentDocument === null; })()") ==
           "true";
  }));
  g_signal_handler_disconnect(view, watch);
  EXPECT_TRUE(std::any_of(requested.begin(), requested.end(),
                          [](const std::string& url) { return url.starts_with(kPagePrefix); }));
  EXPECT_EQ(PageUrl(), http_->Url("/with-frame"));
  EXPECT_NE(Text().find("outer page"), std::string::npos);
  EXPECT_EQ(Evaluate(main_, "document.querySelector('iframe').getAttribute('src')"), refused);
}

TEST_F(ErrorPagesTest, AFailureAtStartUpBringsTheWindowUpWithItsPage) {
  for (const std::string& start : {selfSigned_->Url("/"), "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/"}) {
    SCOPED_TRACE(start);
    Open(start);
    ASSERT_TRUE(WaitForErrorPage());
    EXPECT_TRUE(WaitUntil([&] { return window_->IsShown(); }));
    EXPECT_TRUE(win32::IsWindowVisible(window_->GetHWND()));
    TearDown();
  }
}

// The front end never asked to be shown in time: the loading window gives up,
// shows the main window and puts the network error page into it, buttons
// and all, as the window has no caption to leave by.
TEST_F(ErrorPagesTest, TheLoadingTimeOutShowsTheNetworkErrorPageWithItsButtons) {
  // One tick of 100 ms is the whole time-out.
  testing_support::WriteFile(exeDir_->File("Set.ini"),
                             "[MainSite]\nUrl=" + http_->Url("/main") + "\n[Test]\nTimeout=1\n");
  Open(http_->Url("/main"));
  ASSERT_TRUE(WaitUntil([&] { return Text().find("main page") != std::string::npos; }));
  ASSERT_FALSE(window_->IsShown());
  CDUILoading loading(window_.get());
  ASSERT_NE(loading.Create(nullptr, L"Load", win32::WS_POPUP, win32::WS_EX_TOOLWINDOW), nullptr);
  loading.ShowWindow(true, false);
  EXPECT_TRUE(WaitUntil([&] { return window_->IsShown(); }));
  ASSERT_TRUE(WaitForErrorPage()) << PageUrl();
  EXPECT_TRUE(WaitUntil([&] { return Text().find("ERR_CACHE_MISS(-400)") != std::string::npos; })) << Text();
  EXPECT_NE(Text().find(kPageHeadline), std::string::npos) << Text();
  // Minimise, close, retry (of the main address) and close the client, which
  // reach QnApp.
  EXPECT_EQ(Evaluate(main_, "document.querySelectorAll('button').length"), "4");
  EXPECT_NE(Evaluate(main_, "document.getElementById('reload1').getAttribute('onclick')").find(http_->Url("/main")),
            std::string::npos);
  EXPECT_EQ(Evaluate(main_, "typeof QnApp"), "object");
  const std::filesystem::path folder = RIDOR_RENDER_DIR;
  std::filesystem::create_directories(folder);
  WaitUntil([] { return false; }, 300);
  EXPECT_TRUE(dui::RenderWindowToPng(window_->GetHWND(), (folder / "time_out_page.png").string()));
  testing_support::WriteFile(exeDir_->File("Set.ini"), "[MainSite]\nUrl=" + http_->Url("/main") + "\n");
}

// The main window keeps its own title (a second start finds it by that);
// the page's title goes to the browser's tab.
TEST_F(ErrorPagesTest, TitlesReachTheTabOfTheirBrowser) {
  Open(http_->Url("/titled"));
  const win32::HWND browserWnd = main_->GetHost()->GetWindowHandle();
  ASSERT_TRUE(WaitUntil([&] { return window_->GetTabTitle(browserWnd) == L"C{n}o{n}r{n}p"; }))
      << win32::WideToUtf8(window_->GetTabTitle(browserWnd));
  Load(http_->Url("/main"));
  ASSERT_TRUE(WaitUntil([&] { return window_->GetTabTitle(browserWnd) == L"Main"; }));
  EXPECT_EQ(win32::GetWindowTextW(window_->GetHWND()), kTitle);
}

}  // namespace
