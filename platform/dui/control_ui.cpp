/*
 * Implements the base control that skin elements build on: parsing of skin attribute strings, the
 * state the setters keep, and a GTK widget that mirrors that state. The widget exists once Init
 * binds the control to a paint manager with a layout widget. Most setters route their work through
 * OnUiThread and touch the widget only if it exists, so state set before Init is applied by Init.
 * ApplyStyle turns the text colour, font and ExtraCss into one CSS provider per widget. OnDraw
 * paints the background colour, image and border beneath the widget's own drawing.
 */
#include "dui/control_ui.h"

#include <cassert>
#include <cwchar>
#include <cwctype>

#include "dui/paint_manager_ui.h"
#include "dui/ui_text.h"
#include "win32/message_loop.h"
#include "win32/window.h"

namespace dui {
namespace {

// The result of OpaqueColor is read as 0xAARRGGBB and each channel is scaled to 0–1. For example,
// 0xFF3366CC gives red 0.2, green 0.4, blue 0.8 and alpha 1.
void SetSourceColor(cairo_t* cr, std::uint32_t argb) {
  const std::uint32_t c = OpaqueColor(argb);
  cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                        ((c >> 24) & 0xFF) / 255.0);
}

bool ParseColorAttribute(std::wstring_view value, std::uint32_t* argb) { return ParseColor(ToUtf8(value), argb); }

// Splits at every comma and keeps empty pieces: "1,,2" gives three parts and "" gives one empty
// part, which ParseInt then rejects.
std::vector<std::wstring_view> SplitCommas(std::wstring_view text) {
  std::vector<std::wstring_view> parts;
  std::size_t start = 0;
  for (;;) {
    const auto comma = text.find(L',', start);
    parts.push_back(text.substr(start, comma == text.npos ? text.npos : comma - start));
    if (comma == text.npos) return parts;
    start = comma + 1;
  }
}

}  // namespace

bool ParseInt(std::wstring_view text, int* value) {
  while (!text.empty() && std::iswspace(text.front())) text.remove_prefix(1);
  while (!text.empty() && std::iswspace(text.back())) text.remove_suffix(1);
  // Leading and trailing whitespace is allowed. The limit is 10 characters with the sign, so the
  // long long accumulator cannot overflow; an 11-character value such as -2147483648 is refused.
  if (text.empty() || text.size() > 10) return false;
  std::size_t i = 0;
  const bool negative = text[0] == L'-';
  if (negative) ++i;
  // A lone '-' is refused, and '+' is not accepted as a sign.
  if (i == text.size()) return false;
  long long n = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < L'0' || text[i] > L'9') return false;
    n = n * 10 + (text[i] - L'0');
  }
  *value = static_cast<int>(negative ? -n : n);
  return true;
}

// Exactly four integers, read as left, top, right, bottom. "0, 0, 10, 20" works because ParseInt
// trims each part.
bool ParseRect(std::wstring_view text, win32::RECT* rc) {
  const auto parts = SplitCommas(text);
  int v[4];
  if (parts.size() != 4) return false;
  for (int i = 0; i < 4; ++i) {
    if (!ParseInt(parts[i], &v[i])) return false;
  }
  *rc = {v[0], v[1], v[2], v[3]};
  return true;
}

bool ParseSize(std::wstring_view text, SIZE* size) {
  const auto parts = SplitCommas(text);
  int cx = 0;
  int cy = 0;
  if (parts.size() != 2 || !ParseInt(parts[0], &cx) || !ParseInt(parts[1], &cy)) return false;
  *size = {cx, cy};
  return true;
}

// Only the exact lowercase words count. "True" or "1" is refused, so SetAttribute reports that
// attribute as not handled.
bool ParseBool(std::wstring_view text, bool* value) {
  if (text == L"true") {
    *value = true;
  } else if (text == L"false") {
    *value = false;
  } else {
    return false;
  }
  return true;
}

// Takes either a bare file name or an image description holding file='...'. For "file='bg.png'
// corner='2,2,2,2'" it returns bg.png, and a missing closing quote takes the rest of the text.
std::wstring ImageFileOf(std::wstring_view attribute) {
  const auto key = attribute.find(L"file='");
  if (key == attribute.npos) return std::wstring(attribute);
  const auto start = key + 6;
  const auto end = attribute.find(L'\'', start);
  return std::wstring(attribute.substr(start, end == attribute.npos ? attribute.npos : end - start));
}

CControlUI::CControlUI() = default;

