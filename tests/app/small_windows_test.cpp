// The small skinned windows: the loading window's dots and time-out on the
// test clock, the About window (versions, hiding when the focus leaves), the
// DevTools and print hosts' closes, the cover; and renders of the windows a
// user sees, in each language, into <build>/renders.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <map>
#include <ctime>
#include <filesystem>
#include <cstring>
#include <memory>
#include <set>
#include <thread>

#include "app/dui_about.h"
#include "app/dui_cover.h"
#include "app/dui_dev_tool.h"
#include "app/dui_loading.h"
#include "app/dui_pop_wnd.h"
#include "app/message_wnd.h"
#include "app/msg_wnd.h"
#include "core/config_info.h"
#include "core/language_table.h"
#include "core/paths.h"
#include "small_window_test_support.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "win32/clock.h"
#include "win32/code_page.h"
#include "win32/message_loop.h"
#include "win32/module.h"

// Last: Xlib's macros would rename words of the headers above.
#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace {

using namespace std::chrono_literals;
using small_window_test::ClickOn;
using small_window_test::FakeMainWindow;
using small_window_test::ShownText;

// Each test gets a fresh visible fake main window to own its windows; the windows a test body
// creates are destroyed before TearDown runs, so the main window outlives them.
class SmallWindowsTest : public testing_support::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    // When the base fixture skips the test, nothing more is set up and main_ stays null.
    if (IsSkipped()) return;
    // The language index is a static shared by every paint manager; RenderInEveryLanguage leaves
    // it at 2, so each test starts again from language 0.
    dui::CPaintManagerUI::m_nMultiLanguage = 0;
    main_ = std::make_unique<FakeMainWindow>();
  }
  // Dropping the fake main window destroys its handle if it is still a window.
  void TearDown() override { main_.reset(); }

  bool Visible(dui::WindowImplBase& window) { return win32::IsWindowVisible(window.GetHWND()) != 0; }

  // Owned here; tests pass its handle as owner or parent and its object to the loading window.
  std::unique_ptr<FakeMainWindow> main_;
};

// The loading window runs on the test clock; the shipped Set.ini beside a
// stand-in executable holds the time-out.
class LoadingWindowTest : public SmallWindowsTest {
 protected:
  void SetUp() override {
    SmallWindowsTest::SetUp();
    if (IsSkipped()) return;
    // From here the loading timer only moves when clock_ is advanced, so ticks are counted
    // exactly.
    win32::SetClockForTesting(&clock_);
    const std::string exe = exeDir_.File("ridor-client");
    testing_support::WriteFile(exe,
                               "\x7f"
                               "ELF");
    win32::SetModuleFileNameForTesting(win32::Utf8ToWideLossy(exe));
    // Clears settings an earlier test read, so this test's Set.ini is the one seen.
    g_programConfig.ResetForTesting();
    // The dot count is global; without the reset the first text would carry dots left by another
    // test.
    g_nLoadingDots = 0;
    g_pLanguageTable = &languages_;
  }
  void TearDown() override {
    // The loading window goes first, while the test clock, language table and module name it may
    // use are still in place.
    loading_.reset();
    g_pLanguageTable = nullptr;
    win32::SetClockForTesting(nullptr);
    win32::SetModuleFileNameForTesting(L"");
    g_programConfig.ResetForTesting();
    SmallWindowsTest::TearDown();
  }
  // One tick is 100 ms, so 50 means a 5 second time-out.
  void WriteTimeout(int ticks) {
    testing_support::WriteFile(exeDir_.File("Set.ini"), "[Test]\nTimeout=" + std::to_string(ticks) + "\n");
  }
  void Create() {
    // The loading window is given the fake main window object, whose recorded messages Count
    // reads.
    loading_ = std::make_unique<CDUILoading>(main_.get());
    ASSERT_NE(loading_->Create(nullptr, L"Load", win32::WS_POPUP | win32::WS_CLIPCHILDREN,
                               win32::WS_EX_TOOLWINDOW | win32::WS_EX_TOPMOST),
              nullptr);
  }
  // One 100 ms tick of the loading timer, handled.
  void Tick() {
    // Advancing the clock only makes the timer due; the tick is handled through the message loop,
    // so the test pumps until the tick count has grown by exactly one.
    const int before = loading_->GetTicks();
    clock_.Advance(100ms);
    ASSERT_TRUE(PumpUntil([&] { return loading_->GetTicks() == before + 1; }));
  }
  // Counts one message id among those the fake main window recorded at WM_APP or above.
  int Count(win32::UINT message) const {
    return static_cast<int>(std::count(main_->messages.begin(), main_->messages.end(), message));
  }

