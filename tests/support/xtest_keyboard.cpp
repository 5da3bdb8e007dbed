/*
 * Types into whichever window has the X focus, over a connection of its own. The constructor
 * collects the key codes that have no key symbol at all. Prepare maps each new character of a text
 * onto one of those codes and records it in `m_codes`. KnownToGdk checks that GDK's keymap has
 * caught up with those mappings. Press then sends a press and a release for the recorded code, and
 * the destructor clears every code in `m_codes` again.
 */
#include "support/xtest_keyboard.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdk.h>

#include <algorithm>

namespace testing_support {

XTestKeyboard::XTestKeyboard() : m_display(XOpenDisplay(nullptr)) {
  if (m_display == nullptr) return;
  int min = 0, max = 0;
  XDisplayKeycodes(m_display, &min, &max);
  int perCode = 0;
  // The result holds `perCode` symbols per key code, row by row from `min`.
  KeySym* map = XGetKeyboardMapping(m_display, static_cast<KeyCode>(min), max - min + 1, &perCode);
  // Walking downwards leaves the lowest spare code at the back, so Prepare uses spare codes from
  // the lowest up.
  for (int code = max; code >= min; --code) {
    const KeySym* syms = map + (code - min) * perCode;
    if (std::all_of(syms, syms + perCode, [](KeySym s) { return s == NoSymbol; })) {
      m_spare.push_back(static_cast<unsigned int>(code));
    }
  }
  XFree(map);
}

XTestKeyboard::~XTestKeyboard() {
  if (m_display == nullptr) return;
  for (const auto& [c, code] : m_codes) {
    KeySym none[2] = {NoSymbol, NoSymbol};
    // Clears the two columns Prepare filled for each code it used.
    XChangeKeyboardMapping(m_display, static_cast<int>(code), 2, none, 1);
  }
  XCloseDisplay(m_display);
}

bool XTestKeyboard::Prepare(const std::u32string& text) {
  if (m_display == nullptr) return false;
  for (const char32_t c : text) {
    // A character already given a key keeps it, so repeated characters share one code.
    if (m_codes.count(c)) continue;
    if (m_spare.empty()) return false;
    const unsigned int code = m_spare.back();
    m_spare.pop_back();
    // Latin-1 characters are their own key symbols; the rest are Unicode ones.
    const KeySym sym = (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF) ? c : 0x01000000 | c;
    // The same symbol sits in both columns, so the Shift state does not change what is typed.
    KeySym syms[2] = {sym, sym};
    XChangeKeyboardMapping(m_display, static_cast<int>(code), 2, syms, 1);
    m_codes[c] = code;
  }
  // XSync makes the mapping reach the server before Press is used; GDK's keymap may still lag
  // behind, which is what KnownToGdk checks.
  XSync(m_display, False);
  return true;
}

bool XTestKeyboard::KnownToGdk() const {
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display_get_default());
  for (const auto& [c, code] : m_codes) {
    guint keyval = 0;
    // Translates each code with no modifiers in group 0 and requires that the resulting keyval map
    // back to exactly that character.
    if (!gdk_keymap_translate_keyboard_state(keymap, code, GdkModifierType(0), 0, &keyval, nullptr, nullptr, nullptr) ||
        gdk_keyval_to_unicode(keyval) != c) {
      return false;
    }
  }
  return true;
}

// `at` throws for a character that was not prepared.
void XTestKeyboard::Press(char32_t c) { Stroke(m_codes.at(c)); }

void XTestKeyboard::PressKeySym(unsigned long keysym) { Stroke(XKeysymToKeycode(m_display, keysym)); }

void XTestKeyboard::Stroke(unsigned int keycode) {
  XTestFakeKeyEvent(m_display, keycode, True, CurrentTime);
  XTestFakeKeyEvent(m_display, keycode, False, CurrentTime);
  // XFlush sends both events without waiting for the server.
  XFlush(m_display);
}

}  // namespace testing_support
