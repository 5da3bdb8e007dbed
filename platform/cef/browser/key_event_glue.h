#pragma once
// A GTK key event as the keyboard handler's CefKeyEvent.
#include <gdk/gdk.h>

#include "cef/browser/cef_keyboard_handler.h"

namespace cef_internal {

CefKeyEvent KeyEventFromGdk(const GdkEventKey* event, bool editableFocus);
// The Windows virtual-key code of a GDK key value (0 when it has none).
int WindowsKeyCode(guint keyval);

}  // namespace cef_internal
