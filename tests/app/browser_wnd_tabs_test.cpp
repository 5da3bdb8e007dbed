// The main window's tab strip with real pages, under a skin that has one:
// a page opens tabs, each browser sits on its page, the user's clicks on the
// labels switch the browser in view and the close buttons close tabs, titles
// reach the labels, a tab closed by its page tells its opener. Without a tab
// strip a page's new tab is refused.
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "app/browser_wnd.h"
#include "bridge/render_process_setup.h"
#include "cef/browser/cef_browser_host.h"
#include "core/language_table.h"
#include "dui/container_ui.h"
#include "dui/label_ui.h"
#include "protocol/js_message_dispatch.h"
#include "platform/cef/browser_fixture.h"
#include "platform/cef/html_reply.h"
#include "support/client_exe_folder.h"
#include "support/private_bus.h"
#include "support/session_lock_stand_in.h"
#include "support/test_server.h"
#include "win32/code_page.h"
#include "win32/message_loop.h"
#include "win32/resource.h"
#include "win32/window.h"
#include "main_window_test_support.h"
// Xlib last: its macros (None, Bool, Status...) break the headers above.
#include "small_window_test_support.h"

namespace {

using cef_test::Evaluate;
using cef_test::Html;
using cef_test::WaitUntil;
using testing_support::PrivateBus;
using testing_support::SessionLockStandIn;
using testing_support::TestServer;

constexpr wchar_t kTitle[] = L"Talvern企业网银";

// The main window's skin with a tab strip down the left side: the main tab's
// label (and a close button, which must do nothing) in "pageLabel", its page
// around "body" in "pageContainer".
constexpr char kTabSkin[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Window size="1200,800" caption="0,0,0,36" roundcorner="3,3" mininfo="1012,702">
  <Font id="2" size="12"/>
  <HorizontalLayout bkcolor="#FFFFFFFF">
    <VerticalLayout name="pageLabel" width="24" inset="2,40,2,0" bkcolor="#FFE8EEF5">
      <Button name="pageLabel_main_close" width="20" height="10" text="x"/>
      <Button name="pageLabel_main" width="20" height="100" text="主{n}页" showhtml="true" multiline="true"/>
    </VerticalLayout>
    <Container name="pageContainer">
      <VerticalLayout name="page_main">
        <VerticalLayout name="body"/>
      </VerticalLayout>
    </Container>
  </HorizontalLayout>
</Window>)";
// The same strip without a place for pages.
constexpr char kLabelsOnlySkin[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Window size="1200,800" caption="0,0,0,36" mininfo="1012,702">
  <HorizontalLayout bkcolor="#FFFFFFFF">
    <VerticalLayout name="pageLabel" width="24">
      <Button name="pageLabel_main" width="20" height="100" text="main"/>
    </VerticalLayout>
    <VerticalLayout name="page_main"><VerticalLayout name="body"/></VerticalLayout>
  </HorizontalLayout>
</Window>)";

win32::ResourceEntry SkinEntry(const char* xml) {
  return {L"XML", 132, L"", reinterpret_cast<const unsigned char*>(xml), std::char_traits<char>::length(xml)};
}

// Every page counts the clicks it gets, so a test finds the page in view.
std::string Page(const std::string& title, const std::string& text) {
  return "<meta charset=\"utf-8\"><title>" + title +
         "</title><style>html, body { height: 100%; margin: 0 }</style><p>" + text +
         "</p><script>window.clicks = 0; document.addEventListener('mousedown', () => window.clicks++);</script>";
}

class TabStripTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    TestServer::Options options;
    options.scheme = TestServer::Scheme::Http;
    server_ = new TestServer(options);
    exeDir_ = new testing_support::ClientExeFolder("[MainSite]\nUrl=" + server_->Url("/main") + "\n");
    PrepareRenderProcesses();
    server_->Set("GET", "/main", Html(Page("首页", "main page")));
    for (const char* tab : {"/tab1", "/tab2", "/tab3"}) server_->Set("GET", tab, Html(Page("Tabs", tab)));
  }
  static void TearDownTestSuite() {
    delete server_;
    delete exeDir_;
  }

  void SetUp() override {
    // The window hears of session locks from the stand-in, never from the machine.
    systemBus_ = std::make_unique<PrivateBus>("DBUS_SYSTEM_BUS_ADDRESS");
    logind_ = std::make_unique<SessionLockStandIn>(systemBus_->Address(), SessionLockStandIn::Kind::kLogind);
    tables_ = win32::ResourceTableCount();
    languages_ = std::make_unique<CLanguageTable>();
    g_pLanguageTable = languages_.get();
    dui::CPaintManagerUI::m_nMultiLanguage = 0;
  }
  void TearDown() override {
    CloseWindow();
    win32::TruncateResourceTables(tables_);
    g_pLanguageTable = nullptr;
    languages_.reset();
    logind_.reset();
    systemBus_.reset();
  }

  // The main window on the skin `xml` (null: the shipped one), shown.
  void Open(const char* xml = kTabSkin) {
    if (xml) {
      skin_ = SkinEntry(xml);
      win32::RegisterResources(std::span(&skin_, 1));
    }
    window_ = std::make_unique<CBrowserWnd>(win32::Utf8ToWideLossy(server_->Url("/main")));
    ASSERT_NE(window_->Create(nullptr, kTitle, 0x10CF0000, 0x100, 50, 50, 900, 700), nullptr);
    window_->ShowWindow(true, true);
    ASSERT_TRUE(WaitUntil([&] { return window_->GetCurrentBrowser() != nullptr; }));
    main_ = window_->GetCurrentBrowser();
    ASSERT_TRUE(WaitUntil([&] { return Evaluate(main_, "typeof QnApp") == "object"; }));
    Evaluate(main_, "window.got = []");
    SendJsMessage(window_->GetHWND(), WM_JS_SHOWMAINPAGE);
    ASSERT_TRUE(window_->IsShown());
  }
  void CloseWindow() {
    main_ = nullptr;
    main_window_test::CloseMainWindow(window_);
    win32::TruncateResourceTables(tables_);
  }

  // A tab on `path` opened by the main page, with a callback unless told
  // otherwise; its browser, once its page has QnApp.
  CefRefPtr<CefBrowser> OpenTab(const std::string& path, bool withCallback = true) {
    const std::size_t before = window_->GetClientHandler()->GetBrowsers().size();
    Evaluate(main_, "QnApp.OpenNewWindowTab('" + server_->Url(path) + "'" +
                        (withCallback ? std::string(", ") + kKeep : "") + ")");
    CefRefPtr<CefBrowser> tab;
    WaitUntil([&] {
      const auto browsers = window_->GetClientHandler()->GetBrowsers();
      if (browsers.size() != before + 1) return false;
      for (const auto& browser : browsers) {
        if (Evaluate(browser, "location.pathname") == path) tab = browser;
      }
      return tab != nullptr;
    });
    if (tab) WaitUntil([&] { return Evaluate(tab, "typeof QnApp") == "object"; });
    return tab;
  }
  static win32::HWND Wnd(CefRefPtr<CefBrowser> browser) { return browser->GetHost()->GetWindowHandle(); }
  dui::CControlUI* Label(CefRefPtr<CefBrowser> browser) { return window_->GetTabLabel(Wnd(browser)); }
  dui::CControlUI* PageOf(CefRefPtr<CefBrowser> browser) { return window_->GetTabPage(Wnd(browser)); }
  dui::CContainerUI* Strip() {
    return static_cast<dui::CContainerUI*>(window_->FindControl(L"pageLabel")->GetInterface(L"Container"));
  }
  dui::CContainerUI* Pages() {
    return static_cast<dui::CContainerUI*>(window_->FindControl(L"pageContainer")->GetInterface(L"Container"));
  }
  void Click(dui::CControlUI* control) {
    // The strip shows only while the pointer is at the window's left edge,
    // as a user brings it out before clicking a label. A hand's move there
    // is many small ones: the first, which leaves a browser view, is only
    // the crossing.
    if (control && control->GetParent() == Strip()) {
      win32::RECT frame;
      win32::GetWindowRect(window_->GetHWND(), &frame);
      small_window_test::MovePointerTo(frame.left + 4, frame.top + frame.Height() / 2);
      small_window_test::MovePointerTo(frame.left + 5, frame.top + frame.Height() / 2 + 1);
      ASSERT_TRUE(WaitUntil([&] { return Strip()->IsVisible() && control->GetPos().Width() > 0; }));
    }
    small_window_test::ClickOn(*window_, control);
  }
  void ClickClose(CefRefPtr<CefBrowser> tab) { Click(window_->FindControl(Label(tab)->GetName() + L"_close")); }
  std::string Got() { return Evaluate(main_, "window.got.join('|')"); }
  bool Gone(CefRefPtr<CefBrowser> browser) {
    for (const auto& b : window_->GetClientHandler()->GetBrowsers()) {
      if (b->IsSame(browser)) return false;
    }
    return true;
  }

  // The index in `browsers` of the one that takes a click in the middle of
  // the page area; -1 when none does.
  int BrowserInView(const std::vector<CefRefPtr<CefBrowser>>& browsers) {
    std::vector<std::string> before;
    for (const auto& b : browsers) before.push_back(Evaluate(b, "window.clicks"));
    Click(Pages());
    int hit = -1;
    WaitUntil(
        [&] {
          for (std::size_t i = 0; i < browsers.size(); ++i) {
            if (Evaluate(browsers[i], "window.clicks") != before[i]) hit = static_cast<int>(i);
          }
          return hit >= 0;
        },
        3000);
    // No second page took it as well.
    for (std::size_t i = 0; i < browsers.size(); ++i) {
      if (static_cast<int>(i) != hit) {
        EXPECT_EQ(Evaluate(browsers[i], "window.clicks"), before[i]) << i;
      }
    }
    return hit;
  }
  // Where the window layer has `hwnd`, relative to the main window.
  win32::RECT PlaceInWindow(win32::HWND hwnd) {
    win32::RECT frame, rect;
    win32::GetWindowRect(window_->GetHWND(), &frame);
    win32::GetWindowRect(hwnd, &rect);
    return {rect.left - frame.left, rect.top - frame.top, rect.right - frame.left, rect.bottom - frame.top};
  }
  // The main browser on "body", one pixel in; a tab's browser on its page,
  // two pixels in at the sides and the bottom.
  bool MainBrowserOnBody() {
    const win32::RECT body = window_->FindControl(L"body")->GetPos();
    const win32::RECT place = PlaceInWindow(Wnd(main_));
    return place.left == body.left + 1 && place.top == body.top + 1 && place.Width() == body.Width() - 2 &&
           place.Height() == body.Height() - 2;
  }
  bool TabBrowserOnPage(CefRefPtr<CefBrowser> tab) {
    const win32::RECT page = PageOf(tab)->GetPos();
    const win32::RECT place = PlaceInWindow(Wnd(tab));
    return page.Width() > 0 && place.left == page.left + 2 && place.top == page.top &&
           place.Width() == page.Width() - 4 && place.Height() == page.Height() - 2;
  }
  // Only `shown` of the pages is visible, and it is the selected one.
  void ExpectOnlyShown(dui::CControlUI* shown) {
    EXPECT_EQ(window_->GetSelectedTabPage(), shown);
    for (int i = 0; i < Pages()->GetCount(); ++i) {
      dui::CControlUI* page = Pages()->GetItemAt(i);
      EXPECT_EQ(page->IsVisible(), page == shown) << i;
    }
  }

  static constexpr char kKeep[] = "function(r) { window.got.push(JSON.stringify(r)); }";
  static constexpr char kClosed[] = R"({"retval":"1","errorcode":"","errormsg":""})";

  static TestServer* server_;
  static testing_support::ClientExeFolder* exeDir_;
  std::unique_ptr<PrivateBus> systemBus_;
  std::unique_ptr<SessionLockStandIn> logind_;
  std::size_t tables_ = 0;
  win32::ResourceEntry skin_{};
  std::unique_ptr<CLanguageTable> languages_;
  std::unique_ptr<CBrowserWnd> window_;
  CefRefPtr<CefBrowser> main_;
};

