/*
 * Owns a list of child controls and passes the window binding, the visiting and the placement on
 * to them. Adding and removing go through OnUiThread, bind new children to the container's manager
 * and ask the manager for a new layout through NeedParentUpdate. SetPos gives each visible,
 * non-floating child the inner rectangle minus its padding, then places the floating children.
 * LayoutLine is a helper for derived layouts that stacks children along one axis.
 */
#include "dui/container_ui.h"

#include <algorithm>

#include "dui/paint_manager_ui.h"

namespace dui {

CContainerUI::~CContainerUI() {
  // Children are owned: Remove, RemoveAll and this destructor delete them.
  for (CControlUI* item : m_items) delete item;
}

CControlUI* CContainerUI::GetInterface(std::wstring_view name) {
  return name == L"Container" ? this : CControlUI::GetInterface(name);
}

CControlUI* CContainerUI::GetItemAt(int index) const {
  return index >= 0 && index < GetCount() ? m_items[static_cast<std::size_t>(index)] : nullptr;
}

int CContainerUI::GetItemIndex(const CControlUI* control) const {
  const auto it = std::find(m_items.begin(), m_items.end(), control);
  return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

bool CContainerUI::Add(CControlUI* control) { return AddAt(control, GetCount()); }

bool CContainerUI::AddAt(CControlUI* control, int index) {
  // index may equal the count, which appends. Null and out-of-range positions are refused, and the
  // caller keeps the control.
  if (!control || index < 0 || index > GetCount()) return false;
  OnUiThread([&] {
    m_items.insert(m_items.begin() + index, control);
    // Without a manager the child only learns its parent. Its widget is created later, when the
    // container's Init passes a manager down.
    if (m_pManager) {
      control->Init(m_pManager, this);
      NeedParentUpdate();
    } else {
      control->Init(nullptr, this);
    }
  });
  return true;
}

bool CContainerUI::Remove(CControlUI* control) {
  const int index = GetItemIndex(control);
  if (index < 0) return false;
  OnUiThread([&] {
    m_items.erase(m_items.begin() + index);
    // The pointer is erased from the list before the control is deleted.
    delete control;
    NeedParentUpdate();
  });
  return true;
}

void CContainerUI::RemoveAll() {
  OnUiThread([&] {
    for (CControlUI* item : m_items) delete item;
    m_items.clear();
    NeedParentUpdate();
  });
}

void CContainerUI::SetInset(win32::RECT rc) {
  m_rcInset = rc;
  NeedParentUpdate();
}

void CContainerUI::SetChildPadding(int padding) {
  m_iChildPadding = padding;
  NeedParentUpdate();
}

bool CContainerUI::SetAttribute(std::wstring_view name, std::wstring_view value) {
  win32::RECT rc;
  int n = 0;
  if (name == L"inset" && ParseRect(value, &rc)) {
    SetInset(rc);
  } else if (name == L"childpadding" && ParseInt(value, &n)) {
    SetChildPadding(n);
  } else {
    return CControlUI::SetAttribute(name, value);
  }
  return true;
}

void CContainerUI::Init(CPaintManagerUI* manager, CControlUI* parent) {
  CControlUI::Init(manager, parent);
  // Rebinds every child, so a subtree built before the window exists gets its widgets when the
  // root is initialised.
  for (CControlUI* item : m_items) item->Init(manager, this);
}

void CContainerUI::ForEach(const std::function<void(CControlUI*)>& visit) {
  visit(this);
  for (CControlUI* item : m_items) item->ForEach(visit);
}

win32::RECT CContainerUI::InnerRect(const win32::RECT& rc) const {
  return {rc.left + m_rcInset.left, rc.top + m_rcInset.top, rc.right - m_rcInset.right, rc.bottom - m_rcInset.bottom};
}

// Floating children are offset from the top-left of the outer rect, not the inset one. A fixed
// size of 0 or less means the whole width or height of rc.
void CContainerUI::PlaceFloating(const win32::RECT& rc) {
  for (CControlUI* item : m_items) {
    if (!item->IsVisible() || !item->IsFloat()) continue;
    const SIZE xy = item->GetFixedXY();
    const win32::LONG left = rc.left + xy.cx;
    const win32::LONG top = rc.top + xy.cy;
    const win32::LONG width = item->GetFixedWidth() > 0 ? item->GetFixedWidth() : rc.Width();
    const win32::LONG height = item->GetFixedHeight() > 0 ? item->GetFixedHeight() : rc.Height();
    item->SetPos({left, top, left + width, top + height});
  }
}

void CContainerUI::SetPos(win32::RECT rc, bool needInvalidate) {
  CControlUI::SetPos(rc, needInvalidate);
  const win32::RECT inner = InnerRect(rc);
  for (CControlUI* item : m_items) {
    // Hidden children are skipped here; PlaceFloating places the floating ones afterwards.
    if (!item->IsVisible() || item->IsFloat()) continue;
    const win32::RECT& pad = item->GetPadding();
    item->SetPos({inner.left + pad.left, inner.top + pad.top, inner.right - pad.right, inner.bottom - pad.bottom});
  }
  PlaceFloating(rc);
}

void CContainerUI::LayoutLine(const win32::RECT& inner, bool vertical) {
  const auto along = [vertical](const win32::RECT& r) { return vertical ? r.Height() : r.Width(); };
  const auto fixedAlong = [vertical](const CControlUI* c) {
    return vertical ? c->GetFixedHeight() : c->GetFixedWidth();
  };
  const auto padAlong = [vertical](const win32::RECT& p) { return vertical ? p.top + p.bottom : p.left + p.right; };

  std::vector<CControlUI*> placed;
  int fixed = 0;
  int adjustables = 0;
  for (CControlUI* item : m_items) {
    if (!item->IsVisible() || item->IsFloat()) continue;
    placed.push_back(item);
    if (fixedAlong(item) > 0) {
      fixed += fixedAlong(item);
    } else {
      ++adjustables;
    }
    fixed += padAlong(item->GetPadding());
  }
  // Gaps go only between placed children: three children with a child padding of 5 add 10.
  if (!placed.empty()) fixed += (static_cast<int>(placed.size()) - 1) * m_iChildPadding;
  // Clamped at zero, so on an overfull line the stretched children get 0 and the fixed ones run
  // past the end.
  int remaining = std::max(0, static_cast<int>(along(inner)) - fixed);
  // For example, with a length of 100, fixed parts of 30 and three stretched children, share is
  // 23: the first two get 23 each and the last takes the 24 that is left.
  const int share = adjustables > 0 ? remaining / adjustables : 0;

  int cursor = vertical ? inner.top : inner.left;
  int adjusted = 0;
  for (CControlUI* item : placed) {
    const win32::RECT& pad = item->GetPadding();
    int length = fixedAlong(item);
    if (length <= 0) {
      // The last stretched control takes what the even split left over.
      length = ++adjusted == adjustables ? remaining : share;
      remaining -= length;
    }
    win32::RECT rc;
    if (vertical) {
      cursor += pad.top;
      // Across the axis, a child takes its fixed size when it has one, otherwise the inner size
      // minus its side padding.
      const int width = item->GetFixedWidth() > 0 ? item->GetFixedWidth() : inner.Width() - pad.left - pad.right;
      rc = {inner.left + pad.left, cursor, inner.left + pad.left + width, cursor + length};
      cursor += length + pad.bottom + m_iChildPadding;
    } else {
      cursor += pad.left;
      const int height = item->GetFixedHeight() > 0 ? item->GetFixedHeight() : inner.Height() - pad.top - pad.bottom;
      rc = {cursor, inner.top + pad.top, cursor + length, inner.top + pad.top + height};
      cursor += length + pad.right + m_iChildPadding;
    }
    item->SetPos(rc);
  }
}

}  // namespace dui
