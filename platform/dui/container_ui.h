#pragma once
// A control that holds other controls and owns them. The plain container
// gives every child its whole inner rectangle; the layouts share the space.
#include <vector>

#include "dui/control_ui.h"

namespace dui {

class CContainerUI : public CControlUI {
 public:
  CContainerUI() = default;
  ~CContainerUI() override;

  std::wstring GetClass() const override { return L"Container"; }
  CControlUI* GetInterface(std::wstring_view name) override;

  int GetCount() const { return static_cast<int>(m_items.size()); }
  CControlUI* GetItemAt(int index) const;
  int GetItemIndex(const CControlUI* control) const;
  // Takes ownership; the control joins the window when the container has one.
  bool Add(CControlUI* control);
  bool AddAt(CControlUI* control, int index);
  // Removes and deletes the control.
  bool Remove(CControlUI* control);
  void RemoveAll();

  void SetInset(win32::RECT rc);
  void SetChildPadding(int padding);

  bool SetAttribute(std::wstring_view name, std::wstring_view value) override;
  void SetPos(win32::RECT rc, bool needInvalidate = true) override;
  void Init(CPaintManagerUI* manager, CControlUI* parent) override;
  void ForEach(const std::function<void(CControlUI*)>& visit) override;

 protected:
  win32::RECT InnerRect(const win32::RECT& rc) const;
  // Places the floating children at their fixed place inside `rc`.
  void PlaceFloating(const win32::RECT& rc);
  // Shares `inner` among the visible, non-floating children along one axis:
  // fixed sizes first, the rest split evenly among the others.
  void LayoutLine(const win32::RECT& inner, bool vertical);

  std::vector<CControlUI*> m_items;
  win32::RECT m_rcInset;
  int m_iChildPadding = 0;
};

}  // namespace dui