TestServer* TabStripTest::server_ = nullptr;
testing_support::ClientExeFolder* TabStripTest::exeDir_ = nullptr;

TEST_F(TabStripTest, APageOpensATabWhoseBrowserSitsOnItsPageInView) {
  Open();
  ASSERT_EQ(Strip()->GetCount(), 2);
  ASSERT_EQ(Pages()->GetCount(), 1);
  EXPECT_TRUE(MainBrowserOnBody());
  const CefRefPtr<CefBrowser> tab = OpenTab("/tab1");
  ASSERT_NE(tab, nullptr);

  // A close button and a label in the strip, a page in the container.
  ASSERT_EQ(Strip()->GetCount(), 4);
  ASSERT_EQ(Pages()->GetCount(), 2);
  dui::CControlUI* label = Label(tab);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(Strip()->GetItemAt(3), label);
  EXPECT_EQ(Strip()->GetItemAt(2), window_->FindControl(label->GetName() + L"_close"));
  EXPECT_EQ(Pages()->GetItemAt(1), PageOf(tab));
  EXPECT_EQ(PageOf(tab)->GetClass(), L"BindContorl");

  // The browser is a child of the main window on its page, the page shown;
  // the main browser is out of sight and its page hidden.
  EXPECT_EQ(win32::GetParent(Wnd(tab)), window_->GetHWND());
  EXPECT_TRUE(WaitUntil([&] { return TabBrowserOnPage(tab); }));
  ExpectOnlyShown(PageOf(tab));
  EXPECT_EQ(PlaceInWindow(Wnd(main_)).Width(), 0);
  EXPECT_EQ(BrowserInView({main_, tab}), 1);
  // A resize keeps it so: the main browser follows the window only while shown.
  win32::RECT frame;
  win32::GetWindowRect(window_->GetHWND(), &frame);
  win32::MoveWindow(window_->GetHWND(), frame.left, frame.top, frame.Width() + 40, frame.Height() + 30, win32::TRUE_);
  EXPECT_TRUE(WaitUntil([&] { return PageOf(tab)->GetPos().Width() > 0 && TabBrowserOnPage(tab); }));
  EXPECT_EQ(PlaceInWindow(Wnd(main_)).Width(), 0);

  // The pages' replies still go to the main browser, and the opener hears
  // nothing until the tab closes.
  EXPECT_TRUE(window_->GetCurrentBrowser()->IsSame(main_));
  EXPECT_EQ(Got(), "");
}

