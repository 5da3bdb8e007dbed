// The pages' printing through the main window, with real pages, the real
// QnApp, a print server of the test's own and poppler reading back what was
// written: a page asks for a preview, its popup becomes output.pdf, the
// preview window shows it in the engine's PDF viewer, print makes a job on
// the print server's queue, save writes the file the dialog was answered
// with, a new layout makes a new PDF; a PDF the engine could not write is
// result 5 and shows nothing; each result's text reaches the prompt box;
// a no-view print prints the popup's own page.
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <poppler.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/browser_wnd.h"
#include "cef/browser/browser_view.h"
#include "cef/browser/cef_browser_host.h"
#include "dui/bind_control_ui.h"
#include "app/msg_wnd.h"
#include "bridge/render_process_setup.h"
#include "cef/cef_app.h"
#include "core/language_table.h"
#include "core/logger.h"
#include "dui/combo_ui.h"
#include "dui/paint_manager_ui.h"
#include "dui/ui_automation.h"
#include "platform/cef/browser_fixture.h"
#include "platform/cef/html_reply.h"
#include "printing/dui_print.h"
#include "printing/print_preview_settings.h"
#include "protocol/print_result.h"
#include "protocol/js_message_dispatch.h"
#include "protocol/js_messages.h"
#include "support/client_exe_folder.h"
#include "support/cups_server.h"
#include "support/file_chooser_watch.h"
#include "support/pdf_pages.h"
#include "support/xtest_keyboard.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "win32/code_page.h"
#include "win32/message_loop.h"
#include "win32/window.h"
#include "main_window_test_support.h"

namespace {

using cef_test::Evaluate;
using cef_test::Html;
using cef_test::WaitUntil;
using testing_support::CupsServer;
using testing_support::PdfPage;
using testing_support::TestServer;

constexpr wchar_t kTitle[] = L"Talvern企业网银";
constexpr int kLongWaitMs = 30000;

// Three A4 pages, each headed by its number, and a black block that shows
// where a page landed.
const std::string kDocument =
    "<title>Statement</title><style>@page{size:A4}div{height:200px}div+div{page-break-before:always}"
    "b{display:block;width:200px;height:200px;background:#000}</style>"
    "<div><b></b>statement page one</div><div>statement page two</div><div>statement page three</div>";

// A login page as the bank's are: it asks to be shown once it loaded, and
// its password field is a protected one that tells its length as it fills.
constexpr char kLoginPage[] = R"(<title>Login</title><p>log in</p><input id="pwd" type="password"><script>
var lengths = [];
var field = QniProtect.initinput('pwd', {'max-length': '20', 'accept-regexp': '.*'});
field.OnDegree(function(e) { lengths.push(e.event.length); });
var input = document.getElementById('pwd');
input.addEventListener('focus', function() { field.setFocus(); });
input.addEventListener('blur', function() { field.killFocus(); });
QnApp.ShowMainPage();
</script>)";

// A page that, once loaded, asks for the main window: shown, maximised,
// minimised, its page loaded again.
constexpr char kRestlessPage[] = R"(<title>Restless</title><p>the account overview</p><script>
QnApp.ShowMainPage(); QnApp.MaxOrRestore(); QnApp.Minimize(); QnApp.Fresh();
</script>)";

std::string PdfText(const std::string& path) {
  std::string text;
  const auto document = testing_support::OpenPdf(path);
  if (!document) return text;
  for (int i = 0; i < poppler_document_get_n_pages(document.get()); ++i) {
    PopplerPage* page = poppler_document_get_page(document.get(), i);
    gchar* pageText = poppler_page_get_text(page);
    text += pageText ? pageText : "";
    text += "\f";
    g_free(pageText);
    g_object_unref(page);
  }
  return text;
}

// What the screen shows of the window, as a user sees it (the engine's view
// draws itself only onto the screen); null when it is not on screen.
GdkPixbuf* ScreenOfWindow(win32::HWND hwnd) {
  GtkWidget* widget = win32::GetWindowContainer(hwnd);
  GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr;
  if (!window) return nullptr;
  dui::PumpEvents();
  return gdk_pixbuf_get_from_window(window, 0, 0, gdk_window_get_width(window), gdk_window_get_height(window));
}

