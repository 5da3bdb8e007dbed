// Language variants, rich-text markup and colours of skin texts.
#include "dui/ui_text.h"

#include <gtest/gtest.h>

namespace {

TEST(UiTextTest, PicksTheVariantOfTheLanguage) {
  struct Case {
    const wchar_t* text;
    int index;
    const wchar_t* shown;
  };
  // Variants are split on '|' and indexed from zero. An index past the last variant yields the
  // first one, but an empty variant that exists, as in a||c at index 1, stays empty.
  const Case cases[] = {
      {L"确定|確定|OK", 0, L"确定"},
      {L"确定|確定|OK", 1, L"確定"},
      {L"确定|確定|OK", 2, L"OK"},
      {L"只有一种", 2, L"只有一种"},  // no variants: the same in every language
      {L"a|b", 2, L"a"},              // a missing variant falls back to the first
      {L"a||c", 1, L""},
      {L"", 1, L""},
  };
  for (const Case& c : cases) EXPECT_EQ(dui::PickLanguageVariant(c.text, c.index), c.shown) << c.index;
}

TEST(UiTextTest, HtmlTextBecomesPangoMarkup) {
  struct Case {
    const wchar_t* html;
    const char* markup;
  };
  // Supported tags pass through, and {n} becomes a newline. A bare < or & is escaped, an unknown
  // tag is dropped but keeps its text, an unclosed tag is closed at the end, a stray close
  // vanishes and <a> turns into underline.
  const Case cases[] = {
      {L"网{n}页{n}2", "网\n页\n2"},
      {L"<b>bold</b> and <i>it</i>", "<b>bold</b> and <i>it</i>"},
      {L"<c #FF6C64>red</c>", "<span foreground=\"#FF6C64\">red</span>"},
      {L"a < b & c", "a &lt; b &amp; c"},
      {L"<x>unknown</x> tag", "unknown tag"},
      {L"unclosed <b>bold", "unclosed <b>bold</b>"},
      {L"stray </b> close", "stray  close"},
      {L"<a>link</a>", "<u>link</u>"},
  };
  for (const Case& c : cases) EXPECT_EQ(dui::HtmlToMarkup(c.html), c.markup);
}

TEST(UiTextTest, ColoursParseAndZeroAlphaIsOpaque) {
  std::uint32_t color = 0;
  EXPECT_TRUE(dui::ParseColor("#FF555555", &color));
  EXPECT_EQ(color, 0xFF555555u);
  // OpaqueColor adds full alpha only when the alpha byte is zero. 0xFF6C64 parses to 0x00FF6C64
  // and becomes 0xFFFF6C64, while 0x80112233 keeps its alpha of 0x80.
  EXPECT_TRUE(dui::ParseColor("0xFF6C64", &color));
  EXPECT_EQ(dui::OpaqueColor(color), 0xFFFF6C64u);
  EXPECT_EQ(dui::OpaqueColor(0x80112233u), 0x80112233u);
  // A colour needs a # or 0x prefix and at most eight hex digits, so bare FF0000 and nine digits
  // are both refused.
  for (const char* bad : {"", "#", "red", "#GG0000", "#123456789", "FF0000"}) {
    EXPECT_FALSE(dui::ParseColor(bad, &color)) << bad;
  }
}

}  // namespace