// Unregisters from the manager first. It then drops this control's signal handlers, detaches the
// widget from its container and releases the reference taken in Init.
CControlUI::~CControlUI() {
  if (m_pManager) m_pManager->ForgetControl(this);
  if (m_pWidget) {
    // The window may already have destroyed the widget; the reference we
    // hold keeps the object valid until here, and no signal reaches us after.
    g_signal_handlers_disconnect_by_data(m_pWidget, this);
    if (GtkWidget* parent = gtk_widget_get_parent(m_pWidget)) {
      gtk_container_remove(GTK_CONTAINER(parent), m_pWidget);
    }
    g_object_unref(m_pWidget);
  }
  if (m_pCss) g_object_unref(m_pCss);
}

CControlUI* CControlUI::GetInterface(std::wstring_view name) { return name == L"Control" ? this : nullptr; }

bool CControlUI::HasPaint() const { return m_pManager && m_pManager->GetPaintWindow(); }

// Hands the task to the paint window's thread only when the control has a paint window and the
// caller is not on the main thread; otherwise it runs inline.
void CControlUI::OnUiThread(const std::function<void()>& task) const {
  if (HasPaint() && !win32::IsMainThread()) {
    win32::CallOnWindowThread(m_pManager->GetPaintWindow(), [&task]() -> win32::LRESULT {
      task();
      return 0;
    });
    return;
  }
  task();
}

std::wstring CControlUI::GetText() const {
  std::wstring text;
  // Returns the stored text as passed through ShownText for CPaintManagerUI::m_nMultiLanguage, not
  // m_sText itself.
  OnUiThread([&] { text = ShownText(m_sText, CPaintManagerUI::m_nMultiLanguage); });
  return text;
}

void CControlUI::SetText(std::wstring_view text) {
  const std::wstring copy(text);
  OnUiThread([&] {
    m_sText = copy;
    if (m_pWidget) ApplyText();
    // Keeps the window title in step when the manager shows this control's text as the caption.
    if (m_pManager && m_pManager->IsCaptionText(this)) m_pManager->UpdateWindowTitle();
  });
}

std::wstring CControlUI::GetToolTip() const { return ShownText(m_sToolTip, CPaintManagerUI::m_nMultiLanguage); }

void CControlUI::SetToolTip(std::wstring_view text) {
  const std::wstring copy(text);
  OnUiThread([&] {
    m_sToolTip = copy;
    if (m_pWidget) {
      // An empty tooltip is removed (null) rather than set to empty text.
      gtk_widget_set_tooltip_text(m_pWidget, m_sToolTip.empty() ? nullptr : ToUtf8(GetToolTip()).c_str());
    }
  });
}

void CControlUI::ReloadText() {
  if (!m_pWidget) return;
  ApplyText();
  if (!m_sToolTip.empty()) gtk_widget_set_tooltip_text(m_pWidget, ToUtf8(GetToolTip()).c_str());
}

bool CControlUI::IsShown() const {
  // A control is shown only if it and every ancestor are both visible and internally visible.
  for (const CControlUI* c = this; c; c = c->m_pParent) {
    if (!c->m_bVisible || !c->m_bInternVisible) return false;
  }
  return true;
}

void CControlUI::SetVisible(bool visible) {
  OnUiThread([&] {
    // When the state is unchanged, nothing changes and no relayout is asked for.
    if (m_bVisible == visible) return;
    m_bVisible = visible;
    // Every descendant's widget must follow, because Init puts each widget directly into the
    // manager's layout widget, not inside its parent's widget.
    ForEach([](CControlUI* c) { c->UpdateWidgetVisibility(); });
    NeedParentUpdate();
  });
}

void CControlUI::SetInternVisible(bool visible) {
  m_bInternVisible = visible;
  ForEach([](CControlUI* c) { c->UpdateWidgetVisibility(); });
}

void CControlUI::SetEnabled(bool enabled) {
  OnUiThread([&] {
    m_bEnabled = enabled;
    if (m_pWidget) gtk_widget_set_sensitive(m_pWidget, enabled);
  });
}

void CControlUI::UpdateWidgetVisibility() {
  if (!m_pWidget) return;
  gtk_widget_set_visible(m_pWidget, IsShown());
}

void CControlUI::SetPos(win32::RECT rc, bool) {
  OnUiThread([&] {
    m_rcItem = rc;
    // The rectangle is stored even without a widget, so Init later puts the widget at the last
    // position.
    if (!m_pWidget || !m_pManager) return;
    GtkWidget* layout = m_pManager->GetLayoutWidget();
    // Only widgets placed directly in the manager's layout are moved. Negative sizes from inverted
    // rectangles become 0.
    if (!layout || gtk_widget_get_parent(m_pWidget) != layout) return;
    gtk_widget_set_size_request(m_pWidget, std::max<int>(rc.Width(), 0), std::max<int>(rc.Height(), 0));
    gtk_layout_move(GTK_LAYOUT(layout), m_pWidget, rc.left, rc.top);
  });
}

void CControlUI::NeedParentUpdate() {
  if (m_pManager) m_pManager->NeedUpdate();
}

