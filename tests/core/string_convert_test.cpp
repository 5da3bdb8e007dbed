#include "core/string_convert.h"

#include <gtest/gtest.h>

namespace {

TEST(StringConvertTest, Utf8) {
  EXPECT_EQ(Utf8ToCString("中文 ok"), L"中文 ok");
  EXPECT_EQ(Utf8ToCString("bad \xff bytes"), L"");
  EXPECT_EQ(CStringToUtf8(L"中"), "\xe4\xb8\xad");
  EXPECT_EQ(Utf8ToWString("x\xff"), L"x\uFFFD");
  EXPECT_EQ(AnsiToUtf8("plain"), "plain");
}

TEST(StringConvertTest, Ansi) {
  EXPECT_EQ(AnsiToCString("abc"), L"abc");
  EXPECT_EQ(CStringToAnsi(std::wstring(L"ab\0cd", 5)), "ab");
  EXPECT_FALSE(WideToAnsi(L"").has_value());
  EXPECT_FALSE(WideToAnsi(nullptr).has_value());
  EXPECT_EQ(WideToAnsi(L"é").value(), "\xc3\xa9");
}

TEST(StringConvertTest, UrlDecode) {
  struct Case {
    const char* in;
    std::string out;
  } cases[] = {
      {"a+b", "a b"},     {"%41", "A"},
      {"%2f%2F", "//"},   {"%zz", std::string(1, static_cast<char>((35 * 16 + 35) % 256))},
      {"100%", "100%"},   {"%4", "%4"},
      {"%%41", "%A"},     {"%-1", "%-1"},
      {"plain", "plain"}, {"%00x", std::string("\0x", 2)},
  };
  for (const Case& c : cases) EXPECT_EQ(UrlDecode(c.in), c.out) << c.in;
}

}  // namespace
