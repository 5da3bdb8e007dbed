#pragma once
// Texts as skins write them: one variant per language separated by "|"
// ("确定|確定|OK"), and the small HTML-like markup of rich labels.
#include <cstdint>
#include <string>
#include <string_view>

namespace dui {

// The variant of `text` for language `index`; the first variant when the text
// has fewer (so a text without "|" reads the same in every language).
std::wstring PickLanguageVariant(std::wstring_view text, int index);

// Pango markup for a rich text: <b> <i> <u>, <c #RRGGBB> colour, <n> line
// break, <a> link (underlined); each tag may also be written with braces
// ({n}, {b}...). Unknown tags are dropped, everything else is shown as text.
std::string HtmlToMarkup(std::wstring_view text);

// Colours are 0xAARRGGBB; an alpha of 0 means opaque (a plain 0xRRGGBB value).
std::uint32_t OpaqueColor(std::uint32_t argb);
// "#AARRGGBB", "#RRGGBB" or "0x..." into `argb`; false for anything else.
bool ParseColor(std::string_view text, std::uint32_t* argb);

std::string ToUtf8(std::wstring_view text);
std::wstring FromUtf8(std::string_view text);

}  // namespace dui
