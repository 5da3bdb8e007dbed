// The main window's frame and page services with real pages: the skin's
// caption buttons clicked as a user clicks, the first size, the tray icon's
// menu on both tray roads with the language switch, the page's idle watch on
// the test clock with input in the browser view and session locks from a
// logind stand-in, zoom levels, the keys a page asks for and DevTools.
#include <gtk/gtk.h>
#include <httplib.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/app_globals.h"
#include "app/browser_wnd.h"
#include "app/dui_dev_tool.h"
#include "app/idle_timer.h"
#include "bridge/render_process_setup.h"
#include "browser/output_encoding.h"
#include "cef/browser/browser_view.h"
#include "cef/browser/cef_browser_host.h"
#include "core/language_table.h"
#include "dui/ui_automation.h"
#include "protocol/js_message_dispatch.h"
#include "protocol/page_call_keys.h"
#include "platform/cef/browser_fixture.h"
#include "platform/cef/html_reply.h"
#include "support/client_exe_folder.h"
#include "support/private_bus.h"
#include "support/session_lock_stand_in.h"
#include "support/status_notifier_watcher.h"
#include "support/test_server.h"
#include "win32/clock.h"
#include "win32/code_page.h"
#include "win32/message_loop.h"
#include "win32/resource.h"
#include "win32/session_notification.h"
#include "win32/tray.h"
#include "win32/window.h"
#include "main_window_test_support.h"
// Xlib last: its macros (None, Bool, Status...) break the headers above.
#include "platform/win32/fake_xembed_tray.h"
#include "small_window_test_support.h"

namespace {

using namespace std::chrono_literals;
using cef_test::Evaluate;
using cef_test::Html;
using cef_test::WaitUntil;
using testing_support::PrivateBus;
using testing_support::SessionLockStandIn;
using testing_support::TestServer;

constexpr wchar_t kTitle[] = L"Talvern企业网银";

// The main window's skin with the buttons a skin may offer and a label in
// three languages, laid over the shipped one.
constexpr char kButtonSkin[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Window size="1200,800" caption="0,0,0,36" roundcorner="3,3" mininfo="1012,702">
  <VerticalLayout bkcolor="#FFFFFFFF">
    <HorizontalLayout height="36" bkcolor="#FF2F6FB8">
      <Label name="title" text="网银|網銀|Bank"/>
      <Button name="minbtn" width="40" text="-"/>
      <Button name="maxbtn" width="40" text="+"/>
      <Button name="restorebtn" width="40" text="="/>
      <Button name="close" width="40" text="x"/>
    </HorizontalLayout>
    <HorizontalLayout>
      <VerticalLayout name="body"/>
    </HorizontalLayout>
  </VerticalLayout>
</Window>)";
const win32::ResourceEntry kSkinOverlay[] = {
    {L"XML", 132, L"", reinterpret_cast<const unsigned char*>(kButtonSkin), sizeof(kButtonSkin) - 1}};

// Records the keys, the language notices and the nop callbacks it gets.
constexpr char kMainPage[] = R"(<p>main page</p><script>
  window.keys = []; window.langs = [];
  document.addEventListener('keydown', e => window.keys.push('d' + e.keyCode));
  document.addEventListener('keyup', e => window.keys.push('u' + e.keyCode));
  function chooseLangulage(code) { window.langs.push(code); }
</script>)";

class MainFrameTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    TestServer::Options options;
    options.scheme = TestServer::Scheme::Http;
    server_ = new TestServer(options);
    exeDir_ = new testing_support::ClientExeFolder(Settings(""));
    PrepareRenderProcesses();
    server_->Set("GET", "/main", Html(kMainPage));
  }
  static void TearDownTestSuite() {
    delete server_;
    delete exeDir_;
  }
  static std::string Settings(const std::string& more) {
    return "[MainSite]\nUrl=" + server_->Url("/main") + "\n" + more;
  }

  void SetUp() override {
    // Every window hears of session locks from the stand-in, never from the machine.
    systemBus_ = std::make_unique<PrivateBus>("DBUS_SYSTEM_BUS_ADDRESS");
    logind_ = std::make_unique<SessionLockStandIn>(systemBus_->Address(), SessionLockStandIn::Kind::kLogind);
    tables_ = win32::ResourceTableCount();
    // The language table start-up makes.
    languages_ = std::make_unique<CLanguageTable>();
    g_pLanguageTable = languages_.get();
    dui::CPaintManagerUI::m_nMultiLanguage = 0;
  }
  void Open() {
    window_ = std::make_unique<CBrowserWnd>(win32::Utf8ToWideLossy(server_->Url("/main")));
    ASSERT_NE(window_->Create(nullptr, kTitle, 0x10CF0000, 0x100, 50, 50, 900, 700), nullptr);
    window_->ShowWindow(true, true);
    ASSERT_TRUE(WaitUntil([&] { return window_->GetCurrentBrowser() != nullptr; }));
    main_ = window_->GetCurrentBrowser();
    ASSERT_TRUE(WaitUntil([&] { return Evaluate(main_, "typeof QnApp") == "object"; }));
  }
  void OpenAndShow() {
    Open();
    SendJsMessage(window_->GetHWND(), WM_JS_SHOWMAINPAGE);
    ASSERT_TRUE(window_->IsShown());
  }
  void TearDown() override {
    main_ = nullptr;
    main_window_test::CloseMainWindow(window_);
    win32::SetClockForTesting(nullptr);
    win32::TruncateResourceTables(tables_);
    g_pLanguageTable = nullptr;
    languages_.reset();
    logind_.reset();
    systemBus_.reset();
  }

  std::string Keys() { return Evaluate(main_, "window.keys.join(',')"); }
  void FocusTheView() {
    GtkWidget* view = win32::GetWindowWidget(main_->GetHost()->GetWindowHandle());
    win32::SetForegroundWindow(window_->GetHWND());
    ASSERT_TRUE(WaitUntil([&] { return win32::GetForegroundWindow() == window_->GetHWND(); }));
    gtk_widget_grab_focus(view);
  }

  static TestServer* server_;
  static testing_support::ClientExeFolder* exeDir_;
  std::unique_ptr<PrivateBus> systemBus_;
  std::unique_ptr<SessionLockStandIn> logind_;
  std::size_t tables_ = 0;
  std::unique_ptr<CLanguageTable> languages_;
  std::unique_ptr<CBrowserWnd> window_;
  CefRefPtr<CefBrowser> main_;
};

TestServer* MainFrameTest::server_ = nullptr;
testing_support::ClientExeFolder* MainFrameTest::exeDir_ = nullptr;

// --- the idle watch and session locks ---------------------------------

class IdleWatchTest : public MainFrameTest {
 protected:
  void SetUp() override {
    MainFrameTest::SetUp();
    win32::SetClockForTesting(&clock_);
    Open();
    Evaluate(main_, "window.nops = 0; QnApp.SetNopCallback(3, function() { window.nops++; })");
    ASSERT_TRUE(WaitUntil([&] { return window_->GetIdleTimer()->IsRunning(); }));
  }
  void Tick() {
    clock_.Advance(std::chrono::milliseconds(CIdleTimer::kTickMs));
    const unsigned before = window_->GetIdleTimer()->IdleSeconds();
    WaitUntil([&] { return window_->GetIdleTimer()->IdleSeconds() != before || !window_->GetIdleTimer()->IsRunning(); },
              2000);
  }
  int Nops() { return std::stoi(Evaluate(main_, "window.nops")); }
  // The rest of an input (a key's release, the pointer's last moves) comes
  // in before the clock moves on.
  static void Settle() {
    WaitUntil([] { return false; }, 250);
  }

