#include "app/keyboard_shortcuts.h"

#include "core/json_text.h"
#include "win32/input.h"

namespace {

constexpr int kLowestKey = 1;
constexpr int kHighestKey = 254;

}  // namespace

std::optional<std::vector<unsigned char>> ParseShortcutKeys(std::string_view text) {
  const std::optional<Json::Value> value = ParseJsonText(text);
  if (!value || !value->isArray() || value->empty()) return std::nullopt;
  std::vector<unsigned char> keys;
  for (const Json::Value& element : *value) {
    // A number with a fraction, a text or a code out of range is no key:
    // the whole list is refused.
    if (!element.isInt() || element.asInt() < kLowestKey || element.asInt() > kHighestKey) return std::nullopt;
    keys.push_back(static_cast<unsigned char>(element.asInt()));
  }
  return keys;
}

void PressShortcutKeys(const std::vector<unsigned char>& keys) {
  for (unsigned char key : keys) win32::keybd_event(key, 0, 0, 0);
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) win32::keybd_event(*it, 0, win32::KEYEVENTF_KEYUP, 0);
}