bool ScreenOfWindowToPng(win32::HWND hwnd, const std::string& path) {
  GdkPixbuf* pixels = ScreenOfWindow(hwnd);
  if (!pixels) return false;
  const bool saved = gdk_pixbuf_save(pixels, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(pixels);
  return saved;
}

// Whether the preview's area (left of the window's settings, below its
// caption) shows a dark block of at least 40 x 40 pixels.
bool ScreenShowsDarkBlock(win32::HWND hwnd) {
  GdkPixbuf* pixels = ScreenOfWindow(hwnd);
  if (!pixels) return false;
  const int stride = gdk_pixbuf_get_rowstride(pixels);
  const int channels = gdk_pixbuf_get_n_channels(pixels);
  const guchar* data = gdk_pixbuf_get_pixels(pixels);
  auto dark = [&](int x, int y) {
    const guchar* p = data + y * stride + x * channels;
    return p[0] < 64 && p[1] < 64 && p[2] < 64;
  };
  const int width = gdk_pixbuf_get_width(pixels) * 3 / 4;
  const int height = gdk_pixbuf_get_height(pixels);
  auto white = [&](int x, int y) {
    const guchar* p = data + y * stride + x * channels;
    return p[0] > 240 && p[1] > 240 && p[2] > 240;
  };
  // A window not drawn yet is black all over: the page around the block
  // must be white.
  bool found = false;
  int samples = 0, whites = 0;
  for (int y = 60; y + 40 < height; y += 10) {
    for (int x = 0; x + 40 < width; x += 10) {
      ++samples;
      whites += white(x, y) ? 1 : 0;
      found =
          found || (dark(x, y) && dark(x + 39, y) && dark(x, y + 39) && dark(x + 39, y + 39) && dark(x + 20, y + 20));
    }
  }
  g_object_unref(pixels);
  return found && whites * 2 > samples;
}

bool Landscape(const std::vector<PdfPage>& pages) {
  return !pages.empty() && pages.front().width > pages.front().height;
}

// Answers the next print dialog as a user would: once it offers the printer
// named `printer` as its choice, Print. Main thread.
class PrintDialogWatch {
 public:
  explicit PrintDialogWatch(std::string printer) : printer_(std::move(printer)) {
    source_ = g_timeout_add(50, &PrintDialogWatch::Look, this);
  }
  ~PrintDialogWatch() {
    if (source_ != 0) g_source_remove(source_);
  }
  PrintDialogWatch(const PrintDialogWatch&) = delete;
  PrintDialogWatch& operator=(const PrintDialogWatch&) = delete;

  bool answered = false;
  std::string chosen;

 private:
  static gboolean Look(gpointer data) {
    auto* self = static_cast<PrintDialogWatch*>(data);
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
      GtkWidget* widget = GTK_WIDGET(item->data);
      if (!GTK_IS_PRINT_UNIX_DIALOG(widget) || !gtk_widget_get_visible(widget)) continue;
      GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(GTK_PRINT_UNIX_DIALOG(widget));
      if (printer == nullptr) break;  // the printers are still being found
      self->chosen = gtk_printer_get_name(printer);
      if (self->chosen != self->printer_) break;
      gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_OK);
      self->answered = true;
      self->source_ = 0;
      g_list_free(windows);
      return G_SOURCE_REMOVE;
    }
    g_list_free(windows);
    return G_SOURCE_CONTINUE;
  }

  std::string printer_;
  guint source_ = 0;
};

class BrowserWndPrintTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    TestServer::Options options;
    options.scheme = TestServer::Scheme::Http;
    http_ = new TestServer(options);
    http_->Set("GET", "/main", Html("<title>Main</title><p>the main page</p>"));
    http_->Set("GET", "/statement", Html(kDocument));
    http_->Set("GET", "/receipt",
               Html("<title>Receipt</title><b style='display:block;width:200px;height:200px;"
                    "background:#000'></b><p>the transfer receipt</p>"));
    http_->Set("GET", "/voucher", Html("<title>Voucher</title><p>the payment voucher</p>"));
    http_->Set("GET", "/frame", Html("<p>a frame of the main page</p>"));
    http_->Set("GET", "/login", Html(kLoginPage));
    http_->Set("GET", "/restless", Html(kRestlessPage));
    exeDir_ = new testing_support::ClientExeFolder("[MainSite]\nUrl=" + http_->Url("/main") + "\n");
    PrepareRenderProcesses();
  }
  static void TearDownTestSuite() {
    delete http_;
    delete exeDir_;
  }

  void SetUp() override {
    dui::CPaintManagerUI::m_nMultiLanguage = 0;
    g_pLanguageTable = &languages_;
    cups_ = std::make_unique<CupsServer>();
    window_ = std::make_unique<CBrowserWnd>(win32::Utf8ToWideLossy(http_->Url("/main")));
    ASSERT_NE(window_->Create(nullptr, kTitle, 0x10CF0000, 0x100, 50, 50, 900, 700), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return window_->GetCurrentBrowser() != nullptr; }));
    main_ = window_->GetCurrentBrowser();
    ASSERT_TRUE(WaitUntil([&] { return Evaluate(main_, "typeof QnApp") == "object"; }));
    // The print hosts and the prompt box come with the first show.
    SendJsMessage(window_->GetHWND(), WM_JS_SHOWMAINPAGE);
    std::error_code error;
    std::filesystem::remove_all(PdfPath(), error);
  }

  void TearDown() override {
    main_ = nullptr;
    if (window_ && window_->GetHWND()) {
      if (CDUIPrint* preview = window_->GetPrintPreviewWnd()) {
        WaitUntil([&] { return preview->PrintIdle(); }, kLongWaitMs);
      }
    }
    main_window_test::CloseMainWindow(window_);
    cups_.reset();
    g_pLanguageTable = nullptr;
  }

  std::string PdfPath() const {
    return win32::NativePath(window_ ? window_->GetClientHandler()->PdfPath() : std::wstring());
  }
  CDUIPrint* Preview() const { return window_->GetPrintPreviewWnd(); }
  // What the prompt box says now.
  std::wstring PromptText() const {
    dui::CControlUI* text = window_->GetMsgTipWnd()->FindControl(L"MessageText");
    return text ? text->GetText() : std::wstring();
  }
  // The box's text is marked up for its colour.
  bool WaitForPrompt(const std::wstring& text) {
    return WaitUntil([&] { return PromptText().find(text) != std::wstring::npos; }, kLongWaitMs);
  }
  // Dismisses the notice on screen, so that the next one shows.
  void DismissPrompt() { win32::SendMessageW(window_->GetMsgTipWnd()->GetHWND(), win32::WM_CLOSE, 0, 0); }
  // The page asks for a preview of the statement; true once it is shown.
  bool PreviewStatement(const std::string& path = "/statement") {
    const bool shownBefore = Preview() != nullptr;
    Evaluate(main_, "QnApp.PrintPreView('" + http_->Url(path) + "')");
    // A window shown before is ready with the last PDF until the new one
    // is on its way.
    if (shownBefore && !WaitUntil([&] { return !Preview()->IsPdfReady(); })) return false;
    return WaitUntil([&] { return Preview() != nullptr && Preview()->IsPdfReady(); }, kLongWaitMs);
  }
  void Click(const wchar_t* name) {
    dui::CControlUI* control = Preview()->FindControl(name);
    ASSERT_NE(control, nullptr) << win32::WideToUtf8(name);
    control->Activate();
  }
  void Choose(const wchar_t* combo, int item) {
    auto* control = static_cast<dui::CComboUI*>(Preview()->FindControl(combo));
    ASSERT_NE(control, nullptr) << win32::WideToUtf8(combo);
    control->ChooseItem(item);
  }

  static TestServer* http_;
  static testing_support::ClientExeFolder* exeDir_;
  CLanguageTable languages_;
  std::unique_ptr<CupsServer> cups_;
  std::unique_ptr<CBrowserWnd> window_;
  CefRefPtr<CefBrowser> main_;
};

TestServer* BrowserWndPrintTest::http_ = nullptr;
testing_support::ClientExeFolder* BrowserWndPrintTest::exeDir_ = nullptr;

