#pragma once
// A drop-down list of entries (CListLabelElementUI). Choosing an entry sends
// "itemselect" with the new position in wParam and the old one in lParam; the
// combo's text is the chosen entry's.
#include <vector>

#include "dui/control_ui.h"
#include "dui/list_label_element_ui.h"

namespace dui {

class CComboUI : public CControlUI {
 public:
  ~CComboUI() override;
  std::wstring GetClass() const override { return L"Combo"; }
  CControlUI* GetInterface(std::wstring_view name) override;

  // Takes ownership of an entry (a CListLabelElementUI); false for others.
  bool Add(CControlUI* entry);
  void RemoveAll();
  int GetCount() const { return static_cast<int>(m_items.size()); }
  CListLabelElementUI* GetItemAt(int index) const;
  int GetCurSel() const { return m_iCurSel; }
  // False for a position without an entry; `raiseEvent` false selects
  // silently.
  bool SelectItem(int index, bool raiseEvent = true);
  // A user choosing the entry at `index` in the open list.
  void ChooseItem(int index);

  std::wstring GetText() const override;
  void ReloadText() override;
  bool SetAttribute(std::wstring_view name, std::wstring_view value) override;

 protected:
  GtkWidget* CreateWidget() override;
  std::string ExtraCss() const override;

 private:
  void FillWidget();
  static void OnChanged(GtkComboBox* combo, gpointer self);

  std::vector<CListLabelElementUI*> m_items;
  int m_iCurSel = -1;
  bool m_bSyncing = false;
};

}  // namespace dui
