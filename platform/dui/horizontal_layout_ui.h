#pragma once
// Children side by side: fixed widths first, the
// rest shared evenly by the children without one.
#include "dui/container_ui.h"

namespace dui {

class CHorizontalLayoutUI : public CContainerUI {
 public:
  std::wstring GetClass() const override { return L"HorizontalLayout"; }
  CControlUI* GetInterface(std::wstring_view name) override {
    return name == L"HorizontalLayout" ? this : CContainerUI::GetInterface(name);
  }
  void SetPos(win32::RECT rc, bool needInvalidate = true) override {
    CControlUI::SetPos(rc, needInvalidate);
    LayoutLine(InnerRect(rc), false);
    PlaceFloating(rc);
  }
};

}  // namespace dui