  win32::TestClock clock_;
};

TEST_F(IdleWatchTest, TheLimitReachedCallsThePageOnceAndStopsTheWatch) {
  Tick();
  Tick();
  EXPECT_EQ(window_->GetIdleTimer()->IdleSeconds(), 2u);
  EXPECT_EQ(Nops(), 0);
  Tick();
  EXPECT_TRUE(WaitUntil([&] { return Nops() == 1; }));
  EXPECT_FALSE(window_->GetIdleTimer()->IsRunning());
  // Armed again without input in between: the count goes on, so the next tick fires.
  Evaluate(main_, "QnApp.SetNopCallback(3, function() { window.nops++; })");
  ASSERT_TRUE(WaitUntil([&] { return window_->GetIdleTimer()->IsRunning(); }));
  Tick();
  EXPECT_TRUE(WaitUntil([&] { return Nops() == 2; }));
}

TEST_F(IdleWatchTest, InputInTheBrowserViewStartsTheCountAgain) {
  GtkWidget* view = win32::GetWindowWidget(main_->GetHost()->GetWindowHandle());
  ASSERT_NE(view, nullptr);
  struct Case {
    const char* what;
    std::function<void()> input;
  } cases[] = {
      {"a key typed into the view",
       [&] {
         FocusTheView();
         Display* display = XOpenDisplay(nullptr);
         const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
         XTestFakeKeyEvent(display, shift, True, CurrentTime);
         XTestFakeKeyEvent(display, shift, False, CurrentTime);
         XCloseDisplay(display);
       }},
      {"the pointer moved over the view",
       [&] {
         int x = 0, y = 0;
         gdk_window_get_origin(gtk_widget_get_window(view), &x, &y);
         GtkAllocation a;
         gtk_widget_get_allocation(view, &a);
         small_window_test::ClickAt(x + a.x + a.width / 2 + 7, y + a.y + a.height / 2 + 5);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.input();
    ASSERT_TRUE(WaitUntil([&] { return window_->GetIdleTimer()->IdleSeconds() == 0; }));
    Settle();
    Tick();
    Tick();
    ASSERT_EQ(window_->GetIdleTimer()->IdleSeconds(), 2u);
    c.input();
    EXPECT_TRUE(WaitUntil([&] { return window_->GetIdleTimer()->IdleSeconds() == 0; }));
    Settle();
    Tick();
    Tick();
    EXPECT_EQ(Nops(), 0) << "two idle seconds after the input";
    EXPECT_TRUE(window_->GetIdleTimer()->IsRunning());
    Tick();
    EXPECT_TRUE(WaitUntil([&] { return Nops() == 1; }))
        << window_->GetIdleTimer()->IdleSeconds() << " " << window_->GetIdleTimer()->IsRunning();
    // Armed again for the next case.
    Evaluate(main_, "window.nops = 0; QnApp.SetNopCallback(3, function() { window.nops++; })");
    ASSERT_TRUE(WaitUntil([&] { return window_->GetIdleTimer()->IsRunning(); }));
  }
}

TEST_F(IdleWatchTest, ASessionLockCallsThePageAtOnceAndAnUnlockDoesNothing) {
  ASSERT_TRUE(WaitUntil([] { return win32::IsWatchingSessionLock(); }));
  logind_->SendLock();
  EXPECT_TRUE(WaitUntil([&] { return Nops() == 1; }));
  EXPECT_FALSE(window_->GetIdleTimer()->IsRunning());
  logind_->SendUnlock();
  // The limit stays: a second lock calls the page again, timer or not.
  logind_->SendLock();
  EXPECT_TRUE(WaitUntil([&] { return Nops() == 2; }));
  EXPECT_FALSE(window_->GetIdleTimer()->IsRunning());
}

TEST_F(MainFrameTest, ASessionLockBeforeThePageArmedTheWatchDoesNothing) {
  Open();
  Evaluate(main_, "window.nops = 0");
  ASSERT_TRUE(WaitUntil([] { return win32::IsWatchingSessionLock(); }));
  logind_->SendLock();
  WaitUntil([] { return false; }, 300);
  EXPECT_EQ(Evaluate(main_, "window.nops"), "0");
  EXPECT_FALSE(window_->GetIdleTimer()->IsRunning());
}

// --- the frame -------------------------------------------------------------

TEST_F(MainFrameTest, CaptionButtonsMinimiseMaximiseRestoreAndClose) {
  win32::RegisterResources(kSkinOverlay);
  OpenAndShow();
  const win32::HWND hwnd = window_->GetHWND();
  auto click = [&](const wchar_t* name) {
    dui::CControlUI* button = window_->FindControl(name);
    ASSERT_NE(button, nullptr) << win32::WideToUtf8(name);
    small_window_test::ClickOn(*window_, button);
  };
  click(L"maxbtn");
  EXPECT_TRUE(WaitUntil([&] { return win32::IsZoomed(hwnd) != 0; }));
  // The maximised window's place and size have come: the button is where it is drawn.
  ASSERT_TRUE(WaitUntil([&] {
    win32::RECT rect;
    win32::GetWindowRect(hwnd, &rect);
    return rect.Width() == win32::GetWorkArea().Width();
  }));
  click(L"restorebtn");
  EXPECT_TRUE(WaitUntil([&] { return win32::IsZoomed(hwnd) == 0; }));
  ASSERT_TRUE(WaitUntil([&] {
    win32::RECT rect;
    win32::GetWindowRect(hwnd, &rect);
    return rect.Width() < win32::GetWorkArea().Width();
  }));
  click(L"minbtn");
  EXPECT_TRUE(WaitUntil([&] { return win32::IsIconic(hwnd) != 0; }));
  win32::ShowWindow(hwnd, win32::SW_RESTORE);
  ASSERT_TRUE(WaitUntil([&] { return win32::IsIconic(hwnd) == 0; }));
  // Without [WindowSet] CloseToTray the close button ends the window: its
  // browsers close and it goes.
  click(L"close");
  EXPECT_TRUE(WaitUntil([&] { return window_->GetHWND() == nullptr; }));
  EXPECT_TRUE(WaitUntil([&] { return window_->GetClientHandler()->GetBrowsers().empty(); }));
}

TEST_F(MainFrameTest, SystemCommandsWaitForTheFirstShow) {
  Open();
  const win32::HWND hwnd = window_->GetHWND();
  win32::SendMessageW(hwnd, win32::WM_SYSCOMMAND, win32::SC_MAXIMIZE, 0);
  win32::SendMessageW(hwnd, win32::WM_SYSCOMMAND, win32::SC_CLOSE, 0);
  WaitUntil([] { return false; }, 200);
  EXPECT_FALSE(win32::IsZoomed(hwnd));
  ASSERT_TRUE(win32::IsWindow(hwnd)) << "a close before the first show is dropped";
  SendJsMessage(hwnd, WM_JS_SHOWMAINPAGE);
  win32::SendMessageW(hwnd, win32::WM_SYSCOMMAND, win32::SC_MAXIMIZE, 0);
  EXPECT_TRUE(WaitUntil([&] { return win32::IsZoomed(hwnd) != 0; }));
  win32::SendMessageW(hwnd, win32::WM_SYSCOMMAND, win32::SC_CLOSE, 0);
  EXPECT_TRUE(WaitUntil([&] { return window_->GetHWND() == nullptr; }));
}

TEST_F(MainFrameTest, TheFirstShowFitsTheWorkAreaAndKeepsTheMinimumSize) {
  const win32::RECT work = win32::GetWorkArea();
  struct Case {
    int width, height;  // configured
    int wantWidth, wantHeight;
  } cases[] = {
      {1100, 750, 1100, 750},
      {work.Width() + 400, work.Height() + 300, work.Width(), work.Height()},
      {600, 400, 1012, 702},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    testing_support::WriteFile(exeDir_->File("Set.ini"), Settings("[WindowSize]\nWidth=" + std::to_string(c.width) +
                                                                  "\nHeight=" + std::to_string(c.height) + "\n"));
    OpenAndShow();
    win32::RECT rect{};
    EXPECT_TRUE(WaitUntil(
        [&] {
          win32::GetWindowRect(window_->GetHWND(), &rect);
          return rect.Width() == c.wantWidth && rect.Height() == c.wantHeight;
        },
        3000))
        << rect.Width() << "x" << rect.Height();
    EXPECT_GE(rect.left, work.left);
    EXPECT_GE(rect.top, work.top);
    EXPECT_EQ(rect.left - work.left, std::max(0, (work.Width() - c.wantWidth) / 2));
    TearDown();
    SetUp();
  }
  testing_support::WriteFile(exeDir_->File("Set.ini"), Settings(""));
}

// --- the tray icon and the language ------------------------------------

// What a tray menu showed: each item's label with "*" after a checked one,
// "-" for a separator and the items of a popup in brackets.
std::string Describe(GtkWidget* menu) {
  std::string text;
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* l = children; l; l = l->next) {
    GtkWidget* item = GTK_WIDGET(l->data);
    if (!text.empty()) text += "|";
    if (GTK_IS_SEPARATOR_MENU_ITEM(item)) {
      text += "-";
      continue;
    }
    text += gtk_menu_item_get_label(GTK_MENU_ITEM(item));
    if (GTK_IS_CHECK_MENU_ITEM(item) && gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item))) text += "*";
    if (GtkWidget* popup = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item))) text += "[" + Describe(popup) + "]";
  }
  g_list_free(children);
  return text;
}

