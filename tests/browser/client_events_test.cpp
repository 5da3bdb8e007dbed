// The client's own handling of a browser's downloads, right-click menu and
// keys, with real pages on a loopback server and a stand-in main window:
// a download goes to Documents through the save dialog (answered as a user
// would) and is announced when complete; a preview lands in the data folder
// under a name that replaces nothing, read-only, recorded, and is opened by
// the desktop's program (a script of the test) only for the listed types;
// the menu offers a reload and the developer tools only when the shipped
// settings say so.
#include <gtk/gtk.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "browser/cef_browser_event_handler.h"
#include "browser/context_menu.h"
#include "browser/download_target.h"
#include "browser/main_window.h"
#include "core/logger.h"
#include "core/paths.h"
#include "platform/cef/browser_fixture.h"
#include "platform/cef/html_reply.h"
#include "protocol/print_result.h"
#include "protocol/js_message_dispatch.h"
#include "support/client_exe_folder.h"
#include "support/file_chooser_watch.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "win32/code_page.h"
#include "win32/message_loop.h"
#include "win32/window.h"

namespace {

using namespace std::chrono_literals;
using cef_test::Evaluate;
using cef_test::WaitUntil;
using testing_support::ReadFile;
using testing_support::TestServer;
using testing_support::WriteFile;

// A visible top-level window that the client takes for the main window: its
// browsers go into it, and what is posted to it is noted.
class StandInMainWindow : public IMainWindow {
 public:
  StandInMainWindow() {
    hwnd_ = win32::CreateWindowExW(0, L"events", win32::WS_POPUP | win32::WS_VISIBLE, 40, 40, 700, 500, nullptr,
                                   [this](win32::HWND, win32::UINT m, win32::WPARAM w, win32::LPARAM l) {
                                     if (m == WM_JS_DOWNLOADCOMPLETE.id && l) {
                                       completed.push_back(*win32::TakeLParam<std::string>(l));
                                     } else if (m == WM_JS_PRINTRESULT.id) {
                                       printResults.push_back(w);
                                     } else if (m >= win32::WM_APP) {
                                       others.push_back(m);
                                     }
                                     return win32::LRESULT{0};
                                   });
  }
  ~StandInMainWindow() override { win32::DestroyWindow(hwnd_); }

  win32::HWND GetMainWindowHandle() const override { return hwnd_; }
  void BindMainTab(win32::HWND) override {}
  void BindNewTab(win32::HWND) override {}
  bool AdoptNewWindowBrowser(win32::HWND) override { return false; }
  void CloseTab(win32::HWND) override {}
  void OnMainFrameError() override {}
  CefRefPtr<CefBrowser> GetCurrentBrowser() override { return nullptr; }
  void ZoomBrowser(CefRefPtr<CefBrowser>, double) override {}

  std::vector<std::string> completed;       // WM_JS_DOWNLOADCOMPLETE paths
  std::vector<win32::WPARAM> printResults;  // WM_JS_PRINTRESULT codes
  std::vector<win32::UINT> others;          // any other WM_APP message

