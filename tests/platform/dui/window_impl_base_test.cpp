// Skinned windows on a real X server: skin loading, layout, notifications,
// closing, languages and the window's life cycle.
#include "dui/window_impl_base.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "dui/button_ui.h"
#include "dui/combo_ui.h"
#include "dui/container_ui.h"
#include "dui/edit_ui.h"
#include "dui/label_ui.h"
#include "dui/option_ui.h"
#include "dui/ui_automation.h"
#include "dui/ui_log.h"
#include "dui/ui_text.h"
#include "skin_window.h"
#include "win32/message_loop.h"
#include "win32/window.h"

namespace {

using dui_test::SkinArchive;
using dui_test::SkinWindow;

constexpr char kLayoutSkin[] = R"(<Window size="400,300" caption="0,0,0,30">
  <VerticalLayout name="root" inset="10,10,10,10">
    <HorizontalLayout name="header" height="40" childpadding="4">
      <Label name="title" text="Title"/>
      <Button name="min" width="30"/>
      <Button name="close" width="30" padding="0,5,5,5"/>
    </HorizontalLayout>
    <VerticalLayout name="middle">
      <Control name="half1"/>
      <Control name="half2"/>
    </VerticalLayout>
    <HorizontalLayout name="footer" height="50" inset="5,5,5,5">
      <Control name="fixedFoot" width="100" height="20"/>
      <Control name="stretchFoot"/>
      <Control name="floatFoot" float="true" pos="20,10,60,30"/>
    </HorizontalLayout>
  </VerticalLayout>
</Window>)";

// lang and ok carry three language variants, single has one, off is disabled, a and b share group
// g, check has no group, and the combo starts on its second item.
constexpr char kControlsSkin[] = R"(<Window size="300,200">
  <VerticalLayout>
    <Label name="lang" height="20" text="简|繁|English"/>
    <Label name="single" height="20" text="只有一种"/>
    <Button name="ok" height="30" text="确定|確定|OK"/>
    <Button name="off" height="30" text="off" enabled="false"/>
    <Option name="a" height="20" group="g" selected="true"/>
    <Option name="b" height="20" group="g"/>
    <Option name="check" height="20"/>
    <Edit name="pwd" height="24" password="true"/>
    <Combo name="combo" height="24">
      <ListLabelElement text="纵向"/>
      <ListLabelElement text="横向" selected="true"/>
    </Combo>
  </VerticalLayout>
</Window>)";

class WindowImplBaseTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { win32::InitMainThread(); }
  void SetUp() override {
    // The language index is a static shared by every window, so each test starts again from the
    // first variant.
    dui::CPaintManagerUI::m_nMultiLanguage = 0;
    archive_.Add(L"Layout.xml", kLayoutSkin);
    archive_.Add(L"Controls.xml", kControlsSkin);
  }
  void TearDown() override {
    // A window a test left open is destroyed and pending events are pumped, so its final message
    // runs before the next test. The log sink is cleared so that no test's capturing lambda
    // outlives the vector it writes to.
    if (window_ && window_->GetHWND()) win32::DestroyWindow(window_->GetHWND());
    dui::PumpEvents();
    dui::SetLogSink({});
  }

  SkinWindow& Make(const std::wstring& skin) {
    window_ = std::make_unique<SkinWindow>(skin);
    // Create returns a null handle when the skin fails; EXPECT lets the test go on, and later
    // finds then return null.
    EXPECT_TRUE(window_->Create(nullptr, L"test", win32::WS_POPUP, 0));
    return *window_;
  }

  template <class T>
  T* Find(const wchar_t* name) {
    auto* control = window_->FindControl(name);
    // A name that is missing and a control of another type both give null.
    return control ? dynamic_cast<T*>(control) : nullptr;
  }

  SkinArchive archive_;
  // Declared after archive_, so it is destroyed first and never outlives the skin resources it
  // loaded.
  std::unique_ptr<SkinWindow> window_;
};

