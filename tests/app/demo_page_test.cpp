// The demo front end that tools/run serves, in the main window with the
// client's render-process extension: its page asks the script objects as the
// bank's pages would, and each button's answer reaches the page (or its
// window reaches the screen).
#include <set>
#include <string>

#include "app/browser_wnd.h"
#include "bridge/render_process_setup.h"
#include "core/language_table.h"
#include "printing/dui_print.h"
#include "platform/cef/browser_fixture.h"
#include "support/client_exe_folder.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "win32/code_page.h"
#include "win32/window.h"
#include "main_window_test_support.h"

namespace {

using cef_test::Evaluate;
using cef_test::WaitUntil;
using testing_support::TestServer;

// The titles of this process's shown top-level windows.
std::set<std::string> ShownWindows() {
  std::set<std::string> titles;
  GList* windows = gtk_window_list_toplevels();
  for (GList* it = windows; it; it = it->next) {
    const char* title = gtk_window_get_title(GTK_WINDOW(it->data));
    if (title && gtk_widget_get_visible(GTK_WIDGET(it->data))) titles.insert(title);
  }
  g_list_free(windows);
  return titles;
}

std::string Titles() {
  std::string all;
  for (const std::string& title : ShownWindows()) all += "\"" + title + "\" ";
  return all;
}

// Whether the window manager has given the focus back to a window of this
// process other than a file chooser (none of which is still shown).
bool FocusBackFromChooser() {
  bool chooser = false;
  bool active = false;
  GList* windows = gtk_window_list_toplevels();
  for (GList* it = windows; it; it = it->next) {
    GtkWindow* window = GTK_WINDOW(it->data);
    if (GTK_IS_FILE_CHOOSER_DIALOG(window)) {
      chooser = chooser || gtk_widget_get_visible(GTK_WIDGET(window));
    } else {
      active = active || gtk_window_is_active(window);
    }
  }
  g_list_free(windows);
  return !chooser && active;
}

class DemoPageTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    TestServer::Options options;
    options.scheme = TestServer::Scheme::Http;
    server_ = new TestServer(options);
    const struct {
      const char* path;
      const char* type;
    } files[] = {{"index.html", "text/html"},
                 {"about.html", "text/html"},
                 {"demo.js", "text/javascript"},
                 {"demo.css", "text/css"},
                 {"files/statement.csv", "text/csv"}};
    for (const auto& file : files) {
      TestServer::Reply reply;
      reply.contentType = file.type;
      reply.body = testing_support::ReadFile(std::string(RIDOR_DEMO_DIR) + "/" + file.path);
      server_->Set("GET", std::string("/") + file.path, reply);
    }
    exeDir_ = new testing_support::ClientExeFolder("[MainSite]\nUrl=" + server_->Url("/index.html") + "\n");
    PrepareRenderProcesses();
    // The windows' texts come from the language table, as in the client.
    if (g_pLanguageTable == nullptr) g_pLanguageTable = new CLanguageTable();
  }
  static void TearDownTestSuite() {
    delete server_;
    delete exeDir_;
  }

  void SetUp() override {
    window_ = std::make_unique<CBrowserWnd>(win32::Utf8ToWideLossy(server_->Url("/index.html")));
    ASSERT_NE(window_->Create(nullptr, L"Talvern企业网银", 0x10CF0000, 0x100, 50, 50, 1000, 760), nullptr);
    window_->ShowWindow(true, true);
    ASSERT_TRUE(WaitUntil([&] { return window_->GetCurrentBrowser() != nullptr; }));
    page_ = window_->GetCurrentBrowser();
    // The local answers are in and the page asked for the window.
    ASSERT_TRUE(WaitUntil([&] { return Evaluate(page_, "document.querySelectorAll('#answers tr').length") == "7"; }));
  }
  void TearDown() override {
    page_ = nullptr;
    main_window_test::CloseMainWindow(window_);
  }

  void Click(const std::string& id) { Evaluate(page_, "document.getElementById('" + id + "').click()"); }
  std::string Answer(const std::string& name) {
    return Evaluate(page_, "document.getElementById('answer-" + name + "').textContent");
  }

  static TestServer* server_;
  static testing_support::ClientExeFolder* exeDir_;
  std::unique_ptr<CBrowserWnd> window_;
  CefRefPtr<CefBrowser> page_;
};

TestServer* DemoPageTest::server_ = nullptr;
testing_support::ClientExeFolder* DemoPageTest::exeDir_ = nullptr;