  win32::TestClock clock_;
  // Declared before loading_, so it is destroyed after the loading window that reads it.
  CLanguageTable languages_;
  testing_support::TempDir exeDir_;
  std::unique_ptr<CDUILoading> loading_;
};

// The dots count 1 to 6 and wrap: the seventh tick shows one dot again, the eighth two.
TEST_F(LoadingWindowTest, DotsCycleOneToSixEveryHundredMilliseconds) {
  Create();
  const std::wstring base = L"安全启动";
  EXPECT_EQ(ShownText(*loading_, L"LoadMes"), base);
  for (int expected : {1, 2, 3, 4, 5, 6, 1, 2}) {
    Tick();
    EXPECT_EQ(ShownText(*loading_, L"LoadMes"), base + std::wstring(expected, L'.'));
  }
  // Less than a tick moves nothing.
  clock_.Advance(99ms);
  Pump(50ms);
  // Eight whole ticks were handled; 99 ms more is short of a ninth.
  EXPECT_EQ(loading_->GetTicks(), 8);
}

TEST_F(LoadingWindowTest, TimeOutWithoutABrowserShowsTheMainWindowOnlyOnce) {
  WriteTimeout(50);  // 5 seconds
  Create();
  // Forty-nine ticks are 4.9 seconds, still under the limit of 50.
  for (int i = 0; i < 49; ++i) Tick();
  EXPECT_EQ(Count(WM_JS_SHOWMAINPAGE.id), 0);
  Tick();
  // The fiftieth tick has read the limit from Set.ini and reached it.
  EXPECT_EQ(g_nLoadingLimit, 50);
  EXPECT_EQ(Count(WM_JS_SHOWMAINPAGE.id), 1);
  // The cache-clearing message follows the show, so the test pumps until it arrives.
  ASSERT_TRUE(PumpUntil([&] { return Count(WM_JS_CLEARCACHEBEFOREEXIT.id) == 1; }));
  // The timer goes on until the first show stops it, but gives up only once.
  for (int i = 0; i < 5; ++i) Tick();
  // Five more ticks post no second show.
  EXPECT_EQ(Count(WM_JS_SHOWMAINPAGE.id), 1);
}