void CControlUI::SetFixedWidth(int cx) {
  OnUiThread([&] {
    m_cxyFixed.cx = cx;
    NeedParentUpdate();
  });
}

void CControlUI::SetFixedHeight(int cy) {
  OnUiThread([&] {
    m_cxyFixed.cy = cy;
    NeedParentUpdate();
  });
}

void CControlUI::SetFixedXY(SIZE xy) {
  OnUiThread([&] {
    m_xyFixed = xy;
    NeedParentUpdate();
  });
}

void CControlUI::SetFloat(bool value) {
  m_bFloat = value;
  NeedParentUpdate();
}

void CControlUI::SetPadding(win32::RECT rc) {
  OnUiThread([&] {
    m_rcPadding = rc;
    NeedParentUpdate();
  });
}

void CControlUI::SetBkColor(std::uint32_t argb) {
  OnUiThread([&] {
    m_dwBackColor = argb;
    if (m_pWidget) gtk_widget_queue_draw(m_pWidget);
  });
}

void CControlUI::SetTextColor(std::uint32_t argb) {
  OnUiThread([&] {
    m_dwTextColor = argb;
    ApplyStyle();
  });
}

void CControlUI::SetBkImage(std::wstring_view image) {
  const std::wstring copy(image);
  OnUiThread([&] {
    m_sBkImage = ImageFileOf(copy);
    if (m_pWidget) gtk_widget_queue_draw(m_pWidget);
  });
}

void CControlUI::SetBorderColor(std::uint32_t argb) { m_dwBorderColor = argb; }
void CControlUI::SetBorderSize(int size) { m_nBorderSize = size; }

void CControlUI::SetFont(int id) {
  m_iFont = id;
  ApplyStyle();
}

bool CControlUI::SetAttribute(std::wstring_view name, std::wstring_view value) {
  int n = 0;
  bool b = false;
  std::uint32_t color = 0;
  win32::RECT rc;
  SIZE size;
  if (name == L"name") {
    SetName(value);
  } else if (name == L"text") {
    SetText(value);
  } else if (name == L"tooltip") {
    SetToolTip(value);
  } else if (name == L"width" && ParseInt(value, &n)) {
    SetFixedWidth(n);
  } else if (name == L"height" && ParseInt(value, &n)) {
    SetFixedHeight(n);
  } else if (name == L"padding" && ParseRect(value, &rc)) {
    SetPadding(rc);
  } else if (name == L"pos" && ParseRect(value, &rc)) {
    // A floating control's place inside its parent: left, top, right, bottom.
    SetFixedXY({rc.left, rc.top});
    SetFixedWidth(rc.Width());
    SetFixedHeight(rc.Height());
  } else if (name == L"float" && ParseBool(value, &b)) {
    SetFloat(b);
  } else if (name == L"visible" && ParseBool(value, &b)) {
    SetVisible(b);
  } else if (name == L"enabled" && ParseBool(value, &b)) {
    SetEnabled(b);
  } else if (name == L"bkcolor" && ParseColorAttribute(value, &color)) {
    SetBkColor(color);
  } else if (name == L"textcolor" && ParseColorAttribute(value, &color)) {
    SetTextColor(color);
  } else if (name == L"bordercolor" && ParseColorAttribute(value, &color)) {
    SetBorderColor(color);
  } else if (name == L"bordersize" && ParseInt(value, &n)) {
    SetBorderSize(n);
  } else if (name == L"bkimage" && !value.empty()) {
    SetBkImage(value);
  } else if (name == L"font" && ParseInt(value, &n)) {
    SetFont(n);
  } else if (name == L"size" && ParseSize(value, &size)) {
    SetFixedWidth(size.cx);
    SetFixedHeight(size.cy);
  } else {
    // Returns false both for an unknown name and for a known name whose value does not parse, such
    // as width="abc".
    return false;
  }
  return true;
}

// Parses name="value" pairs separated by whitespace, with single or double quotes; the quote must
// follow '=' directly, and a value cannot hold its own quote character. It stops with false at the
// first malformed pair or rejected attribute, and the pairs already applied stay applied.
bool CControlUI::SetAttributeList(std::wstring_view list) {
  std::size_t pos = 0;
  for (;;) {
    while (pos < list.size() && std::iswspace(list[pos])) ++pos;
    if (pos >= list.size()) return true;
    const auto eq = list.find(L'=', pos);
    if (eq == list.npos || eq + 1 >= list.size()) return false;
    const wchar_t quote = list[eq + 1];
    if (quote != L'"' && quote != L'\'') return false;
    const auto end = list.find(quote, eq + 2);
    if (end == list.npos) return false;
    std::wstring_view name = list.substr(pos, eq - pos);
    while (!name.empty() && std::iswspace(name.back())) name.remove_suffix(1);
    if (!SetAttribute(name, list.substr(eq + 2, end - eq - 2))) return false;
    pos = end + 1;
  }
}

