/*
 * Tests the menu layer: menus parsed from resource-script text or loaded from registered UTF-8 and
 * UTF-16 resources, lookups and changes by position or by command, check marks, and ownership,
 * where a menu placed as a popup dies with its parent. The GUI part tracks a popup for an owner
 * window and types keys from a timer that runs inside the popup's nested loop. It then checks the
 * returned command or the WM_COMMAND the owner gets.
 */
#include "win32/menu.h"

#include "platform/win32/gui_fixture.h"
#include "win32/code_page.h"
#include "win32/input.h"
#include "win32/message_loop.h"
#include "win32/resource.h"

#include <string>
#include <vector>

namespace {

using namespace win32;
using testing_support::GuiTest;

// The tray menu the main window uses, as its resource file holds it.
constexpr std::string_view kTrayMenu = R"(// the English tray menu
133 MENU
BEGIN
  POPUP "TRAY_MENU"
  BEGIN
    MENUITEM "Show Main Window", 32780
    MENUITEM "Minimize", 32781
    MENUITEM SEPARATOR
    MENUITEM "&Update", 32782
    MENUITEM SEPARATOR
    POPUP "Language"
    BEGIN
      MENUITEM "Chinese Simplified", 32785
      MENUITEM "Chinese Traditional", 32786
    END
    MENUITEM "About", 32778
    MENUITEM "Exit", 32779
  END
END
)";

// Destroys the menu it holds at the end of the scope; a test that destroys it itself sets menu to
// null first.
struct MenuHandle {
  HMENU menu;
  explicit MenuHandle(HMENU m) : menu(m) {}
  ~MenuHandle() {
    if (menu) DestroyMenu(menu);
  }
};

TEST(MenuTest, TrayMenuLoadsWithItsItemsInOrder) {
  MenuHandle top(LoadMenuFromText(kTrayMenu));
  ASSERT_NE(top.menu, nullptr);
  EXPECT_EQ(GetMenuItemCount(top.menu), 1);
  HMENU tray = GetSubMenu(top.menu, 0);
  ASSERT_NE(tray, nullptr);
  // Separators read as id 0 and the Language popup as -1, in resource order.
  const std::vector<UINT> ids{32780, 32781, 0, 32782, 0, static_cast<UINT>(-1), 32778, 32779};
  ASSERT_EQ(GetMenuItemCount(tray), static_cast<int>(ids.size()));
  for (std::size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(GetMenuItemID(tray, static_cast<int>(i)), ids[i]) << "position " << i;
  }
  EXPECT_EQ(GetMenuState(tray, 2, MF_BYPOSITION), MF_SEPARATOR);
  EXPECT_EQ(GetMenuState(tray, 5, MF_BYPOSITION), MF_POPUP);
  EXPECT_EQ(GetMenuStringW(tray, 32782, MF_BYCOMMAND), L"&Update");
  EXPECT_EQ(GetMenuStringW(tray, 5, MF_BYPOSITION), L"Language");
  // Position 8 is one past the end, which also gives -1.
  EXPECT_EQ(GetMenuItemID(tray, 8), static_cast<UINT>(-1));
  EXPECT_EQ(GetSubMenu(tray, 0), nullptr);
}