GtkWidget* FindItem(GtkWidget* menu, const std::string& label) {
  GtkWidget* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* l = children; l && !found; l = l->next) {
    GtkWidget* item = GTK_WIDGET(l->data);
    if (GTK_IS_SEPARATOR_MENU_ITEM(item)) continue;
    const char* text = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
    if (text && label == text) found = item;
    if (GtkWidget* popup = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item)); popup && !found) {
      found = FindItem(popup, label);
    }
  }
  g_list_free(children);
  return found;
}

// The tray menu that is up on the screen, if any.
GtkWidget* ShownTrayMenu() {
  GtkWidget* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* l = windows; l && !found; l = l->next) {
    GtkWidget* child = GTK_IS_BIN(l->data) ? gtk_bin_get_child(GTK_BIN(l->data)) : nullptr;
    if (child && GTK_IS_MENU(child) && gtk_widget_get_mapped(child) && !gtk_menu_get_attach_widget(GTK_MENU(child))) {
      found = child;
    }
  }
  g_list_free(windows);
  return found;
}

// While the tray menu runs its own loop: notes what it shows, then chooses
// the item `choose`.
class TrayMenuPick {
 public:
  explicit TrayMenuPick(std::string choose) : choose_(std::move(choose)) {
    source_ = g_timeout_add(50, &TrayMenuPick::Look, this);
  }
  ~TrayMenuPick() {
    if (source_) g_source_remove(source_);
  }
  const std::optional<std::string>& Shown() const { return shown_; }

 private:
  static gboolean Look(gpointer data) {
    auto* self = static_cast<TrayMenuPick*>(data);
    GtkWidget* menu = ShownTrayMenu();
    if (!menu) return G_SOURCE_CONTINUE;
    self->shown_ = Describe(menu);
    if (GtkWidget* item = FindItem(menu, self->choose_)) gtk_menu_item_activate(GTK_MENU_ITEM(item));
    gtk_menu_shell_deactivate(GTK_MENU_SHELL(menu));
    self->source_ = 0;
    return G_SOURCE_REMOVE;
  }

  std::string choose_;
  std::optional<std::string> shown_;
  guint source_ = 0;
};

void ClickAt(win32::POINT at, unsigned button) {
  Display* display = XOpenDisplay(nullptr);
  XTestFakeMotionEvent(display, -1, at.x, at.y, CurrentTime);
  XTestFakeButtonEvent(display, button, True, CurrentTime);
  XTestFakeButtonEvent(display, button, False, CurrentTime);
  XCloseDisplay(display);
}

// The fake tray's place: in a corner the main window leaves free.
constexpr win32::POINT kTrayPlace{1840, 1000};

// Opens the tray menu the way the tray at hand does, then picks an item.
using OpenTrayMenu = std::function<void()>;

void ExpectLanguageSwitchThroughTheTrayMenu(CBrowserWnd& window, CefRefPtr<CefBrowser> page,
                                            const OpenTrayMenu& openMenu) {
  struct Case {
    std::string choose;
    std::string shownBefore;  // the menu as it comes up
    std::string title;        // the window's label afterwards
    std::string pageHeard;    // what the page's chooseLangulage got ("" nothing)
  } cases[] = {
      {"no such item", "显示主窗口|最小化|-|检测更新|-|语言[简体中文*|繁体]|关于|退出", "网银", ""},
      {"繁体", "显示主窗口|最小化|-|检测更新|-|语言[简体中文*|繁体]|关于|退出", "網銀", "zh-TW"},
      {"簡體中文", "顯示主窗口|最小化|-|檢測更新|-|語言[簡體中文|繁體*]|關于|退出", "网银", "zh-CN"},
  };
  std::string heard;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choose);
    TrayMenuPick pick(c.choose);
    openMenu();
    ASSERT_TRUE(WaitUntil([&] { return pick.Shown().has_value(); }));
    EXPECT_EQ(*pick.Shown(), c.shownBefore);
    if (!c.pageHeard.empty()) heard += (heard.empty() ? "" : ",") + c.pageHeard;
    EXPECT_TRUE(WaitUntil([&] { return Evaluate(page, "window.langs.join(',')") == heard; }))
        << Evaluate(page, "window.langs.join(',')");
    EXPECT_EQ(win32::WideToUtf8(small_window_test::ShownText(window, L"title")), c.title);
  }
}

TEST_F(MainFrameTest, XEmbedTrayMenuSwitchesTheLanguageAndTellsThePage) {
  win32::RegisterResources(kSkinOverlay);
  testing_support::FakeTray tray(kTrayPlace);
  ASSERT_TRUE(win32::IsTrayAvailable());
  OpenAndShow();
  ASSERT_TRUE(WaitUntil([&] { return tray.IconShown(); }));
  ExpectLanguageSwitchThroughTheTrayMenu(*window_, main_, [&] { ClickAt(tray.IconCenter(), 3); });
}

TEST_F(MainFrameTest, ALeftClickOnTheTrayIconBringsTheWindowBack) {
  testing_support::FakeTray tray(kTrayPlace);
  OpenAndShow();
  ASSERT_TRUE(WaitUntil([&] { return tray.IconShown(); }));
  const win32::HWND hwnd = window_->GetHWND();
  // Minimised, and hidden as a close to the tray leaves it.
  win32::ShowWindow(hwnd, win32::SW_MINIMIZE);
  ASSERT_TRUE(WaitUntil([&] { return win32::IsIconic(hwnd) != 0; }));
  ClickAt(tray.IconCenter(), 1);
  EXPECT_TRUE(WaitUntil([&] { return win32::IsIconic(hwnd) == 0; }));
  WaitUntil([] { return false; }, 600);  // no double click
  window_->ShowWindow(false, false);
  ASSERT_FALSE(win32::IsWindowVisible(hwnd));
  ClickAt(tray.IconCenter(), 1);
  EXPECT_TRUE(WaitUntil([&] { return win32::IsWindowVisible(hwnd) != 0; }));
}

