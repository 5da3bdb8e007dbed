#pragma once
// A progress bar the user can set by clicking on it; a change sends
// "valuechanged".
#include "dui/progress_ui.h"

namespace dui {

class CSliderUI : public CProgressUI {
 public:
  std::wstring GetClass() const override { return L"Slider"; }
  CControlUI* GetInterface(std::wstring_view name) override {
    return name == L"Slider" ? this : CProgressUI::GetInterface(name);
  }
  // A user clicking the bar at `x` pixels from its left edge.
  void ClickAt(int x);

 protected:
  GtkWidget* CreateWidget() override;

 private:
  static gboolean OnButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer self);
};

}  // namespace dui
