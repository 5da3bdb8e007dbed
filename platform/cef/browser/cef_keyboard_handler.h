#pragma once
// Keys before the page sees them. Called on TID_UI.
#include "cef/browser/cef_browser.h"
#include "cef/cef_types.h"

struct CefKeyEvent {
  cef_key_event_type_t type = KEYEVENT_RAWKEYDOWN;
  uint32_t modifiers = 0;    // cef_event_flags_t
  int windows_key_code = 0;  // VK_ code
  int native_key_code = 0;   // hardware key code
  bool is_system_key = false;
  char16_t character = 0;
  char16_t unmodified_character = 0;
  // Whether the focused element of the page takes text. Only the web
  // process knows; it reports each change to the browser's view
  // (cef/cef_editable_focus.h). False until it does.
  bool focus_on_editable_field = false;
};

class CefKeyboardHandler : public virtual CefBaseRefCounted {
 public:
  // True swallows the key: the page never sees it.
  virtual bool OnPreKeyEvent(CefRefPtr<CefBrowser> /*browser*/, const CefKeyEvent& /*event*/,
                             CefEventHandle /*os_event*/, bool* /*is_keyboard_shortcut*/) {
    return false;
  }
};