TEST_F(MainFrameTest, EnglishShowsTheEnglishMenuWithNoLanguageChecked) {
  testing_support::FakeTray tray(kTrayPlace);
  OpenAndShow();
  ASSERT_TRUE(WaitUntil([&] { return tray.IconShown(); }));
  // The page asked for English itself: it is not told again.
  Evaluate(main_, "QnApp.ChangeLanguage(2)");
  ASSERT_TRUE(WaitUntil([] { return g_pLanguageTable && g_pLanguageTable->GetLanguage() == 2; }));
  EXPECT_EQ(Evaluate(main_, "window.langs.length"), "0");
  TrayMenuPick pick("Exit");
  ClickAt(tray.IconCenter(), 3);
  ASSERT_TRUE(WaitUntil([&] { return pick.Shown().has_value(); }));
  EXPECT_EQ(*pick.Shown(),
            "Show Main Window|Minimize|-|Update|-|Language[Chinese Simplified|Chinese Traditional]|About|Exit");
  // Exit closes the window.
  EXPECT_TRUE(WaitUntil([&] { return window_->GetHWND() == nullptr; }));
}

// The tray menu the indicator holds for the panel, whatever its language.
GtkWidget* IndicatorTrayMenu() {
  GtkWidget* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* l = windows; l && !found; l = l->next) {
    GtkWidget* child = GTK_IS_BIN(l->data) ? gtk_bin_get_child(GTK_BIN(l->data)) : nullptr;
    if (!child || !GTK_IS_MENU(child)) continue;
    for (const char* first : {"显示主窗口", "顯示主窗口", "Show Main Window"}) {
      if (!found && FindItem(child, first)) found = child;
    }
  }
  g_list_free(windows);
  return found;
}

// The panel's call of a method of the indicator's item, from a connection of
// its own; true when the item answered without an error.
bool CallItem(const std::string& busAddress, const testing_support::StatusNotifierWatcher::Item& item,
              const char* method) {
  GDBusConnection* panel =
      g_dbus_connection_new_for_address_sync(busAddress.c_str(),
                                             GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                             nullptr, nullptr, nullptr);
  if (!panel) return false;
  struct Answer {
    bool done = false;
    bool ok = false;
  } answer;
  g_dbus_connection_call(
      panel, item.busName.c_str(), item.path.c_str(), "org.kde.StatusNotifierItem", method,
      g_variant_new("(ii)", 10, 10), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* answer = static_cast<Answer*>(data);
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        answer->ok = reply != nullptr;
        if (reply) g_variant_unref(reply);
        if (error) g_error_free(error);
        answer->done = true;
      },
      &answer);
  WaitUntil([&] { return answer.done; }, 6000);
  g_dbus_connection_close_sync(panel, nullptr, nullptr);
  g_object_unref(panel);
  return answer.ok;
}

TEST_F(MainFrameTest, AppIndicatorHoldsTheTrayMenuOfTheLanguageAndAClickBringsTheWindowBack) {
  win32::RegisterResources(kSkinOverlay);
  // The indicator road: no XEmbed tray, a watcher on the session bus.
  PrivateBus sessionBus("DBUS_SESSION_BUS_ADDRESS");
  testing_support::StatusNotifierWatcher watcher(sessionBus.Address());
  ASSERT_TRUE(win32::IsTrayAvailable());
  OpenAndShow();
  ASSERT_TRUE(WaitUntil([&] { return !watcher.Items().empty(); }));
  const testing_support::StatusNotifierWatcher::Item item = watcher.Items().front();
  // The panel opens the window's tray menu at once, in the language of the
  // moment, whoever changed it.
  struct Case {
    std::string choose;
    std::string shownBefore;
    std::string title;
    std::string pageHeard;  // "": the page asked for the change itself
  } cases[] = {
      {"繁体", "显示主窗口|最小化|-|检测更新|-|语言[简体中文*|繁体]|关于|退出", "網銀", "zh-TW"},
      {"page: English", "顯示主窗口|最小化|-|檢測更新|-|語言[簡體中文|繁體*]|關于|退出", "Bank", ""},
      {"Chinese Simplified",
       "Show Main Window|Minimize|-|Update|-|Language[Chinese Simplified|Chinese Traditional]|About|Exit", "网银",
       "zh-CN"},
  };
  std::string heard;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choose);
    GtkWidget* menu = IndicatorTrayMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Describe(menu), c.shownBefore);
    if (c.pageHeard.empty()) {
      Evaluate(main_, "QnApp.ChangeLanguage(2)");
      ASSERT_TRUE(WaitUntil([] { return g_pLanguageTable && g_pLanguageTable->GetLanguage() == 2; }));
    } else {
      GtkWidget* chosen = FindItem(menu, c.choose);
      ASSERT_NE(chosen, nullptr);
      gtk_menu_item_activate(GTK_MENU_ITEM(chosen));
      heard += (heard.empty() ? "" : ",") + c.pageHeard;
    }
    EXPECT_TRUE(WaitUntil([&] { return Evaluate(main_, "window.langs.join(',')") == heard; }, 3000))
        << Evaluate(main_, "window.langs.join(',')");
    EXPECT_TRUE(
        WaitUntil([&] { return win32::WideToUtf8(small_window_test::ShownText(*window_, L"title")) == c.title; }));
  }
  // The panel's click (Activate), or its middle click, brings a minimised
  // window back.
  const win32::HWND hwnd = window_->GetHWND();
  for (const char* method : {"Activate", "SecondaryActivate"}) {
    SCOPED_TRACE(method);
    win32::ShowWindow(hwnd, win32::SW_MINIMIZE);
    ASSERT_TRUE(WaitUntil([&] { return win32::IsIconic(hwnd) != 0; }));
    EXPECT_TRUE(CallItem(sessionBus.Address(), item, method));
    EXPECT_TRUE(WaitUntil([&] { return win32::IsIconic(hwnd) == 0; }));
  }
  // The bus goes before the process: its shared connection must not end the process then.
  if (GDBusConnection* shared = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
    g_dbus_connection_set_exit_on_close(shared, FALSE);
    g_object_unref(shared);
  }
  TearDown();
}

// --- page services -----------------------------------------------------------

TEST_F(MainFrameTest, ZoomStepsAddToTheLevelAndComeBack) {
  Open();
  struct Step {
    const char* call;
    double level;
  } steps[] = {
      {"QnApp.ZoomBrowser(1)", 1.0},       {"QnApp.ZoomBrowser(0.5)", 1.5}, {"QnApp.ZoomBrowser(-2.5)", -1.0},
      {"QnApp.ZoomBrowser('much')", -1.0}, {"QnApp.ZoomBrowser(1)", 0.0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.call);
    Evaluate(main_, s.call);
    EXPECT_TRUE(WaitUntil([&] { return std::abs(main_->GetHost()->GetZoomLevel() - s.level) < 1e-9; }))
        << main_->GetHost()->GetZoomLevel();
  }
}