 private:
  win32::HWND hwnd_ = nullptr;
};

std::string Page(const std::string& body) { return "<!DOCTYPE html><html><body>" + body + "</body></html>"; }

class ClientEventsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new TestServer(TestServer::Options{.scheme = TestServer::Scheme::Http});
    for (const char* name : {"report.pdf", "data.bin", "Set.ini", "notes.txt", "statement.pdf"}) {
      TestServer::Reply reply;
      reply.contentType = "application/octet-stream";
      reply.headers = {{"Content-Disposition", std::string("attachment; filename=\"") + name + "\""}};
      reply.body = std::string("downloaded ") + name;
      server_->Set("GET", std::string("/files/") + name, reply);
    }
    server_->Set("GET", "/first", cef_test::Html(Page("<p>first</p>")));
    TestServer::Reply large;
    large.contentType = "application/octet-stream";
    large.headers = {{"Content-Disposition", "attachment; filename=\"large.pdf\""}};
    large.body = std::string(1 << 20, 'L');
    server_->Set("GET", "/files/large.pdf", large);
    // Its first part, and then nothing until the server ends.
    TestServer::Reply cut = large;
    cut.headers = {{"Content-Disposition", "attachment; filename=\"cut.pdf\""}};
    cut.chunked = true;
    cut.stallAfterFirstChunk = true;
    server_->Set("GET", "/files/cut.pdf", cut);
  }
  static void TearDownTestSuite() { delete server_; }

  void SetUp() override {
    // The desktop's opener is a script that notes each file it was given.
    opened_ = bin_.File("opened.txt");
    const std::string opener = bin_.File("xdg-open");
    WriteFile(opener, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened_ + "'\n");
    chmod(opener.c_str(), 0755);
    path_ = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (bin_.path() + ":" + path_).c_str(), 1);
  }
  void TearDown() override {
    if (client_) {
      client_->CloseAllBrowsers();
      WaitUntil([&] { return client_->GetBrowsers().empty(); });
      client_->DetachMainWindow();
    }
    setenv("PATH", path_.c_str(), 1);
  }

  // The client with the shipped settings `shipped`, showing `path`.
  CefRefPtr<CefBrowser> Open(const std::string& shipped, const std::string& path) {
    exe_.emplace(shipped);
    client_ = new CCefBrowserEventHandler(&main_);
    CefWindowInfo info;
    info.SetAsChild(main_.GetMainWindowHandle(), CefRect{0, 0, 640, 460});
    CefBrowserHost::CreateBrowser(info, client_.get(), server_->Url(path), CefBrowserSettings(), nullptr);
    CefRefPtr<CefBrowser> browser;
    EXPECT_TRUE(WaitUntil([&] {
      const auto browsers = client_->GetBrowsers();
      if (!browsers.empty()) browser = browsers.front();
      return browser && Evaluate(browser, "document.readyState") == "complete";
    }));
    return browser;
  }
  // The files the desktop's opener was given.
  std::string Opened() const { return std::filesystem::exists(opened_) ? ReadFile(opened_) : ""; }
  static std::string DataFolder() { return win32::WideToUtf8(GetAppDataPath()); }
  static std::string Record() {
    const std::string settings = ReadFile(DataFolder() + "Set.ini");
    const std::size_t at = settings.find("FileNames=");
    return at == std::string::npos ? "" : settings.substr(at + 10, settings.find_first_of("\r\n", at) - at - 10);
  }
  void Download(CefRefPtr<CefBrowser> browser, const std::string& name) {
    browser->GetHost()->StartDownload(server_->Url("/files/" + name));
  }

  static TestServer* server_;
  testing_support::TempDir bin_;
  std::string opened_;
  std::string path_;
  StandInMainWindow main_;
  std::optional<testing_support::ClientExeFolder> exe_;
  CefRefPtr<CCefBrowserEventHandler> client_;
};

TestServer* ClientEventsTest::server_ = nullptr;

TEST_F(ClientEventsTest, ADownloadGoesToDocumentsThroughTheSaveDialogAndIsAnnounced) {
  CefRefPtr<CefBrowser> browser = Open("", "/first");
  const std::string documents = win32::WideToUtf8(GetDocumentsFolder());
  ASSERT_FALSE(documents.empty());
  // The user keeps the folder and changes the name.
  testing_support::ChooserWatch chooser(documents, "kept.pdf");
  Download(browser, "report.pdf");
  ASSERT_TRUE(WaitUntil([&] { return !main_.completed.empty(); }));
  EXPECT_TRUE(chooser.answered);
  EXPECT_EQ(chooser.offeredName, "report.pdf");
  EXPECT_EQ(main_.completed, std::vector<std::string>{documents + "kept.pdf"});
  EXPECT_EQ(ReadFile(documents + "kept.pdf"), "downloaded report.pdf");
  // Progress on the way told the main window nothing; nothing was opened
  // or recorded.
  EXPECT_TRUE(main_.others.empty());
  EXPECT_EQ(Opened(), "");
  EXPECT_EQ(Record().find("kept.pdf"), std::string::npos);
}

