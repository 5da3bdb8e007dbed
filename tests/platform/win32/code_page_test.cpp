/*
 * Checks conversions between wide strings and UTF-8, UTF-16LE and the process's ANSI code page.
 * Strict UTF-8 decoding refuses bad input, while the lossy forms put U+FFFD in place of bad units.
 * The ANSI code page starts as UTF-8, can be switched by name, and is put back to UTF-8 at the end
 * so later tests see the default.
 */
#include "win32/code_page.h"

#include <gtest/gtest.h>

namespace {

// On invalid input Utf8ToWide returns false and leaves `out` empty; the "stale" start shows it is
// cleared, not left as it was.
TEST(CodePageTest, Utf8StrictDecoding) {
  struct Case {
    std::string bytes;
    bool valid;
    std::wstring text;
  } cases[] = {
      {"", true, L""},
      {"abc", true, L"abc"},
      {"\xe4\xb8\xad\xe6\x96\x87", true, L"中文"},
      {"\xf0\x9f\x98\x80", true, L"\U0001F600"},
      {"\xc0\xaf", false, L""},          // overlong "/"
      {"\xed\xa0\x80", false, L""},      // a surrogate
      {"\xf4\x90\x80\x80", false, L""},  // above U+10FFFF
      {"ab\xe4\xb8", false, L""},        // cut sequence
      {"\xff", false, L""},
  };
  for (const Case& c : cases) {
    std::wstring out = L"stale";
    EXPECT_EQ(win32::Utf8ToWide(c.bytes, out), c.valid) << c.bytes;
    EXPECT_EQ(out, c.text);
  }
}

// "\xff" gives one U+FFFD and the cut two-byte tail "\xe4\xb8" gives two, one per byte.
TEST(CodePageTest, LossyDecodingReplacesEachBadByte) {
  EXPECT_EQ(win32::Utf8ToWideLossy("a\xff"
                                   "b\xe4\xb8"),
            L"a\uFFFDb\uFFFD\uFFFD");
}

TEST(CodePageTest, Utf8RoundTrip) {
  const std::wstring text = L"Aé中\U0001F600";
  EXPECT_EQ(win32::Utf8ToWideLossy(win32::WideToUtf8(text)), text);
  // A lone surrogate is written as the UTF-8 form of U+FFFD.
  EXPECT_EQ(win32::WideToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xef\xbf\xbd");
}

TEST(CodePageTest, Utf16Le) {
  const std::wstring text = L"Ab中\U0001F600";
  const std::string bytes = win32::WideToUtf16Le(text);
  // "A" and "b" take 2 bytes each, "中" 2 and the emoji a 4-byte surrogate pair: 10 in all.
  EXPECT_EQ(bytes.size(), 10u);
  EXPECT_EQ(win32::Utf16LeToWide({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()}), text);
  const unsigned char lone[] = {0x00, 0xD8, 0x41, 0x00, 0x42};  // lone surrogate, "A", odd byte
  // 0xD800 with no low half becomes U+FFFD, 0x0041 is "A", and the last odd byte is dropped.
  EXPECT_EQ(win32::Utf16LeToWide(lone), L"\uFFFDA");
}

TEST(CodePageTest, AnsiCodePageIsUtf8UnlessSet) {
  EXPECT_EQ(win32::GetAnsiCodePage(), "UTF-8");
  EXPECT_EQ(win32::WideToAnsi(L"中"), "\xe4\xb8\xad");
  std::string appended = "x";
  win32::AppendWideAsAnsi(appended, L"中");
  EXPECT_EQ(appended, "x\xe4\xb8\xad");
  ASSERT_TRUE(win32::SetAnsiCodePage("GBK"));
  appended = "x";
  win32::AppendWideAsAnsi(appended, L"中a");
  EXPECT_EQ(appended,
            "x\xd6\xd0"
            "a");
  EXPECT_EQ(win32::WideToAnsi(L"中a"),
            "\xd6\xd0"
            "a");
  EXPECT_EQ(win32::AnsiToWide("\xd6\xd0"
                              "a"),
            L"中a");
  // A character the code page cannot hold is written as "?".
  EXPECT_EQ(win32::WideToAnsi(L"\U0001F600x"), "?x");
  // A failed switch keeps the code page set before it.
  EXPECT_FALSE(win32::SetAnsiCodePage("NO-SUCH-CODEPAGE"));
  EXPECT_EQ(win32::GetAnsiCodePage(), "GBK");
  ASSERT_TRUE(win32::SetAnsiCodePage("UTF-8"));
}

}  // namespace
