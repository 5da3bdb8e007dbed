#pragma once
// Layout steps both message boxes take the same way. UI thread.
#include <cstdint>
#include <string>

#include "dui/control_ui.h"

namespace prompt_box_layout {

inline constexpr std::uint32_t kWarningColor = 0xFF6C64;

// Shows `text` as HTML in `color`.
void SetHtmlText(dui::CControlUI* textControl, const std::wstring& text, std::uint32_t color);
// Two buttons: ok back at `okPlace`, Cancel shown. One button: Cancel hidden
// and ok centred in its parent.
void PlaceButtons(dui::CControlUI* ok, dui::CControlUI* cancel, dui::SIZE okPlace, bool oneButton);

}  // namespace prompt_box_layout
