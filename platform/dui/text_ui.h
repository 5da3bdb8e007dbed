#pragma once
// A label meant for longer, wrapping text.
#include "dui/label_ui.h"

namespace dui {

class CTextUI : public CLabelUI {
 public:
  CTextUI() { SetMultiLine(true); }
  std::wstring GetClass() const override { return L"Text"; }
  CControlUI* GetInterface(std::wstring_view name) override {
    return name == L"Text" ? this : CLabelUI::GetInterface(name);
  }
};

}  // namespace dui
