/*
 * Keeps the items in a vector in insertion order. The adders append and always return true. Calls
 * by index give -1 or an empty string when the index is out of range, and calls by command id act
 * on the first item with that id.
 */
#include "cef/browser/cef_menu_model.h"

#include <algorithm>

bool CefMenuModel::AddSeparator() {
  items_.push_back({.type = ItemType::Separator});
  return true;
}

bool CefMenuModel::AddItem(int command_id, const CefString& label) {
  items_.push_back({.commandId = command_id, .label = label});
  return true;
}

bool CefMenuModel::AddCheckItem(int command_id, const CefString& label) {
  items_.push_back({.commandId = command_id, .label = label, .type = ItemType::Check});
  return true;
}

// Refuses negative and past-the-end indices before erasing; with 3 items, index 3 returns false.
bool CefMenuModel::RemoveAt(int index) {
  if (index < 0 || index >= GetCount()) return false;
  items_.erase(items_.begin() + index);
  return true;
}

// Only the first item with the id goes; a duplicate stays. Separators keep id -1, so Remove(-1)
// takes the first separator.
bool CefMenuModel::Remove(int command_id) {
  auto it = std::find_if(items_.begin(), items_.end(), [&](const Item& i) { return i.commandId == command_id; });
  if (it == items_.end()) return false;
  items_.erase(it);
  return true;
}

int CefMenuModel::GetCommandIdAt(int index) const {
  return index >= 0 && index < GetCount() ? items_[index].commandId : -1;
}

CefString CefMenuModel::GetLabelAt(int index) const {
  return index >= 0 && index < GetCount() ? items_[index].label : CefString();
}

CefMenuModel::Item* CefMenuModel::Find(int commandId) {
  auto it = std::find_if(items_.begin(), items_.end(), [&](const Item& i) { return i.commandId == commandId; });
  return it == items_.end() ? nullptr : &*it;
}

// Only the first item with the id is looked at; a missing id or a plain command item returns
// false, so only check items ever get the flag set.
bool CefMenuModel::SetChecked(int command_id, bool checked) {
  Item* item = Find(command_id);
  if (!item || item->type != ItemType::Check) return false;
  item->checked = checked;
  return true;
}

// Unlike SetChecked, this looks at every item: it is true if any item with the id is checked.
bool CefMenuModel::IsChecked(int command_id) const {
  return std::any_of(items_.begin(), items_.end(),
                     [&](const Item& i) { return i.commandId == command_id && i.checked; });
}
