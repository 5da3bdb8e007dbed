#include "cef/browser/key_capture_glue.h"

#include <gdk/gdkkeysyms.h>

namespace cef_internal {

CaptureDecision DecideCapturedKey(const GdkEventKey* event) {
  switch (event->keyval) {
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:
    case GDK_KEY_KP_Tab:
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
    case GDK_KEY_Escape:
      return {CaptureAction::kPass, {}};
    case GDK_KEY_BackSpace:
      return {CaptureAction::kCapture, {CefCapturedKey::kErase, 0}};
    default:
      break;
  }
  // With Control or Alt held a key is a shortcut, not a character; AltGr
  // (the third level) still types one.
  if (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK | GDK_META_MASK)) {
    return {CaptureAction::kWithhold, {}};
  }
  const gunichar character = gdk_keyval_to_unicode(event->keyval);
  if (character >= 0x20 && character != 0x7F && !(character >= 0x80 && character < 0xA0)) {
    return {CaptureAction::kCapture, {CefCapturedKey::kCharacter, static_cast<char32_t>(character)}};
  }
  return {CaptureAction::kWithhold, {}};
}

}  // namespace cef_internal
