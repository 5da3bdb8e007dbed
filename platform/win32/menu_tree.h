#pragma once
// The tree behind a menu handle; internal to the menu functions.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win32/window_handles.h"

namespace win32::detail {

struct MenuTree;

struct MenuItem {
  UINT id = 0;
  std::wstring text;
  UINT state = 0;  // MF_CHECKED | MF_GRAYED | MF_DISABLED
  bool separator = false;
  std::unique_ptr<MenuTree> popup;
};

struct MenuTree {
  std::vector<MenuItem> items;
};

// Parses the resource text described in menu.h; null, with the reason in
// `error`, on a syntax error.
std::unique_ptr<MenuTree> ParseMenuText(std::wstring_view text, std::wstring* error);

// Guards every menu tree (menus are small and rarely touched).
std::mutex& MenuMutex();
// The tree of a live handle, null for an invalid one. Call under MenuMutex.
MenuTree* FindMenuLocked(const void* handle);

}  // namespace win32::detail