TEST_F(WindowImplBaseTest, NestedLayoutsPlaceControlsWhereTheSkinSays) {
  Make(L"Layout.xml");
  struct Case {
    const wchar_t* name;
    win32::RECT pos;
  };
  // 400x300 window, inset 10: inner 10..390 x 10..290. Header 40 high,
  // footer 50, the middle takes the remaining 190 split into two halves.
  const Case cases[] = {
      {L"root", {0, 0, 400, 300}},         {L"header", {10, 10, 390, 50}},
      {L"title", {10, 10, 317, 50}},  // 380 - 30 - (30 + 5 padding) - 2 * 4 child padding
      {L"min", {321, 10, 351, 50}},        {L"close", {355, 15, 385, 45}},
      {L"middle", {10, 50, 390, 240}},     {L"half1", {10, 50, 390, 145}},
      {L"half2", {10, 145, 390, 240}},     {L"footer", {10, 240, 390, 290}},
      {L"fixedFoot", {15, 245, 115, 265}}, {L"stretchFoot", {115, 245, 385, 285}},
      {L"floatFoot", {30, 250, 70, 270}},
  };
  // Footer inset 5 puts its children at 245. fixedFoot spans 15..115 by 245..265, and stretchFoot
  // fills the rest to 385 and 285. floatFoot's pos is offset from the footer's corner (10,240),
  // not from its inset: 20,10,60,30 becomes 30,250,70,270.
  for (const Case& c : cases) {
    auto* control = window_->FindControl(c.name);
    ASSERT_NE(control, nullptr) << c.name;
    EXPECT_EQ(control->GetPos(), c.pos) << testing::PrintToString(c.name);
  }
  EXPECT_EQ(window_->FindControl(L"missing"), nullptr);
}

TEST_F(WindowImplBaseTest, LayoutFollowsResizeAndHiddenControls) {
  Make(L"Layout.xml");
  win32::MoveWindow(window_->GetHWND(), 0, 0, 500, 400, win32::TRUE_);
  // At 500x400 the inner area is 10..490 by 10..390; minus header 40 and footer 50, the middle
  // spans 50..340.
  EXPECT_EQ(window_->FindControl(L"middle")->GetPos(), (win32::RECT{10, 50, 490, 340}));
  window_->FindControl(L"header")->SetVisible(false);
  // Hiding the header gives its 40 pixels to the middle, which then starts at the inset, 10.
  EXPECT_EQ(window_->FindControl(L"middle")->GetPos(), (win32::RECT{10, 10, 490, 340}));
}

TEST_F(WindowImplBaseTest, InjectedClickReachesNotifyWithTheButtonsName) {
  Make(L"Controls.xml");
  window_->ShowWindow();
  Find<dui::CButtonUI>(L"ok")->Activate();
  Find<dui::CButtonUI>(L"off")->Activate();  // disabled: a user cannot click it
  // Only the enabled button's click reaches Notify, so the last notification is still ok's and
  // click:off never appears.
  EXPECT_EQ(window_->notifications.back(), L"click:ok");
  EXPECT_EQ(std::count(window_->notifications.begin(), window_->notifications.end(), L"click:off"), 0);
}

TEST_F(WindowImplBaseTest, WindowInitArrivesAfterInitWindow) {
  Make(L"Controls.xml");
  // windowinit arrives only while events are pumped, after InitWindow has run during creation.
  ASSERT_TRUE(dui::PumpUntil([&] { return window_->events.size() >= 2; }));
  EXPECT_EQ(window_->events[0], L"InitWindow");
  EXPECT_EQ(window_->events[1], L"windowinit");
}

TEST_F(WindowImplBaseTest, HandledCloseOnlyHidesTheWindow) {
  // Close goes through OnClose, which hides the window and marks the close handled, so the window
  // survives and OnFinalMessage never runs.
  Make(L"Controls.xml").closeOnlyHides = true;
  window_->ShowWindow();
  window_->Close();
  ASSERT_TRUE(dui::PumpUntil([&] { return !win32::IsWindowVisible(window_->GetHWND()); }));
  EXPECT_TRUE(win32::IsWindow(window_->GetHWND()));
  EXPECT_EQ(window_->finalMessages, 0);
}

TEST_F(WindowImplBaseTest, UnhandledCloseDestroysAndFinalMessageRunsOnceAfterDestroy) {
  Make(L"Controls.xml");
  const win32::HWND hwnd = window_->GetHWND();
  window_->Close();
  ASSERT_TRUE(dui::PumpUntil([&] { return window_->finalMessages > 0; }));
  win32::DestroyWindow(hwnd);  // a second destroy of a gone window
  dui::PumpEvents();
  // The second destroy must not run OnFinalMessage again.
  EXPECT_EQ(window_->finalMessages, 1);
  EXPECT_TRUE(window_->hwndNullAtFinal);
  EXPECT_FALSE(win32::IsWindow(hwnd));
  const auto& e = window_->events;
  const auto destroy = std::find(e.begin(), e.end(), L"OnDestroy");
  const auto final = std::find(e.begin(), e.end(), L"OnFinalMessage");
  ASSERT_NE(destroy, e.end());
  EXPECT_LT(destroy, final);
}