TEST(MenuTest, CheckMarksByPositionAndByCommandInPopups) {
  MenuHandle top(LoadMenuFromText(kTrayMenu));
  HMENU tray = GetSubMenu(top.menu, 0);
  HMENU language = GetSubMenu(tray, 5);
  ASSERT_NE(language, nullptr);
  EXPECT_EQ(GetMenuItemID(language, 0), 32785u);

  // CheckMenuItem returns the state before the change: 0 here, and MF_CHECKED on the uncheck
  // below.
  EXPECT_EQ(CheckMenuItem(language, 1, MF_BYPOSITION | MF_CHECKED), 0u);
  // A by-command lookup on tray searches into its Language popup.
  EXPECT_EQ(GetMenuState(tray, 32786, MF_BYCOMMAND), MF_CHECKED);  // found through the popup
  EXPECT_EQ(CheckMenuItem(tray, 32786, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
  EXPECT_EQ(GetMenuState(language, 1, MF_BYPOSITION), 0u);
  // The English position does not exist in the language popup.
  EXPECT_EQ(CheckMenuItem(language, 2, MF_BYPOSITION | MF_CHECKED), static_cast<DWORD>(-1));
  // Without MF_BYPOSITION the lookup is by command, and command 40000 exists nowhere.
  EXPECT_EQ(CheckMenuItem(tray, 40000, MF_CHECKED), static_cast<DWORD>(-1));
}

TEST(MenuTest, ModifyMenuReplacesTextSeparatorAndPopup) {
  MenuHandle top(LoadMenuFromText(kTrayMenu));
  HMENU tray = GetSubMenu(top.menu, 0);
  HMENU language = GetSubMenu(tray, 5);

  // By command, the item gets a new id, new text and the gray state in place, so it stays at
  // position 1.
  EXPECT_TRUE(ModifyMenuW(tray, 32781, MF_BYCOMMAND | MF_STRING | MF_GRAYED, 32790, L"Hide"));
  EXPECT_EQ(GetMenuItemID(tray, 1), 32790u);
  EXPECT_EQ(GetMenuStringW(tray, 1, MF_BYPOSITION), L"Hide");
  EXPECT_EQ(GetMenuState(tray, 1, MF_BYPOSITION), MF_GRAYED);

  EXPECT_TRUE(ModifyMenuW(tray, 0, MF_BYPOSITION | MF_SEPARATOR, 0, L""));
  EXPECT_EQ(GetMenuState(tray, 0, MF_BYPOSITION), MF_SEPARATOR);

  // A popup replaced by a plain item dies with it; a loaded menu becomes a popup.
  HMENU other = LoadMenuFromText("BEGIN MENUITEM \"One\", 1 END");
  ASSERT_NE(other, nullptr);
  // The popup at position 5 is replaced: the old Language popup is destroyed, and other now
  // belongs to tray.
  EXPECT_TRUE(ModifyMenuW(tray, 5, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(other), L"More"));
  EXPECT_FALSE(IsMenu(language));
  EXPECT_EQ(GetSubMenu(tray, 5), other);
  // Command 1 is now only the One item inside other, found through the new popup with neither
  // check nor gray.
  EXPECT_EQ(GetMenuState(tray, 1, MF_BYCOMMAND), 0u);
  EXPECT_FALSE(DestroyMenu(other)) << "a popup belongs to its menu now";
  // A menu cannot become a popup of itself.
  EXPECT_FALSE(ModifyMenuW(tray, 0, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(top.menu), L"x"));
  EXPECT_FALSE(ModifyMenuW(tray, 40000, MF_STRING, 1, L"x"));

  // Destroying the top menu takes tray and the popup other with it.
  EXPECT_TRUE(DestroyMenu(top.menu));
  EXPECT_FALSE(IsMenu(tray));
  EXPECT_FALSE(IsMenu(other));
  EXPECT_EQ(GetMenuItemCount(tray), -1);
  // Already destroyed, so MenuHandle must not destroy it again.
  top.menu = nullptr;
}

TEST(MenuTest, MalformedTextsLoadNothing) {
  // Each text breaks one rule: empty or unclosed, a missing comma or id, an id over 65535, an open
  // string, a popup with no block, an unknown option, text after the end, or a block that is no
  // menu.
  const char* cases[] = {
      "",
      "BEGIN",
      "BEGIN MENUITEM \"x\" 1 END",               // no comma
      "BEGIN MENUITEM \"x\", END",                // no id
      "BEGIN MENUITEM \"x\", 70000 END",          // not 16 bits
      "BEGIN MENUITEM \"x, 1 END",                // open string
      "BEGIN POPUP \"p\" MENUITEM \"x\", 1 END",  // popup without block
      "BEGIN MENUITEM \"x\", 1, BOLD END",        // unknown option
      "BEGIN END trailing",
      "NAME DIALOG BEGIN END",
  };
  for (const char* text : cases) {
    HMENU menu = LoadMenuFromText(text);
    EXPECT_EQ(menu, nullptr) << text;
    if (menu) DestroyMenu(menu);
  }
  // Braces serve as BEGIN and END, a doubled quote is one quote, \t becomes a tab, and options
  // combine.
  MenuHandle braces(LoadMenuFromText("{ MENUITEM \"say \"\"hi\"\"\\tCtrl+H\", 7, CHECKED GRAYED }"));
  ASSERT_NE(braces.menu, nullptr);
  EXPECT_EQ(GetMenuStringW(braces.menu, 7, MF_BYCOMMAND), L"say \"hi\"\tCtrl+H");
  EXPECT_EQ(GetMenuState(braces.menu, 7, MF_BYCOMMAND), MF_CHECKED | MF_GRAYED);
}

TEST(MenuTest, LoadMenuFindsMenuResourcesInUtf8AndUtf16) {
  const std::string utf8 = "BEGIN MENUITEM \"\xE9\x80\x80\xE5\x87\xBA\", 32779 END";
  // The bytes FF FE mark little-endian UTF-16; both resources give the same two characters.
  const std::string utf16 = "\xFF\xFE" + WideToUtf16Le(L"BEGIN MENUITEM \"\u9000\u51FA\", 32779 END");
  const ResourceEntry entries[] = {
      {L"MENU", 901, L"", reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size()},
      {L"MENU", 902, L"", reinterpret_cast<const unsigned char*>(utf16.data()), utf16.size()},
  };
  // The resource table is cut back to this count at the end, so ids 901 and 902 do not stay for
  // other tests.
  const std::size_t keep = ResourceTableCount();
  RegisterResources(entries);
  for (int id : {901, 902}) {
    MenuHandle menu(LoadMenuW(id));
    ASSERT_NE(menu.menu, nullptr) << id;
    EXPECT_EQ(GetMenuStringW(menu.menu, 32779, MF_BYCOMMAND), L"\u9000\u51FA") << id;
  }
  EXPECT_EQ(LoadMenuW(903), nullptr);
  TruncateResourceTables(keep);
}

class PopupMenuTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    if (IsSkipped()) return;
    owner_ = CreateWindowExW(0, L"owner", WS_POPUP | WS_VISIBLE, 100, 100, 200, 200, nullptr,
                             [this](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
                               if (m == WM_COMMAND) commands_.push_back(static_cast<UINT>(w));
                               return DefWindowProcW(h, m, w, l);
                             });
    ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(GetWindowWidget(owner_)); }));
  }
  void TearDown() override {
    if (owner_) DestroyWindow(owner_);
  }

  // Presses the keys once the menu is up (the nested loop runs this timer).
  static void TypeLater(std::vector<int> keys) {
    g_timeout_add(
        150,
        +[](gpointer data) -> gboolean {
          // Takes ownership of the vector made at the call and frees it when the one-shot timer
          // ends.
          std::unique_ptr<std::vector<int>> keys(static_cast<std::vector<int>*>(data));
          for (int key : *keys) {
            keybd_event(static_cast<unsigned char>(key), 0, 0, 0);
            keybd_event(static_cast<unsigned char>(key), 0, KEYEVENTF_KEYUP, 0);
          }
          return G_SOURCE_REMOVE;
        },
        new std::vector<int>(std::move(keys)));
  }

  HWND owner_ = nullptr;
  std::vector<UINT> commands_;
};