TEST_F(MainFrameTest, TheShownMainPageHasTheKeyboard) {
  OpenAndShow();
  GtkWidget* view = win32::GetWindowWidget(main_->GetHost()->GetWindowHandle());
  EXPECT_TRUE(WaitUntil([&] { return gtk_widget_is_focus(view); }));
}

TEST_F(MainFrameTest, AShortcutListPressesExactlyItsKeysIntoTheClient) {
  OpenAndShow();
  FocusTheView();
  Evaluate(main_, "QnApp.CallKeyBoardShortcutsKey('[16, 65]')");
  EXPECT_TRUE(WaitUntil([&] { return Keys() == "d16,d65,u65,u16"; })) << Keys();
}

TEST_F(MainFrameTest, AShortcutListWithAnythingButKeyCodesPressesNothing) {
  OpenAndShow();
  FocusTheView();
  for (const char* list :
       {"[16, 1.5]", "[0]", "[300]", "[16, \"65\"]", "[]", "{\"a\": 65}", "65", "not json", "[-16]", "[true]"}) {
    Evaluate(main_, std::string("QnApp.CallKeyBoardShortcutsKey(") + "'" + list + "')");
  }
  // Nesting far past the reader's depth limit is one more list of no keys:
  // the client stays up and answers the next call.
  Evaluate(main_, "QnApp.CallKeyBoardShortcutsKey('['.repeat(100000) + ']'.repeat(100000))");
  // A good list after them: only its keys arrive.
  Evaluate(main_, "QnApp.CallKeyBoardShortcutsKey('[66]')");
  EXPECT_TRUE(WaitUntil([&] { return !Keys().empty(); }));
  WaitUntil([] { return false; }, 300);
  EXPECT_EQ(Keys(), "d66,u66");
}

TEST_F(MainFrameTest, APrintPreviewAddressWithAQuoteAndAScriptEndOpensExactlyThatAddress) {
  // The request targets as they came, before any decoding.
  std::mutex lock;
  std::vector<std::string> targets;
  server_->SetHandler("GET", "/doc", [&](const httplib::Request& request, httplib::Response& response) {
    {
      std::lock_guard guard(lock);
      targets.push_back(request.target);
    }
    response.set_content("<p>document</p>", "text/html");
  });
  OpenAndShow();
  Evaluate(main_, "window.ran = 0");
  // Each would end the string or the script around an address put in as it is.
  const std::string address = server_->Url("/doc?a=1');window.ran=1;('</script><script>window.ran=2</script>");
  const std::string literal = JsStringLiteral(address);
  // The address the page's own parser makes of it is the one to be opened.
  const std::string expected = Evaluate(main_, "(u => u.pathname + u.search)(new URL(" + literal + "))");
  ASSERT_NE(expected.find("%3C/script%3E"), std::string::npos) << expected;
  Evaluate(main_, "QnApp.PrintPreView(" + literal + ")");
  auto opened = [&] {
    std::lock_guard guard(lock);
    return targets;
  };
  ASSERT_TRUE(WaitUntil([&] { return !opened().empty(); }));
  WaitUntil([] { return false; }, 300);
  EXPECT_EQ(opened(), std::vector<std::string>{expected});
  EXPECT_EQ(Evaluate(main_, "String(window.ran)"), "0") << "the page ran a script of the address";
  server_->SetHandler("GET", "/doc", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("<p>document</p>", "text/html");
  });
}

TEST_F(MainFrameTest, PageServicesDoNothingOnceTheCurrentBrowserIsGone) {
  server_->Set("GET", "/no-browser-doc", Html("<p>document</p>"));
  OpenAndShow();
  main_->GetHost()->CloseBrowser(true);
  main_ = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return window_->GetCurrentBrowser() == nullptr; }));
  const win32::HWND wnd = window_->GetHWND();
  // Each asks for the current browser and has to find none.
  window_->Fresh();
  window_->GoBack();
  window_->GoForward();
  window_->ChangeLanguage(1, CBrowserWnd::LanguageAsker::kUser);
  window_->ShowDevTool();
  PostJsMessage(wnd, WM_JS_FRESH);
  PostJsMessage(wnd, WM_JS_PRINTPREVIEW, std::make_unique<std::string>(server_->Url("/no-browser-doc")));
  PostJsMessage(wnd, WM_JS_PRINTNOVIEW, std::make_unique<std::string>(server_->Url("/no-browser-doc")));
  auto zoom = std::make_unique<JsParamMapA>();
  SetParam(*zoom, page_call_keys::kZoomMultiple, "1");
  PostJsMessage(wnd, WM_JS_ZOOMBROWSER, std::move(zoom));
  WaitUntil([] { return false; }, 500);
  EXPECT_TRUE(win32::IsWindow(wnd));
  EXPECT_EQ(window_->GetDevToolWnd(), nullptr);
  for (const TestServer::Request& request : server_->Requests()) {
    EXPECT_NE(request.path, "/no-browser-doc") << "a print launch opened its page";
  }
}

TEST_F(MainFrameTest, DisableImeLeavesTheMainViewWithoutAnInputMethodUntilEnableIme) {
  Open();
  auto* view = WEBKIT_WEB_VIEW(win32::GetWindowWidget(main_->GetHost()->GetWindowHandle()));
  ASSERT_TRUE(WEBKIT_IS_WEB_VIEW(view));
  WebKitInputMethodContext* own = webkit_web_view_get_input_method_context(view);
  ASSERT_NE(own, nullptr);
  Evaluate(main_, "QnApp.DisableIME()");
  EXPECT_TRUE(WaitUntil([&] { return webkit_web_view_get_input_method_context(view) == nullptr; }));
  Evaluate(main_, "QnApp.DisableIME()");
  Evaluate(main_, "QnApp.EnableIME()");
  EXPECT_TRUE(WaitUntil([&] { return webkit_web_view_get_input_method_context(view) == own; }));
}

TEST_F(MainFrameTest, DevToolsOpenInTheirWindowAndCloseWithTheMainWindow) {
  OpenAndShow();
  window_->ShowDevTool();
  CDUIDevTool* tools = window_->GetDevToolWnd();
  ASSERT_NE(tools, nullptr);
  const win32::HWND toolsWnd = tools->GetHWND();
  ASSERT_TRUE(win32::IsWindowVisible(toolsWnd));
  // The inspector's view comes into the window's container.
  auto inspectorIn = [](GtkWidget* container) {
    bool found = false;
    GList* children = container ? gtk_container_get_children(GTK_CONTAINER(container)) : nullptr;
    for (GList* l = children; l; l = l->next) {
      if (std::string(G_OBJECT_TYPE_NAME(l->data)).rfind("WebKit", 0) == 0) found = true;
    }
    g_list_free(children);
    return found;
  };
  EXPECT_TRUE(WaitUntil([&] { return inspectorIn(win32::GetWindowContainer(toolsWnd)); }));
  // Its own close button only hides it; asked again, the same window comes back.
  win32::SendMessageW(toolsWnd, win32::WM_CLOSE, 0, 0);
  EXPECT_FALSE(win32::IsWindowVisible(toolsWnd));
  window_->ShowDevTool();
  EXPECT_EQ(window_->GetDevToolWnd()->GetHWND(), toolsWnd);
  EXPECT_TRUE(win32::IsWindowVisible(toolsWnd));

  win32::SendMessageW(window_->GetHWND(), win32::WM_CLOSE, 0, 0);
  EXPECT_FALSE(win32::IsWindow(toolsWnd));
}

// --- the keys the client keeps from the page ----------------------------------

