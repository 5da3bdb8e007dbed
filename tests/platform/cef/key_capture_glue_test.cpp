// What a captured view does with each kind of key: characters and BackSpace
// are taken for the page's protected field, keys that move on or submit pass,
// everything else (editing keys, modifiers, shortcuts) reaches neither.
#include "cef/browser/key_capture_glue.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

namespace {

using cef_internal::CaptureAction;

TEST(KeyCaptureGlueTest, KeysAreTakenPassedOrWithheld) {
  const struct {
    guint keyval;
    guint state;
    CaptureAction action;
    char32_t character;  // for a captured character; U'\b' for erase
  } cases[] = {
      {GDK_KEY_a, 0, CaptureAction::kCapture, U'a'},
      {GDK_KEY_A, GDK_SHIFT_MASK, CaptureAction::kCapture, U'A'},
      {GDK_KEY_space, 0, CaptureAction::kCapture, U' '},
      {GDK_KEY_eacute, 0, CaptureAction::kCapture, U'\u00e9'},
      {0x01004e2d, 0, CaptureAction::kCapture, U'\u4e2d'},           // a Unicode key value
      {GDK_KEY_at, GDK_MOD5_MASK, CaptureAction::kCapture, U'@'},    // AltGr still types
      {GDK_KEY_KP_7, GDK_MOD2_MASK, CaptureAction::kCapture, U'7'},  // NumLock on
      {GDK_KEY_BackSpace, 0, CaptureAction::kCapture, U'\b'},
      {GDK_KEY_Tab, 0, CaptureAction::kPass, 0},
      {GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK, CaptureAction::kPass, 0},
      {GDK_KEY_Return, 0, CaptureAction::kPass, 0},
      {GDK_KEY_KP_Enter, 0, CaptureAction::kPass, 0},
      {GDK_KEY_Escape, 0, CaptureAction::kPass, 0},
      {GDK_KEY_v, GDK_CONTROL_MASK, CaptureAction::kWithhold, 0},  // paste into the DOM field
      {GDK_KEY_Insert, GDK_SHIFT_MASK, CaptureAction::kWithhold, 0},
      {GDK_KEY_a, GDK_MOD1_MASK, CaptureAction::kWithhold, 0},
      {GDK_KEY_Delete, 0, CaptureAction::kWithhold, 0},
      {GDK_KEY_Left, 0, CaptureAction::kWithhold, 0},
      {GDK_KEY_Shift_L, 0, CaptureAction::kWithhold, 0},
      {GDK_KEY_F5, 0, CaptureAction::kWithhold, 0},
      {GDK_KEY_dead_acute, 0, CaptureAction::kWithhold, 0},
  };
  for (const auto& c : cases) {
    GdkEventKey event{};
    event.type = GDK_KEY_PRESS;
    event.keyval = c.keyval;
    event.state = c.state;
    const cef_internal::CaptureDecision decision = cef_internal::DecideCapturedKey(&event);
    EXPECT_EQ(decision.action, c.action) << gdk_keyval_name(c.keyval);
    if (c.action != CaptureAction::kCapture) continue;
    if (c.character == U'\b') {
      EXPECT_EQ(decision.key.kind, CefCapturedKey::kErase) << gdk_keyval_name(c.keyval);
    } else {
      EXPECT_EQ(decision.key.kind, CefCapturedKey::kCharacter) << gdk_keyval_name(c.keyval);
      EXPECT_EQ(decision.key.character, c.character) << gdk_keyval_name(c.keyval);
    }
  }
}

}  // namespace
