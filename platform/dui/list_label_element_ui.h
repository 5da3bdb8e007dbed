#pragma once
// One entry of a combo: a text, a tooltip and the entry's size in the list.
#include "dui/label_ui.h"

namespace dui {

class CListLabelElementUI : public CLabelUI {
 public:
  std::wstring GetClass() const override { return L"ListLabelElement"; }
  CControlUI* GetInterface(std::wstring_view name) override {
    return name == L"ListLabelElement" ? this : CLabelUI::GetInterface(name);
  }
  bool IsSelected() const { return m_bSelected; }
  void SetSelected(bool selected) { m_bSelected = selected; }
  bool SetAttribute(std::wstring_view name, std::wstring_view value) override {
    if (name == L"selected") return ParseBool(value, &m_bSelected);
    return CLabelUI::SetAttribute(name, value);
  }

 private:
  bool m_bSelected = false;
};

}  // namespace dui