// Each tick looks at the shipped settings' time-out, reading the file again
// only when it changed: a value written in place with the time put back is
// not seen, the same file with a time one nanosecond later is.
TEST_F(LoadingWindowTest, TheTickReadsTheShippedSettingsAgainOnlyWhenTheyChanged) {
  WriteTimeout(50);
  const std::string path = exeDir_.File("Set.ini");
  // Older than the time a change could hide in.
  const timespec old[2] = {{std::time(nullptr) - 60, 0}, {std::time(nullptr) - 60, 0}};
  // Both the access and modification times move 60 seconds back, so a later stamp one nanosecond
  // past them is a change the tick can see.
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
  Create();
  Tick();
  EXPECT_EQ(g_nLoadingLimit, 50);
  // The offset is the length of "[Test]\nTimeout=", 15 bytes, so "50" becomes "70" in place with
  // the same size and, as the helper's name says, without a new modification time.
  ASSERT_TRUE(testing_support::OverwriteUnseen(path, std::string("[Test]\nTimeout=").size(), "70"));
  Tick();
  Tick();
  // Same size and time, so the tick keeps the cached limit of 50.
  EXPECT_EQ(g_nLoadingLimit, 50) << "read again though unchanged";
  // Access time unchanged; modification time one nanosecond later than before.
  const timespec later[2] = {old[0], {old[1].tv_sec, 1}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
  Tick();
  EXPECT_EQ(g_nLoadingLimit, 70);
}

TEST_F(LoadingWindowTest, TheCacheFolderIsNotEmptiedWhileTheBrowserRuns) {
  // The cache folder holds one entry that must survive the time-out.
  const std::filesystem::path cache = exeDir_.File("cache");
  std::filesystem::create_directories(cache);
  testing_support::WriteFile((cache / "entry").string(), "kept");
  const std::wstring before = g_strCefCachePath;
  // The cache path is kept with a trailing separator, as the client's global holds it.
  g_strCefCachePath = win32::Utf8ToWideLossy(cache.string() + "/");
  // A limit of one tick makes the first tick time out.
  WriteTimeout(1);
  Create();
  Tick();
  EXPECT_EQ(Count(WM_JS_SHOWMAINPAGE.id), 1);
  EXPECT_TRUE(std::filesystem::exists(cache / "entry"));
  // The global is restored so later tests see the path they started with.
  g_strCefCachePath = before;
}

TEST_F(SmallWindowsTest, AboutShowsBothVersionsAndAnEmptyWebVersionAsZeros) {
  CDUIAbout about(main_->GetMainWindowHandle());
  ASSERT_NE(about.Create(main_->GetMainWindowHandle(), L"About", win32::WS_POPUP, win32::WS_EX_TOPMOST), nullptr);
  const std::wstring version = ShownText(about, L"Version");
  EXPECT_FALSE(version.empty());
  // Before any web version arrives, the web version label shows the client's version.
  EXPECT_EQ(ShownText(about, L"WebVersion"), version);
  PostJsMessage(about.GetHWND(), WM_JS_SHOWWEBVERSION, std::make_unique<std::string>("3.2.1.0"));
  EXPECT_TRUE(PumpUntil([&] { return ShownText(about, L"WebVersion") == L"3.2.1.0"; }));
  PostJsMessage(about.GetHWND(), WM_JS_SHOWWEBVERSION, std::make_unique<std::string>());
  EXPECT_TRUE(PumpUntil([&] { return ShownText(about, L"WebVersion") == L"0.0.0.0"; }));
  // Centred on the main window.
  win32::RECT main;
  win32::RECT rc;
  win32::GetWindowRect(main_->GetMainWindowHandle(), &main);
  win32::GetWindowRect(about.GetHWND(), &rc);
  // Centred on the main window: with the default main frame 100 to 900, a 400 pixel wide About
  // window sits at (100 + 900 - 400) / 2 = 300.
  EXPECT_EQ(rc.left, (main.left + main.right - rc.Width()) / 2);
  EXPECT_EQ(rc.top, (main.top + main.bottom - rc.Height()) / 2);
}

// The distinct colours of the middle half of a control in a window's render.
std::size_t ColoursInTheMiddleOf(const std::filesystem::path& render, const win32::RECT& control) {
  // Returns 0 when the render cannot be loaded, which fails the caller's greater-than check.
  GdkPixbuf* shot = gdk_pixbuf_new_from_file(render.c_str(), nullptr);
  if (!shot) return 0;
  const int channels = gdk_pixbuf_get_n_channels(shot);
  const int stride = gdk_pixbuf_get_rowstride(shot);
  const guchar* pixels = gdk_pixbuf_get_pixels(shot);
  std::set<std::uint32_t> colours;
  // The middle half: for a control 40 pixels tall at top 10, rows 20 to 39, and the same quarter
  // trimmed from each side horizontally.
  for (int y = control.top + control.Height() / 4; y < control.bottom - control.Height() / 4; ++y) {
    for (int x = control.left + control.Width() / 4; x < control.right - control.Width() / 4; ++x) {
      // Pixels outside the image are skipped, so a control partly off the render still counts only
      // what was drawn.
      if (x < 0 || y < 0 || x >= gdk_pixbuf_get_width(shot) || y >= gdk_pixbuf_get_height(shot)) continue;
      const guchar* p = pixels + y * stride + x * channels;
      // Red, green and blue packed into one 24-bit key; any alpha byte is ignored.
      colours.insert(p[0] << 16 | p[1] << 8 | p[2]);
    }
  }
  g_object_unref(shot);
  return colours.size();
}

bool SamePixels(GdkPixbuf* a, GdkPixbuf* b) {
  // Null images or different sizes or byte lengths never match.
  if (!a || !b || gdk_pixbuf_get_width(a) != gdk_pixbuf_get_width(b) ||
      gdk_pixbuf_get_height(a) != gdk_pixbuf_get_height(b) ||
      gdk_pixbuf_get_byte_length(a) != gdk_pixbuf_get_byte_length(b)) {
    return false;
  }
  // Compares every byte, including any padding at the end of each row.
  return std::memcmp(gdk_pixbuf_read_pixels(a), gdk_pixbuf_read_pixels(b), gdk_pixbuf_get_byte_length(a)) == 0;
}

// The About window shows the client's mark, a drawing and no flat disc (its
// render: <build>/renders/About_mark.png); the question box's sign is the
// desktop theme's own where the theme has one, else the skin's.
TEST_F(SmallWindowsTest, TheClientsMarkAndTheDesktopsSignsAreShown) {
  const win32::HWND mainWnd = main_->GetMainWindowHandle();
  CDUIAbout about(mainWnd);
  ASSERT_NE(about.Create(mainWnd, L"About", win32::WS_POPUP, win32::WS_EX_TOPMOST), nullptr);
  about.ShowWindow(true, false);
  ASSERT_TRUE(PumpUntil([&] { return Visible(about); }));
  // Gives the window time to draw before it is rendered.
  Pump(200ms);
  const std::filesystem::path render = std::filesystem::path(RIDOR_RENDER_DIR) / "About_mark.png";
  std::filesystem::create_directories(render.parent_path());
  ASSERT_TRUE(dui::RenderWindowToPng(about.GetHWND(), render.string()));
  dui::CControlUI* logo = about.FindControl(L"logo");
  ASSERT_NE(logo, nullptr);
  // A drawing has many shades; more than 8 distinct colours rules out a flat disc.
  EXPECT_GT(ColoursInTheMiddleOf(render, logo->GetPos()), 8u) << "see " << render;

  // A theme that has the sign: an icon of the test's own in its search path.
  testing_support::TempDir icons;
  // A 48 by 48 image in one colour, saved as the theme's dialog-question icon and put first in the
  // default theme's search path.
  GdkPixbuf* drawn = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 48, 48);
  gdk_pixbuf_fill(drawn, 0xC03020FF);
  ASSERT_TRUE(gdk_pixbuf_save(drawn, icons.File("dialog-question.png").c_str(), "png", nullptr, nullptr));
  g_object_unref(drawn);
  gtk_icon_theme_prepend_search_path(gtk_icon_theme_get_default(), icons.path().c_str());

  CMsgWnd box(mainWnd);
  ASSERT_NE(box.Create(nullptr, L"msgtip", win32::WS_POPUP, win32::WS_EX_TOOLWINDOW), nullptr);
  // The box is shown from its own thread so the test thread can keep pumping; AnswerAllAsClosed
  // must come before the join so that thread can end.
  std::thread asker([&] { box.ShowMessage(L"Delete the draft?", 1, true, L"", true); });
  dui::CControlUI* sign = box.FindControl(L"Warning");
  ASSERT_NE(sign, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return Visible(box) && sign->IsVisible(); }));
  // The sign names a theme icon rather than a skin image when the theme has one.
  EXPECT_EQ(sign->GetBkImage(), L"icon:dialog-question");
  GdkPixbuf* shown = sign->GetManager()->GetImage(sign->GetBkImage());
  ASSERT_NE(shown, nullptr);
  // Loaded at the forced 48 pixel size so it is comparable byte for byte with the image the paint
  // manager shows.
  GdkPixbuf* themed = gtk_icon_theme_load_icon(gtk_icon_theme_get_default(), "dialog-question", 48,
                                               GTK_ICON_LOOKUP_FORCE_SIZE, nullptr);
  ASSERT_NE(themed, nullptr);
  EXPECT_TRUE(SamePixels(shown, themed)) << "not the theme's dialog-question";
  g_object_unref(themed);
  box.AnswerAllAsClosed();
  asker.join();
}