// The whole road: the page's preview, its PDF of the popup's own page, the
// render of the window with the PDF shown, then print, which makes one job
// of the three pages on the print server's queue and says so.
TEST_F(BrowserWndPrintTest, APreviewedPageIsPrintedOnTheQueue) {
  ASSERT_TRUE(PreviewStatement());
  EXPECT_TRUE(win32::IsWindowVisible(Preview()->GetHWND()));
  const std::vector<PdfPage> pages = testing_support::PdfPageSizes(PdfPath());
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_FALSE(Landscape(pages));
  const std::string text = PdfText(PdfPath());
  EXPECT_NE(text.find("statement page three"), std::string::npos) << text;
  EXPECT_EQ(text.find("the main page"), std::string::npos) << text;

  const std::filesystem::path folder = RIDOR_RENDER_DIR;
  std::filesystem::create_directories(folder);
  const auto render = folder / "PrintPre_pdf.png";
  // The viewer draws the first page's black block on screen.
  EXPECT_TRUE(WaitUntil([&] { return ScreenShowsDarkBlock(Preview()->GetHWND()); }, kLongWaitMs));
  ASSERT_TRUE(ScreenOfWindowToPng(Preview()->GetHWND(), render.string()));
  EXPECT_GT(std::filesystem::file_size(render), 1000u);

  EXPECT_EQ(Preview()->PrinterName(), win32::Utf8ToWideLossy(cups_->QueueName()));
  Click(L"printbtn");
  ASSERT_TRUE(WaitForPrompt(L"打印完成！")) << win32::WideToUtf8(PromptText());
  ASSERT_TRUE(cups_->WaitForJob(cups_->LatestJobId())) << cups_->ErrorLog();
  EXPECT_EQ(testing_support::PdfPageSizes(cups_->OutputFile()).size(), 3u);
}

// A new layout in the preview renders the popup again into the preview's
// own browser; the window is ready again once it is shown.
TEST_F(BrowserWndPrintTest, ANewLayoutMakesANewPdfInThePreview) {
  ASSERT_TRUE(PreviewStatement());
  // The "loading" text, counted each time it is drawn.
  dui::CControlUI* loading = Preview()->FindControl(L"loadmsg");
  ASSERT_NE(loading, nullptr);
  GtkWidget* loadingText = nullptr;
  loading->ForEach([&](dui::CControlUI* c) {
    if (c->GetText().find(L"预览加载中") != std::wstring::npos) loadingText = c->GetWidget();
  });
  ASSERT_NE(loadingText, nullptr);
  int drawn = 0;
  const gulong handler = g_signal_connect(loadingText, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer count) {
                                            ++*static_cast<int*>(count);
                                            return FALSE;
                                          }),
                                          &drawn);
  Choose(kLayoutCombo, 1);
  EXPECT_FALSE(Preview()->IsPdfReady());
  // While it renders, "loading" stands where the preview was.
  EXPECT_TRUE(loading->IsShown());
  auto* bind = static_cast<dui::CBindContorlUI*>(Preview()->FindControl(L"preview"));
  EXPECT_FALSE(bind->IsShown());
  // The preview's browser shrunk to nothing, so the text is what shows.
  GtkWidget* browser = win32::GetWindowWidget(bind->GetHostedWindow());
  ASSERT_NE(browser, nullptr);
  WaitUntil([] { return false; }, 100);
  EXPECT_TRUE(Preview()->IsPdfReady() || !gtk_widget_get_mapped(browser) ||
              gtk_widget_get_allocated_width(browser) <= 1);
  ASSERT_TRUE(WaitUntil([&] { return Preview()->IsPdfReady(); }, kLongWaitMs));
  g_signal_handler_disconnect(loadingText, handler);
  EXPECT_GT(drawn, 0) << "the loading text never reached the screen";
  // Ready, the new PDF shows in the browser again.
  EXPECT_TRUE(WaitUntil([&] { return gtk_widget_get_mapped(browser) && gtk_widget_get_allocated_width(browser) > 1; }));
  EXPECT_TRUE(Landscape(testing_support::PdfPageSizes(PdfPath())));
  Choose(kPaperCombo, 3);  // A3
  ASSERT_TRUE(WaitUntil([&] { return !Preview()->IsPdfReady(); }));
  ASSERT_TRUE(WaitUntil([&] { return Preview()->IsPdfReady(); }, kLongWaitMs));
  const std::vector<PdfPage> pages = testing_support::PdfPageSizes(PdfPath());
  ASSERT_FALSE(pages.empty());
  EXPECT_EQ(pages.front(), (PdfPage{1191, 842}));
}

