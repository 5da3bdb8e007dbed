// Browsers on WebKit under Xvfb, with pages from the loopback test server.
#include <dirent.h>
#include <gtk/gtkunixprint.h>
#include <poppler.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <set>
#include <vector>

#include "browser_fixture.h"
#include "cef/browser/cef_cookie_manager.h"
#include "cef/runtime.h"
#include "html_reply.h"
#include "support/test_server.h"
#include "win32/window.h"

namespace cef_test {
namespace {

using testing_support::TestServer;

// A port that nothing listens on: bound, then closed.
int RefusedPort() {
  TestServer::Options options;
  options.scheme = TestServer::Scheme::Http;
  return TestServer(options).Port();
}

// The server's CA is added before the load, so its certificate passes without a certificate
// callback. The empty certificateErrors check below depends on that.
TEST_F(BrowserTest, PageInAWindowReportsStatusAndTitle) {
  TestServer server;
  ASSERT_TRUE(cef_add_trusted_ca_file(server.CaFile()));
  server.Set("GET", "/", Html("<title>Hello</title><p>page</p>"));
  CefRefPtr<CefBrowser> browser = Create(server.Url("/"));
  ASSERT_TRUE(browser);
  ASSERT_TRUE(WaitForLoadEnd());
  EXPECT_EQ(client_->lastStatus, 200);
  // The title is polled rather than checked at once because the title notification can arrive
  // after the load end that WaitForLoadEnd returned on.
  ASSERT_TRUE(WaitUntil([&] { return !client_->titles.empty() && client_->titles.back() == "Hello"; }));
  EXPECT_TRUE(client_->loadErrors.empty());
  EXPECT_TRUE(client_->certificateErrors.empty());
  ASSERT_EQ(client_->created.size(), 1u);
  EXPECT_TRUE(client_->created[0]->IsSame(browser));
  // The view must be a child of the fixture's window_ and exactly 640 by 480, with a WebKit web
  // view as the widget behind its handle.
  const win32::HWND view = browser->GetHost()->GetWindowHandle();
  EXPECT_EQ(win32::GetParent(view), window_);
  win32::RECT rect;
  ASSERT_TRUE(win32::GetWindowRect(view, &rect));
  EXPECT_EQ(rect.Width(), 640);
  EXPECT_EQ(rect.Height(), 480);
  EXPECT_TRUE(WEBKIT_IS_WEB_VIEW(win32::GetWindowWidget(view)));
  EXPECT_EQ(browser->GetMainFrame()->GetURL().ToString(), server.Url("/"));
  // Waited for rather than read, since the loading-state change may follow the load end. It must
  // reach exactly one.
  EXPECT_TRUE(WaitUntil([&] { return client_->loadingStops == 1; }));
}

TEST_F(BrowserTest, NotFoundIsALoadWithItsStatus) {
  TestServer server;
  ASSERT_TRUE(cef_add_trusted_ca_file(server.CaFile()));
  TestServer::Reply missing = Html("<p>gone</p>");
  // A 404 still ends as a normal load that carries its status. It is not routed to OnLoadError.
  missing.status = 404;
  server.Set("GET", "/missing", missing);
  Create(server.Url("/missing"));
  ASSERT_TRUE(WaitForLoadEnd());
  EXPECT_EQ(client_->lastStatus, 404);
}

TEST_F(BrowserTest, RefusedPortGivesConnectionRefused) {
  const std::string url = "http://127.0.0.1:" + std::to_string(RefusedPort()) + "/";
  Create(url);
  ASSERT_TRUE(WaitUntil([&] { return !client_->loadErrors.empty(); }));
  // A refused connection reports through OnLoadError with the URL as given. No load end is
  // counted, yet loading still stops exactly once.
  EXPECT_EQ(client_->loadErrors[0].code, ERR_CONNECTION_REFUSED);
  EXPECT_EQ(client_->loadErrors[0].url, url);
  EXPECT_EQ(client_->loadEnds, 0);
  EXPECT_TRUE(WaitUntil([&] { return client_->loadingStops == 1; }));
}

// Behind the front-end proxy WebKit learns only that the proxy gave up; the
// failure still reaches the client with its cause, as a direct connection's
// would. Names under .invalid never resolve; "refused.invalid" is led to a
// closed loopback port.
TEST_F(BrowserTest, AServerTheProxyCannotReachFailsWithItsCause) {
  const int closed = RefusedPort();
  cef_internal::FrontEndProxy* proxy = cef_internal::Runtime::Get()->Proxy();
  // Both the http and https ports are mapped, so both "refused.invalid" cases reach the closed
  // port rather than failing name resolution.
  proxy->MapUpstream("refused.invalid", 80, "127.0.0.1", closed);
  proxy->MapUpstream("refused.invalid", 443, "127.0.0.1", closed);
  const struct {
    const char* url;
    int code;
  } cases[] = {
      {"http://unknown.invalid/", ERR_NAME_NOT_RESOLVED},
      {"https://unknown.invalid/", ERR_NAME_NOT_RESOLVED},
      {"http://refused.invalid/", ERR_CONNECTION_REFUSED},
      {"https://refused.invalid/", ERR_CONNECTION_REFUSED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // Each case gets a fresh recording client, so loadErrors[0] belongs to this case's browser and
    // not to a browser from an earlier round.
    client_ = new RecordingClient();
    Create(c.url);
    ASSERT_TRUE(WaitUntil([&] { return !client_->loadErrors.empty(); }));
    EXPECT_EQ(client_->loadErrors[0].code, c.code);
    EXPECT_EQ(client_->loadErrors[0].url, c.url);
    EXPECT_EQ(client_->loadEnds, 0);
  }
}

TEST_F(BrowserTest, LoadErrorHandlerCanShowItsOwnPage) {
  class ErrorPageClient : public RecordingClient {
   public:
    // The error is recorded first, then a data URL is loaded into the failed frame. The test's
    // later load end comes from that replacement page, not from the refused URL.
    void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, ErrorCode errorCode,
                     const CefString& errorText, const CefString& failedUrl) override {
      RecordingClient::OnLoadError(browser, frame, errorCode, errorText, failedUrl);
      frame->LoadURL("data:text/html,<title>own error page</title>");
    }
  };
  client_ = new ErrorPageClient();
  CefRefPtr<CefBrowser> browser = Create("http://127.0.0.1:" + std::to_string(RefusedPort()) + "/");
  ASSERT_TRUE(WaitForLoadEnd());
  // The replacement page is a data URL, which reports status 200.
  EXPECT_EQ(client_->lastStatus, 200);
  EXPECT_EQ(Evaluate(browser, "document.title"), "own error page");
}

TEST_F(BrowserTest, SelfSignedCertificateContinuesForThatHostOnly) {
  TestServer::Options options;
  options.certificate.selfSigned = true;
  TestServer server(options);
  server.Set("GET", "/", Html("<title>Risky</title>"));
  // continueCertificate makes the recording client continue past the certificate error. The load
  // then ends with the server's 200 after exactly one question.
  client_->continueCertificate = true;
  Create(server.Url("/"));
  ASSERT_TRUE(WaitForLoadEnd());
  ASSERT_EQ(client_->certificateErrors.size(), 1u);
  EXPECT_EQ(client_->certificateErrors[0], ERR_CERT_AUTHORITY_INVALID);
  EXPECT_EQ(client_->lastStatus, 200);

  // The same certificate under another host name is checked again. A
  // browser of its own: navigating across sites swaps the web process,
  // which restarts the load.
  client_->continueCertificate = false;
  Create(server.Url("/", "localhost"));
  // Both conditions are needed: the second browser must ask about the certificate again (a second
  // entry) and must also fail, since this time the client declines.
  ASSERT_TRUE(WaitUntil([&] { return client_->certificateErrors.size() == 2 && !client_->loadErrors.empty(); }));
  EXPECT_EQ(client_->loadErrors.back().code, ERR_CERT_AUTHORITY_INVALID);
  // Still one, from the first browser: the declined load on "localhost" never ends.
  EXPECT_EQ(client_->loadEnds, 1);
}

// Once a certificate was accepted for 127.0.0.1, another server there with a
// bad certificate of its own fails with its certificate error, every time:
// never as a cancellation. Repeated, as the fault showed now and then.
TEST_F(BrowserTest, AcceptedCertificateLeavesAnotherServerOfTheHostChecked) {
  TestServer::Options options;
  options.certificate.selfSigned = true;
  TestServer accepted(options);
  TestServer other(options);
  accepted.Set("GET", "/", Html("<title>Accepted</title>"));
  other.Set("GET", "/", Html("<title>Other</title>"));
  client_->continueCertificate = true;
  CefRefPtr<CefBrowser> browser = Create(accepted.Url("/"));
  ASSERT_TRUE(WaitForLoadEnd());
  client_->continueCertificate = false;
  for (int round = 0; round < 25; ++round) {
    SCOPED_TRACE(round);
    // The counts are taken before each round, so growth can be attributed to this round's
    // navigation alone.
    const size_t errors = client_->loadErrors.size();
    const size_t asked = client_->certificateErrors.size();
    browser->GetMainFrame()->LoadURL(other.Url("/"));
    ASSERT_TRUE(WaitUntil([&] { return client_->loadErrors.size() > errors; }));
    EXPECT_EQ(client_->loadErrors.back().code, ERR_CERT_AUTHORITY_INVALID);
    // Exactly one new certificate question per failing visit: the rejected server is asked about
    // again every round.
    EXPECT_EQ(client_->certificateErrors.size(), asked + 1);
    // Back to the accepted server, which loads without a question.
    const int ends = client_->loadEnds;
    browser->GetMainFrame()->LoadURL(accepted.Url("/"));
    ASSERT_TRUE(WaitForLoadEnd(ends + 1));
    // Unchanged from after the failing visit: returning to the accepted server raises no further
    // certificate question.
    EXPECT_EQ(client_->certificateErrors.size(), asked + 1);
  }
}

TEST_F(BrowserTest, CertificateFailuresMapToTheirCodes) {
  struct Case {
    const char* name;
    testing_support::LeafOptions leaf;
    const char* host;
    int code;
  };
  const Case cases[] = {
      {"expired", {.expired = true}, "127.0.0.1", ERR_CERT_DATE_INVALID},
      {"wrong host", {.hosts = {"bank.example"}}, "127.0.0.1", ERR_CERT_COMMON_NAME_INVALID},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestServer server(TestServer::Options{.certificate = c.leaf});
    ASSERT_TRUE(cef_add_trusted_ca_file(server.CaFile()));
    server.Set("GET", "/", Html("<p>x</p>"));
    client_ = new RecordingClient();
    Create(server.Url("/", c.host));
    ASSERT_TRUE(WaitUntil([&] { return !client_->loadErrors.empty(); }));
    ASSERT_EQ(client_->certificateErrors.size(), 1u);
    // The code seen by the certificate callback and the one given to OnLoadError must be the same.
    EXPECT_EQ(client_->certificateErrors[0], c.code);
    EXPECT_EQ(client_->loadErrors[0].code, c.code);
    EXPECT_EQ(client_->loadEnds, 0);
  }
}

TEST_F(BrowserTest, RefusedPopupOpensNothing) {
  CefRefPtr<CefBrowser> browser = Create("data:text/html,<title>opener</title>");
  ASSERT_TRUE(WaitForLoadEnd());
  // admitPopups is left false, so the client refuses and window.open returns null. String() turns
  // the comparison into the text that Evaluate returns.
  EXPECT_EQ(Evaluate(browser, "String(window.open('data:text/html,popup', '_blank', 'width=200') === null)"), "true");
  ASSERT_EQ(client_->popups.size(), 1u);
  // The refused request is still recorded, with its URL and with WOD_NEW_POPUP as the disposition.
  EXPECT_EQ(client_->popups[0].url, "data:text/html,popup");
  EXPECT_EQ(client_->popups[0].disposition, WOD_NEW_POPUP);
  // Only the opener exists, since no browser was created for the refused popup.
  EXPECT_EQ(client_->created.size(), 1u);
}

TEST_F(BrowserTest, AdmittedPopupIsASecondBrowser) {
  TestServer server;
  ASSERT_TRUE(cef_add_trusted_ca_file(server.CaFile()));
  server.Set("GET", "/", Html("<title>opener</title>"));
  server.Set("GET", "/second", Html("<title>second</title>"));
  client_->admitPopups = true;
  CefRefPtr<CefBrowser> browser = Create(server.Url("/"));
  ASSERT_TRUE(WaitForLoadEnd());
  // The relative "/second" resolves against the opener's server. The trailing "1" gives the script
  // a plain value to return.
  Evaluate(browser, "window.open('/second', '_blank', 'width=200'); 1");
  // The popup counts as a second created browser and as a second load end, one each for the opener
  // and the popup.
  ASSERT_TRUE(WaitUntil([&] { return client_->created.size() == 2 && client_->loadEnds == 2; }));
  CefRefPtr<CefBrowser> popup = client_->created[1];
  EXPECT_TRUE(popup->IsPopup());
  EXPECT_FALSE(popup->IsSame(browser));
  EXPECT_NE(popup->GetIdentifier(), browser->GetIdentifier());
  EXPECT_EQ(Evaluate(popup, "document.title"), "second");
  popup->GetHost()->CloseBrowser(true);
  // A forced close of the popup alone, so exactly one close is expected while the opener stays
  // open.
  ASSERT_TRUE(WaitUntil([&] { return client_->closed == 1; }));
}

// Pages, the first page's size in points and each page's text of a PDF file.
struct PdfFacts {
  int pages = 0;
  double width = 0;
  double height = 0;
  std::vector<std::string> texts;
};

PdfFacts ReadPdf(const std::string& path) {
  PdfFacts facts;
  // Poppler opens documents by URI, so the path is converted first.
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  PopplerDocument* document = poppler_document_new_from_file(uri, nullptr, nullptr);
  g_free(uri);
  // An unreadable or missing file yields zero pages and no sizes. Callers that poll rely on this,
  // since pages stays 0 until a complete PDF exists.
  if (!document) return facts;
  facts.pages = poppler_document_get_n_pages(document);
  for (int i = 0; i < facts.pages; ++i) {
    PopplerPage* page = poppler_document_get_page(document, i);
    // Only the first page's size is kept.
    if (i == 0) poppler_page_get_size(page, &facts.width, &facts.height);
    gchar* text = poppler_page_get_text(page);
    // A page with no text contributes an empty string, so texts stays indexed by page number.
    facts.texts.push_back(text ? text : "");
    g_free(text);
    g_object_unref(page);
  }
  g_object_unref(document);
  return facts;
}

// 25.4 mm to the inch and 72 points to the inch. For example, 148 mm gives about 419.5 pt and 210
// mm gives about 595.3 pt.
constexpr double MmToPoints(double mm) { return mm / 25.4 * 72; }

class PdfDone : public CefPdfPrintCallback {
 public:
  // All three fields are set in one call. Tests poll finished and then read ok and path.
  void OnPdfPrintFinished(const CefString& path, bool ok) override {
    finished = true;
    this->ok = ok;
    this->path = path.ToString();
  }
  bool finished = false;
  bool ok = false;
  std::string path;
  IMPLEMENT_REFCOUNTING(PdfDone);
};

TEST_F(BrowserTest, PrintToPdfWritesEveryPageOnTheRequestedPaper) {
  // Every div after the first starts a new page, so three divs give exactly three pages.
  std::string body = "<style>div+div{page-break-before:always}</style>";
  for (int i = 1; i <= 3; ++i) body += "<div>page " + std::to_string(i) + "</div>";
  CefRefPtr<CefBrowser> browser = Create("data:text/html," + body);
  ASSERT_TRUE(WaitForLoadEnd());

  CefPdfPrintSettings settings;
  // The page size is given in micrometres: 148000 is 148 mm.
  settings.page_width = 148000;  // A5
  settings.page_height = 210000;
  settings.margin_type = PDF_PRINT_MARGIN_NONE;
  CefRefPtr<PdfDone> done(new PdfDone());
  const std::string path = dir_.File("out.pdf");
  browser->GetHost()->PrintToPDF(path, settings, done.get());
  ASSERT_TRUE(WaitUntil([&] { return done->finished; }));
  EXPECT_TRUE(done->ok);
  EXPECT_EQ(done->path, path);
  const PdfFacts pdf = ReadPdf(path);
  EXPECT_EQ(pdf.pages, 3);
  // The one-point tolerance absorbs rounding between micrometres and points.
  EXPECT_NEAR(pdf.width, MmToPoints(148), 1.0);
  EXPECT_NEAR(pdf.height, MmToPoints(210), 1.0);
}

TEST_F(BrowserTest, PrintToPdfDrawsHeaderAndFooterOnlyWhenAsked) {
  std::string body = "<title>page title</title><style>div+div{page-break-before:always}</style>";
  for (int i = 1; i <= 3; ++i) body += "<div>body " + std::to_string(i) + "</div>";
  CefRefPtr<CefBrowser> browser = Create("data:text/html," + body);
  ASSERT_TRUE(WaitForLoadEnd());

  // One browser prints twice, each time to its own file, so the two outputs differ only in the
  // header and footer setting.
  for (const bool enabled : {true, false}) {
    SCOPED_TRACE(enabled ? "enabled" : "disabled");
    CefPdfPrintSettings settings;
    settings.page_width = 148000;  // A5
    settings.page_height = 210000;
    settings.header_footer_enabled = enabled;
    settings.header_footer_title = "Account statement";
    settings.header_footer_url = "https://bank.test/statement";
    CefRefPtr<PdfDone> done(new PdfDone());
    const std::string path = dir_.File(enabled ? "with.pdf" : "without.pdf");
    browser->GetHost()->PrintToPDF(path, settings, done.get());
    ASSERT_TRUE(WaitUntil([&] { return done->finished; }));
    ASSERT_TRUE(done->ok);
    const PdfFacts pdf = ReadPdf(path);
    ASSERT_EQ(pdf.pages, 3);
    EXPECT_NEAR(pdf.width, MmToPoints(148), 1.0);
    EXPECT_NEAR(pdf.height, MmToPoints(210), 1.0);
    for (int i = 0; i < 3; ++i) {
      const std::string& text = pdf.texts[i];
      const std::string number = std::to_string(i + 1) + "/3";
      EXPECT_NE(text.find("body " + std::to_string(i + 1)), std::string::npos) << text;
      // The title and URL in the settings appear on every page when enabled and are absent when
      // disabled.
      EXPECT_EQ(text.find("Account statement") != std::string::npos, enabled) << text;
      EXPECT_EQ(text.find("https://bank.test/statement") != std::string::npos, enabled) << text;
      // The page number closes the footer, the last line of the page.
      EXPECT_EQ(text.rfind(number) != std::string::npos && text.rfind(number) + number.size() >= text.size() - 1,
                enabled)
          << text;
    }
  }
}

TEST_F(BrowserTest, PrintToPdfLandscapeSwapsThePage) {
  CefRefPtr<CefBrowser> browser = Create("data:text/html,<p>wide</p>");
  ASSERT_TRUE(WaitForLoadEnd());
  CefPdfPrintSettings settings;  // A4 by default
  // Default A4 turned landscape: about 841.9 by 595.3 pt, so width and height swap against
  // portrait.
  settings.landscape = 1;
  CefRefPtr<PdfDone> done(new PdfDone());
  const std::string path = dir_.File("wide.pdf");
  browser->GetHost()->PrintToPDF(path, settings, done.get());
  ASSERT_TRUE(WaitUntil([&] { return done->finished; }));
  ASSERT_TRUE(done->ok);
  const PdfFacts pdf = ReadPdf(path);
  EXPECT_EQ(pdf.pages, 1);
  EXPECT_NEAR(pdf.width, MmToPoints(297), 1.0);
  EXPECT_NEAR(pdf.height, MmToPoints(210), 1.0);
}

TEST_F(BrowserTest, PrintToPdfOfAClosedBrowserFails) {
  CefRefPtr<CefBrowser> browser = Create("data:text/html,<p>x</p>");
  ASSERT_TRUE(WaitForLoadEnd());
  browser->GetHost()->CloseBrowser(true);
  ASSERT_TRUE(WaitUntil([&] { return client_->closed == 1; }));
  CefRefPtr<PdfDone> done(new PdfDone());
  // The callback still fires after the browser is closed, reporting failure, and no file is
  // written.
  browser->GetHost()->PrintToPDF(dir_.File("none.pdf"), CefPdfPrintSettings(), done.get());
  ASSERT_TRUE(WaitUntil([&] { return done->finished; }));
  EXPECT_FALSE(done->ok);
  EXPECT_FALSE(testing_support::FileExists(dir_.File("none.pdf")));
}

TEST_F(BrowserTest, DownloadLandsWhereTheHandlerChose) {
  TestServer server;
  ASSERT_TRUE(cef_add_trusted_ca_file(server.CaFile()));
  TestServer::Reply file;
  file.contentType = "application/octet-stream";
  file.headers = {{"Content-Disposition", "attachment; filename=\"report.bin\""}, {"Connection", "close"}};
  // 256 KiB sent in 32 KiB chunks arrives in eight pieces. The last progress value must equal the
  // full 262144 bytes.
  file.body = std::string(256 * 1024, 'x');
  file.chunkSize = 32 * 1024;
  server.Set("GET", "/report", file);
  server.Set("GET", "/", Html("<p>page</p>"));
  // A non-empty downloadPath makes the client continue the download to that path.
  client_->downloadPath = dir_.File("chosen.bin");
  CefRefPtr<CefBrowser> browser = Create(server.Url("/"));
  ASSERT_TRUE(WaitForLoadEnd());
  browser->GetHost()->StartDownload(server.Url("/report"));
  // Waiting for either outcome lets a cancellation end the wait at once instead of timing out.
  ASSERT_TRUE(WaitUntil([&] { return client_->downloadComplete || client_->downloadCanceled; }));
  EXPECT_TRUE(client_->downloadComplete);
  EXPECT_EQ(client_->suggestedName, "report.bin");
  EXPECT_EQ(client_->downloadedTo, client_->downloadPath);
  EXPECT_EQ(testing_support::ReadFile(client_->downloadPath), file.body);
  ASSERT_FALSE(client_->downloadProgress.empty());
  EXPECT_EQ(client_->downloadProgress.back(), static_cast<int64_t>(file.body.size()));
}

TEST_F(BrowserTest, DownloadWithoutAnAnswerIsCancelled) {
  TestServer server;
  ASSERT_TRUE(cef_add_trusted_ca_file(server.CaFile()));
  TestServer::Reply file;
  file.contentType = "application/octet-stream";
  file.body = "data";
  server.Set("GET", "/file", file);
  server.Set("GET", "/", Html("<p>page</p>"));
  CefRefPtr<CefBrowser> browser = Create(server.Url("/"));
  ASSERT_TRUE(WaitForLoadEnd());
  // Without a Content-Disposition, the suggested name "file" is taken from the URL path.
  browser->GetHost()->StartDownload(server.Url("/file"));  // downloadPath empty: no Continue
  ASSERT_TRUE(WaitUntil([&] { return client_->downloadCanceled; }));
  EXPECT_FALSE(client_->downloadComplete);
  EXPECT_EQ(client_->suggestedName, "file");  // it was asked, not refused by the network
}

// The save dialog that a download handler asks for. Only its cancel is
// driven here: GTK's save chooser confirms an accepted name with checks of
// its own that never complete in the tests' sandbox (no session bus).
TEST_F(BrowserTest, DownloadSaveDialogOffersTheHandlersNameAndCancelStopsTheDownload) {
  TestServer server;
  ASSERT_TRUE(cef_add_trusted_ca_file(server.CaFile()));
  TestServer::Reply file;
  file.contentType = "application/octet-stream";
  file.headers = {{"Connection", "close"}};
  file.body = "statement";
  server.Set("GET", "/file", file);
  // The page comes from the server first: its certificate, issued by an
  // added CA, is then accepted for the download too.
  server.Set("GET", "/", Html("<p>page</p>"));
  client_->downloadPath = dir_.File("offered.bin");
  // downloadAsks makes the client request the save dialog, offering downloadPath's file name.
  client_->downloadAsks = true;
  CefRefPtr<CefBrowser> browser = Create(server.Url("/"));
  ASSERT_TRUE(WaitForLoadEnd());
  // The dialog is named after the window it saves for.
  GtkWidget* view = win32::GetWindowWidget(browser->GetHost()->GetWindowHandle());
  // The title is set on the view's toplevel, and the dialog's title is then expected to equal it.
  gtk_window_set_title(GTK_WINDOW(gtk_widget_get_toplevel(view)), "Talvern企业网银");
  std::string offered;
  std::string title;
  // The callback answers only file choosers and passes on other windows. It records the offered
  // name and title before cancelling, since the dialog goes away with the response.
  WhenWindowShown([&](GtkWindow* window) {
    if (!GTK_IS_FILE_CHOOSER_DIALOG(window)) return false;
    gchar* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(window));
    offered = name ? name : "";
    title = gtk_window_get_title(window) ? gtk_window_get_title(window) : "";
    g_free(name);
    gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_CANCEL);
    return true;
  });
  browser->GetHost()->StartDownload(server.Url("/file"));
  ASSERT_TRUE(WaitUntil([&] { return client_->downloadComplete || client_->downloadCanceled; }));
  EXPECT_EQ(offered, "offered.bin");
  EXPECT_EQ(title, "Talvern企业网银");
  EXPECT_TRUE(client_->downloadCanceled);
  // A cancel from the dialog leaves no file at the offered path.
  EXPECT_FALSE(testing_support::FileExists(dir_.File("offered.bin")));
}

