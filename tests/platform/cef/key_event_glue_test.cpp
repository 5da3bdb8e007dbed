// Keys reach the keyboard handler before the page, which sees only the keys
// the handler lets through.
#include <gdk/gdkkeysyms.h>

#include "browser_fixture.h"
#include "cef/browser/cef_keyboard_handler.h"
#include "cef/browser/key_event_glue.h"

namespace cef_test {
namespace {

// Records the key code of each press it sees and swallows every event whose code equals swallow,
// so one test can tell what the handler saw apart from what the page saw.
class KeyClient : public RecordingClient, public CefKeyboardHandler {
 public:
  CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() override { return this; }

  // CefKeyboardHandler:
  bool OnPreKeyEvent(CefRefPtr<CefBrowser>, const CefKeyEvent& event, CefEventHandle, bool*) override {
    // Only raw key-downs are recorded, so each press adds one entry however many events it
    // produces.
    if (event.type == KEYEVENT_RAWKEYDOWN) downs.push_back(event.windows_key_code);
    // Returning true keeps the event from the page; note that with swallow left at 0 every key
    // whose code is 0 is swallowed too.
    return event.windows_key_code == swallow;
  }

  int swallow = 0;
  std::vector<int> downs;  // Windows key codes of the presses seen
};

// Letters map to the code of their uppercase letter whatever their case, so a and A both give 'A';
// keypad Enter shares Return's code, ISO_Left_Tab shares Tab's, and keys with no code, such as
// dead_acute, give 0.
TEST(KeyEventGlueTest, GdkKeysHaveTheirWindowsCodes) {
  const struct {
    guint keyval;
    int code;
  } cases[] = {
      {GDK_KEY_a, 'A'},       {GDK_KEY_A, 'A'},          {GDK_KEY_7, '7'},          {GDK_KEY_F5, 0x74},
      {GDK_KEY_F12, 0x7B},    {GDK_KEY_KP_3, 0x63},      {GDK_KEY_Return, 0x0D},    {GDK_KEY_KP_Enter, 0x0D},
      {GDK_KEY_BackSpace, 8}, {GDK_KEY_ISO_Left_Tab, 9}, {GDK_KEY_Escape, 0x1B},    {GDK_KEY_Delete, 0x2E},
      {GDK_KEY_Left, 0x25},   {GDK_KEY_Down, 0x28},      {GDK_KEY_Control_R, 0x11}, {GDK_KEY_dead_acute, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(cef_internal::WindowsKeyCode(c.keyval), c.code) << gdk_keyval_name(c.keyval);
}

TEST_F(BrowserTest, SwallowedKeyNeverReachesThePage) {
  CefRefPtr<KeyClient> keys(new KeyClient());
  keys->swallow = 'B';
  client_ = keys.get();
  CefRefPtr<CefBrowser> browser = Create(
      "data:text/html,<script>window.seen=[];"
      "addEventListener('keydown',e=>seen.push(e.keyCode))</script><p>keys</p>");
  ASSERT_TRUE(WaitForLoadEnd());
  // Focus comes first so that the sent keys go to this browser's page.
  browser->GetHost()->SetFocus(true);
  for (const guint key : {GDK_KEY_a, GDK_KEY_b, GDK_KEY_F2}) SendKey(browser, key);
  // The page must see a (65) and F2 (113) but not B, while the handler saw all three presses in
  // order.
  ASSERT_TRUE(WaitUntil([&] { return Evaluate(browser, "seen.join(',')") == "65,113"; }))
      << Evaluate(browser, "seen.join(',')");
  EXPECT_EQ(keys->downs, (std::vector<int>{'A', 'B', 0x71}));
}

}  // namespace
}  // namespace cef_test