void CControlUI::Init(CPaintManagerUI* manager, CControlUI* parent) {
  // Binding to a manager creates GTK widgets, so it must happen on the main thread.
  assert(!manager || win32::IsMainThread());
  m_pManager = manager;
  m_pParent = parent;
  // The widget is built once. A control that already has a widget, or whose manager has no layout
  // widget, only records its manager and parent.
  if (m_pWidget || !manager || !manager->GetLayoutWidget()) return;
  m_pWidget = CreateWidget();
  // Takes over the widget's floating reference, so the widget stays alive until the destructor
  // even after the layout lets go of it.
  g_object_ref_sink(m_pWidget);
  g_signal_connect(m_pWidget, "draw", G_CALLBACK(OnDraw), this);
  gtk_layout_put(GTK_LAYOUT(manager->GetLayoutWidget()), m_pWidget, m_rcItem.left, m_rcItem.top);
  gtk_widget_set_sensitive(m_pWidget, m_bEnabled);
  ApplyStyle();
  ApplyText();
  if (!m_sToolTip.empty()) gtk_widget_set_tooltip_text(m_pWidget, ToUtf8(GetToolTip()).c_str());
  UpdateWidgetVisibility();
}

void CControlUI::ForEach(const std::function<void(CControlUI*)>& visit) { visit(this); }

// A plain empty box unless a subclass supplies another widget; OnDraw still paints its background
// and border.
GtkWidget* CControlUI::CreateWidget() { return gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0); }

void CControlUI::ApplyStyle() {
  if (!m_pWidget) return;
  std::string css = "* {";
  // A text colour of 0 means none and leaves the theme's colour. OnDraw treats 0 for the
  // background and border colours the same way.
  if (m_dwTextColor) {
    char color[32];
    g_snprintf(color, sizeof color, " color: #%06X;", OpaqueColor(m_dwTextColor) & 0xFFFFFF);
    css += color;
  }
  if (const FontInfo* font = m_pManager ? m_pManager->GetFont(m_iFont) : nullptr) {
    css += " font-size: " + std::to_string(font->size) + "px;";
    if (font->bold) css += " font-weight: bold;";
    if (!font->name.empty()) css += " font-family: \"" + ToUtf8(font->name) + "\";";
  }
  css += " }" + ExtraCss();
  // One provider per widget, created on first use and reloaded with the full CSS each time, so
  // earlier rules are replaced, not stacked.
  if (!m_pCss) {
    m_pCss = gtk_css_provider_new();
    gtk_style_context_add_provider(gtk_widget_get_style_context(m_pWidget), GTK_STYLE_PROVIDER(m_pCss),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  gtk_css_provider_load_from_data(m_pCss, css.c_str(), -1, nullptr);
}

void CControlUI::Notify(const wchar_t* type, win32::WPARAM wParam, win32::LPARAM lParam) {
  // Does nothing until the control is bound to a manager.
  if (m_pManager) m_pManager->SendNotify(this, type, wParam, lParam);
}

gboolean CControlUI::OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self) {
  auto* control = static_cast<CControlUI*>(self);
  const int width = gtk_widget_get_allocated_width(widget);
  const int height = gtk_widget_get_allocated_height(widget);
  if (control->m_dwBackColor) {
    SetSourceColor(cr, control->m_dwBackColor);
    cairo_paint(cr);
  }
  if (!control->m_sBkImage.empty() && control->m_pManager) {
    if (GdkPixbuf* image = control->m_pManager->GetImage(control->m_sBkImage, gtk_widget_get_scale_factor(widget))) {
      cairo_save(cr);
      // The image is stretched over the whole allocation, each axis on its own: a 20×10 image on a
      // 100×30 widget is scaled by 5 and 3.
      cairo_scale(cr, static_cast<double>(width) / gdk_pixbuf_get_width(image),
                  static_cast<double>(height) / gdk_pixbuf_get_height(image));
      gdk_cairo_set_source_pixbuf(cr, image, 0, 0);
      cairo_paint(cr);
      cairo_restore(cr);
    }
  }
  if (control->m_nBorderSize > 0 && control->m_dwBorderColor) {
    SetSourceColor(cr, control->m_dwBorderColor);
    cairo_set_line_width(cr, control->m_nBorderSize);
    // The stroke is centred on its path, so insetting by half the line width keeps the whole
    // border inside. A 2-pixel border is drawn on a rectangle starting at (1,1) with a size of
    // width−2 by height−2.
    const double half = control->m_nBorderSize / 2.0;
    cairo_rectangle(cr, half, half, width - control->m_nBorderSize, height - control->m_nBorderSize);
    cairo_stroke(cr);
  }
  return FALSE;  // the widget draws its own content on top
}

}  // namespace dui
