// The program's skins as embedded: each loads, has the size and the controls
// its window looks up, and the shown ones can be rendered for a look.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "dui/label_ui.h"
#include "dui/ui_automation.h"
#include "dui/ui_log.h"
#include "dui/ui_text.h"
#include "platform/dui/skin_window.h"
#include "win32/window.h"

namespace {

using dui_test::SkinWindow;

// Resource id that every SkinWindow built from a named skin file opens here; the main-window test
// passes the same number as a literal.
constexpr int kSkinArchive = 129;

class SkinsTest : public testing::Test {
 protected:
  // Runs once before any test of the suite, so win32 main-thread initialisation comes before the
  // first window Create in every test.
  static void SetUpTestSuite() { win32::InitMainThread(); }
  void SetUp() override {
    // Each test starts from language index 0, because the message-box test sets this static to 2
    // and the value would otherwise carry into later tests.
    dui::CPaintManagerUI::m_nMultiLanguage = 0;
    // Every line the UI library logs is collected into log_, so a test can require that loading
    // and drawing produced no log output at all.
    dui::SetLogSink([this](std::wstring_view line) { log_.emplace_back(line); });
  }
  void TearDown() override {
    // The sink lambda captures this, so it is detached before the fixture and its log_ go away;
    // pending events are then drained before the next test.
    dui::SetLogSink({});
    dui::PumpEvents();
  }

  std::vector<std::wstring> log_;
};

// Expected client size in pixels, and the names FindControl must resolve, for one skin file.
struct SkinCase {
  const wchar_t* file;
  win32::LONG width;
  win32::LONG height;
  std::vector<const wchar_t*> controls;
};

TEST_F(SkinsTest, EverySkinLoadsWithItsSizeAndControls) {
  const SkinCase cases[] = {
      {L"LoadWnd.xml", 810, 410, {L"LoadMes", L"Version", L"logo"}},
      {L"Cover.xml", 810, 410, {L"cover"}},
      {L"About.xml", 600, 320, {L"close", L"WebVersion", L"Version", L"logo"}},
      {L"DevTool.xml", 847, 640, {L"title", L"minbtn", L"maxbtn", L"restorebtn", L"closebtn", L"CEFDevTool"}},
      {L"PopWnd.xml", 10, 10, {L"CEFDevTool"}},
      {L"msg.xml", 400, 210, {L"MessageTitle", L"MessageText", L"close", L"ok", L"Cancel", L"Warning"}},
      {L"MsgWindow.xml",
       480,
       260,
       {L"MessageTitle", L"MessageText", L"Version", L"close", L"ok", L"Cancel", L"buttons", L"slider", L"SliderValue",
        L"slrProgress"}},
  };
  for (const SkinCase& c : cases) {
    SkinWindow window(c.file, kSkinArchive);
    // ASSERT stops the whole test at the first skin that fails to create, with that file named in
    // the message.
    ASSERT_NE(window.Create(nullptr, L"skin", win32::WS_POPUP, 0), nullptr) << dui::ToUtf8(c.file);
    win32::RECT client;
    win32::GetClientRect(window.GetHWND(), &client);
    EXPECT_EQ(client.Width(), c.width) << dui::ToUtf8(c.file);
    EXPECT_EQ(client.Height(), c.height) << dui::ToUtf8(c.file);
    for (const wchar_t* name : c.controls) {
      EXPECT_NE(window.FindControl(name), nullptr) << dui::ToUtf8(c.file) << " " << dui::ToUtf8(name);
    }
  }
  // gtest only builds the streamed message when the expectation fails, so log_.front() is read
  // only when log_ is non-empty.
  EXPECT_TRUE(log_.empty()) << dui::ToUtf8(log_.front());
}

// The main window's skin is loaded as resource "132" through UILIB_RESOURCE rather than as a file
// name. The test checks both its minimum size and the body control's position.
TEST_F(SkinsTest, MainWindowSkinIsTheXmlResourceWithABody) {
  SkinWindow window(L"132", 129, dui::UILIB_RESOURCE);
  ASSERT_NE(window.Create(nullptr, L"main", win32::WS_POPUP, 0), nullptr);
  EXPECT_EQ(window.GetPaintManager().GetMinInfo(), (dui::SIZE{1012, 702}));
  EXPECT_EQ(window.FindControl(L"body")->GetPos(), (win32::RECT{0, 0, 1200, 800}));
}

TEST_F(SkinsTest, MessageBoxButtonsShowTheLanguagesVariant) {
  // With language index 2, the ok label's shown text is the "Yes" variant; SetUp puts the index
  // back to 0 for the other tests.
  dui::CPaintManagerUI::m_nMultiLanguage = 2;
  SkinWindow window(L"msg.xml", kSkinArchive);
  ASSERT_NE(window.Create(nullptr, L"msgtip", win32::WS_POPUP, 0), nullptr);
  EXPECT_EQ(static_cast<dui::CLabelUI*>(window.FindControl(L"ok"))->GetShownText(), L"Yes");
}

// Draws the windows a user sees into build/<preset>/renders/<skin>.png.
TEST_F(SkinsTest, SkinRender) {
  // Output folder comes from a macro supplied by the build; create_directories leaves an existing
  // folder as it is.
  const std::filesystem::path folder = RIDOR_RENDER_DIR;
  std::filesystem::create_directories(folder);
  struct Render {
    const wchar_t* file;
    const char* png;
  };
  for (const Render& r : {Render{L"About.xml", "About.png"}, Render{L"LoadWnd.xml", "LoadWnd.png"},
                          Render{L"msg.xml", "msg.png"}, Render{L"MsgWindow.xml", "MsgWindow.png"}}) {
    SkinWindow window(r.file, kSkinArchive);
    ASSERT_NE(window.Create(nullptr, L"render", win32::WS_POPUP, 0), nullptr);
    for (const wchar_t* name : {L"Version", L"WebVersion"}) {
      // FindControl returns null for names a skin lacks, so each skin only fills in the labels it
      // has.
      if (auto* label = window.FindControl(name)) label->SetText(L"1.0.0.1");
    }
    if (auto* text = window.FindControl(L"LoadMes")) text->SetText(L"安全启动中...|安全啟動中...|Starting securely...");
    if (auto* text = window.FindControl(L"MessageText")) {
      text->SetText(L"发现新版本，是否<b>立即更新</b>？{n}更新后需重新登录。");
    }
    window.ShowWindow(true, false);
    // The first pump must see the window become visible. The second pump's predicate never holds,
    // so it returns only after the fixed 150 ms.
    ASSERT_TRUE(dui::PumpUntil([&] { return win32::IsWindowVisible(window.GetHWND()) != 0; }));
    dui::PumpUntil([] { return false; }, std::chrono::milliseconds(150));  // let it map and draw
    const auto path = folder / r.png;
    ASSERT_TRUE(dui::RenderWindowToPng(window.GetHWND(), path.string())) << path;
    // A file of more than 1000 bytes is taken as a drawn image rather than an empty one.
    EXPECT_GT(std::filesystem::file_size(path), 1000u) << path;
  }
  EXPECT_TRUE(log_.empty()) << dui::ToUtf8(log_.front());
}

}  // namespace
