/*
 * Keeps one page of a container visible at a time. The selection comes from the "selectedid"
 * attribute or from SelectItem, and ShowSelected applies it to every page.
 */
#include "dui/tab_layout_ui.h"

namespace dui {

CControlUI* CTabLayoutUI::GetInterface(std::wstring_view name) {
  return name == L"TabLayout" ? this : CContainerUI::GetInterface(name);
}

bool CTabLayoutUI::SelectItem(int index) {
  if (!GetItemAt(index)) return false;
  OnUiThread([&] {
    m_iCurSel = index;
    ShowSelected();
    NeedParentUpdate();
  });
  return true;
}

bool CTabLayoutUI::SetAttribute(std::wstring_view name, std::wstring_view value) {
  if (name == L"selectedid") return ParseInt(value, &m_iCurSel);
  return CContainerUI::SetAttribute(name, value);
}

void CTabLayoutUI::Init(CPaintManagerUI* manager, CControlUI* parent) {
  CContainerUI::Init(manager, parent);
  ShowSelected();
}

void CTabLayoutUI::ShowSelected() {
  // An index outside the pages, such as a "selectedid" past the last one, leaves every page
  // hidden.
  for (int i = 0; i < GetCount(); ++i) GetItemAt(i)->SetInternVisible(i == m_iCurSel);
}

}  // namespace dui
