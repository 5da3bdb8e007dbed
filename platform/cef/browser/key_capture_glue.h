#pragma once
// What becomes of a GTK key event of a view whose keys a page captures
// (cef/cef_key_capture.h). TID_UI.
#include <gdk/gdk.h>

#include "cef/cef_key_capture.h"

namespace cef_internal {

enum class CaptureAction {
  // The page gets it as usual: keys that move the focus, submit or cancel
  // (Tab, Enter, Escape) and carry no character of the field.
  kPass,
  // Taken: a press is handed to the page as `key`, a release disappears.
  kCapture,
  // Taken, and the page gets nothing: editing and navigation keys,
  // modifiers, shortcuts (Ctrl+V would paste into the DOM field). The
  // keyboard handler still sees them, so the window's shortcuts work.
  kWithhold,
};

struct CaptureDecision {
  CaptureAction action = CaptureAction::kPass;
  CefCapturedKey key;
};

CaptureDecision DecideCapturedKey(const GdkEventKey* event);

}  // namespace cef_internal