TEST_F(TabStripTest, ClickingTheLabelsSwitchesTheBrowserInView) {
  Open();
  const CefRefPtr<CefBrowser> tab1 = OpenTab("/tab1");
  const CefRefPtr<CefBrowser> tab2 = OpenTab("/tab2");
  ASSERT_NE(tab1, nullptr);
  ASSERT_NE(tab2, nullptr);
  const std::vector<CefRefPtr<CefBrowser>> browsers = {main_, tab1, tab2};
  dui::CControlUI* mainLabel = window_->FindControl(L"pageLabel_main");
  dui::CControlUI* mainPage = window_->FindControl(L"page_main");
  struct Case {
    dui::CControlUI* label;
    int shown;  // in `browsers`
  } cases[] = {{mainLabel, 0}, {Label(tab1), 1}, {Label(tab2), 2}, {Label(tab2), 2}, {mainLabel, 0}, {Label(tab1), 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    Click(c.label);
    dui::CControlUI* page = c.shown == 0 ? mainPage : PageOf(browsers[c.shown]);
    ASSERT_TRUE(WaitUntil([&] { return window_->GetSelectedTabPage() == page; }));
    ExpectOnlyShown(page);
    if (c.shown == 0) {
      EXPECT_TRUE(MainBrowserOnBody());
    } else {
      EXPECT_TRUE(TabBrowserOnPage(browsers[c.shown]));
    }
    EXPECT_EQ(BrowserInView(browsers), c.shown);
  }
  EXPECT_TRUE(window_->GetCurrentBrowser()->IsSame(main_));
}

TEST_F(TabStripTest, TheTitleReachesTheLabelWithFourCharactersAtMost) {
  Open();
  // The main tab's label takes its page's title too.
  EXPECT_TRUE(WaitUntil([&] { return window_->GetTabTitle(Wnd(main_)) == L"首页"; }));
  const CefRefPtr<CefBrowser> tab = OpenTab("/tab1");
  ASSERT_NE(tab, nullptr);
  auto* label = static_cast<dui::CLabelUI*>(Label(tab)->GetInterface(L"Label"));
  ASSERT_NE(label, nullptr);
  struct Case {
    const char* title;
    std::wstring text;
    std::wstring shown;  // one character a line
  } cases[] = {
      {"Tab", L"Tab", L"Tab"},
      {"Four", L"Four", L"Four"},
      {"Fifth", L"F{n}i{n}f{n}t", L"F\ni\nf\nt"},
      {"企业网银", L"企业网银", L"企业网银"},
      {"企业网银平台", L"企{n}业{n}网{n}银", L"企\n业\n网\n银"},
      {"", L"", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    Evaluate(tab, std::string("document.title = '") + c.title + "'");
    EXPECT_TRUE(WaitUntil([&] { return window_->GetTabTitle(Wnd(tab)) == c.text; }))
        << win32::WideToUtf8(window_->GetTabTitle(Wnd(tab)));
    EXPECT_EQ(label->GetShownText(), c.shown);
  }
  // The main tab's label kept its own.
  EXPECT_EQ(window_->GetTabTitle(Wnd(main_)), L"首页");
}

TEST_F(TabStripTest, ClosingATabFromTheStripRemovesItAndShowsItsNeighbour) {
  struct Case {
    const char* what;
    int select;  // the tab clicked before (0: none), 1 or 2
    int close;   // 1 or 2
    int shown;   // after: 0 main, 1 or 2
  } cases[] = {
      {"the selected last tab: the one before", 0, 2, 1},
      {"the selected first tab: the one after", 1, 1, 2},
      {"a tab not shown: the shown one stays", 0, 1, 2},
      {"the main tab shown, a tab closed: the main tab stays", -1, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open();
    const std::vector<CefRefPtr<CefBrowser>> browsers = {main_, OpenTab("/tab1"), OpenTab("/tab2")};
    ASSERT_NE(browsers[1], nullptr);
    ASSERT_NE(browsers[2], nullptr);
    if (c.select > 0) Click(Label(browsers[c.select]));
    if (c.select < 0) Click(window_->FindControl(L"pageLabel_main"));
    dui::CControlUI* shownPage = c.shown == 0 ? window_->FindControl(L"page_main") : PageOf(browsers[c.shown]);
    const std::wstring closedName = Label(browsers[c.close])->GetName();

    ClickClose(browsers[c.close]);
    ASSERT_TRUE(WaitUntil([&] { return Gone(browsers[c.close]); }));
    // Its label, close button and page are gone; the opener heard of it.
    EXPECT_TRUE(WaitUntil([&] { return window_->FindControl(closedName) == nullptr; }));
    EXPECT_EQ(window_->FindControl(closedName + L"_close"), nullptr);
    EXPECT_EQ(Strip()->GetCount(), 4);
    EXPECT_EQ(Pages()->GetCount(), 2);
    EXPECT_TRUE(WaitUntil([&] { return Got() == kClosed; })) << Got();
    ExpectOnlyShown(shownPage);
    std::vector<CefRefPtr<CefBrowser>> left = {main_, browsers[3 - c.close]};
    EXPECT_EQ(BrowserInView(left), c.shown == 0 ? 0 : 1);
    CloseWindow();
  }
}

TEST_F(TabStripTest, ATabClosedByItsPageTellsItsOpenerAndIsPassedOverLater) {
  Open();
  const CefRefPtr<CefBrowser> tab1 = OpenTab("/tab1");
  const CefRefPtr<CefBrowser> tab2 = OpenTab("/tab2");
  ASSERT_NE(tab1, nullptr);
  ASSERT_NE(tab2, nullptr);
  const std::wstring name2 = Label(tab2)->GetName();

  // The second tab, shown, closes itself: the opener hears under its key,
  // its controls go and the first tab comes into view.
  Evaluate(tab2, "window.close()");
  ASSERT_TRUE(WaitUntil([&] { return Gone(tab2); }));
  EXPECT_TRUE(WaitUntil([&] { return Got() == kClosed; })) << Got();
  EXPECT_EQ(window_->FindControl(name2), nullptr);
  EXPECT_EQ(window_->FindControl(name2 + L"_close"), nullptr);
  ExpectOnlyShown(PageOf(tab1));
  EXPECT_EQ(BrowserInView({main_, tab1}), 1);

  // Closing the first tab now: the label after it belongs to a tab gone, so
  // the one before (the main tab) is shown.
  ClickClose(tab1);
  ASSERT_TRUE(WaitUntil([&] { return Gone(tab1); }));
  EXPECT_TRUE(WaitUntil([&] { return Got() == std::string(kClosed) + "|" + kClosed; })) << Got();
  ExpectOnlyShown(window_->FindControl(L"page_main"));
  EXPECT_TRUE(MainBrowserOnBody());
  EXPECT_EQ(BrowserInView({main_}), 0);
  EXPECT_EQ(Strip()->GetCount(), 2);
}

TEST_F(TabStripTest, ATabOpenedWithoutACallbackClosesWithoutAWord) {
  Open();
  const CefRefPtr<CefBrowser> tab = OpenTab("/tab1", false);
  ASSERT_NE(tab, nullptr);
  Evaluate(tab, "window.close()");
  ASSERT_TRUE(WaitUntil([&] { return Gone(tab); }));
  ASSERT_TRUE(WaitUntil([&] { return Strip()->GetCount() == 2; }));
  WaitUntil([] { return false; }, 300);
  EXPECT_EQ(Got(), "");
  ExpectOnlyShown(window_->FindControl(L"page_main"));
}

TEST_F(TabStripTest, TheMainTabCannotBeClosedFromTheStrip) {
  Open();
  const CefRefPtr<CefBrowser> tab = OpenTab("/tab1");
  ASSERT_NE(tab, nullptr);
  dui::CControlUI* mainPage = window_->FindControl(L"page_main");
  for (bool mainShown : {false, true}) {
    SCOPED_TRACE(mainShown ? "main tab shown" : "another tab shown");
    if (mainShown) Click(window_->FindControl(L"pageLabel_main"));
    dui::CControlUI* shown = mainShown ? mainPage : PageOf(tab);
    ASSERT_TRUE(WaitUntil([&] { return window_->GetSelectedTabPage() == shown; }));
    Click(window_->FindControl(L"pageLabel_main_close"));
    WaitUntil([] { return false; }, 300);
    EXPECT_FALSE(Gone(main_));
    EXPECT_EQ(Strip()->GetCount(), 4);
    ExpectOnlyShown(shown);
    EXPECT_EQ(BrowserInView({main_, tab}), mainShown ? 0 : 1);
  }
}

TEST_F(TabStripTest, TwoTabsAskedForAtOnceGetTheirPagesInOrder) {
  Open();
  Evaluate(main_, "QnApp.OpenNewWindowTab('" + server_->Url("/tab1") + "', " + kKeep + "); QnApp.OpenNewWindowTab('" +
                      server_->Url("/tab2") + "', " + kKeep + ")");
  ASSERT_TRUE(WaitUntil([&] { return window_->GetClientHandler()->GetBrowsers().size() == 3; }));
  CefRefPtr<CefBrowser> tabs[2];
  ASSERT_TRUE(WaitUntil([&] {
    for (const auto& browser : window_->GetClientHandler()->GetBrowsers()) {
      const std::string path = Evaluate(browser, "location.pathname");
      if (path == "/tab1") tabs[0] = browser;
      if (path == "/tab2") tabs[1] = browser;
    }
    return tabs[0] && tabs[1];
  }));
  // The strip: main close, main label, then each tab's close button and
  // label in the order asked for; each browser on its own page.
  EXPECT_EQ(Strip()->GetItemAt(3), Label(tabs[0]));
  EXPECT_EQ(Strip()->GetItemAt(5), Label(tabs[1]));
  EXPECT_EQ(Pages()->GetItemAt(1), PageOf(tabs[0]));
  EXPECT_EQ(Pages()->GetItemAt(2), PageOf(tabs[1]));
  ExpectOnlyShown(PageOf(tabs[1]));
  EXPECT_TRUE(TabBrowserOnPage(tabs[1]));
  Click(Label(tabs[0]));
  ASSERT_TRUE(WaitUntil([&] { return TabBrowserOnPage(tabs[0]); }));
  EXPECT_EQ(BrowserInView({main_, tabs[0], tabs[1]}), 1);
}

TEST_F(TabStripTest, WithoutATabStripANewTabIsRefused) {
  struct Case {
    const char* what;
    const char* skin;  // null: the shipped one
  } cases[] = {{"the shipped skin", nullptr}, {"a strip without a page container", kLabelsOnlySkin}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(c.skin);
    Evaluate(main_, "QnApp.OpenNewWindowTab('" + server_->Url("/tab1") + "', " + kKeep + ")");
    EXPECT_TRUE(WaitUntil([&] { return !Got().empty(); }));
    EXPECT_EQ(Got(), R"({"retval":"0","errorcode":"E:99","errormsg":"Open New Window False"})");
    EXPECT_EQ(window_->GetClientHandler()->GetBrowsers().size(), 1u);
    EXPECT_TRUE(window_->GetCurrentBrowser()->IsSame(main_));
    EXPECT_TRUE(MainBrowserOnBody());
    CloseWindow();
  }
}

}  // namespace
