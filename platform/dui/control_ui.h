#pragma once
// The base of every skin control: a name, a text in the "a|b|c" language
// form, a place in its parent's layout, colours and images, and a GTK widget
// in the window's client area that shows it. The window's layout places the
// widget at the control's rectangle; controls never size themselves.
//
// Controls belong to the UI thread. Setters called on another thread (the
// message boxes are filled by waiting workers) run on the UI thread and
// return when done.
#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "win32/window_handles.h"

namespace dui {

class CPaintManagerUI;

struct SIZE {
  win32::LONG cx = 0;
  win32::LONG cy = 0;
  bool operator==(const SIZE&) const = default;
};

class CControlUI {
 public:
  CControlUI();
  virtual ~CControlUI();
  CControlUI(const CControlUI&) = delete;
  CControlUI& operator=(const CControlUI&) = delete;

  virtual std::wstring GetClass() const { return L"Control"; }
  // The control as the named interface, or null when it is not one.
  virtual CControlUI* GetInterface(std::wstring_view name);

  const std::wstring& GetName() const { return m_sName; }
  void SetName(std::wstring_view name) { m_sName = name; }
  CPaintManagerUI* GetManager() const { return m_pManager; }
  CControlUI* GetParent() const { return m_pParent; }

  // The text of the current language; SetText takes all variants ("a|b|c").
  virtual std::wstring GetText() const;
  virtual void SetText(std::wstring_view text);
  const std::wstring& GetRawText() const { return m_sText; }
  std::wstring GetToolTip() const;
  void SetToolTip(std::wstring_view text);

  bool IsVisible() const { return m_bVisible; }
  virtual void SetVisible(bool visible = true);
  // Visible itself and inside visible parents.
  bool IsShown() const;
  bool IsEnabled() const { return m_bEnabled; }
  virtual void SetEnabled(bool enabled = true);
  // Hidden by a tab layout without changing the control's own visibility.
  void SetInternVisible(bool visible);

  // Client coordinates of the window.
  const win32::RECT& GetPos() const { return m_rcItem; }
  const std::wstring& GetBkImage() const { return m_sBkImage; }
  virtual void SetPos(win32::RECT rc, bool needInvalidate = true);
  int GetFixedWidth() const { return m_cxyFixed.cx; }
  void SetFixedWidth(int cx);
  int GetFixedHeight() const { return m_cxyFixed.cy; }
  void SetFixedHeight(int cy);
  // The top-left corner of a floating control, relative to its parent.
  SIZE GetFixedXY() const { return m_xyFixed; }
  void SetFixedXY(SIZE xy);
  bool IsFloat() const { return m_bFloat; }
  void SetFloat(bool value = true);
  const win32::RECT& GetPadding() const { return m_rcPadding; }
  void SetPadding(win32::RECT rc);

  void SetBkColor(std::uint32_t argb);
  std::uint32_t GetTextColor() const { return m_dwTextColor; }
  void SetTextColor(std::uint32_t argb);
  void SetBkImage(std::wstring_view image);
  void SetBorderColor(std::uint32_t argb);
  void SetBorderSize(int size);
  void SetFont(int id);

  // One attribute as a skin writes it; false for an unknown name or a value
  // that does not parse.
  virtual bool SetAttribute(std::wstring_view name, std::wstring_view value);
  // `name="value" name2="value"`; stops at the first bad attribute.
  bool SetAttributeList(std::wstring_view list);

  // Framework side: joins a window (making the widget) and leaves it.
  virtual void Init(CPaintManagerUI* manager, CControlUI* parent);
  // Shows the current language's variant again.
  virtual void ReloadText();
  // Visits the control and, for containers, every control inside.
  virtual void ForEach(const std::function<void(CControlUI*)>& visit);
  GtkWidget* GetWidget() const { return m_pWidget; }
  // Lays out the window again after a size or visibility change.
  void NeedParentUpdate();
  // What a user's activation of the control does (tests inject clicks here).
  virtual void Activate() {}

 protected:
  // The widget that shows the control; the default paints only the
  // background, border and image.
  virtual GtkWidget* CreateWidget();
  // Puts the shown text into the widget.
  virtual void ApplyText() {}
  // Extra CSS rules for the widget (after colour and font).
  virtual std::string ExtraCss() const { return {}; }
  void ApplyStyle();
  void UpdateWidgetVisibility();
  void Notify(const wchar_t* type, win32::WPARAM wParam = 0, win32::LPARAM lParam = 0);
  // Runs `task` on the UI thread (directly when already there).
  void OnUiThread(const std::function<void()>& task) const;
  bool HasPaint() const;

  CPaintManagerUI* m_pManager = nullptr;
  CControlUI* m_pParent = nullptr;
  GtkWidget* m_pWidget = nullptr;
  std::wstring m_sName;
  std::wstring m_sText;
  std::wstring m_sToolTip;
  bool m_bVisible = true;
  bool m_bInternVisible = true;
  bool m_bEnabled = true;
  bool m_bFloat = false;
  win32::RECT m_rcItem;
  win32::RECT m_rcPadding;
  SIZE m_cxyFixed;
  SIZE m_xyFixed;
  std::uint32_t m_dwBackColor = 0;
  std::uint32_t m_dwTextColor = 0;
  std::uint32_t m_dwBorderColor = 0;
  int m_nBorderSize = 0;
  int m_iFont = -1;
  std::wstring m_sBkImage;

 private:
  static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self);
  GtkCssProvider* m_pCss = nullptr;
};

// Attribute values: "1,2,3,4" rectangles, "1,2" sizes, numbers and booleans.
bool ParseRect(std::wstring_view text, win32::RECT* rc);
bool ParseSize(std::wstring_view text, SIZE* size);
bool ParseInt(std::wstring_view text, int* value);
bool ParseBool(std::wstring_view text, bool* value);
// The file of an image attribute: "bk.png" or "file='bk.png' corner='...'".
std::wstring ImageFileOf(std::wstring_view attribute);

}  // namespace dui