// A download that is the first request to its host: its certificate, issued
// by an added CA, was never allowed by a page load.
TEST_F(BrowserTest, DownloadFromAFreshHostUnderAnAddedCaLands) {
  struct Case {
    const char* name;
    bool byNavigation;  // else StartDownload from a page of no host
  };
  const Case cases[] = {{"started by the host", false}, {"a navigation that becomes one", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestServer server;
    // Each case uses a new server with its own CA, so no earlier page load has touched that
    // certificate.
    ASSERT_TRUE(cef_add_trusted_ca_file(server.CaFile()));
    TestServer::Reply file;
    file.contentType = "application/octet-stream";
    file.headers = {{"Content-Disposition", "attachment; filename=\"statement.bin\""}, {"Connection", "close"}};
    file.body = std::string(128 * 1024, 's');
    file.chunkSize = 16 * 1024;
    server.Set("GET", "/statement", file);
    client_ = new RecordingClient();
    client_->downloadPath = dir_.File(std::string(c.name) + ".bin");
    if (c.byNavigation) {
      // Navigating straight to the attachment URL turns the navigation into a download, with no
      // page load before it.
      Create(server.Url("/statement"));
    } else {
      CefRefPtr<CefBrowser> browser = Create("data:text/html,<p>no host</p>");
      ASSERT_TRUE(WaitForLoadEnd());
      browser->GetHost()->StartDownload(server.Url("/statement"));
    }
    ASSERT_TRUE(WaitUntil([&] { return client_->downloadComplete || client_->downloadCanceled; }));
    EXPECT_TRUE(client_->downloadComplete);
    EXPECT_FALSE(client_->downloadCanceled);
    EXPECT_EQ(client_->suggestedName, "statement.bin");
    EXPECT_EQ(client_->downloadedTo, client_->downloadPath);
    // Compared inside EXPECT_TRUE so that a mismatch does not print the two 128 KiB bodies.
    EXPECT_TRUE(testing_support::ReadFile(client_->downloadPath) == file.body);
    ASSERT_FALSE(client_->downloadProgress.empty());
    EXPECT_EQ(client_->downloadProgress.back(), static_cast<int64_t>(file.body.size()));
  }
}

// Certificates that no added CA vouches for in full: the download fails and
// is reported, before the handler is asked for a destination.
TEST_F(BrowserTest, DownloadWithACertificateNoAddedCaVouchesForFails) {
  struct Case {
    const char* name;
    testing_support::LeafOptions leaf;
    bool addCa;
  };
  const Case cases[] = {
      {"self-signed", {.selfSigned = true}, false},
      {"expired under an added CA", {.expired = true}, true},
      {"another host's under an added CA", {.hosts = {"bank.example"}}, true},
  };
  // A CA of another server is added, so the check against added CAs runs.
  TestServer other;
  ASSERT_TRUE(cef_add_trusted_ca_file(other.CaFile()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestServer server(TestServer::Options{.certificate = c.leaf});
    // The self-signed case adds no CA at all. The other two add their own CA, leaving only the
    // leaf's expiry or host name wrong.
    if (c.addCa) {
      ASSERT_TRUE(cef_add_trusted_ca_file(server.CaFile()));
    }
    TestServer::Reply file;
    file.contentType = "application/octet-stream";
    file.body = "secret";
    server.Set("GET", "/file", file);
    client_ = new RecordingClient();
    client_->downloadPath = dir_.File(std::string(c.name) + ".bin");
    CefRefPtr<CefBrowser> browser = Create("data:text/html,<p>no host</p>");
    ASSERT_TRUE(WaitForLoadEnd());
    browser->GetHost()->StartDownload(server.Url("/file"));
    ASSERT_TRUE(WaitUntil([&] { return client_->downloadComplete || client_->downloadCanceled; }));
    EXPECT_TRUE(client_->downloadCanceled);
    EXPECT_FALSE(client_->downloadComplete);
    // An empty suggested name shows the handler was never asked for a destination.
    EXPECT_EQ(client_->suggestedName, "");
    // No file is written at the path the handler would have chosen.
    EXPECT_FALSE(testing_support::FileExists(client_->downloadPath));
  }
}

TEST_F(BrowserTest, BeforeBrowseCanCancelANavigation) {
  TestServer server;
  ASSERT_TRUE(cef_add_trusted_ca_file(server.CaFile()));
  server.Set("GET", "/", Html("<title>start</title>"));
  server.Set("GET", "/blocked", Html("<title>blocked</title>"));
  TestServer::Reply redirect = Html("");
  redirect.status = 302;
  redirect.headers.push_back({"Location", "/blocked"});
  server.Set("GET", "/moved", redirect);
  // The recording client cancels any navigation to this path in its before-browse callback.
  client_->refuseNavigationTo = "/blocked";
  CefRefPtr<CefBrowser> browser = Create(server.Url("/"));
  ASSERT_TRUE(WaitForLoadEnd());
  ASSERT_FALSE(client_->navigations.empty());
  EXPECT_EQ(client_->navigations[0].url, server.Url("/"));
  // The first page's own navigation passes through the same callback, marked as not a redirect.
  EXPECT_FALSE(client_->navigations[0].redirect);

  struct Case {
    const char* name;
    std::string script;
    bool redirect;  // how the refused navigation arrives
  };
  const Case cases[] = {
      {"by the page", "location.href = '/blocked'; 1", false},
      {"by a redirect", "location.href = '/moved'; 1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared per case, so back() refers to this case's navigations.
    client_->navigations.clear();
    Evaluate(browser, c.script);
    ASSERT_TRUE(WaitUntil(
        [&] { return !client_->navigations.empty() && client_->navigations.back().url == server.Url("/blocked"); }));
    // The redirect flag distinguishes a script navigation to "/blocked" from one reached through
    // the 302 at "/moved".
    EXPECT_EQ(client_->navigations.back().redirect, c.redirect);
    // The web view's own loading state is read here, since a cancelled navigation produces no load
    // end to wait on.
    ASSERT_TRUE(WaitUntil([&] {
      return !webkit_web_view_is_loading(
          WEBKIT_WEB_VIEW(win32::GetWindowWidget(browser->GetHost()->GetWindowHandle())));
    }));
    // The original page stays in place after the cancellation.
    EXPECT_EQ(Evaluate(browser, "document.title"), "start");
  }
  // The cancel happens before any request leaves: the server sees "/moved" but never "/blocked".
  for (const auto& request : server.Requests()) EXPECT_NE(request.path, "/blocked");
}

// Print() is the engine's print dialog: a test answers it as the user would,
// with the "Print to File" printer and a file of the sandbox.
TEST_F(BrowserTest, PrintOpensThePrintDialogThatPrintsWhatTheUserChose) {
  CefRefPtr<CefBrowser> browser = Create("data:text/html,<p>printed by the user</p>");
  ASSERT_TRUE(WaitForLoadEnd());
  const std::string path = dir_.File("printed.pdf");
  bool answered = false;
  WhenWindowShown([&](GtkWindow* window) {
    if (!GTK_IS_PRINT_UNIX_DIALOG(window)) return false;
    auto* dialog = GTK_PRINT_UNIX_DIALOG(window);
    GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(dialog);
    // Until "Print to File" is selected, settings naming that printer, PDF output and the sandbox
    // path are pushed into the dialog.
    if (!printer || std::string(gtk_printer_get_name(printer)) != "Print to File") {
      GtkPrintSettings* settings = gtk_print_settings_new();
      gtk_print_settings_set_printer(settings, "Print to File");
      gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
      gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
      gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
      g_free(uri);
      gtk_print_unix_dialog_set_settings(dialog, settings);
      g_object_unref(settings);
      return false;  // again once the printer is listed and chosen
    }
    // The flag is set only when the dialog is confirmed with the file printer selected.
    answered = true;
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    return true;
  });
  browser->GetHost()->Print();
  // ReadPdf reports zero pages until the printed file is complete, so this polls until a one-page
  // PDF exists.
  ASSERT_TRUE(WaitUntil([&] { return answered && ReadPdf(path).pages == 1; }));
  EXPECT_NE(ReadPdf(path).texts[0].find("printed by the user"), std::string::npos);
}

TEST_F(BrowserTest, CookieSetBeforeTheFirstPageGoesWithItsRequest) {
  TestServer server;
  ASSERT_TRUE(cef_add_trusted_ca_file(server.CaFile()));
  server.Set("GET", "/", Html("<p>page</p>"));
  CefCookie cookie;
  cookie.name = "session";
  cookie.value = "abc123";
  CefRefPtr<CefCookieManager> manager = CefCookieManager::GetGlobalManager(nullptr);
  ASSERT_TRUE(manager);
  // With a null callback the cookie is set without notification. The test relies on it being in
  // place before the first request goes out.
  ASSERT_TRUE(manager->SetCookie(server.Url("/"), cookie, nullptr));
  Create(server.Url("/"));
  ASSERT_TRUE(WaitForLoadEnd());
  const auto requests = server.Requests();
  ASSERT_FALSE(requests.empty());
  // Only the first request is checked: it must carry the cookie set before any page existed.
  auto header = requests[0].headers.find("Cookie");
  ASSERT_NE(header, requests[0].headers.end());
  // A substring check, since the header may also hold other cookies.
  EXPECT_NE(header->second.find("session=abc123"), std::string::npos);
}

TEST_F(BrowserTest, VisitUrlCookiesSeesWhatWasSet) {
  class Collect : public CefCookieVisitor {
   public:
    bool Visit(const CefCookie& cookie, int count, int total, bool&) override {
      names.insert(cookie.name.ToString() + "=" + cookie.value.ToString());
      // count is zero-based, so count + 1 == total marks the last cookie. For three cookies, last
      // becomes true at count 2.
      last = count + 1 == total;
      // Returning true asks to keep visiting the rest.
      return true;
    }
    std::set<std::string> names;
    bool last = false;
    IMPLEMENT_REFCOUNTING(Collect);
  };
  class Done : public CefSetCookieCallback {
   public:
    // Each successful set adds one, so three sets that all succeed bring ok to 3.
    void OnComplete(bool success) override { ok += success; }
    int ok = 0;
    IMPLEMENT_REFCOUNTING(Done);
  };
  CefRefPtr<CefCookieManager> manager = CefCookieManager::GetGlobalManager(nullptr);
  CefRefPtr<Done> done(new Done());
  for (const char* name : {"a", "b", "c"}) {
    CefCookie cookie;
    cookie.name = name;
    cookie.value = "1";
    ASSERT_TRUE(manager->SetCookie("https://visit.test/", cookie, done.get()));
  }
  ASSERT_TRUE(WaitUntil([&] { return done->ok == 3; }));
  CefRefPtr<Collect> visitor(new Collect());
  // true includes HttpOnly cookies in the visit.
  ASSERT_TRUE(manager->VisitUrlCookies("https://visit.test/", true, visitor.get()));
  ASSERT_TRUE(WaitUntil([&] { return visitor->last; }));
  EXPECT_EQ(visitor->names, (std::set<std::string>{"a=1", "b=1", "c=1"}));
}

TEST_F(BrowserTest, ZoomLevelOneShowsThePageLarger) {
  CefRefPtr<CefBrowser> browser = Create("data:text/html,<body style='margin:0'><div>zoom</div></body>");
  ASSERT_TRUE(WaitForLoadEnd());
  const double before = std::stod(Evaluate(browser, "window.innerWidth"));
  // The level is read back at once, but the layout change is polled for below.
  browser->GetHost()->SetZoomLevel(1.0);
  EXPECT_NEAR(browser->GetHost()->GetZoomLevel(), 1.0, 1e-9);
  ASSERT_TRUE(WaitUntil([&] { return std::stod(Evaluate(browser, "window.innerWidth")) < before; }));
  const double after = std::stod(Evaluate(browser, "window.innerWidth"));
  // Zoom level 1 scales the page by about 1.2, so the CSS viewport narrows by that factor. A
  // 640-pixel-wide viewport would report about 533.
  EXPECT_NEAR(before / after, 1.2, 0.02);
}

TEST_F(BrowserTest, ExecuteJavaScriptRunsInThePage) {
  CefRefPtr<CefBrowser> browser = Create("data:text/html,<title>before</title>");
  ASSERT_TRUE(WaitForLoadEnd());
  browser->GetMainFrame()->ExecuteJavaScript("document.title = 'after';", "test.js", 0);
  // The title change reaches the client through its title callback.
  ASSERT_TRUE(WaitUntil([&] { return !client_->titles.empty() && client_->titles.back() == "after"; }));
}

TEST_F(BrowserTest, LocalPathLoadsAsAFile) {
  const std::string path = dir_.File("page.html");
  testing_support::WriteFile(path, "<title>local</title>");
  // A bare filesystem path is loaded as a file URL.
  CefRefPtr<CefBrowser> browser = Create(path);
  ASSERT_TRUE(WaitForLoadEnd());
  EXPECT_EQ(Evaluate(browser, "document.title"), "local");
  EXPECT_EQ(browser->GetMainFrame()->GetURL().ToString(), "file://" + path);
}

// Web processes of WebKit among this process's descendants.
int WebProcesses() {
  int count = 0;
  const pid_t self = getpid();
  DIR* proc = opendir("/proc");
  // Non-numeric names such as "self" make atoi return 0 and are skipped.
  while (dirent* entry = readdir(proc)) {
    const int pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    // Walk up the parents: the web process may sit under a sandbox launcher.
    bool ours = false;
    std::string comm;
    // The walk stops at pid 1, after 8 steps, or when a stat file vanishes because its process
    // exited during the scan.
    for (int p = pid, depth = 0; p > 1 && depth < 8; ++depth) {
      std::ifstream stat("/proc/" + std::to_string(p) + "/stat");
      std::string line;
      if (!std::getline(stat, line)) break;
      // The name sits between the first "(" and the last ")"; rfind keeps a ")" inside the name
      // from cutting it short.
      const auto open = line.find('('), close = line.rfind(')');
      if (depth == 0) comm = line.substr(open + 1, close - open - 1);
      // The parent pid follows ") S ": close + 4 skips the bracket, the space, the one-letter
      // state and the next space.
      p = std::atoi(line.c_str() + close + 4);
      if (p == self) {
        ours = true;
        break;
      }
    }
    // A prefix test against the kernel's comm field, which holds at most 15 characters of the
    // name.
    if (ours && comm.rfind("WebKitWebProces", 0) == 0) ++count;
  }
  closedir(proc);
  return count;
}

TEST_F(BrowserTest, CloseBrowserLeavesNoWebProcess) {
  CefRefPtr<CefBrowser> browser = Create("data:text/html,<p>bye</p>");
  ASSERT_TRUE(WaitForLoadEnd());
  ASSERT_GE(WebProcesses(), 1);
  const win32::HWND view = browser->GetHost()->GetWindowHandle();
  ASSERT_TRUE(win32::IsWindow(view));
  // An unforced close. The client's close count, the cleared handle and the destroyed window then
  // show it completed.
  browser->GetHost()->CloseBrowser(false);
  ASSERT_TRUE(WaitUntil([&] { return client_->closed == 1; }));
  EXPECT_EQ(browser->GetHost()->GetWindowHandle(), nullptr);
  EXPECT_FALSE(win32::IsWindow(view));
  // Web processes can exit some time after the browser closes, so their count is polled until it
  // reaches zero.
  EXPECT_TRUE(WaitUntil([] { return WebProcesses() == 0; }));
}

}  // namespace
}  // namespace cef_test