// A page with every kind of element the focus may be in, recording the keys
// that reach it.
constexpr char kKeysPage[] = R"(<input id="text" value="abc"><textarea id="area">abc</textarea>
<div id="edit" contenteditable="true">abc</div><input id="ro" readonly value="abc">
<input id="check" type="checkbox"><button id="button">b</button>
<script>
  window.keys = [];
  document.addEventListener('keydown', e => window.keys.push(e.keyCode), true);
</script>)";

// The focus where the case puts it, with the caret at the end of any text.
constexpr char kFocusScript[] = R"((function (id) {
  if (document.activeElement) document.activeElement.blur();
  const element = id && document.getElementById(id);
  if (element) {
    element.focus();
    const range = document.createRange();
    range.selectNodeContents(element);
    range.collapse(false);
    const selection = getSelection();
    selection.removeAllRanges();
    if (element.isContentEditable) selection.addRange(range);
    if ('selectionStart' in element && element.type !== 'checkbox') element.selectionStart = element.selectionEnd = 3;
  }
  window.keys = [];
  return document.activeElement ? (document.activeElement.id || document.activeElement.localName) : '';
}))";

TEST_F(MainFrameTest, BackspaceOutsideATextFieldNeverReachesThePage) {
  server_->Set("GET", "/first", Html("<p>first</p>"));
  server_->Set("GET", "/keys", Html(kKeysPage));
  OpenAndShow();
  // Some history to go back to.
  main_->GetMainFrame()->LoadURL(server_->Url("/first"));
  ASSERT_TRUE(WaitUntil([&] { return Evaluate(main_, "location.pathname") == "/first"; }));
  main_->GetMainFrame()->LoadURL(server_->Url("/keys"));
  ASSERT_TRUE(WaitUntil([&] { return Evaluate(main_, "location.pathname + String(window.keys)") == "/keys"; }));
  FocusTheView();
  cef_internal::BrowserView* view = main_->View();
  ASSERT_NE(view, nullptr);

  struct Case {
    const char* focus;  // the element's id; empty: none
    KeySym key;
    bool takesText;       // what the web process tells the browser side
    const char* reaches;  // the key codes the page's keydown saw
    const char* text;     // the element's text after the key, when it has one
  } cases[] = {
      {"", XK_BackSpace, false, "", nullptr},
      {"text", XK_BackSpace, true, "8", "ab"},
      {"area", XK_BackSpace, true, "8", "ab"},
      {"edit", XK_BackSpace, true, "8", "ab"},
      {"ro", XK_BackSpace, false, "", "abc"},
      {"check", XK_BackSpace, false, "", nullptr},
      {"button", XK_BackSpace, false, "", nullptr},
      // Only Backspace is kept from the page.
      {"", XK_a, false, "65", nullptr},
      {"", XK_Delete, false, "46", nullptr},
      {"", XK_Left, false, "37", nullptr},
      {"text", XK_a, true, "65", "abca"},
      {"text", XK_Delete, true, "46", "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.focus) + " " + XKeysymToString(c.key));
    const std::string focused = Evaluate(main_, std::string(kFocusScript) + "('" + c.focus + "')");
    ASSERT_EQ(focused, *c.focus ? c.focus : "body");
    ASSERT_TRUE(WaitUntil([&] { return view->EditableFocus() == c.takesText; }));
    const std::string valueOf =
        std::string("(e => e.isContentEditable ? e.textContent : e.value)(document.getElementById('") + c.focus + "'))";
    Display* display = XOpenDisplay(nullptr);
    const KeyCode code = XKeysymToKeycode(display, c.key);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
    if (*c.reaches) {
      EXPECT_TRUE(WaitUntil([&] { return Evaluate(main_, "String(window.keys)") == c.reaches; }))
          << Evaluate(main_, "String(window.keys)");
    } else {
      WaitUntil([] { return false; }, 400);
      EXPECT_EQ(Evaluate(main_, "String(window.keys)"), "");
    }
    if (c.text) {
      EXPECT_TRUE(WaitUntil([&] { return Evaluate(main_, valueOf) == c.text; })) << Evaluate(main_, valueOf);
      // The text as it was, for the next case.
      Evaluate(main_, std::string("(e => { if (e.isContentEditable) e.textContent = 'abc'; else e.value = 'abc'; })"
                                  "(document.getElementById('") +
                          c.focus + "'))");
    }
    EXPECT_EQ(Evaluate(main_, "location.pathname"), "/keys") << "the page went elsewhere";
  }
}

// --- Escape in the windows that hold a browser -----------------------------

// A form half filled in, recording the keys its page saw.
constexpr char kFormPage[] = R"(<form><input id="name"></form><script>
  window.keys = [];
  document.addEventListener('keydown', e => window.keys.push(e.key), true);
</script>)";

// Presses and releases the keys through the X server, in order.
void PressKeys(std::initializer_list<KeySym> keys) {
  Display* display = XOpenDisplay(nullptr);
  for (const KeySym key : keys) {
    const KeyCode code = XKeysymToKeycode(display, key);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
  }
  XSync(display, False);
  XCloseDisplay(display);
}