// A second preview after the window was closed: the window comes back with
// the new page's PDF in its one browser, and the first popup is gone.
TEST_F(BrowserWndPrintTest, ASecondPreviewShowsItsOwnPdfInTheSameWindow) {
  ASSERT_TRUE(PreviewStatement());
  CDUIPrint* first = Preview();
  Click(L"canclebtn");
  ASSERT_TRUE(WaitUntil([&] { return win32::IsWindowVisible(first->GetHWND()) == 0; }));
  ASSERT_TRUE(PreviewStatement("/receipt"));
  EXPECT_EQ(Preview(), first);
  EXPECT_TRUE(win32::IsWindowVisible(Preview()->GetHWND()));
  const std::string text = PdfText(PdfPath());
  EXPECT_NE(text.find("the transfer receipt"), std::string::npos) << text;
  EXPECT_TRUE(WaitUntil([&] { return ScreenShowsDarkBlock(Preview()->GetHWND()); }, kLongWaitMs));
  // The main page, the receipt's popup and the preview's browser.
  EXPECT_TRUE(WaitUntil([&] { return window_->GetClientHandler()->GetBrowsers().size() == 3; }))
      << window_->GetClientHandler()->GetBrowsers().size();
}

// "Save as PDF" with the dialog answered as a user would: the file holds the
// preview's PDF, and the prompt says it was saved.
TEST_F(BrowserWndPrintTest, SaveAsPdfWritesTheChosenFile) {
  ASSERT_TRUE(PreviewStatement());
  Choose(kPrinterCombo, 0);
  ASSERT_EQ(Preview()->PrinterName(), kSaveAsPdfPrinter);
  testing_support::TempDir folder;
  testing_support::ChooserWatch chooser(folder.path(), "saved.pdf");
  Click(L"printbtn");
  ASSERT_TRUE(WaitForPrompt(L"保存成功！")) << win32::WideToUtf8(PromptText());
  EXPECT_TRUE(chooser.answered);
  EXPECT_EQ(testing_support::PdfPageSizes(folder.File("saved.pdf")).size(), 3u);
  EXPECT_EQ(cups_->LatestJobId(), 0);
}