TEST_F(WindowImplBaseTest, DeletingTheObjectTakesItsWindowWithoutCallingBack) {
  Make(L"Controls.xml");
  const win32::HWND hwnd = window_->GetHWND();
  // Deleting the object destroys its native window at once; the pump afterwards must not call back
  // into the freed object.
  window_.reset();
  EXPECT_FALSE(win32::IsWindow(hwnd));
  dui::PumpEvents();
}

TEST_F(WindowImplBaseTest, EscapeClosesThroughTheDefaultKeyFilter) {
  Make(L"Controls.xml");
  // 0x1B is the Escape key code. The default key filter turns it into a close, and with
  // closeOnlyHides false that destroys the window.
  win32::PostMessageW(window_->GetHWND(), win32::WM_KEYDOWN, 0x1B, 0);
  ASSERT_TRUE(dui::PumpUntil([&] { return window_->finalMessages == 1; }));
}

TEST_F(WindowImplBaseTest, LanguageIndexPicksTheVariantAndReloadTextSwitches) {
  // Index 2 picks the third variant, English; a text without variants shows the same text in any
  // language.
  dui::CPaintManagerUI::m_nMultiLanguage = 2;
  Make(L"Controls.xml");
  auto* label = Find<dui::CLabelUI>(L"lang");
  EXPECT_EQ(label->GetShownText(), L"English");
  EXPECT_EQ(Find<dui::CLabelUI>(L"single")->GetShownText(), L"只有一种");
  dui::CPaintManagerUI::m_nMultiLanguage = 1;
  EXPECT_EQ(label->GetShownText(), L"English");  // nothing changes before the reload
  // ReloadText picks each control's variant again from index 1, so lang shows 繁 and ok shows 確定.
  window_->GetPaintManager().ReloadText();
  EXPECT_EQ(label->GetShownText(), L"繁");
  EXPECT_EQ(Find<dui::CLabelUI>(L"ok")->GetShownText(), L"確定");
}

TEST_F(WindowImplBaseTest, GroupedOptionsKeepOneChoice) {
  Make(L"Controls.xml");
  window_->ShowWindow();
  auto* a = Find<dui::COptionUI>(L"a");
  auto* b = Find<dui::COptionUI>(L"b");
  b->Activate();
  EXPECT_TRUE(b->IsSelected());
  EXPECT_FALSE(a->IsSelected());
  b->Activate();  // clicking the chosen one of a group keeps it chosen
  EXPECT_TRUE(b->IsSelected());
  EXPECT_NE(std::find(window_->notifications.begin(), window_->notifications.end(), L"selectchanged:b"),
            window_->notifications.end());
  auto* check = Find<dui::COptionUI>(L"check");
  // An option without a group toggles, so two clicks leave it unselected.
  check->Activate();
  check->Activate();
  EXPECT_FALSE(check->IsSelected());
}

TEST_F(WindowImplBaseTest, ComboChoiceSendsItemSelectAndSilentSelectDoesNot) {
  Make(L"Controls.xml");
  window_->ShowWindow();
  auto* combo = Find<dui::CComboUI>(L"combo");
  EXPECT_EQ(combo->GetText(), L"横向");
  combo->ChooseItem(0);
  EXPECT_EQ(combo->GetText(), L"纵向");
  EXPECT_EQ(window_->notifications.back(), L"itemselect:combo");
  const auto count = window_->notifications.size();
  // A SelectItem with false as its second argument and a SelectItem with index 7, past the two
  // items, both send nothing; ChooseItem is what notifies itemselect.
  EXPECT_TRUE(combo->SelectItem(1, false));
  EXPECT_FALSE(combo->SelectItem(7));
  EXPECT_EQ(window_->notifications.size(), count);
  // An entry added at runtime becomes index 2 and is then selectable by index like the skin's
  // items.
  auto* entry = new dui::CListLabelElementUI;
  entry->SetText(L"printer");
  entry->SetToolTip(L"printer");
  ASSERT_TRUE(combo->Add(entry));
  EXPECT_TRUE(combo->SelectItem(2));
  EXPECT_EQ(combo->GetText(), L"printer");
}

