/*
 * Menu handles are raw pointers to MenuTree nodes: loaded root trees are owned by one map, and
 * every node reachable from them, popups included, is in a live set, so a handle is checked by
 * membership before it is used. Every exported menu function takes MenuMutex before it touches the
 * maps or trees. ModifyMenuW can move a loaded menu into an item, which then owns it.
 */
#include "win32/menu.h"

#include <map>
#include <set>

#include "win32/code_page.h"
#include "win32/menu_tree.h"

namespace win32 {
namespace {

using detail::MenuItem;
using detail::MenuTree;

// Loaded menus own their trees; every tree of them (popups too) is a live handle.
std::map<const MenuTree*, std::unique_ptr<MenuTree>>& Owned() {
  static std::map<const MenuTree*, std::unique_ptr<MenuTree>> owned;
  return owned;
}
std::set<const void*>& Live() {
  static std::set<const void*> live;
  return live;
}

// Recurses through popups so a popup's handle lives and dies with its root: set true on adoption,
// false on DestroyMenu or when an item's popup is replaced.
void SetLive(const MenuTree& tree, bool live) {
  if (live) {
    Live().insert(&tree);
  } else {
    Live().erase(&tree);
  }
  for (const auto& item : tree.items) {
    if (item.popup) SetLive(*item.popup, live);
  }
}

HMENU Adopt(std::unique_ptr<MenuTree> tree) {
  if (!tree) return nullptr;
  std::lock_guard lock(detail::MenuMutex());
  SetLive(*tree, true);
  auto* raw = tree.get();
  Owned().emplace(raw, std::move(tree));
  return reinterpret_cast<HMENU>(raw);
}

// True when target is root or lies anywhere below it; ModifyMenuW refuses such a popup, since the
// tree would then hold itself.
bool Contains(const MenuTree& root, const MenuTree* target) {
  if (&root == target) return true;
  for (const auto& item : root.items) {
    if (item.popup && Contains(*item.popup, target)) return true;
  }
  return false;
}

MenuTree* Find(HMENU menu) { return detail::FindMenuLocked(menu); }

// The item named by command (searching popups depth-first) or by position.
MenuItem* FindItem(MenuTree& tree, UINT item, UINT flags) {
  // By position only the top level counts: position 3 of a two-item menu gives null. By command,
  // popup items are searched into but never matched themselves and separators are skipped, so the
  // first matching command in depth-first order wins.
  if (flags & MF_BYPOSITION) return item < tree.items.size() ? &tree.items[item] : nullptr;
  for (auto& entry : tree.items) {
    if (entry.popup) {
      if (auto* found = FindItem(*entry.popup, item, flags)) return found;
    } else if (!entry.separator && entry.id == item) {
      return &entry;
    }
  }
  return nullptr;
}

std::wstring DecodeMenuResource(std::span<const unsigned char> bytes) {
  // A leading FF FE byte-order mark selects UTF-16LE and is stripped; anything else is read as
  // UTF-8, where the lexer skips a U+FEFF mark.
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) return Utf16LeToWide(bytes.subspan(2));
  return Utf8ToWideLossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace

std::mutex& detail::MenuMutex() {
  static std::mutex mutex;
  return mutex;
}

MenuTree* detail::FindMenuLocked(const void* handle) {
  // A pointer not in the live set is never dereferenced, so a destroyed handle or stray pointer
  // gives null.
  if (!handle || !Live().contains(handle)) return nullptr;
  return const_cast<MenuTree*>(static_cast<const MenuTree*>(handle));
}

HMENU LoadMenuFromText(std::string_view text) { return Adopt(detail::ParseMenuText(Utf8ToWideLossy(text), nullptr)); }

HMENU LoadMenuW(const ResourceId& id) {
  const auto bytes = FindResource(id, L"MENU");
  if (!bytes) return nullptr;
  return Adopt(detail::ParseMenuText(DecodeMenuResource(*bytes), nullptr));
}

BOOL DestroyMenu(HMENU menu) {
  std::lock_guard lock(detail::MenuMutex());
  // Only roots are in Owned, so a popup's handle, though live, fails here and cannot be freed
  // apart from its root.
  auto it = Owned().find(Find(menu));
  if (it == Owned().end()) return FALSE_;
  SetLive(*it->second, false);
  Owned().erase(it);
  return TRUE_;
}

BOOL IsMenu(HMENU menu) {
  std::lock_guard lock(detail::MenuMutex());
  return Find(menu) ? TRUE_ : FALSE_;
}

int GetMenuItemCount(HMENU menu) {
  std::lock_guard lock(detail::MenuMutex());
  auto* tree = Find(menu);
  return tree ? static_cast<int>(tree->items.size()) : -1;
}

HMENU GetSubMenu(HMENU menu, int position) {
  std::lock_guard lock(detail::MenuMutex());
  auto* tree = Find(menu);
  if (!tree || position < 0) return nullptr;
  auto* item = FindItem(*tree, static_cast<UINT>(position), MF_BYPOSITION);
  return item ? reinterpret_cast<HMENU>(item->popup.get()) : nullptr;
}

UINT GetMenuItemID(HMENU menu, int position) {
  std::lock_guard lock(detail::MenuMutex());
  auto* tree = Find(menu);
  auto* item = tree && position >= 0 ? FindItem(*tree, static_cast<UINT>(position), MF_BYPOSITION) : nullptr;
  if (!item || item->popup) return static_cast<UINT>(-1);
  return item->separator ? 0 : item->id;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  std::lock_guard lock(detail::MenuMutex());
  auto* tree = Find(menu);
  auto* entry = tree ? FindItem(*tree, item, flags) : nullptr;
  if (!entry) return static_cast<UINT>(-1);
  return entry->state | (entry->separator ? MF_SEPARATOR : 0) | (entry->popup ? MF_POPUP : 0);
}

std::wstring GetMenuStringW(HMENU menu, UINT item, UINT flags) {
  std::lock_guard lock(detail::MenuMutex());
  auto* tree = Find(menu);
  auto* entry = tree ? FindItem(*tree, item, flags) : nullptr;
  return entry ? entry->text : std::wstring();
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
  std::lock_guard lock(detail::MenuMutex());
  auto* tree = Find(menu);
  // The item is looked up with `check` itself as flags, so MF_BYPOSITION in it selects by
  // position: MF_BYPOSITION | MF_CHECKED on position 1 checks the second item and answers 0 if it
  // was unchecked, MF_CHECKED if it already was.
  auto* entry = tree ? FindItem(*tree, item, check) : nullptr;
  if (!entry) return static_cast<DWORD>(-1);
  const DWORD previous = entry->state & MF_CHECKED;
  entry->state = (entry->state & ~MF_CHECKED) | (check & MF_CHECKED);
  return previous;
}

BOOL ModifyMenuW(HMENU menu, UINT item, UINT flags, UINT_PTR newItem, std::wstring_view text) {
  std::lock_guard lock(detail::MenuMutex());
  auto* tree = Find(menu);
  auto* entry = tree ? FindItem(*tree, item, flags) : nullptr;
  if (!entry) return FALSE_;
  MenuItem replacement;
  replacement.state = flags & (MF_CHECKED | MF_GRAYED | MF_DISABLED);
  if (flags & MF_SEPARATOR) {
    replacement.separator = true;
  } else if (flags & MF_POPUP) {
    // The new popup must be a loaded menu that does not hold this item.
    auto it = Owned().find(Find(reinterpret_cast<HMENU>(newItem)));
    if (it == Owned().end() || Contains(*it->second, tree)) return FALSE_;
    // Taken out of Owned, the menu can no longer be destroyed by itself; its trees stay live under
    // the item.
    replacement.popup = std::move(it->second);
    Owned().erase(it);
    replacement.text = text;
  } else {
    replacement.id = static_cast<UINT>(newItem);
    replacement.text = text;
  }
  // Its handles stop being live before the assignment frees the old popup.
  if (entry->popup) SetLive(*entry->popup, false);
  *entry = std::move(replacement);
  return TRUE_;
}

}  // namespace win32
