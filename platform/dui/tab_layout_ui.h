#pragma once
// Pages on top of each other; only the selected one is shown.
#include "dui/container_ui.h"

namespace dui {

class CTabLayoutUI : public CContainerUI {
 public:
  std::wstring GetClass() const override { return L"TabLayout"; }
  CControlUI* GetInterface(std::wstring_view name) override;

  int GetCurSel() const { return m_iCurSel; }
  // False for an index without a page.
  bool SelectItem(int index);
  bool SelectItem(CControlUI* page) { return SelectItem(GetItemIndex(page)); }

  bool SetAttribute(std::wstring_view name, std::wstring_view value) override;
  void Init(CPaintManagerUI* manager, CControlUI* parent) override;

 private:
  void ShowSelected();
  int m_iCurSel = 0;
};

}  // namespace dui
