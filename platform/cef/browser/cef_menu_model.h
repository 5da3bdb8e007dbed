/*
 * The context menu glue fills this ref-counted list from WebKit's menu, hands it to the handler,
 * and then reads it back through Items() to rebuild the menu.
 */
#pragma once
// The items of a context menu, as the handler sees and changes them.
#include <vector>

#include "cef/cef_ref_ptr.h"
#include "cef/cef_string.h"

class CefMenuModel : public CefBaseRefCounted {
 public:
  enum class ItemType { Command, Check, Separator };
  struct Item {
    // -1 marks an item with no command; separators keep it, and GetCommandIdAt gives the same
    // value for a bad index.
    int commandId = -1;
    CefString label;
    ItemType type = ItemType::Command;
    // Only SetChecked on a Check item changes this, so it stays false for every other type.
    bool checked = false;
  };

  bool Clear() {
    items_.clear();
    return true;
  }
  int GetCount() const { return static_cast<int>(items_.size()); }
  bool AddSeparator();
  bool AddItem(int command_id, const CefString& label);
  bool AddCheckItem(int command_id, const CefString& label);
  bool RemoveAt(int index);
  bool Remove(int command_id);
  int GetCommandIdAt(int index) const;
  CefString GetLabelAt(int index) const;
  bool SetChecked(int command_id, bool checked);
  bool IsChecked(int command_id) const;

  // The whole list in order, separators included, read without copying.
  const std::vector<Item>& Items() const { return items_; }

 private:
  // Points into the vector, so any add or remove makes the pointer invalid.
  Item* Find(int commandId);
  std::vector<Item> items_;
  IMPLEMENT_REFCOUNTING(CefMenuModel);
};
