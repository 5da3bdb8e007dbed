#pragma once
// The keys a page asks the client to press (CallKeyBoardShortcutsKey): a
// JSON array of Windows virtual-key codes, pressed in order and released in
// the opposite order, into the client's own window only.
#include <optional>
#include <string_view>
#include <vector>

// The codes of `text`, or nothing when it is not a JSON array whose every
// element is an integer from 1 to 254 (an empty array included: nothing to
// press).
std::optional<std::vector<unsigned char>> ParseShortcutKeys(std::string_view text);

// Presses and then releases `keys` (keybd_event), in the order the page gave.
void PressShortcutKeys(const std::vector<unsigned char>& keys);