// A PDF that could not be written, by the engine or into its place, shows
// no preview and says the page could not be printed.
TEST_F(BrowserWndPrintTest, AFailedPdfIsResultFiveAndShowsNothing) {
  struct Case {
    const char* what;
    std::string blocked;  // a folder with a file in it where a file must go
  };
  const std::vector<Case> cases = {
      {"the engine's file", PdfPath() + ".part.pdf"},
      {"the PDF's place", PdfPath()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::create_directories(c.blocked);
    testing_support::WriteFile(c.blocked + "/keep", "x");
    Evaluate(main_, "QnApp.PrintPreView('" + http_->Url("/statement") + "')");
    EXPECT_TRUE(WaitForPrompt(L"打印当前页面失败！")) << win32::WideToUtf8(PromptText());
    ASSERT_NE(Preview(), nullptr);
    EXPECT_FALSE(WaitUntil([&] { return Preview()->IsPdfReady(); }, 1500));
    std::error_code error;
    std::filesystem::remove_all(c.blocked, error);
    DismissPrompt();
  }
}

// Every result's text and title reach the prompt box, ours (a failed save)
// included; a number that is no result leaves the box as it was.
TEST_F(BrowserWndPrintTest, EachPrintResultShowsItsText) {
  const std::vector<std::pair<int, std::wstring>> results = {
      {PRINT_RESULT_SAVE_SUCCESS, L"保存成功！"},
      {PRINT_RESULT_UNABLE_SELECT_PRINTER, L"无法选择指定的打印机！"},
      {PRINT_RESULT_GET_PRINTER_INFO_FAILED, L"获取打印机信息失败！"},
      {PRINT_RESULT_PRINTER_INIT_FAILED, L"打印机初始化失败！"},
      {PRINT_RESULT_PRINT_PAGE_FAILED, L"打印当前页面失败！"},
      {PRINT_RESULT_PRINT_COMPLETE, L"打印完成！"},
      {PRINT_RESULT_DOWNFILE_FAIL, L"下载文件失败！"},
      {PRINT_RESULT_FILE_NOT_READY, L"文件尚未准备好！"},
      {PRINT_RESULT_SAVE_FAILED, L"保存失败！"},
  };
  ASSERT_EQ(results.size(), kPrintResultTexts.size());
  for (const auto& [code, text] : results) {
    SCOPED_TRACE(code);
    PostJsMessage(window_->GetHWND(), WM_JS_PRINTRESULT, static_cast<win32::WPARAM>(code));
    EXPECT_TRUE(WaitForPrompt(text)) << win32::WideToUtf8(PromptText());
    DismissPrompt();
  }
  PostJsMessage(window_->GetHWND(), WM_JS_PRINTRESULT, 42);
  WaitUntil([] { return false; }, 300);
  EXPECT_NE(PromptText().find(L"保存失败！"), std::wstring::npos);
}

// A no-view print prints the popup's own page through the print dialog,
// answered as a user would, onto the print server's queue; a frame of the
// main page that finishes loading first is not what is printed.
TEST_F(BrowserWndPrintTest, ANoViewPrintPrintsThePopupsOwnPage) {
  PrintDialogWatch dialog(cups_->QueueName());
  Evaluate(main_, "QnApp.PrintNoView('" + http_->Url("/voucher") +
                      "');var f=document.createElement('iframe');f.src='/frame';document.body.appendChild(f);'';");
  ASSERT_TRUE(WaitUntil([&] { return dialog.answered; }, kLongWaitMs)) << dialog.chosen;
  ASSERT_TRUE(WaitUntil([&] { return cups_->LatestJobId() != 0; }, kLongWaitMs)) << cups_->ErrorLog();
  ASSERT_TRUE(cups_->WaitForJob(cups_->LatestJobId())) << cups_->ErrorLog();
  const std::string text = PdfText(cups_->OutputFile());
  EXPECT_NE(text.find("the payment voucher"), std::string::npos) << text;
  EXPECT_EQ(text.find("main page"), std::string::npos) << text;
}

// A user half-way through the password previews the page: the preview's
// hidden popup loads the same login page, which sets its own field up and
// asks to be shown. Back in the main window the field goes on from where it
// was, and the page keeps hearing its lengths.
TEST_F(BrowserWndPrintTest, APreviewLeavesTheProtectedFieldAsTyped) {
  Evaluate(main_, "location.href = '" + http_->Url("/login") + "'");
  ASSERT_TRUE(WaitUntil([&] { return Evaluate(main_, "typeof field") == "object"; }));
  testing_support::XTestKeyboard keyboard;
  ASSERT_TRUE(keyboard.Prepare(U"ab1cd"));
  ASSERT_TRUE(WaitUntil([&] { return keyboard.KnownToGdk(); }));
  // The user clicks into the main window's field.
  auto focusField = [&] {
    win32::SetForegroundWindow(window_->GetHWND());
    if (!WaitUntil([&] { return win32::GetForegroundWindow() == window_->GetHWND(); })) return false;
    gtk_widget_grab_focus(win32::GetWindowWidget(main_->GetHost()->GetWindowHandle()));
    Evaluate(main_, "input.focus()");
    return WaitUntil([&] { return main_->View()->KeyCapture(); });
  };
  ASSERT_TRUE(focusField());
  auto length = [&] { return Evaluate(main_, "field.getLength()"); };
  for (const char32_t c : std::u32string(U"ab1")) keyboard.Press(c);
  ASSERT_TRUE(WaitUntil([&] { return length() == "3"; })) << length();
  ASSERT_TRUE(WaitUntil([&] { return Evaluate(main_, "lengths[lengths.length - 1]") == "3"; }));

  Evaluate(main_, "QnApp.PrintPreView(location.href)");
  ASSERT_TRUE(WaitUntil([&] { return Preview() != nullptr && Preview()->IsPdfReady(); }, kLongWaitMs));
  EXPECT_NE(PdfText(PdfPath()).find("log in"), std::string::npos);
  const std::filesystem::path folder = RIDOR_RENDER_DIR;
  std::filesystem::create_directories(folder);
  EXPECT_TRUE(ScreenOfWindowToPng(Preview()->GetHWND(), (folder / "PrintPre_login.png").string()));
  Click(L"canclebtn");
  ASSERT_TRUE(WaitUntil([&] { return win32::IsWindowVisible(Preview()->GetHWND()) == 0; }));

  ASSERT_TRUE(focusField());
  EXPECT_EQ(length(), "3");
  keyboard.Press(U'c');
  keyboard.Press(U'd');
  EXPECT_TRUE(WaitUntil([&] { return length() == "5"; })) << length();
  // The page still hears the field: the poll thread reports what it sees at
  // each poll, so two quick keys may come as one event of the last length.
  EXPECT_TRUE(WaitUntil([&] { return Evaluate(main_, "lengths[lengths.length - 1]") == "5"; }))
      << Evaluate(main_, "lengths.join(' ')");
  EXPECT_TRUE(ScreenOfWindowToPng(window_->GetHWND(), (folder / "Main_login_after_preview.png").string()));
}

// A page loaded only to be printed, by a preview or a no-view print, runs
// its start-up script as it would in the main window; its calls on the main
// window are ignored, each with a log line.
TEST_F(BrowserWndPrintTest, APageLoadedToBePrintedLeavesTheMainWindowAlone) {
  testing_support::TempDir logDir;
  InitLogger(logDir.wpath(), L"testlog_client", LOGINFO);
  const auto log = [] { return testing_support::ReadFile(win32::NativePath(g_pFilePolicy->GetCurrentFileName())); };
  const std::string ignored = "ignored from a page loaded to be printed: ";
  const struct {
    const char* road;
    bool preview;
  } roads[] = {{"PrintPreView", true}, {"PrintNoView", false}};
  for (const auto& road : roads) {
    SCOPED_TRACE(road.road);
    Evaluate(main_, "window.mark = 'kept'");
    win32::RECT before;
    win32::GetWindowRect(window_->GetHWND(), &before);
    const std::size_t logged = log().size();
    std::unique_ptr<PrintDialogWatch> dialog;
    if (!road.preview) dialog = std::make_unique<PrintDialogWatch>(cups_->QueueName());
    Evaluate(main_, std::string("QnApp.") + road.road + "('" + http_->Url("/restless") + "')");
    // The page's script ran before its load ended, which the print waits for.
    if (road.preview) {
      ASSERT_TRUE(WaitUntil([&] { return Preview() != nullptr && Preview()->IsPdfReady(); }, kLongWaitMs));
      Click(L"canclebtn");
    } else {
      ASSERT_TRUE(WaitUntil([&] { return dialog->answered; }, kLongWaitMs)) << dialog->chosen;
      ASSERT_TRUE(WaitUntil([&] { return cups_->LatestJobId() != 0; }, kLongWaitMs)) << cups_->ErrorLog();
      ASSERT_TRUE(cups_->WaitForJob(cups_->LatestJobId())) << cups_->ErrorLog();
    }
    const std::string text = log().substr(logged);
    for (const char* call : {"ShowMainPage", "MaxOrRestore", "Minimize", "Fresh"}) {
      EXPECT_NE(text.find(ignored + call), std::string::npos) << call << "\n" << text;
    }
    win32::RECT after;
    win32::GetWindowRect(window_->GetHWND(), &after);
    EXPECT_EQ(win32::IsIconic(window_->GetHWND()), 0);
    EXPECT_EQ(win32::IsZoomed(window_->GetHWND()), 0);
    EXPECT_TRUE(after.left == before.left && after.top == before.top && after.Width() == before.Width() &&
                after.Height() == before.Height());
    EXPECT_EQ(Evaluate(main_, "window.mark"), "kept");
  }
  ShutdownLogger();
}

}  // namespace