TEST_F(SmallWindowsTest, AboutHidesWhenTheFocusLeavesIt) {
  const win32::HWND mainWnd = main_->GetMainWindowHandle();
  // The main window must be on screen for the click beside the About window to land on it.
  win32::ShowWindow(mainWnd, win32::SW_SHOWNORMAL);
  CDUIAbout about(mainWnd);
  ASSERT_NE(about.Create(mainWnd, L"About", win32::WS_POPUP, win32::WS_EX_TOPMOST), nullptr);
  about.ShowWindow(true, true);
  win32::SetForegroundWindow(about.GetHWND());
  ASSERT_TRUE(PumpUntil([&] { return win32::GetForegroundWindow() == about.GetHWND(); }));
  // A focus change inside the About window keeps it.
  win32::SendMessageW(about.GetHWND(), win32::WM_KILLFOCUS, reinterpret_cast<win32::WPARAM>(about.GetHWND()), 0);
  EXPECT_TRUE(Visible(about));
  // The user clicks on the main window beside the About window.
  win32::RECT rc;
  win32::GetWindowRect(mainWnd, &rc);
  // Twenty pixels in from the main frame's corner, outside the centred About window.
  small_window_test::ClickAt(rc.left + 20, rc.top + 20);
  EXPECT_TRUE(PumpUntil([&] { return !Visible(about); }));
  EXPECT_TRUE(win32::IsWindow(about.GetHWND())) << "hidden, not closed";
}