// What the screen shows of the window (the engine's views draw only there).
bool ScreenOfWindowToPng(win32::HWND hwnd, const std::string& path) {
  GtkWidget* widget = win32::GetWindowContainer(hwnd);
  GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr;
  if (!window) return false;
  dui::PumpEvents();
  GdkPixbuf* pixels =
      gdk_pixbuf_get_from_window(window, 0, 0, gdk_window_get_width(window), gdk_window_get_height(window));
  if (!pixels) return false;
  const bool saved = gdk_pixbuf_save(pixels, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(pixels);
  return saved;
}

// A user filling in a form in a pop-up window presses Escape (to leave an
// autocomplete list, say): the key is the page's, the window and the text stay.
TEST_F(MainFrameTest, EscapeInAPopupWindowIsThePagesKey) {
  server_->Set("GET", "/form", Html(kFormPage));
  OpenAndShow();
  Evaluate(main_, "QnApp.OpenNewWindow('" + server_->Url("/form") + "', function() {})");
  CefRefPtr<CefBrowser> popup;
  ASSERT_TRUE(WaitUntil([&] {
    for (const auto& browser : window_->GetClientHandler()->GetBrowsers()) {
      if (!browser->IsSame(main_)) popup = browser;
    }
    return popup != nullptr && Evaluate(popup, "String(window.keys)") == "";
  }));
  const win32::HWND popupWnd = win32::GetParent(popup->GetHost()->GetWindowHandle());
  ASSERT_NE(popupWnd, nullptr);
  ASSERT_NE(popupWnd, window_->GetHWND());
  win32::SetForegroundWindow(popupWnd);
  ASSERT_TRUE(WaitUntil([&] { return win32::GetForegroundWindow() == popupWnd; }));
  gtk_widget_grab_focus(win32::GetWindowWidget(popup->GetHost()->GetWindowHandle()));
  Evaluate(popup, "document.getElementById('name').focus()");
  ASSERT_TRUE(WaitUntil([&] { return popup->View()->EditableFocus(); }));
  const std::string value = "document.getElementById('name').value";
  PressKeys({XK_a, XK_b, XK_c});
  ASSERT_TRUE(WaitUntil([&] { return Evaluate(popup, value) == "abc"; })) << Evaluate(popup, value);

  PressKeys({XK_Escape});
  // A close takes the window, its browser and the form at once.
  const auto keys = [&] { return win32::IsWindow(popupWnd) ? Evaluate(popup, "String(window.keys)") : "(closed)"; };
  EXPECT_TRUE(WaitUntil([&] { return keys() != "a,b,c"; }));
  ASSERT_EQ(keys(), "a,b,c,Escape");
  EXPECT_TRUE(win32::IsWindowVisible(popupWnd));
  EXPECT_EQ(Evaluate(popup, value), "abc");
  EXPECT_EQ(window_->GetClientHandler()->GetBrowsers().size(), 2u);
  const std::filesystem::path folder = RIDOR_RENDER_DIR;
  std::filesystem::create_directories(folder);
  EXPECT_TRUE(ScreenOfWindowToPng(popupWnd, (folder / "popup_window_after_escape.png").string()));
}

// Escape in the developer tools is the tools' key (it opens or closes their
// console drawer); the window stays.
TEST_F(MainFrameTest, EscapeInTheDeveloperToolsLeavesThemShown) {
  OpenAndShow();
  window_->ShowDevTool();
  CDUIDevTool* tools = window_->GetDevToolWnd();
  ASSERT_NE(tools, nullptr);
  const win32::HWND toolsWnd = tools->GetHWND();
  win32::SetForegroundWindow(toolsWnd);
  ASSERT_TRUE(WaitUntil([&] { return win32::GetForegroundWindow() == toolsWnd; }));
  PressKeys({XK_Escape});
  WaitUntil([] { return false; }, 300);
  EXPECT_TRUE(win32::IsWindowVisible(toolsWnd));
}

TEST_F(MainFrameTest, TheFocusInANewDocumentStartsOutsideAnyField) {
  server_->Set("GET", "/keys", Html(kKeysPage));
  server_->Set("GET", "/first", Html("<p>first</p>"));
  OpenAndShow();
  main_->GetMainFrame()->LoadURL(server_->Url("/keys"));
  ASSERT_TRUE(WaitUntil([&] { return Evaluate(main_, "location.pathname") == "/keys"; }));
  Evaluate(main_, std::string(kFocusScript) + "('text')");
  ASSERT_TRUE(WaitUntil([&] { return main_->View()->EditableFocus(); }));
  // A field of a frame inside the page counts too.
  Evaluate(main_,
           "document.activeElement.blur(); var f = document.createElement('iframe');"
           "f.srcdoc = '<textarea id=inner></textarea>'; document.body.appendChild(f);");
  ASSERT_TRUE(WaitUntil([&] { return !main_->View()->EditableFocus(); }));
  ASSERT_TRUE(WaitUntil([&] {
    return Evaluate(
               main_,
               "(d => d && d.getElementById('inner') ? 'y' : '')(document.querySelector('iframe').contentDocument)") ==
           "y";
  }));
  Evaluate(main_, "document.querySelector('iframe').contentDocument.getElementById('inner').focus()");
  EXPECT_TRUE(WaitUntil([&] { return main_->View()->EditableFocus(); }));
  // The next document has no focused field, whatever the last one had.
  main_->GetMainFrame()->LoadURL(server_->Url("/first"));
  ASSERT_TRUE(WaitUntil([&] { return Evaluate(main_, "location.pathname") == "/first"; }));
  EXPECT_TRUE(WaitUntil([&] { return !main_->View()->EditableFocus(); }));
}

// --- the caption band ------------------------------------------------------

// The page fills the window; the band along its top edge drags the window,
// a double click there maximises and restores it. Everything comes through
// the X server as a user's hand would send it, and the window's place is the
// window manager's, read from the server once it settled.
class CaptionBandTest : public MainFrameTest {
 protected:
  void SetUp() override {
    MainFrameTest::SetUp();
    OpenAndShow();
    hwnd_ = window_->GetHWND();
    // A page that counts what reaches it.
    Evaluate(main_,
             "window.downs = 0; window.dblclicks = 0;"
             "document.addEventListener('mousedown', () => window.downs++);"
             "document.addEventListener('dblclick', () => window.dblclicks++);");
    ASSERT_TRUE(WaitUntil([&] { return win32::IsWindowVisible(hwnd_) && !win32::IsZoomed(hwnd_); }));
    start_ = Settled();
  }
  static void Pump(int ms) {
    WaitUntil([] { return false; }, ms);
  }
  // Where the X server shows the window's top-left corner now.
  win32::POINT Origin() const {
    GdkWindow* window = gtk_widget_get_window(win32::GetWindowWidget(hwnd_));
    int x = 0, y = 0;
    if (window) gdk_window_get_origin(window, &x, &y);
    return {x, y};
  }
  // The place once it is `want` (the window manager moves the window when it
  // gets to it) and stayed so for a while; else where it stayed. A test has
  // several of these, so a wrong place ends each within its time limit.
  win32::POINT SettledAt(win32::POINT want) const {
    WaitUntil(
        [&] {
          const win32::POINT now = Origin();
          return now.x == want.x && now.y == want.y;
        },
        15000);
    return Settled();
  }
  // What `read` answers once it stayed the same for a while.
  static win32::POINT SettledValue(const std::function<win32::POINT()>& read) {
    win32::POINT last = read();
    for (int same = 0, rounds = 0; same < 5 && rounds < 100; ++rounds) {
      Pump(50);
      const win32::POINT now = read();
      same = now.x == last.x && now.y == last.y ? same + 1 : 0;
      last = now;
    }
    return last;
  }
  // The place once it stayed the same for a while.
  win32::POINT Settled() const {
    return SettledValue([this] { return Origin(); });
  }
  // The left button pressed at (x, y) of the screen, moved by (dx, dy) in
  // steps `pauseMs` apart while held, and released.
  static void Drag(int x, int y, int dx, int dy, int pauseMs = 16) {
    Display* display = XOpenDisplay(nullptr);
    auto send = [&](int ms) {
      XSync(display, False);
      Pump(ms);
    };
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    send(80);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    send(80);
    constexpr int kSteps = 8;
    for (int i = 1; i <= kSteps; ++i) {
      XTestFakeMotionEvent(display, -1, x + dx * i / kSteps, y + dy * i / kSteps, CurrentTime);
      send(pauseMs);
    }
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    send(80);
    // The pointer leaves, so the next press starts afresh.
    XTestFakeMotionEvent(display, -1, 5, 5, CurrentTime);
    send(80);
    XCloseDisplay(display);
  }
  static void DoubleClickAt(int x, int y) {
    Display* display = XOpenDisplay(nullptr);
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XSync(display, False);
    Pump(80);
    for (int i = 0; i < 2; ++i) {
      XTestFakeButtonEvent(display, 1, True, CurrentTime);
      XTestFakeButtonEvent(display, 1, False, CurrentTime);
    }
    XSync(display, False);
    XCloseDisplay(display);
  }

  win32::HWND hwnd_ = nullptr;
  win32::POINT start_{};
};

TEST_F(CaptionBandTest, ADragInTheBandMovesTheWindowByTheDragAndNowhereElse) {
  struct Case {
    const char* what;
    int below;    // the press, pixels below the window's top edge
    int pauseMs;  // between the pointer's steps
    bool moves;
  } cases[] = {
      {"in the band", 20, 16, true},
      {"in the band, quickly", 20, 1, true},
      {"at the band's lowest row", 39, 16, true},
      {"above the band, on the resize edge", 3, 16, false},
      {"just below the band", 41, 16, false},
      {"in the page", 300, 16, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const win32::POINT before = Settled();
    Drag(before.x + 400, before.y + c.below, 120, 70, c.pauseMs);
    const win32::POINT after = c.moves ? SettledAt({before.x + 120, before.y + 70}) : Settled();
    if (c.moves) {
      EXPECT_EQ(after.x - before.x, 120);
      EXPECT_EQ(after.y - before.y, 70);
      // Back for the next case, the same way.
      Drag(after.x + 400, after.y + c.below, -120, -70, c.pauseMs);
      const win32::POINT back = SettledAt(before);
      EXPECT_EQ(back.x, before.x);
      EXPECT_EQ(back.y, before.y);
    } else {
      EXPECT_EQ(after.x, before.x);
      EXPECT_EQ(after.y, before.y);
    }
  }
  // The page saw each press: a drag begins as a click would.
  EXPECT_EQ(Evaluate(main_, "window.downs"), "9");
}

TEST_F(CaptionBandTest, ADoubleClickInTheBandMaximisesAndASecondRestores) {
  DoubleClickAt(start_.x + 400, start_.y + 3);
  ASSERT_TRUE(WaitUntil([&] { return win32::IsZoomed(hwnd_) != 0; }));
  EXPECT_FALSE(g_bRestored);
  const win32::POINT maximised = Settled();
  // A maximised window stays where it is when dragged by the band.
  Drag(maximised.x + 400, maximised.y + 20, 120, 70);
  EXPECT_TRUE(win32::IsZoomed(hwnd_));
  const win32::POINT dragged = Settled();
  EXPECT_EQ(dragged.x, maximised.x);
  EXPECT_EQ(dragged.y, maximised.y);

  DoubleClickAt(maximised.x + 400, maximised.y + 20);
  ASSERT_TRUE(WaitUntil([&] { return win32::IsZoomed(hwnd_) == 0; }));
  EXPECT_TRUE(g_bRestored);
  const win32::POINT restored = SettledAt(start_);
  EXPECT_EQ(restored.x, start_.x);
  EXPECT_EQ(restored.y, start_.y);
  // The page never saw the double clicks.
  EXPECT_EQ(Evaluate(main_, "window.dblclicks"), "0");

  // Below the band a double click is the page's.
  DoubleClickAt(start_.x + 400, start_.y + 300);
  EXPECT_TRUE(WaitUntil([&] { return Evaluate(main_, "window.dblclicks") == "1"; }));
  Pump(300);
  EXPECT_FALSE(win32::IsZoomed(hwnd_));
}

TEST_F(CaptionBandTest, ADragPastTheScreensTopStopsAtTheTop) {
  const win32::POINT before = Settled();
  ASSERT_GT(before.y, 0);
  Drag(before.x + 400, before.y + 20, 60, -(before.y + 100));
  const win32::POINT after = SettledAt({before.x + 60, 0});
  EXPECT_EQ(after.x - before.x, 60) << "sideways the drag is not limited";
  EXPECT_EQ(after.y, 0);
}


// --- the size box ------------------------------------------------------------

// The skin's size box along the window's edges resizes the window as a
// frame's border would, with each edge's cursor, although the page lies
// under it; a press just inside is the page's.
class SizeBoxTest : public CaptionBandTest {
 protected:
  win32::POINT Size() const {
    GdkWindow* window = gtk_widget_get_window(win32::GetWindowWidget(hwnd_));
    return {gdk_window_get_width(window), gdk_window_get_height(window)};
  }
  // The size once it stayed the same for a while.
  win32::POINT SettledSize() const {
    return SettledValue([this] { return Size(); });
  }
  // The cursor of the client's window under the pointer at (x, y).
  static GdkCursorType CursorAt(int x, int y) {
    Display* display = XOpenDisplay(nullptr);
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
    Pump(150);
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
    GdkWindow* under = gdk_device_get_window_at_position(pointer, nullptr, nullptr);
    GdkCursor* cursor = under ? gdk_window_get_cursor(under) : nullptr;
    return cursor ? gdk_cursor_get_cursor_type(cursor) : GDK_LEFT_PTR;
  }
  static void ExpectCursor(GdkCursorType shown, GdkCursorType expected) {
    const GdkCursorType edges[] = {GDK_TOP_LEFT_CORNER,    GDK_TOP_SIDE,           GDK_TOP_RIGHT_CORNER,
                                   GDK_LEFT_SIDE,          GDK_RIGHT_SIDE,         GDK_BOTTOM_SIDE,
                                   GDK_BOTTOM_LEFT_CORNER, GDK_BOTTOM_RIGHT_CORNER};
    if (expected != GDK_LEFT_PTR) {
      EXPECT_EQ(shown, expected);
    } else {
      EXPECT_EQ(std::find(std::begin(edges), std::end(edges), shown), std::end(edges)) << shown;
    }
  }
};

TEST_F(SizeBoxTest, EdgesAndCornersResizeTheWindowWithTheirCursors) {
  // The shipped skin's size box: 2 pixels left and top, 4 right and bottom.
  struct Case {
    const char* what;
    double atX, atY;       // the press, as a share of the window's width and height
    int insetX, insetY;    // pixels in from the right (negative: from the left) and bottom edge
    int dx, dy;            // the drag
    int growX, growY;      // the window's growth
    GdkCursorType cursor;  // GDK_LEFT_PTR: none of the edges' cursors
  } cases[] = {
      {"bottom-right corner", 1, 1, 2, 2, 100, 60, 100, 60, GDK_BOTTOM_RIGHT_CORNER},
      {"right edge", 1, 0.5, 3, 0, 80, 50, 80, 0, GDK_RIGHT_SIDE},
      {"bottom edge", 0.5, 1, 0, 1, 70, 40, 0, 40, GDK_BOTTOM_SIDE},
      {"left edge", 0, 0.5, -1, 0, -60, 30, 60, 0, GDK_LEFT_SIDE},
      {"just inside the bottom-right corner", 1, 1, 6, 6, 100, 60, 0, 0, GDK_LEFT_PTR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const win32::POINT origin = Settled();
    const win32::POINT before = SettledSize();
    const int x = origin.x + (c.insetX < 0 ? -c.insetX - 1 : static_cast<int>(before.x * c.atX) - c.insetX);
    const int y = origin.y + static_cast<int>(before.y * c.atY) - (c.atY == 1 ? c.insetY : 0);
    ExpectCursor(CursorAt(x, y), c.cursor);
    Drag(x, y, c.dx, c.dy);
    const win32::POINT after = SettledSize();
    EXPECT_EQ(after.x - before.x, c.growX);
    EXPECT_EQ(after.y - before.y, c.growY);
    // The page follows the window, inset by a pixel on every side.
    GtkWidget* view = win32::GetWindowWidget(main_->GetHost()->GetWindowHandle());
    EXPECT_TRUE(WaitUntil([&] { return gtk_widget_get_allocated_width(view) == after.x - 2; }))
        << gtk_widget_get_allocated_width(view);
    if (std::string(c.what) == "bottom-right corner") {
      const std::filesystem::path folder = RIDOR_RENDER_DIR;
      std::filesystem::create_directories(folder);
      EXPECT_TRUE(dui::RenderWindowToPng(hwnd_, (folder / "main_window_resized.png").string()));
    }
  }
  // A press on the edge is the frame's: the page saw only the one inside.
  EXPECT_EQ(Evaluate(main_, "window.downs"), "1");
  // Maximised, the edges are the page's again.
  win32::ShowWindow(hwnd_, win32::SW_MAXIMIZE);
  ASSERT_TRUE(WaitUntil([&] { return win32::IsZoomed(hwnd_) != 0; }));
  const win32::POINT origin = Settled();
  const win32::POINT size = SettledSize();
  ExpectCursor(CursorAt(origin.x + size.x - 2, origin.y + size.y / 2), GDK_LEFT_PTR);
}

}  // namespace
