#pragma once
// A one-line text field. Enter sends "return", leaving it "killfocus", typing
// "textchanged". Its text is what was typed, not a language variant.
#include "dui/label_ui.h"

namespace dui {

class CEditUI : public CLabelUI {
 public:
  std::wstring GetClass() const override { return L"Edit"; }
  CControlUI* GetInterface(std::wstring_view name) override;

  std::wstring GetText() const override;
  void SetText(std::wstring_view text) override;
  bool IsPasswordMode() const { return m_bPasswordMode; }
  void SetPasswordMode(bool password);
  void SetReadOnly(bool readOnly);
  void SetMaxChar(int maxChar);
  bool SetAttribute(std::wstring_view name, std::wstring_view value) override;
  // A user pressing Enter in the field.
  void Activate() override;
  // A user typing `text` into the field (replacing what was there).
  void TypeText(std::wstring_view text);

 protected:
  GtkWidget* CreateWidget() override;
  void ApplyText() override;
  std::string ExtraCss() const override;

 private:
  bool m_bPasswordMode = false;
  bool m_bReadOnly = false;
  bool m_bSettingText = false;
  int m_iMaxChar = 255;
};

}  // namespace dui
