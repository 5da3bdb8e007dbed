#pragma once
// One soft keyboard of a field: a shuffled grid of keys, drawn as two PNG
// images (lower and upper case; the same places, only the letters' case
// differs), and the key under a click on either image. The layout never
// leaves the library: a page gets the pictures, and a click's position
// becomes a character here, so no key event carries it.
//
// Layouts: "number" (also "digit", "numeric") has the ten digits and an
// erase key; anything else the digits, the 26 letters, 32 printable
// symbols and an erase key. Keys are kKeySize pixels square, kColumns a row;
// cells after the last key are empty. Not thread-safe: CiProtectWrap locks.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace iprotect {

class SoftKeyboardLayout {
 public:
  static constexpr int kKeySize = 40;
  static constexpr int kErase = -1;  // the key that erases the last character

  enum class Case { kLower, kUpper };

  // A fresh shuffle of the layout named by `kind`.
  static SoftKeyboardLayout Shuffled(std::string_view kind);

  int Rows() const { return static_cast<int>((m_keys.size() + m_columns - 1) / m_columns); }
  int Width() const { return m_columns * kKeySize; }
  int Height() const { return Rows() * kKeySize; }

  // The key at (x, y) of the image of `keyCase`: a character, kErase, or
  // nothing outside the image or on an empty cell.
  std::optional<int> KeyAt(Case keyCase, int x, int y) const;
  // The image as base64 PNG text; nothing when drawing failed.
  std::optional<std::string> Png(Case keyCase) const;

 private:
  std::vector<int> m_keys;  // characters in cell order, or kErase
  int m_columns = 10;
};

}  // namespace iprotect
