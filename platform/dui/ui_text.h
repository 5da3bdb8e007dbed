#pragma once
// Texts as skins write them: one variant per language separated by "|"
// ("确定|確定|OK") or the key of the program's language table ("%[KEY]"),
// and the small HTML-like markup of rich labels.
#include <cstdint>
#include <string>
#include <string_view>

namespace dui {

// The program's texts by key in its current language; "" for a key it lacks.
using TextLookup = std::wstring (*)(const std::wstring& key);

// Makes "%[KEY]" texts read through `lookup` (nullptr: they read as written).
// Set once at start-up, before any window shows a text.
void SetTextLookup(TextLookup lookup);

// What a control shows for `text` in language `index`: a whole "%[KEY]" is
// the lookup's text of KEY (as written when the lookup has none), anything
// else its "|" variant.
std::wstring ShownText(std::wstring_view text, int index);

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