TEST_F(SmallWindowsTest, AboutHidesOnItsCloseButtonAndOnEscape) {
  const win32::HWND mainWnd = main_->GetMainWindowHandle();
  CDUIAbout about(mainWnd);
  ASSERT_NE(about.Create(mainWnd, L"About", win32::WS_POPUP, win32::WS_EX_TOPMOST), nullptr);
  about.ShowWindow(true, true);
  ASSERT_TRUE(PumpUntil([&] { return Visible(about); }));
  // Lets the window settle before ClickOn waits for it to be placed on screen.
  Pump(150ms);
  ClickOn(about, about.FindControl(L"close"));
  EXPECT_TRUE(PumpUntil([&] { return !Visible(about); }));
  about.ShowWindow(true, true);
  ASSERT_TRUE(PumpUntil([&] { return Visible(about); }));
  // 0x1B is the Escape key code; posted, so it arrives while the test pumps.
  win32::PostMessageW(about.GetHWND(), win32::WM_KEYDOWN, 0x1B, 0);
  EXPECT_TRUE(PumpUntil([&] { return !Visible(about); }));
  EXPECT_TRUE(win32::IsWindow(about.GetHWND()));
}

TEST_F(SmallWindowsTest, DevToolsCloseOnlyHidesUnlessTheMainWindowCloses) {
  CDUIDevTool devTool;
  ASSERT_NE(devTool.Create(nullptr, L"DevTools", win32::WS_POPUP, 0), nullptr);
  // A child window stands in for the developer tools' browser window.
  const win32::HWND tools = win32::CreateWindowExW(
      0, L"tools", win32::WS_CHILD, 0, 0, 10, 10, devTool.GetHWND(),
      [](win32::HWND h, win32::UINT m, win32::WPARAM w, win32::LPARAM l) { return win32::DefWindowProcW(h, m, w, l); });
  devTool.BindDevToolWindow(tools, nullptr);
  EXPECT_EQ(devTool.BrowserWindow(), tools);
  devTool.ShowWindow(true, true);
  // Puts the caption buttons in their maximised state, so the close can be seen to put them back.
  devTool.FindControl(L"restorebtn")->SetVisible(true);
  devTool.FindControl(L"maxbtn")->SetVisible(false);
  // A plain close only hides: the window stays, with restore hidden and maximise shown again.
  win32::SendMessageW(devTool.GetHWND(), win32::WM_CLOSE, 0, 0);
  EXPECT_TRUE(win32::IsWindow(devTool.GetHWND()));
  EXPECT_FALSE(Visible(devTool));
  EXPECT_FALSE(devTool.FindControl(L"restorebtn")->IsVisible());
  EXPECT_TRUE(devTool.FindControl(L"maxbtn")->IsVisible());
  // Shown again, it holds the same tools.
  devTool.ShowWindow(true, true);
  // Hiding leaves the bound tools window alive for the next show.
  EXPECT_TRUE(win32::IsWindow(tools));
  const win32::HWND hwnd = devTool.GetHWND();
  // CLOSE_REAL in wParam is the close that destroys the window.
  win32::SendMessageW(hwnd, win32::WM_CLOSE, CDUIDevTool::CLOSE_REAL, 0);
  EXPECT_FALSE(win32::IsWindow(hwnd));
}

