// The browser host's print to PDF with real browsers: nothing without a
// popup to render from; asks that come while the popup loads make one PDF
// once it has loaded; new settings render at once, one rendering at a time,
// each PDF whole in its place when it is delivered; a popup that closed is
// not rendered from; a no-view page is printed only once the printer runs.
#include "browser/page_printing.h"

#include <poppler.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/cef/browser_fixture.h"
#include "platform/cef/html_reply.h"
#include "support/test_server.h"
#include "win32/code_page.h"

namespace {

using cef_test::Html;
using cef_test::WaitUntil;
using testing_support::TestServer;

struct Delivered {
  int viewer = 0;
  bool showInViewer = false;
  bool ok = false;
  int pages = 0;
  bool landscape = false;
};

// The PDF as poppler reads it at the time of delivery.
Delivered ReadPdf(const std::wstring& path) {
  Delivered read;
  gchar* uri = g_filename_to_uri(win32::NativePath(path).c_str(), nullptr, nullptr);
  PopplerDocument* document = uri ? poppler_document_new_from_file(uri, nullptr, nullptr) : nullptr;
  g_free(uri);
  if (!document) return read;
  read.pages = poppler_document_get_n_pages(document);
  if (read.pages > 0) {
    PopplerPage* page = poppler_document_get_page(document, 0);
    double width = 0, height = 0;
    poppler_page_get_size(page, &width, &height);
    read.landscape = width > height;
    g_object_unref(page);
  }
  g_object_unref(document);
  return read;
}

class RecordingDelivery : public CPagePrinting::Delivery {
 public:
  void OnPdfWritten(CefRefPtr<CefBrowser> viewer, bool showInViewer, const std::wstring& path) override {
    Delivered d = ReadPdf(path);
    d.viewer = viewer ? viewer->GetIdentifier() : 0;
    d.showInViewer = showInViewer;
    d.ok = true;
    delivered.push_back(d);
  }
  void OnPdfFailed() override { delivered.push_back({}); }
  std::vector<Delivered> delivered;
};

class PagePrintingTest : public cef_test::BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    TestServer::Options options;
    options.scheme = TestServer::Scheme::Http;
    server_ = std::make_unique<TestServer>(options);
    server_->Set("GET", "/page", Html("<p>the page</p>"));
    server_->Set("GET", "/document", Html("<p>one</p><p style='page-break-before:always'>two</p>"));
    printing_ = new CPagePrinting(&delivery_, win32::Utf8ToWideLossy(dir_.File("output.pdf")));
    caller_ = Open(server_->Url("/page"));
    source_ = Open(server_->Url("/document"));
  }
  void TearDown() override {
    printing_->Detach();
    printing_ = nullptr;
    caller_ = nullptr;
    source_ = nullptr;
    BrowserTest::TearDown();
    server_.reset();
  }
  CefRefPtr<CefBrowser> Open(const std::string& url) {
    const int loads = client_->loadEnds;
    CefRefPtr<CefBrowser> browser = Create(url);
    EXPECT_TRUE(WaitForLoadEnd(loads + 1)) << url;
    return browser;
  }
  // Runs the loop a while for what must not happen.
  void Settle(int ms = 1500) {
    WaitUntil([] { return false; }, ms);
  }

  std::unique_ptr<TestServer> server_;
  RecordingDelivery delivery_;
  CefRefPtr<CPagePrinting> printing_;
  CefRefPtr<CefBrowser> caller_;
  CefRefPtr<CefBrowser> source_;
};

TEST_F(PagePrintingTest, WithoutAPopupNothingIsRendered) {
  printing_->RequestPdf(caller_);
  printing_->SourceLoaded();
  EXPECT_FALSE(printing_->Rendering());
  Settle();
  EXPECT_TRUE(delivery_.delivered.empty());
}

TEST_F(PagePrintingTest, AsksWhileThePopupLoadsMakeOnePdfOnceItLoaded) {
  printing_->SetSource(source_);
  printing_->RequestPdf(caller_);
  printing_->RequestPdf(caller_);
  Settle(500);
  EXPECT_FALSE(printing_->Rendering());
  EXPECT_TRUE(delivery_.delivered.empty());
  printing_->SourceLoaded();
  ASSERT_TRUE(WaitUntil([&] { return !delivery_.delivered.empty(); }, 30000));
  Settle();
  ASSERT_EQ(delivery_.delivered.size(), 1u);
  const Delivered& pdf = delivery_.delivered.front();
  EXPECT_TRUE(pdf.ok);
  EXPECT_EQ(pdf.viewer, caller_->GetIdentifier());
  EXPECT_FALSE(pdf.showInViewer);
  EXPECT_EQ(pdf.pages, 2);
}