TEST_F(WindowImplBaseTest, EditReturnsTypedTextAndSendsReturn) {
  Make(L"Controls.xml");
  window_->ShowWindow();
  auto* edit = Find<dui::CEditUI>(L"pwd");
  EXPECT_TRUE(edit->IsPasswordMode());
  // Password mode does not change GetText, which returns the typed Cyrillic text; activating the
  // edit sends return.
  edit->TypeText(L"секрет");
  EXPECT_EQ(edit->GetText(), L"секрет");
  edit->Activate();
  EXPECT_EQ(window_->notifications.back(), L"return:pwd");
}

TEST_F(WindowImplBaseTest, SettersFromAWorkerRunOnTheUiThread) {
  Make(L"Controls.xml");
  auto* label = Find<dui::CLabelUI>(L"single");
  std::thread worker([&] {
    label->SetText(L"a|b|from worker");
    label->SetVisible(false);
  });
  // Only the pump runs the worker's setters, so the label turns hidden here before the worker is
  // joined.
  ASSERT_TRUE(dui::PumpUntil([&] { return !label->IsVisible(); }));
  worker.join();
  EXPECT_EQ(label->GetRawText(), L"a|b|from worker");
  // The GTK widget behind the label is hidden too, not only the control's own flag.
  EXPECT_FALSE(gtk_widget_get_visible(label->GetWidget()));
}

TEST_F(WindowImplBaseTest, BindControlKeepsItsWindowOnItsRectangle) {
  archive_.Add(L"Bind.xml", R"(<Window size="200,100"><HorizontalLayout>
      <Control width="50"/><BindContorl name="host"/></HorizontalLayout></Window>)");
  Make(L"Bind.xml");
  ASSERT_NE(window_->bindControl, nullptr);
  // GetInterface matches the name case-sensitively, so the lower-case spelling gets null.
  EXPECT_EQ(window_->bindControl->GetInterface(L"BindContorl"), window_->bindControl);
  EXPECT_EQ(window_->bindControl->GetInterface(L"bindcontorl"), nullptr);
  const win32::HWND child = win32::CreateWindowExW(0, L"", win32::WS_CHILD, 0, 0, 10, 10, window_->GetHWND(), {});
  window_->bindControl->SetHostedWindow(child);
  // Setting the same rectangle again makes the control place its hosted window. Of the 200 width,
  // the 50-wide control leaves 150, and the child's client area comes out 4 narrower and 2 shorter
  // than that rectangle.
  window_->bindControl->SetPos(window_->bindControl->GetPos());
  win32::RECT rc;
  win32::GetClientRect(child, &rc);
  EXPECT_EQ(rc.Width(), 150 - 4);
  EXPECT_EQ(rc.Height(), 100 - 2);
  EXPECT_TRUE(win32::IsWindowVisible(child));
  win32::DestroyWindow(child);
  window_->bindControl->SetPos({0, 0, 20, 20});  // a gone window is left alone
  EXPECT_EQ(window_->bindControl->GetPos(), (win32::RECT{0, 0, 20, 20}));
}

