/*
 * Checks the wide printf of the win32 layer: the Windows meanings of %s, %S, %hs and %C, output
 * far longer than any first buffer, the cap that VFormatW cuts at, and the rewrite of a Windows
 * format into the C library's own.
 */
#include "win32/format.h"

#include <gtest/gtest.h>

namespace {

TEST(FormatTest, WideStringConversionsFollowWindows) {
  EXPECT_EQ(win32::FormatW(L"%s|%c|%d", L"wide", L'w', 7), L"wide|w|7");
  EXPECT_EQ(win32::FormatW(L"%S|%hs|%C", "narrow", "also", 'n'), L"narrow|also|n");
  EXPECT_EQ(win32::FormatW(L"%ls|%ws", L"l", L"w"), L"l|w");
  EXPECT_EQ(win32::FormatW(L"%-5s|%5.2s|", L"ab", L"xyz"), L"ab   |   xy|");
  EXPECT_EQ(win32::FormatW(L"100%% %04d %lld %x", 42, 1LL << 40, 255), L"100% 0042 1099511627776 ff");
}

std::wstring FormatCapped(std::size_t cap, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::wstring out = win32::VFormatW(format, args, cap);
  va_end(args);
  return out;
}

TEST(FormatTest, LongOutputGrowsAndIsCutAtTheCap) {
  const std::wstring big(100000, L'x');
  EXPECT_EQ(win32::FormatW(L"%s", big.c_str()), big);
  EXPECT_EQ(FormatCapped(1000, L"%s", big.c_str()), big.substr(0, 1000));
}

TEST(FormatTest, TranslatesFormats) {
  // %s and %c turn wide (%ls, %lc), %S and %C turn narrow, and after %% the s is plain text and
  // stays as it is.
  EXPECT_EQ(win32::TranslateWideFormat(L"%s %S %hs %ls %c %C %d %%s"), L"%ls %s %s %ls %lc %c %d %%s");
}

}  // namespace