// Two new settings in quick succession: the second rendering starts only
// after the first one's PDF was delivered whole, and ends with its layout.
TEST_F(PagePrintingTest, NewSettingsRenderOneAtATimeEachPdfWhole) {
  printing_->SetSource(source_);
  printing_->SourceLoaded();
  CefPdfPrintSettings portrait;
  CefPdfPrintSettings landscape;
  landscape.landscape = 1;
  printing_->StartPrintToPDF(caller_, portrait, true);
  EXPECT_TRUE(printing_->Rendering());
  printing_->StartPrintToPDF(caller_, landscape, true);
  ASSERT_TRUE(WaitUntil([&] { return delivery_.delivered.size() == 2; }, 30000));
  for (const Delivered& pdf : delivery_.delivered) {
    EXPECT_TRUE(pdf.ok);
    EXPECT_TRUE(pdf.showInViewer);
    EXPECT_EQ(pdf.pages, 2);
  }
  EXPECT_FALSE(delivery_.delivered[0].landscape);
  EXPECT_TRUE(delivery_.delivered[1].landscape);
  EXPECT_FALSE(std::filesystem::exists(dir_.File("output.pdf.part.pdf")));
}

// New settings while the next page's popup still loads render from it once
// its page has come, never from a view without a page.
TEST_F(PagePrintingTest, NewSettingsWaitForAPopupStillLoading) {
  printing_->SetSource(source_);
  printing_->SourceLoaded();
  printing_->SetSource(Open(server_->Url("/document")));
  printing_->StartPrintToPDF(caller_, CefPdfPrintSettings(), true);
  EXPECT_FALSE(printing_->Rendering());
  printing_->SourceLoaded();
  EXPECT_TRUE(printing_->Rendering());
  ASSERT_TRUE(WaitUntil([&] { return delivery_.delivered.size() == 1; }, 30000));
  EXPECT_EQ(delivery_.delivered.front().pages, 2);
}

TEST_F(PagePrintingTest, APopupThatClosedIsNotRenderedFrom) {
  printing_->SetSource(source_);
  printing_->RequestPdf(caller_);
  printing_->BrowserClosed(source_);
  printing_->SourceLoaded();
  EXPECT_FALSE(printing_->Rendering());
  Settle();
  EXPECT_TRUE(delivery_.delivered.empty());
}

// Each preview opens a popup of its own: the one before closes, unless a
// rendering still uses it.
TEST_F(PagePrintingTest, ANewPopupClosesTheOneBeforeOnceNoRenderingUsesIt) {
  CefRefPtr<CefBrowser> second = Open(server_->Url("/document"));
  printing_->SetSource(source_);
  printing_->SourceLoaded();
  printing_->StartPrintToPDF(caller_, CefPdfPrintSettings(), true);
  ASSERT_TRUE(printing_->Rendering());
  printing_->SetSource(second);
  Settle(500);
  EXPECT_EQ(client_->closed, 0);
  ASSERT_TRUE(WaitUntil([&] { return delivery_.delivered.size() == 1; }, 30000));
  CefRefPtr<CefBrowser> third = Open(server_->Url("/document"));
  printing_->SetSource(third);
  EXPECT_TRUE(WaitUntil([&] { return client_->closed == 1; }));
  EXPECT_EQ(second->GetHost()->GetWindowHandle(), nullptr);
  EXPECT_NE(source_->GetHost()->GetWindowHandle(), nullptr);
}

// The print dialog of a no-view page comes only once the page asked for the
// printer; a page that came before is printed then.
TEST_F(PagePrintingTest, ANoViewPageIsPrintedOnceThePrinterRuns) {
  int dialogs = 0;
  cef_test::WhenWindowShown([&](GtkWindow* window) {
    if (!GTK_IS_DIALOG(window)) return false;
    ++dialogs;
    gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_CANCEL);
    return true;
  });
  printing_->NoViewPageLoaded(source_);
  Settle(1000);
  EXPECT_EQ(dialogs, 0);
  printing_->StartNoViewPrinter();
  EXPECT_TRUE(WaitUntil([&] { return dialogs == 1; }, 15000));
}

}  // namespace