TEST_F(ClientEventsTest, APreviewOpensOnlyListedTypesAndServesOneDownload) {
  CefRefPtr<CefBrowser> browser = Open("", "/first");
  const std::string folder = DataFolder();
  std::filesystem::remove(folder + "statement.pdf");
  std::filesystem::remove(folder + "data.bin");

  client_->Modes().previewFile = true;
  Download(browser, "statement.pdf");
  ASSERT_TRUE(WaitUntil([&] { return Opened() == folder + "statement.pdf\n"; })) << Opened();
  EXPECT_EQ(ReadFile(folder + "statement.pdf"), "downloaded statement.pdf");
  struct stat st {};
  ASSERT_EQ(stat((folder + "statement.pdf").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u) << "a preview stays read-only";
  EXPECT_FALSE(client_->Modes().previewFile) << "the mode serves one download";
  EXPECT_TRUE(main_.completed.empty()) << "a preview is not announced";

  // Not a listed type: saved and recorded, not opened.
  client_->Modes().previewFile = true;
  Download(browser, "data.bin");
  // Recorded as it starts; the mode ends with the whole file.
  ASSERT_TRUE(WaitUntil([&] { return !client_->Modes().previewFile; }));
  EXPECT_EQ(ReadFile(folder + "data.bin"), "downloaded data.bin");
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(Opened(), folder + "statement.pdf\n");
  EXPECT_EQ(Record(), "|statement.pdf|data.bin");

  // The list is the shipped setting's.
  exe_.reset();
  exe_.emplace("[Downloads]\nPreviewOpenTypes=BIN|txt\n");
  std::filesystem::remove(folder + "data.bin");
  client_->Modes().previewFile = true;
  Download(browser, "data.bin");
  ASSERT_TRUE(WaitUntil([&] { return Opened().find("data.bin") != std::string::npos; })) << Opened();
  EXPECT_EQ(Record(), "|statement.pdf|data.bin") << "a name is recorded once";
}

TEST_F(ClientEventsTest, APreviewNeverReplacesAFileOfTheClientOrOneItDidNotRecord) {
  CefRefPtr<CefBrowser> browser = Open("", "/first");
  const std::string folder = DataFolder();
  WriteFile(folder + "Set.ini", "[Options]\r\nLanguage=1\r\n");
  WriteFile(folder + "notes.txt", "the user's own notes");
  for (const char* stale : {"Set (1).ini", "notes (1).txt"}) std::filesystem::remove(folder + stale);

  // One after the other, so that the record's order is known.
  client_->Modes().previewFile = true;
  Download(browser, "Set.ini");
  ASSERT_TRUE(WaitUntil([&] { return !client_->Modes().previewFile; }));
  client_->Modes().previewFile = true;
  Download(browser, "notes.txt");
  ASSERT_TRUE(WaitUntil([&] { return Opened().find("notes (1).txt") != std::string::npos; })) << Opened();
  ASSERT_TRUE(WaitUntil([&] { return Record().find("notes (1).txt") != std::string::npos; })) << Record();
  EXPECT_EQ(ReadFile(folder + "Set (1).ini"), "downloaded Set.ini");
  EXPECT_EQ(ReadFile(folder + "notes (1).txt"), "downloaded notes.txt");
  EXPECT_EQ(ReadFile(folder + "notes.txt"), "the user's own notes");
  const std::string settings = ReadFile(folder + "Set.ini");
  EXPECT_NE(settings.find("Language=1"), std::string::npos) << settings;
  EXPECT_EQ(settings.find("downloaded"), std::string::npos) << settings;
  // Only the names it really landed under are recorded, for deletion at exit.
  EXPECT_EQ(Record(), "|Set (1).ini|notes (1).txt");
  EXPECT_EQ(Opened(), folder + "notes (1).txt\n") << "ini is not a type that opens";
  DeletePreviewFiles();
  EXPECT_FALSE(std::filesystem::exists(folder + "notes (1).txt"));
  EXPECT_TRUE(std::filesystem::exists(folder + "notes.txt"));
}

// A preview is recorded for deletion when it starts: one cut short (the
// process killed) leaves the file empty under its name and the engine's
// partial file beside it, and the clean-up the next start runs finds both.
TEST_F(ClientEventsTest, APreviewIsRecordedWhenItStartsSoThatACutOneIsCleanedUp) {
  CefRefPtr<CefBrowser> browser = Open("", "/first");
  const std::string folder = DataFolder();
  const std::string partial = folder + "cut.pdf" + win32::WideToUtf8(kPartialDownloadSuffix);
  client_->Modes().previewFile = true;
  Download(browser, "cut.pdf");
  ASSERT_TRUE(
      WaitUntil([&] { return std::filesystem::exists(partial) && std::filesystem::exists(folder + "cut.pdf"); }));
  EXPECT_EQ(Record(), "|cut.pdf");
  DeletePreviewFiles();
  EXPECT_FALSE(std::filesystem::exists(folder + "cut.pdf"));
  EXPECT_FALSE(std::filesystem::exists(partial));
  EXPECT_EQ(Record(), "");
  // The download ends with the server's answer, without a file.
  server_->ReleaseStalls();
  EXPECT_TRUE(WaitUntil([&] { return !main_.printResults.empty() || !client_->Modes().previewFile; }));
  std::filesystem::remove(folder + "cut.pdf");
  std::filesystem::remove(partial);
}

// A preview that finds no room left in the data folder is told with the box
// of a print whose file did not come, and logged. The folder is a small
// file system of the test's own for the while (mounting takes root).
TEST_F(ClientEventsTest, APreviewWithNoRoomLeftIsToldAndLogged) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system takes root";
  CefRefPtr<CefBrowser> browser = Open("", "/first");
  const std::string folder = DataFolder();
  testing_support::TempDir logDir;
  InitLogger(logDir.wpath(), L"testlog_client", LOGINFO);
  struct Unmount {
    std::string at;
    bool mounted = false;
    ~Unmount() {
      if (mounted) umount2(at.c_str(), MNT_DETACH);
      ShutdownLogger();
    }
  } unmount{folder};
  unmount.mounted = mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k,mode=0700") == 0;
  if (!unmount.mounted) GTEST_SKIP() << "no small file system here: " << std::strerror(errno);

  client_->Modes().previewFile = true;
  Download(browser, "large.pdf");
  ASSERT_TRUE(WaitUntil([&] { return !main_.printResults.empty(); }));
  EXPECT_EQ(main_.printResults, std::vector<win32::WPARAM>{PRINT_RESULT_DOWNFILE_FAIL});
  EXPECT_EQ(Opened(), "");
  FlushDeferredLog();
  std::string log;
  for (const auto& entry : std::filesystem::directory_iterator(logDir.path())) log += ReadFile(entry.path());
  EXPECT_NE(log.find("no room for the preview large.pdf"), std::string::npos) << log;
}

