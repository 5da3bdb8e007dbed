#pragma once
// A bar filled from the start value to the value, within min and max. A
// start above min draws a moving part of the bar (progress of unknown size).
#include "dui/label_ui.h"

namespace dui {

class CProgressUI : public CLabelUI {
 public:
  std::wstring GetClass() const override { return L"Progress"; }
  CControlUI* GetInterface(std::wstring_view name) override;

  int GetMinValue() const { return m_nMin; }
  int GetMaxValue() const { return m_nMax; }
  void SetMinValue(int min);
  void SetMaxValue(int max);
  int GetValue() const { return m_nValue; }
  void SetValue(int value);
  int GetStartValue() const { return m_nStart; }
  void SetStartValue(int value);
  bool SetAttribute(std::wstring_view name, std::wstring_view value) override;

 protected:
  GtkWidget* CreateWidget() override;
  // The filled part in widget coordinates.
  void FilledSpan(int width, double* from, double* to) const;

 private:
  static gboolean OnDrawBar(GtkWidget* widget, cairo_t* cr, gpointer self);

  int m_nMin = 0;
  int m_nMax = 100;
  int m_nValue = 0;
  int m_nStart = 0;
  std::uint32_t m_dwForeColor = 0xFF3C8CDC;
};

}  // namespace dui
