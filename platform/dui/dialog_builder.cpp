/*
 * Parses skin XML with pugixml into a control tree and a set of window settings, then passes those
 * settings to the paint manager. Builder makes one pass over the document. Build checks that the
 * root element is <Window>, ReadWindow checks its attributes, ReadFont collects each <Font>, and
 * BuildControl builds the single root control recursively from the built-in table or the callback.
 * The first failure stops the whole build and records a message with the skin line, and unique_ptr
 * frees any partly built tree. Create hands the settings to the manager only after the tree is
 * complete, so a failing skin leaves the manager untouched.
 */
#include "dui/dialog_builder.h"

#include <pugixml.hpp>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

#include "dui/button_ui.h"
#include "dui/combo_ui.h"
#include "dui/container_ui.h"
#include "dui/edit_ui.h"
#include "dui/horizontal_layout_ui.h"
#include "dui/label_ui.h"
#include "dui/option_ui.h"
#include "dui/paint_manager_ui.h"
#include "dui/progress_ui.h"
#include "dui/slider_ui.h"
#include "dui/tab_layout_ui.h"
#include "dui/text_ui.h"
#include "dui/ui_text.h"
#include "dui/vertical_layout_ui.h"

namespace dui {
namespace {

// Each optional stays empty when the skin leaves out the attribute, so Create changes only the
// manager settings the skin gave. Fonts keep their skin order, and repeated ids are all passed on.
struct WindowSettings {
  std::optional<SIZE> size;
  std::optional<win32::RECT> caption;
  std::optional<SIZE> roundCorner;
  std::optional<win32::RECT> sizeBox;
  std::optional<SIZE> minInfo;
  std::optional<SIZE> maxInfo;
  std::optional<int> opacity;
  std::vector<std::pair<int, FontInfo>> fonts;
};

// Returns null for a name it does not know, which lets BuildControl ask the callback next. Names
// match exactly and are case-sensitive, and "CheckBox" makes the same type as "Option". The caller
// owns the new control.
CControlUI* MakeBuiltIn(std::wstring_view name) {
  // A function-local static, so the table is built once, on the first call.
  static const std::pair<const wchar_t*, std::function<CControlUI*()>> kControls[] = {
      {L"Control", [] { return new CControlUI; }},
      {L"Container", [] { return new CContainerUI; }},
      {L"VerticalLayout", [] { return new CVerticalLayoutUI; }},
      {L"HorizontalLayout", [] { return new CHorizontalLayoutUI; }},
      {L"TabLayout", [] { return new CTabLayoutUI; }},
      {L"Label", [] { return new CLabelUI; }},
      {L"Text", [] { return new CTextUI; }},
      {L"Button", [] { return new CButtonUI; }},
      {L"Option", [] { return new COptionUI; }},
      {L"CheckBox", [] { return new COptionUI; }},
      {L"Edit", [] { return new CEditUI; }},
      {L"Combo", [] { return new CComboUI; }},
      {L"ListLabelElement", [] { return new CListLabelElementUI; }},
      {L"Progress", [] { return new CProgressUI; }},
      {L"Slider", [] { return new CSliderUI; }},
  };
  for (const auto& [element, make] : kControls) {
    if (name == element) return make();
  }
  return nullptr;
}

class Builder {
 public:
  Builder(std::string_view xml, IDialogBuilderCallback* callback) : m_xml(xml), m_callback(callback) {}

  // Returns the root with `settings` filled, or null with m_error set. A <Font> is accepted before
  // or after the root control, but a second non-Font element fails.
  std::unique_ptr<CControlUI> Build(WindowSettings* settings) {
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(m_xml.data(), m_xml.size());
    if (!parsed) {
      Fail(FromUtf8(parsed.description()), parsed.offset);
      return nullptr;
    }
    const pugi::xml_node window = doc.document_element();
    if (std::string_view(window.name()) != "Window") {
      Fail(L"the skin's root element must be <Window>", window.offset_debug());
      return nullptr;
    }
    if (!ReadWindow(window, settings)) return nullptr;
    std::unique_ptr<CControlUI> root;
    for (pugi::xml_node child : window.children()) {
      // Comments, text and processing instructions between elements are skipped.
      if (child.type() != pugi::node_element) continue;
      const std::wstring name = FromUtf8(child.name());
      if (name == L"Font") {
        if (!ReadFont(child, settings)) return nullptr;
        continue;
      }
      if (root) {
        Fail(L"a window holds one root control, <" + name + L"> is a second", child.offset_debug());
        return nullptr;
      }
      root = BuildControl(child);
      if (!root) return nullptr;
    }
    // For example, a <Window size="1,1"> that holds only fonts fails here, and the empty root is
    // returned.
    if (!root) Fail(L"the window holds no control", window.offset_debug());
    return root;
  }