// The menu WebKit would have shown, kept instead of shown.
struct ShownMenu {
  WebKitContextMenu* menu = nullptr;
  ~ShownMenu() { Reset(); }
  void Reset() {
    if (menu) g_object_unref(menu);
    menu = nullptr;
  }
  void Watch(CefRefPtr<CefBrowser> browser) {
    g_signal_connect(win32::GetWindowWidget(browser->GetHost()->GetWindowHandle()), "context-menu",
                     G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* shown, GdkEvent*, WebKitHitTestResult*,
                                    ShownMenu* self) -> gboolean {
                       self->Reset();
                       self->menu = WEBKIT_CONTEXT_MENU(g_object_ref(shown));
                       return TRUE;
                     }),
                     this);
  }
  void Choose(guint index) const {
    g_action_activate(webkit_context_menu_item_get_gaction(webkit_context_menu_get_item_at_position(menu, index)),
                      nullptr);
  }
};

TEST_F(ClientEventsTest, TheMenuIsEmptyUnlessTheShippedSettingsSwitchTheToolsOn) {
  for (const char* shipped : {"", "[Test]\nShowDevTool=FALSE\n"}) {
    SCOPED_TRACE(shipped);
    CefRefPtr<CefBrowser> browser = Open(shipped, "/first");
    ShownMenu shown;
    shown.Watch(browser);
    cef_test::SendButtonPress(browser, 200, 200, 3);
    WaitUntil([] { return false; }, 300);
    EXPECT_EQ(shown.menu, nullptr);
    TearDown();
    client_ = nullptr;
  }
}

TEST_F(ClientEventsTest, TheMenuReloadsAndShowsAndClosesTheTools) {
  CefRefPtr<CefBrowser> browser = Open("[Test]\nShowDevTool=true\n", "/first");
  ShownMenu shown;
  shown.Watch(browser);
  cef_test::SendButtonPress(browser, 200, 200, 3);
  ASSERT_TRUE(WaitUntil([&] { return shown.menu != nullptr; }));
  ASSERT_EQ(webkit_context_menu_get_n_items(shown.menu), 2u);
  EXPECT_FALSE(g_bDevToolShown);

  // "&Fresh" loads the page again: what the page held is gone.
  Evaluate(browser, "window.marker = 'before'");
  shown.Choose(0);
  ASSERT_TRUE(WaitUntil([&] { return Evaluate(browser, "String(window.marker)") == "undefined"; }));

  // "&DevTools" shows the tools, and the next menu has them checked; chosen
  // again, they close.
  WebKitWebInspector* inspector =
      webkit_web_view_get_inspector(WEBKIT_WEB_VIEW(win32::GetWindowWidget(browser->GetHost()->GetWindowHandle())));
  shown.Reset();
  cef_test::SendButtonPress(browser, 200, 200, 3);
  ASSERT_TRUE(WaitUntil([&] { return shown.menu != nullptr; }));
  shown.Choose(1);
  ASSERT_TRUE(WaitUntil([&] { return webkit_web_inspector_get_web_view(inspector) != nullptr; }));
  EXPECT_TRUE(g_bDevToolShown);
  shown.Reset();
  cef_test::SendButtonPress(browser, 200, 200, 3);
  ASSERT_TRUE(WaitUntil([&] { return shown.menu != nullptr; }));
  WebKitContextMenuItem* tools = webkit_context_menu_get_item_at_position(shown.menu, 1);
  GVariant* state = g_action_get_state(webkit_context_menu_item_get_gaction(tools));
  ASSERT_NE(state, nullptr);
  EXPECT_TRUE(g_variant_get_boolean(state)) << "checked while shown";
  g_variant_unref(state);
  shown.Choose(1);
  ASSERT_TRUE(WaitUntil([&] { return webkit_web_inspector_get_web_view(inspector) == nullptr; }));
  EXPECT_FALSE(g_bDevToolShown);
}

}  // namespace
