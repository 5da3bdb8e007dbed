/*
 * Checks that the Set-Cookie lines of a raw header block become both one joined cookie header and
 * a list of name, value, path and domain records. Each table case runs the same text through
 * BuildCookieHeader and, via Records, through ParseSetCookies. A last test checks that a non-ASCII
 * value comes back as narrow bytes.
 */
#include "core/cookie_text.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

using Record = std::tuple<std::string, std::string, std::string, std::string>;

// Flattens each parsed item into a tuple, so that a whole result compares in one EXPECT_EQ and
// gtest prints any differing rows.
std::vector<Record> Records(const std::wstring& headers) {
  std::vector<Record> out;
  for (const CookieItem& item : ParseSetCookies(headers)) {
    out.emplace_back(item.GetName(), item.GetValue(), item.GetPath(), item.GetDomain());
  }
  return out;
}

TEST(CookieTextTest, Table) {
  // Each case gives the raw headers, the joined header with a ';' after every pair, and the
  // records. The first case yields "sid=abc;lang=en;", with Path /app on sid and Domain D on lang.
  struct Case {
    const wchar_t* name;
    std::wstring headers;
    std::wstring header;
    std::vector<Record> records;
  } cases[] = {
      {L"two lines with attributes",
       L"HTTP/1.1 200 OK\r\nSet-Cookie: sid=abc; Path=/app; HttpOnly\r\n"
       L"Set-Cookie: lang=en; Domain=D; Path=/;\r\nContent-Length: 0\r\n\r\n",
       L"sid=abc;lang=en;",
       {{"sid", "abc", "/app", ""}, {"lang", "en", "/", "D"}}},
      {L"no attributes keeps the value", L"Set-Cookie: t=x\r\nX-Other: 1\r\n", L"t=x;", {{"t", "x", "", ""}}},
      {L"no attributes on the last line", L"Set-Cookie: t=x", L"t=x;", {{"t", "x", "", ""}}},
      {L"lower-case attribute is not Path", L"Set-Cookie: a=1; path=/p\r\n", L"a=1;", {{"a", "1", "", ""}}},
      {L"Path inside the value is not an attribute",
       L"Set-Cookie: q=Path=/x; Domain=d\r\n",
       L"q=Path=/x;",
       {{"q", "Path=/x", "", "d"}}},
      {L"attribute without a closing semicolon", L"Set-Cookie: a=1; Path=/end\r\n", L"a=1;", {{"a", "1", "/end", ""}}},
      {L"no Set-Cookie line", L"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n", L"", {}},
      {L"value stops at its own line",
       L"Set-Cookie: a=1\r\nSet-Cookie: b=2; Path=/\r\n",
       L"a=1;b=2;",
       {{"a", "1", "", ""}, {"b", "2", "/", ""}}},
  };
  // The case name is streamed into both checks, so that a failure names its row.
  for (const auto& c : cases) {
    EXPECT_EQ(BuildCookieHeader(c.headers), c.header) << c.name;
    EXPECT_EQ(Records(c.headers), c.records) << c.name;
  }
}

TEST(CookieTextTest, NonAsciiValueConvertsToTheAnsiCodePage) {
  const auto items = ParseSetCookies(L"Set-Cookie: n=值; Path=/\r\n");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].GetValue(), "值");  // UTF-8 is the ANSI code page here
}

}  // namespace