TEST_F(SmallWindowsTest, PrintHostsIgnoreCloseAndCoverIgnoresSystemCloseAndEscape) {
  CDUIPopWnd host;
  ASSERT_NE(host.Create(nullptr, L"PrintWnd", win32::WS_POPUP, win32::WS_EX_TOOLWINDOW), nullptr);
  // The print host survives a close message.
  win32::SendMessageW(host.GetHWND(), win32::WM_CLOSE, 0, 0);
  EXPECT_TRUE(win32::IsWindow(host.GetHWND()));

  const win32::HWND mainWnd = main_->GetMainWindowHandle();
  CDUICover cover(mainWnd);
  ASSERT_NE(cover.Create(mainWnd, L"coverwnd", win32::WS_POPUP, win32::WS_EX_NOPARENTNOTIFY), nullptr);
  win32::RECT main;
  win32::RECT rc;
  win32::GetWindowRect(mainWnd, &main);
  win32::GetWindowRect(cover.GetHWND(), &rc);
  // The cover takes exactly the main window's frame.
  EXPECT_EQ(rc, main);
  EXPECT_EQ(cover.GetPaintManager().GetOpacity(), 140);
  cover.ShowWindow(true, false);
  // Neither the system close command nor a posted Escape takes the cover down or hides it.
  win32::SendMessageW(cover.GetHWND(), win32::WM_SYSCOMMAND, win32::SC_CLOSE, 0);
  win32::PostMessageW(cover.GetHWND(), win32::WM_KEYDOWN, 0x1B, 0);
  // Lets the posted Escape be handled before the checks.
  Pump(100ms);
  EXPECT_TRUE(win32::IsWindow(cover.GetHWND()));
  EXPECT_TRUE(Visible(cover));
}

// The windows a user sees, drawn into <build>/renders/<window>_<language>.png.
TEST_F(SmallWindowsTest, RenderInEveryLanguage) {
  const std::filesystem::path folder = RIDOR_RENDER_DIR;
  std::filesystem::create_directories(folder);
  const win32::HWND mainWnd = main_->GetMainWindowHandle();
  win32::ShowWindow(mainWnd, win32::SW_SHOWNORMAL);
  // The names follow the language indices 0, 1 and 2 used by the table and paint manager.
  const char* languages[] = {"zh-CN", "zh-TW", "en"};
  for (int language = 0; language < 3; ++language) {
    dui::CPaintManagerUI::m_nMultiLanguage = language;
    CLanguageTable table;
    table.SetLanguage(language);
    // Kept so the global is restored at the end of each language.
    CLanguageTable* const before = g_pLanguageTable;
    g_pLanguageTable = &table;

    std::vector<std::pair<std::unique_ptr<dui::WindowImplBase>, std::string>> windows;
    auto loading = std::make_unique<CDUILoading>(main_.get());
    loading->Create(nullptr, L"Load", win32::WS_POPUP, win32::WS_EX_TOOLWINDOW);
    windows.emplace_back(std::move(loading), "LoadWnd");
    auto cover = std::make_unique<CDUICover>(mainWnd);
    cover->Create(mainWnd, L"coverwnd", win32::WS_POPUP, win32::WS_EX_NOPARENTNOTIFY);
    windows.emplace_back(std::move(cover), "Cover");
    auto about = std::make_unique<CDUIAbout>(mainWnd);
    about->Create(mainWnd, L"About", win32::WS_POPUP, win32::WS_EX_TOPMOST);
    // Posted before showing, so the About render carries this web version.
    PostJsMessage(about->GetHWND(), WM_JS_SHOWWEBVERSION, std::make_unique<std::string>("2.4.0.7"));
    windows.emplace_back(std::move(about), "About");

    // The boxes as their askers leave them: a question (worker) and a notice.
    auto box = std::make_unique<CMsgWnd>(mainWnd);
    box->Create(nullptr, L"msgtip", win32::WS_POPUP, win32::WS_EX_TOOLWINDOW);
    const wchar_t* const notices[] = {L"证书将于<b>30</b>天后过期，请及时更新。",
                                      L"憑證將於<b>30</b>天後過期，請及時更新。",
                                      L"The certificate expires in <b>30</b> days; renew it soon."};
    // The notice is shown on the test thread; only the question needs its own thread.
    box->ShowMessage(notices[language], 0, true, L"", false);
    auto update = std::make_unique<CMessageWnd>(mainWnd);
    update->Create(nullptr, L"msgwnd", win32::WS_POPUP, win32::WS_EX_TOOLWINDOW);
    const wchar_t* const questions[] = {L"发现新版本，是否<b>立即更新</b>？", L"發現新版本，是否<b>立即更新</b>？",
                                        L"A new version is out. <b>Update now</b>?"};
    // The question box runs on its own thread; AnswerAllAsClosed below lets it return before the
    // join.
    std::thread asker([&] { update->ShowMessage(questions[language], 1, L"", L"", L"", L"V2.0.0.1"); });
    ASSERT_TRUE(PumpUntil([&] { return Visible(*update) && Visible(*box); }));
    windows.emplace_back(std::move(box), "msg");
    windows.emplace_back(std::move(update), "MsgWindow");

    // Each window is shown and waited for in turn, so a render never catches a hidden one.
    for (auto& [window, name] : windows) {
      window->ShowWindow(true, false);
      ASSERT_TRUE(PumpUntil([&] { return Visible(*window); })) << name;
    }
    // Time for every window to draw before the renders.
    Pump(200ms);
    // The About window's every text reads in the language shown.
    const struct {
      const wchar_t* name;
      const wchar_t* texts[3];
    } aboutTexts[] = {
        {L"title", {L"关于", L"關於", L"About"}},
        {L"WebVersionLabel", {L"前端版本", L"前端版本", L"Front-end version"}},
        {L"VersionLabel", {L"客户端版本", L"客戶端版本", L"Client version"}},
    };
    for (const auto& text : aboutTexts) {
      // Index 2 is the About window, by the order windows were added: loading, cover, About,
      // notice, question.
      dui::CControlUI* label = windows[2].first->FindControl(text.name);
      ASSERT_NE(label, nullptr) << win32::WideToUtf8(text.name);
      EXPECT_EQ(label->GetText(), text.texts[language]) << language;
    }
    for (auto& [window, name] : windows) {
      const auto path = folder / (name + "_" + languages[language] + ".png");
      ASSERT_TRUE(dui::RenderWindowToPng(window->GetHWND(), path.string())) << path;
      // A render above 1000 bytes holds more than an empty image.
      EXPECT_GT(std::filesystem::file_size(path), 1000u) << path;
    }
    // Index 4 is the question box; its thread is answered before the join.
    static_cast<CMessageWnd*>(windows[4].first.get())->AnswerAllAsClosed();
    asker.join();
    // The windows are destroyed before this iteration's language table goes out of scope.
    windows.clear();
    g_pLanguageTable = before;
  }
}

