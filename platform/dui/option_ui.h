#pragma once
// A check box, or a radio choice when it names a group: selecting one option
// of a group clears the others, and a selected group option stays selected
// when clicked again. A change sends "selectchanged".
#include "dui/button_ui.h"

namespace dui {

class COptionUI : public CButtonUI {
 public:
  std::wstring GetClass() const override { return L"Option"; }
  CControlUI* GetInterface(std::wstring_view name) override;

  bool IsSelected() const { return m_bSelected; }
  // `triggerEvent` false changes the state without a notification.
  void Selected(bool selected, bool triggerEvent = true);
  const std::wstring& GetGroup() const { return m_sGroupName; }
  void SetGroup(std::wstring_view group) { m_sGroupName = group; }
  bool SetAttribute(std::wstring_view name, std::wstring_view value) override;

 protected:
  GtkWidget* CreateWidget() override;
  void OnClicked() override;

 private:
  void SyncWidget();

  bool m_bSelected = false;
  bool m_bSyncing = false;
  std::wstring m_sGroupName;
};

}  // namespace dui
