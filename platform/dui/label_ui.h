#pragma once
// A text on the skin: plain, or rich ("showhtml") in the markup of
// HtmlToMarkup; aligned inside its rectangle, cut with an ellipsis or wrapped.
#include "dui/control_ui.h"

namespace dui {

class CLabelUI : public CControlUI {
 public:
  std::wstring GetClass() const override { return L"Label"; }
  CControlUI* GetInterface(std::wstring_view name) override;

  void SetShowHtml(bool showHtml = true);
  void SetMultiLine(bool multiLine = true);
  bool SetAttribute(std::wstring_view name, std::wstring_view value) override;

  // The text the label shows now, as plain text (tests read it).
  std::wstring GetShownText() const;

 protected:
  GtkWidget* CreateWidget() override;
  void ApplyText() override;
  GtkWidget* LabelWidget() const { return m_pLabel; }

 private:
  void ApplyAlignment();

  GtkWidget* m_pLabel = nullptr;
  bool m_bShowHtml = false;
  bool m_bMultiLine = false;
  float m_xAlign = 0.0f;
  float m_yAlign = 0.5f;
};

}  // namespace dui