TEST_F(DemoPageTest, EachButtonGetsItsAnswer) {
  EXPECT_EQ(Evaluate(page_, "document.getElementById('bridge').textContent"), "script bridge available");
  for (const std::string call : {"GetVersion", "GetOSVersion", "GetClientSN", "HMAC", "ShowMainPage"}) {
    EXPECT_EQ(Evaluate(page_,
                       "[].some.call(document.querySelectorAll('#answers td'), function(td) {"
                       "  return td.textContent === '" +
                           call + "'; })"),
              "true")
        << call;
  }

  // The print preview of the page, in the client's preview window.
  Click("try-preview");
  EXPECT_EQ(Answer("preview"), "preview asked for " + server_->Url("/index.html"));
  EXPECT_TRUE(WaitUntil([] { return ShownWindows().contains("打印预览"); })) << "no preview window among " << Titles();
  // The window comes forward again when its PDF is ready, taking the focus
  // from any window opened before then (the About window below closes when
  // it loses the focus): the preview is finished first.
  EXPECT_TRUE(WaitUntil([&] {
    const CDUIPrint* preview = window_->GetPrintPreviewWnd();
    return preview != nullptr && preview->IsPdfReady();
  })) << "the preview's PDF did not come";

  // The protected field fills from its soft keyboard; the page learns only
  // the length and strength.
  Click("try-keyboard");
  EXPECT_TRUE(Answer("password").starts_with("soft keyboard ")) << Answer("password");
  Evaluate(page_,
           "var image = document.getElementById('keyboard-image'), box = image.getBoundingClientRect();"
           "for (var cell = 0; cell < 3; ++cell) {"
           "  image.dispatchEvent(new MouseEvent('click', {clientX: box.left + 1 + cell * 40 + 20,"
           "                                               clientY: box.top + 1 + 20}));"
           "}");
  EXPECT_TRUE(WaitUntil([&] {
    const std::string answer = Answer("password");
    return answer.starts_with("length ") && answer != "length 0, strength 0";
  })) << Answer("password");
  EXPECT_EQ(Evaluate(page_, "document.getElementById('pwd').value"), "");

  // The certificate list without a USB key: the client's answer says so.
  Click("try-certificates");
  EXPECT_TRUE(WaitUntil([&] { return Answer("certificates") != "asking the key..."; }));
  EXPECT_EQ(Answer("certificates"), R"(no USB key, no certificates: {"retval":"[]","errorcode":"","errormsg":""})");

  // The download asks where to save the statement. The chooser is answered
  // once it has the focus, as a user answers it.
  std::string offered;
  cef_test::WhenWindowShown([&](GtkWindow* window) {
    if (!GTK_IS_FILE_CHOOSER_DIALOG(window) || !gtk_window_is_active(window)) return false;
    gchar* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(window));
    offered = name ? name : "";
    g_free(name);
    gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_CANCEL);
    return true;
  });
  Click("try-download");
  EXPECT_TRUE(WaitUntil([&] { return !offered.empty(); }));
  EXPECT_EQ(offered, "statement.csv");
  // The About window closes when it loses the focus: it must not open while
  // the window manager has still to hand the chooser's focus back.
  EXPECT_TRUE(WaitUntil(FocusBackFromChooser)) << "the focus did not come back from the chooser";

  // The client's About window.
  Click("try-about");
  EXPECT_EQ(Answer("about"), "About window asked for");
  EXPECT_TRUE(WaitUntil([] { return ShownWindows().contains("关于"); })) << "no About window among " << Titles();
}

// The main window has no frame: the page's own buttons act on it.
TEST_F(DemoPageTest, ThePagesWindowButtonsActOnTheMainWindow) {
  const win32::HWND wnd = window_->GetHWND();
  const bool maximized = win32::IsZoomed(wnd);
  Click("window-maximize");
  EXPECT_TRUE(WaitUntil([&] { return static_cast<bool>(win32::IsZoomed(wnd)) != maximized; }));
  Click("window-maximize");
  EXPECT_TRUE(WaitUntil([&] { return static_cast<bool>(win32::IsZoomed(wnd)) == maximized; }));
  Click("window-minimize");
  EXPECT_TRUE(WaitUntil([&] { return static_cast<bool>(win32::IsIconic(wnd)); }));
  win32::ShowWindow(wnd, win32::SW_RESTORE);
  EXPECT_TRUE(WaitUntil([&] { return !win32::IsIconic(wnd); }));
}

}  // namespace
