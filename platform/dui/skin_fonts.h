#pragma once
// The skinned windows' text in a font of a few hundred glyphs.
//
// The skins and language tables are mostly Chinese, and fontconfig draws
// Chinese from a large font: WenQuanYi Micro Hei is a 5 MB collection, and
// each glyph drawn lies elsewhere in it, so that the kernel maps its 64 KiB
// neighbourhood, and HarfBuzz and FreeType read its tables, for a few
// characters: 1.7 MiB of it stays resident for the loading window alone.
// A cut of that font holding only the glyphs of the skins' and tables'
// characters (about 70 kB) draws the same pixels: the same outlines and
// advances, the same fontconfig rules (it keeps the font's family names), and
// characters it lacks still come from the font itself.
//
// The cut is made only where that holds without a doubt: the font is drawn
// without hinting (a hinter that looks at other characters of the font, as
// FreeType's automatic one does, could place a cut's glyphs otherwise), has no
// bitmaps or variations, and every character goes to the same font in the
// regular and the bold weight. It is made once per font and text, kept in a
// folder of its own, and found there by the next starts.
#include <string>
#include <string_view>

namespace dui {

// The family the cut is known by, named ahead of the default family.
inline constexpr char kSkinCutFamily[] = "Ridor Skin Text";

struct SkinFontCut {
  std::string path;    // the cut's file; empty: none
  std::string family;  // the default family it was made for
};

// Finds the font `family` draws `text` with and, when a cut of it is worth
// having and draws the same, the cut in `folder`, a folder of the cuts' own:
// made there when missing, and whatever else is there removed. Any thread;
// it does not touch the default font map.
SkinFontCut MakeSkinFontCut(std::string_view text, std::string_view family, const std::string& folder);

// Makes the cut known to fontconfig and the skinned windows name it first
// (SkinFontFamilies), when it was made for `defaultFamily`, the family GTK
// draws with. Main thread, before the first skinned window draws. A cut that
// fontconfig cannot read is removed, to be made again by the next start.
bool UseSkinFontCut(const SkinFontCut& cut, std::string_view defaultFamily);

// The family GTK draws text with (the family of its "gtk-font-name"). Main
// thread, after GTK has started.
std::string DefaultFontFamily();

// The CSS family list of a control whose skin names no font family:
// "<cut family>", "<default family>" once a cut is in use, else empty.
const std::string& SkinFontFamilies();

}  // namespace dui
