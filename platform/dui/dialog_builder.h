#pragma once
// Builds a control tree from skin XML. The format:
//
//   <Window size="600,320" caption="0,0,0,40" roundcorner="3,3" mininfo="..">
//     <Font id="0" size="12" bold="false" name="..."/>
//     <VerticalLayout bkcolor="#FFFFFFFF"> ...controls... </VerticalLayout>
//   </Window>
//
// Window attributes: size, caption, roundcorner, sizebox, mininfo, maxinfo,
// opacity (0-255), and the shadow attributes (showshadow, shadowcolor,
// shadowsize, shadowcorner, shadowdarkness, shadowsharpness), which the
// window manager's own shadow replaces. Exactly one root control follows the
// fonts. Controls: Control, Container, VerticalLayout, HorizontalLayout,
// TabLayout, Label, Text, Button, Option (also CheckBox), Edit, Combo with
// ListLabelElement entries, Progress, Slider; any other element name is asked
// of the window's builder callback. A skin with bad XML, an unknown element or
// an unknown or malformed attribute does not load, and says why.
#include <string>
#include <string_view>

#include "dui/notify.h"

namespace dui {

class CControlUI;
class CPaintManagerUI;

class CDialogBuilder {
 public:
  // The root control (the caller owns it), or null; the window settings go
  // into `manager` when one is given.
  CControlUI* Create(std::string_view xml, IDialogBuilderCallback* callback = nullptr,
                     CPaintManagerUI* manager = nullptr);
  // Why the last Create failed, with the line of the skin.
  const std::wstring& GetLastErrorMessage() const { return m_error; }

 private:
  std::wstring m_error;
};

}  // namespace dui