  const std::wstring& Error() const { return m_error; }

 private:
  void Fail(const std::wstring& reason, std::ptrdiff_t offset) {
    const auto end = m_xml.begin() + std::clamp<std::ptrdiff_t>(offset, 0, m_xml.size());
    const auto line = 1 + std::count(m_xml.begin(), end, '\n');
    m_error = reason + L" (line " + std::to_wstring(line) + L")";
  }

  void FailAttribute(const pugi::xml_node& node, const pugi::xml_attribute& attribute) {
    Fail(L"attribute " + FromUtf8(attribute.name()) + L"=\"" + FromUtf8(attribute.value()) + L"\" of <" +
             FromUtf8(node.name()) + L"> is unknown or has a bad value",
         node.offset_debug());
  }

  // Every attribute must have a known name and a value that parses. The shadow attributes are only
  // checked, then dropped.
  bool ReadWindow(const pugi::xml_node& window, WindowSettings* s) {
    for (pugi::xml_attribute a : window.attributes()) {
      const std::wstring name = FromUtf8(a.name());
      const std::wstring value = FromUtf8(a.value());
      SIZE size;
      win32::RECT rc;
      int n = 0;
      bool b = false;
      std::uint32_t color = 0;
      bool ok = true;
      // When a known name has a bad value, the assignment inside the condition stores false and
      // the chain moves on. No later branch matches that name, so the final else also gives false,
      // and the attribute fails either way.
      if (name == L"size" && (ok = ParseSize(value, &size))) {
        s->size = size;
      } else if (name == L"caption" && (ok = ParseRect(value, &rc))) {
        s->caption = rc;
      } else if (name == L"roundcorner" && (ok = ParseSize(value, &size))) {
        s->roundCorner = size;
      } else if (name == L"sizebox" && (ok = ParseRect(value, &rc))) {
        s->sizeBox = rc;
      } else if (name == L"mininfo" && (ok = ParseSize(value, &size))) {
        s->minInfo = size;
      } else if (name == L"maxinfo" && (ok = ParseSize(value, &size))) {
        s->maxInfo = size;
      } else if (name == L"opacity" && (ok = ParseInt(value, &n) && n >= 0 && n <= 255)) {
        s->opacity = n;
      } else if (name == L"showshadow") {
        ok = ParseBool(value, &b);
      } else if (name == L"shadowcolor") {
        ok = ParseColor(a.value(), &color);
      } else if (name == L"shadowsize" || name == L"shadowdarkness" || name == L"shadowsharpness") {
        ok = ParseInt(value, &n);
      } else if (name == L"shadowcorner") {
        ok = ParseRect(value, &rc);
      } else {
        ok = false;
      }
      if (!ok) {
        FailAttribute(window, a);
        return false;
      }
    }
    // Size is the only required attribute; Create dereferences settings.size without a check and
    // relies on this.
    if (!s->size) {
      Fail(L"<Window> needs a size", window.offset_debug());
      return false;
    }
    return true;
  }

