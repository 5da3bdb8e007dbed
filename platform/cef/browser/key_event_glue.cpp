/*
 * Translates a GDK key event into the CefKeyEvent the keyboard handler takes. WindowsKeyCode maps
 * the key value to a Windows virtual-key code, and KeyEventFromGdk puts the modifier bits, the
 * hardware keycode and the key's Unicode character beside it. Both are pure functions with no
 * shared state.
 */
#include "cef/browser/key_event_glue.h"

#include <gdk/gdkkeysyms.h>

namespace cef_internal {

// Letters map to the upper-case code whichever case was pressed, so a and A both give 'A'.
// Function keys and keypad digits are offsets from a base: GDK_KEY_F5 gives 0x70 + 4 = 0x74, and
// GDK_KEY_KP_3 gives 0x60 + 3 = 0x63. A key in none of the ranges and not in the switch gives 0.
int WindowsKeyCode(guint keyval) {
  if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return static_cast<int>(keyval - GDK_KEY_a + 'A');
  if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return static_cast<int>(keyval);
  if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return static_cast<int>(keyval);
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24) return static_cast<int>(0x70 + keyval - GDK_KEY_F1);
  if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9) return static_cast<int>(0x60 + keyval - GDK_KEY_KP_0);
  switch (keyval) {
    case GDK_KEY_BackSpace:
      return 0x08;
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:
      return 0x09;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
      return 0x0D;
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R:
      return 0x10;
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R:
      return 0x11;
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R:
      return 0x12;
    case GDK_KEY_Escape:
      return 0x1B;
    case GDK_KEY_space:
      return 0x20;
    case GDK_KEY_Page_Up:
      return 0x21;
    case GDK_KEY_Page_Down:
      return 0x22;
    case GDK_KEY_End:
      return 0x23;
    case GDK_KEY_Home:
      return 0x24;
    case GDK_KEY_Left:
      return 0x25;
    case GDK_KEY_Up:
      return 0x26;
    case GDK_KEY_Right:
      return 0x27;
    case GDK_KEY_Down:
      return 0x28;
    case GDK_KEY_Insert:
      return 0x2D;
    case GDK_KEY_Delete:
      return 0x2E;
    default:
      return 0;
  }
}

// A press becomes KEYEVENT_RAWKEYDOWN and every other event type becomes KEYEVENT_KEYUP; no
// KEYEVENT_CHAR is made here.
CefKeyEvent KeyEventFromGdk(const GdkEventKey* event, bool editableFocus) {
  CefKeyEvent key;
  key.type = event->type == GDK_KEY_PRESS ? KEYEVENT_RAWKEYDOWN : KEYEVENT_KEYUP;
  if (event->state & GDK_SHIFT_MASK) key.modifiers |= EVENTFLAG_SHIFT_DOWN;
  if (event->state & GDK_CONTROL_MASK) key.modifiers |= EVENTFLAG_CONTROL_DOWN;
  if (event->state & GDK_MOD1_MASK) key.modifiers |= EVENTFLAG_ALT_DOWN;
  if (event->state & GDK_LOCK_MASK) key.modifiers |= EVENTFLAG_CAPS_LOCK_ON;
  key.windows_key_code = WindowsKeyCode(event->keyval);
  key.native_key_code = event->hardware_keycode;
  // Holding Alt marks the event as a system key, from the same bit that sets EVENTFLAG_ALT_DOWN.
  key.is_system_key = (event->state & GDK_MOD1_MASK) != 0;
  const gunichar character = gdk_keyval_to_unicode(event->keyval);
  // A character above 0xFFFF does not fit one char16_t and is sent as 0, like a key with no
  // character. unmodified_character gets the same value as character, Shift and Caps Lock
  // included.
  key.character = key.unmodified_character = character <= 0xFFFF ? static_cast<char16_t>(character) : 0;
  key.focus_on_editable_field = editableFocus;
  return key;
}

}  // namespace cef_internal
