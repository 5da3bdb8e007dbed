#pragma once
// A push button; a click sends "click" with the button as sender.
#include "dui/label_ui.h"

namespace dui {

class CButtonUI : public CLabelUI {
 public:
  CButtonUI();
  std::wstring GetClass() const override { return L"Button"; }
  CControlUI* GetInterface(std::wstring_view name) override;
  bool SetAttribute(std::wstring_view name, std::wstring_view value) override;
  // A user's click: nothing when the button is hidden or disabled.
  void Activate() override;

 protected:
  GtkWidget* CreateWidget() override;
  std::string ExtraCss() const override;
  virtual void OnClicked();

 private:
  static void OnClickedSignal(GtkButton* button, gpointer self);
};

}  // namespace dui