  bool ReadFont(const pugi::xml_node& node, WindowSettings* s) {
    // The id stays -1 when the attribute is missing, which the check after the loop catches.
    // Fields the skin leaves out keep FontInfo's defaults, and the name is taken as written, even
    // when empty.
    int id = -1;
    FontInfo font;
    for (pugi::xml_attribute a : node.attributes()) {
      const std::wstring name = FromUtf8(a.name());
      const std::wstring value = FromUtf8(a.value());
      bool ok = true;
      if (name == L"id") {
        ok = ParseInt(value, &id) && id >= 0;
      } else if (name == L"size") {
        ok = ParseInt(value, &font.size) && font.size > 0;
      } else if (name == L"bold") {
        ok = ParseBool(value, &font.bold);
      } else if (name == L"name") {
        font.name = value;
      } else {
        ok = false;
      }
      if (!ok) {
        FailAttribute(node, a);
        return false;
      }
    }
    if (id < 0) {
      Fail(L"<Font> needs an id", node.offset_debug());
      return false;
    }
    s->fonts.emplace_back(id, font);
    return true;
  }

  // Built-in names take precedence over the callback, so a callback cannot replace one.
  std::unique_ptr<CControlUI> BuildControl(const pugi::xml_node& node) {
    const std::wstring name = FromUtf8(node.name());
    std::unique_ptr<CControlUI> control(MakeBuiltIn(name));
    if (!control && m_callback) control.reset(m_callback->CreateControl(name.c_str()));
    if (!control) {
      Fail(L"unknown control <" + name + L">", node.offset_debug());
      return nullptr;
    }
    for (pugi::xml_attribute a : node.attributes()) {
      if (!control->SetAttribute(FromUtf8(a.name()), FromUtf8(a.value()))) {
        FailAttribute(node, a);
        return nullptr;
      }
    }
    // Only containers and combos may hold child elements. When a control answers to both
    // interfaces, Add goes to the container.
    auto* container = static_cast<CContainerUI*>(control->GetInterface(L"Container"));
    auto* combo = static_cast<CComboUI*>(control->GetInterface(L"Combo"));
    for (pugi::xml_node child : node.children()) {
      if (child.type() != pugi::node_element) continue;
      if (!container && !combo) {
        Fail(L"<" + name + L"> holds no controls", child.offset_debug());
        return nullptr;
      }
      // Children are built depth first, in document order; the recursion is as deep as the XML
      // nesting.
      std::unique_ptr<CControlUI> item = BuildControl(child);
      if (!item) return nullptr;
      // Add receives a raw pointer. Only after it succeeds does release hand the child to the
      // parent; on a refused Add the unique_ptr deletes the child.
      const bool added = container ? container->Add(item.get()) : combo->Add(item.get());
      if (!added) {
        Fail(L"<" + FromUtf8(child.name()) + L"> cannot be an entry of <" + name + L">", child.offset_debug());
        return nullptr;
      }
      item.release();
    }
    return control;
  }

  std::string_view m_xml;
  IDialogBuilderCallback* m_callback;
  std::wstring m_error;
};

}  // namespace

CControlUI* CDialogBuilder::Create(std::string_view xml, IDialogBuilderCallback* callback, CPaintManagerUI* manager) {
  // Cleared first, so after a successful call GetLastErrorMessage is empty.
  m_error.clear();
  Builder builder(xml, callback);
  WindowSettings settings;
  std::unique_ptr<CControlUI> root = builder.Build(&settings);
  if (!root) {
    m_error = builder.Error();
    return nullptr;
  }
  // Fonts go in first and the initial size last. settings.size is always set here, because
  // ReadWindow fails without it.
  if (manager) {
    for (auto& [id, font] : settings.fonts) manager->AddFont(id, font);
    if (settings.caption) manager->SetCaptionRect(*settings.caption);
    if (settings.roundCorner) manager->SetRoundCorner(settings.roundCorner->cx, settings.roundCorner->cy);
    if (settings.sizeBox) manager->SetSizeBox(*settings.sizeBox);
    if (settings.minInfo) manager->SetMinInfo(settings.minInfo->cx, settings.minInfo->cy);
    if (settings.maxInfo) manager->SetMaxInfo(settings.maxInfo->cx, settings.maxInfo->cy);
    // ReadWindow limited opacity to 0-255, so the cast keeps the value.
    if (settings.opacity) manager->SetOpacity(static_cast<unsigned char>(*settings.opacity));
    manager->SetInitSize(settings.size->cx, settings.size->cy);
  }
  return root.release();
}

}  // namespace dui
