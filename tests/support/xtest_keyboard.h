#pragma once
// Typing as a user types, through the X server (XTest): each character gets
// a key code of its own that the keymap left unused, so no modifier is
// involved and any character (non-ASCII too) has a key. The key codes are
// given back when the keyboard goes. Keys go to the window that has the X
// server's focus, so tests using this run alone (SERIAL).
#include <map>
#include <string>
#include <vector>

struct _XDisplay;

namespace testing_support {

class XTestKeyboard {
 public:
  XTestKeyboard();
  ~XTestKeyboard();
  XTestKeyboard(const XTestKeyboard&) = delete;
  XTestKeyboard& operator=(const XTestKeyboard&) = delete;

  // Gives each character of `text` a key; false when the keymap has no room.
  bool Prepare(const std::u32string& text);
  // Whether GDK's keymap of the default display has learnt every key given.
  bool KnownToGdk() const;

  void Press(char32_t c);
  // A key the keymap has (an X key symbol, such as BackSpace).
  void PressKeySym(unsigned long keysym);

 private:
  void Stroke(unsigned int keycode);

  _XDisplay* m_display;
  std::vector<unsigned int> m_spare;
  std::map<char32_t, unsigned int> m_codes;
};

}  // namespace testing_support