// A window's title as the desktop's window list reads it: _NET_WM_NAME
// (UTF-8) and the older WM_NAME, from the X server.
struct XTitles {
  // The UTF-8 title that _NET_WM_NAME holds.
  std::string netWmName;
  // The older WM_NAME, converted to UTF-8.
  std::string wmName;
};

XTitles TitlesOf(win32::HWND hwnd) {
  XTitles titles;
  GdkWindow* window = gtk_widget_get_window(win32::GetWindowWidget(hwnd));
  // Empty titles when the window has no X11 window, which fails the callers' comparisons.
  if (window == nullptr || !GDK_IS_X11_WINDOW(window)) return titles;
  Display* display = GDK_WINDOW_XDISPLAY(window);
  const Window xid = GDK_WINDOW_XID(window);
  // Sends any pending title changes to the X server before reading them back.
  XSync(display, False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // Reads up to 1024 32-bit units of the property as UTF8_STRING; with 8-bit items count is the
  // length in bytes.
  if (XGetWindowProperty(display, xid, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &after,
                         &data) == Success &&
      data != nullptr) {
    titles.netWmName.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  XTextProperty property{};
  if (XGetWMName(display, xid, &property) && property.value != nullptr) {
    char** list = nullptr;
    int parts = 0;
    // Success or a positive count of unconverted characters both give a list; only negative
    // results are errors.
    if (Xutf8TextPropertyToTextList(display, &property, &list, &parts) >= Success && parts > 0) {
      titles.wmName = list[0];
    }
    if (list) XFreeStringList(list);
    XFree(property.value);
  }
  return titles;
}

// Every window's title in the desktop's window list is the skin's caption
// text in the current language, never the name the client made it with;
// the title follows a language change and a box's own title.
TEST_F(SmallWindowsTest, WindowListTitlesAreTheCaptionsInTheCurrentLanguage) {
  const win32::HWND mainWnd = main_->GetMainWindowHandle();
  // The host's print result window is the main window itself.
  small_window_test::NoPreviewHost host(mainWnd);
  // The title in each language, by skin; none: the caption's text as the
  // print window sets it.
  const std::map<std::string, std::array<const char*, 3>> titles = {
      {"About", {"关于", "關於", "About"}},
      {"LoadWnd",
       {"Talvern企业网银 - 安全启动", "Talvern企業網銀 - 安全啟動", "Talvern Corporate Banking - Safe start"}},
      {"msg", {"提示", "提示", "Prompt"}},
      {"MsgWindow", {"发现新版本", "發現新版本", "New version"}},
      {"DevTool", {"开发者工具", "開發者工具", "Developer Tools"}},
      {"PrintPre", {"打印预览", "列印預覽", "Print preview"}},
  };
  const std::vector<small_window_test::SkinnedWindow> rows = small_window_test::SkinnedWindows(*main_, host);
  // One row for each skinned window from the shared list, eight in all.
  EXPECT_EQ(rows.size(), 8u);
  // Points the print system at a socket that does not exist, so the print windows find no print
  // server.
  const testing_support::ScopedEnv noPrintServer("CUPS_SERVER", "/nonexistent/cups.sock");
  CLanguageTable* const before = g_pLanguageTable;
  for (int language = 0; language < 3; ++language) {
    CLanguageTable table;
    table.SetLanguage(language);
    g_pLanguageTable = &table;
    dui::CPaintManagerUI::m_nMultiLanguage = language;
    for (const small_window_test::SkinnedWindow& row : rows) {
      SCOPED_TRACE(std::string(row.skin) + " in language " + std::to_string(language));
      std::unique_ptr<dui::WindowImplBase> window = row.make();
      ASSERT_NE(window->GetHWND(), nullptr);
      window->ShowWindow(true, false);
      ASSERT_TRUE(PumpUntil([&] { return Visible(*window); }));
      std::string expected;
      // The expected title for this skin in the current language.
      if (const auto it = titles.find(row.skin); it != titles.end()) {
        expected = it->second[language];
      } else {
        dui::CControlUI* caption = window->FindControl(L"title");
        ASSERT_NE(caption, nullptr);
        expected = win32::WideToUtf8(caption->GetText());
      }
      const XTitles shown = TitlesOf(window->GetHWND());
      EXPECT_EQ(shown.netWmName, expected);
      EXPECT_EQ(shown.wmName, expected);
      // Guards against both titles and the expectation being empty and still matching.
      EXPECT_FALSE(expected.empty());
      // Boxes are answered so any asker they hold can return before the window is destroyed.
      if (auto* box = dynamic_cast<CPromptBox*>(window.get())) box->AnswerAllAsClosed();
    }
  }
  g_pLanguageTable = before;

  // A language change shows the new title at once; a box's own title too.
  dui::CPaintManagerUI::m_nMultiLanguage = 0;
  CDUIAbout about(mainWnd);
  ASSERT_NE(about.Create(mainWnd, L"About", win32::WS_POPUP, win32::WS_EX_TOPMOST), nullptr);
  about.ShowWindow(true, false);
  ASSERT_TRUE(PumpUntil([&] { return Visible(about); }));
  EXPECT_EQ(TitlesOf(about.GetHWND()).netWmName, "关于");
  dui::CPaintManagerUI::m_nMultiLanguage = 2;
  // Reloading the texts after the language change updates the title without pumping.
  about.GetPaintManager().ReloadText();
  EXPECT_EQ(TitlesOf(about.GetHWND()).netWmName, "About");
  dui::CPaintManagerUI::m_nMultiLanguage = 0;

  CMsgWnd box(mainWnd);
  ASSERT_NE(box.Create(nullptr, L"msgtip", win32::WS_POPUP, win32::WS_EX_TOOLWINDOW), nullptr);
  // The box's own title argument replaces the caption's text in the window list.
  box.ShowMessage(L"签名失败", 0, true, L"错误", false);
  ASSERT_TRUE(PumpUntil([&] { return Visible(box); }));
  EXPECT_EQ(TitlesOf(box.GetHWND()).netWmName, "错误");
  box.AnswerAllAsClosed();
}

}  // namespace