// Tabs are made while the window runs: buttons described by attribute
// lists join a strip of the skin, are laid out and clicked there, and go again.
TEST_F(WindowImplBaseTest, ControlsFromAttributeListsJoinAndLeaveALiveContainer) {
  archive_.Add(L"Strip.xml", R"(<Window size="200,300"><HorizontalLayout>
      <VerticalLayout name="strip" width="24" inset="2,0,2,0"/><Control name="rest"/></HorizontalLayout></Window>)");
  Make(L"Strip.xml");
  // The container view of the strip, which Add and Remove work through.
  auto* strip = static_cast<dui::CContainerUI*>(window_->FindControl(L"strip")->GetInterface(L"Container"));
  ASSERT_NE(strip, nullptr);
  auto* close = new dui::CButtonUI();
  auto* label = new dui::CButtonUI();
  // The attributes form one string of space-separated name="value" pairs, as a skin element
  // carries them.
  ASSERT_TRUE(close->SetAttributeList(LR"(name="7_close" width="20" height="10" bkimage="tab_close.png")"));
  ASSERT_TRUE(label->SetAttributeList(
      LR"(name="7" width="20" height="100" text="网{n}页{n}2" multiline="true" showhtml="true" align="center" )"
      LR"(valign="center" textcolor="#FF386382" font="2" bkimage="tabbar_normal.png")"));
  ASSERT_TRUE(strip->Add(close));
  ASSERT_TRUE(strip->Add(label));
  EXPECT_EQ(window_->FindControl(L"7_close"), close);
  EXPECT_EQ(label->GetParent(), strip);
  EXPECT_EQ(label->GetTextColor(), 0xFF386382u);
  EXPECT_EQ(label->GetShownText(), L"网\n页\n2");
  // Stacked in the order added, at their own sizes.
  EXPECT_EQ(close->GetPos(), (win32::RECT{2, 0, 22, 10}));
  // The strip's left and right insets of 2 on 24 leave x 2..22, and the label starts below the
  // 10-high close button.
  EXPECT_EQ(label->GetPos(), (win32::RECT{2, 10, 22, 110}));
  label->Activate();
  EXPECT_EQ(window_->notifications.back(), L"click:7");

  // A bad list stops at the bad attribute; what came before it holds.
  dui::CButtonUI bad;
  // width="wide" fails after name was already set, so the name holds and height is never reached,
  // staying 0.
  EXPECT_FALSE(bad.SetAttributeList(LR"(name="x" width="wide" height="5")"));
  EXPECT_EQ(bad.GetName(), L"x");
  EXPECT_EQ(bad.GetFixedHeight(), 0);
  // An unterminated quote refuses the whole list.
  EXPECT_FALSE(bad.SetAttributeList(LR"(name="y)"));

  // Removed, they are gone from the window and the layout closes up.
  ASSERT_TRUE(strip->Remove(close));
  EXPECT_EQ(window_->FindControl(L"7_close"), nullptr);
  // With close gone, the label moves up to the top of the strip, 0..100.
  EXPECT_EQ(label->GetPos(), (win32::RECT{2, 0, 22, 100}));
  ASSERT_TRUE(strip->Remove(label));
  EXPECT_EQ(strip->GetCount(), 0);
  EXPECT_FALSE(strip->Remove(label)) << "a control no longer there";
}

TEST_F(WindowImplBaseTest, SkinThatDoesNotLoadFailsCreateWithALoggedReason) {
  struct Case {
    const char* skin;
    const wchar_t* reason;
  };
  const Case cases[] = {
      {"<Window size=\"10,10\"><VerticalLayout>", L"line 1"},
      {"<Window size=\"10,10\">\n<Gadget/></Window>", L"unknown control <Gadget> (line 2)"},
      {"<Window size=\"10,10\"><Label width=\"\"/></Window>", L"width=\"\""},
      {"<Window size=\"10,10\"><Label name=\"x\" colour=\"red\"/></Window>", L"colour"},
      {"<Window size=\"ten\"><Label/></Window>", L"size=\"ten\""},
      {"<Window><Label/></Window>", L"needs a size"},
  };
  // Every bad skin must make Create return null and run the final message once. It must also log
  // exactly one line naming both the reason and the file.
  for (const Case& c : cases) {
    std::vector<std::wstring> log;
    dui::SetLogSink([&log](std::wstring_view line) { log.emplace_back(line); });
    // Bad.xml is registered again each round, and each case expects its own reason, so the newest
    // entry under a name is the one read.
    archive_.Add(L"Bad.xml", c.skin);
    SkinWindow window(L"Bad.xml");
    EXPECT_EQ(window.Create(nullptr, L"bad", win32::WS_POPUP, 0), nullptr) << c.skin;
    EXPECT_EQ(window.finalMessages, 1);
    ASSERT_EQ(log.size(), 1u) << c.skin;
    EXPECT_NE(log[0].find(c.reason), std::wstring::npos) << testing::PrintToString(dui::ToUtf8(log[0]));
    EXPECT_NE(log[0].find(L"Bad.xml"), std::wstring::npos);
  }
  // A skin file absent from the archive fails the same way, with "not found" in its one log line.
  std::vector<std::wstring> log;
  dui::SetLogSink([&log](std::wstring_view line) { log.emplace_back(line); });
  SkinWindow missing(L"Nowhere.xml");
  EXPECT_EQ(missing.Create(nullptr, L"missing", win32::WS_POPUP, 0), nullptr);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find(L"not found"), std::wstring::npos);
}

}  // namespace