// The down-arrow virtual-key code.
constexpr int kDown = 0x28;

TEST_F(PopupMenuTest, ReturnsTheCommandChosenWithKeys) {
  MenuHandle menu(LoadMenuFromText(R"(BEGIN
    MENUITEM "Grayed", 10, GRAYED
    MENUITEM "First", 11
    MENUITEM SEPARATOR
    MENUITEM "Second", 12, CHECKED
  END)"));
  struct Case {
    std::vector<int> keys;
    UINT expected;
  } cases[] = {
      {{kDown, VK_RETURN}, 11},         // the grayed item and the separator are skipped
      {{kDown, kDown, VK_RETURN}, 12},  // a checked item is chosen like any other
      {{kDown, VK_ESCAPE}, 0},
  };
  for (const auto& c : cases) {
    TypeLater(c.keys);
    // With TPM_RETURNCMD the chosen command is the result, and Escape gives 0.
    EXPECT_EQ(static_cast<UINT>(TrackPopupMenu(menu.menu, TPM_RETURNCMD, 150, 150, 0, owner_)), c.expected);
  }
  // Lets any message sent to the owner arrive before commands_ is read.
  Pump(std::chrono::milliseconds(50));
  EXPECT_TRUE(commands_.empty()) << "TPM_RETURNCMD posts no WM_COMMAND";
}

TEST_F(PopupMenuTest, WithoutReturnCmdTheOwnerGetsWmCommand) {
  MenuHandle menu(LoadMenuFromText(kTrayMenu));
  HMENU tray = GetSubMenu(menu.menu, 0);
  // The first Down selects Show Main Window and the second Minimize, whose command 32781 the owner
  // then receives.
  TypeLater({kDown, kDown, VK_RETURN});
  // Without TPM_RETURNCMD the call gives TRUE, and the choice comes as a WM_COMMAND that needs
  // pumping.
  EXPECT_EQ(TrackPopupMenu(tray, TPM_RIGHTBUTTON, 150, 150, 0, owner_), TRUE_);
  ASSERT_TRUE(PumpUntil([&] { return !commands_.empty(); }));
  EXPECT_EQ(commands_, std::vector<UINT>{32781});
}

TEST_F(PopupMenuTest, InvalidMenuOrOwnerFails) {
  MenuHandle menu(LoadMenuFromText("BEGIN MENUITEM \"x\", 1 END"));
  // A null menu or a null owner makes the call return 0.
  EXPECT_EQ(TrackPopupMenu(nullptr, TPM_RETURNCMD, 0, 0, 0, owner_), 0);
  EXPECT_EQ(TrackPopupMenu(menu.menu, TPM_RETURNCMD, 0, 0, 0, nullptr), 0);
}

}  // namespace
