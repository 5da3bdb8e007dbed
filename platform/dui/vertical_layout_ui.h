#pragma once
// Children one below the other: fixed heights first, the
// rest shared evenly by the children without one.
#include "dui/container_ui.h"

namespace dui {

class CVerticalLayoutUI : public CContainerUI {
 public:
  std::wstring GetClass() const override { return L"VerticalLayout"; }
  CControlUI* GetInterface(std::wstring_view name) override {
    return name == L"VerticalLayout" ? this : CContainerUI::GetInterface(name);
  }
  void SetPos(win32::RECT rc, bool needInvalidate = true) override {
    CControlUI::SetPos(rc, needInvalidate);
    LayoutLine(InnerRect(rc), true);
    PlaceFloating(rc);
  }
};

}  // namespace dui
