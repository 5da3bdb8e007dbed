// The USB-key table: its line rules, the shipped entries, and a resource
// that is missing or yields nothing.
#include "security/ukey_table.h"

#include <gtest/gtest.h>

#include <array>

#include "win32/resource.h"

namespace {

using Entries = std::map<std::wstring, std::wstring>;

TEST(UkeyTableTest, LineRules) {
  struct Case {
    const char* name;
    std::wstring text;
    Entries expected;
  };
  // The cases set the parser's rules. Key and value lose their surrounding spaces and tabs. The
  // first sign splits a line, so "-a=b" keeps its own sign. Lines with no sign, an empty key or an
  // empty value give nothing. A repeated key keeps its last value.
  const Case cases[] = {
      {"white space around key, sign and value", L"  KEY_A \t=  value a  \r\n", {{L"KEY_A", L"value a"}}},
      {"a line without a sign", L"JUSTTEXT\r\nK=v", {{L"K", L"v"}}},
      {"a line starting with the sign", L"=value\r\n  =x\nK=v", {{L"K", L"v"}}},
      {"a value holding a sign", L"PARAM=-a=b", {{L"PARAM", L"-a=b"}}},
      {"empty key or value", L"K= \r\nV =\r\nOK=1", {{L"OK", L"1"}}},
      {"a later line wins", L"K=first\r\nK=second", {{L"K", L"second"}}},
      {"LF and CR LF lines, blank lines, no final line end",
       L"\n\nA=1\nB=2\r\n\r\nC=3",
       {{L"A", L"1"}, {L"B", L"2"}, {L"C", L"3"}}},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh table, so Entries() holds only what that case's text gave.
    CUkeyTable table;
    table.ParseUkeyLines(c.text);
    EXPECT_EQ(table.Entries(), c.expected) << c.name;
  }
}

TEST(UkeyTableTest, TheShippedTable) {
  CUkeyTable table;
  EXPECT_EQ(table.GetUkeyValue(L"REG_PATH_JS"),
            L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ETOKEY-4b91-90CB-F11EFF6DE18D_PELWA");
  EXPECT_EQ(table.GetUkeyValue(L"EXE_NAME_FT"), L"certd_I3000_PELWA.exe");
  EXPECT_EQ(table.GetUkeyValue(L"PARAM_JS"), L"-a");
  EXPECT_EQ(table.GetUkeyValue(L"PARAM_FT"), L"");
  EXPECT_EQ(table.GetUkeyValue(L"PARAM_WDC"), L"");
  EXPECT_EQ(table.GetUkeyValue(L"REG_PATH_WDC"), L"SOFTWARE\\");
  // Seven is the whole count of shipped entries, so an entry added to or removed from the resource
  // shows up here.
  EXPECT_EQ(table.Entries().size(), 7u);
}

// A resource table of the test laid over the built-in one.
class OverlaidResource {
 public:
  // keep_ records how many resource tables existed before this one is registered; the destructor
  // truncates back to that count, which removes this overlay alone.
  explicit OverlaidResource(const std::string& text) : text_(text), keep_(win32::ResourceTableCount()) {
    // The entry points into text_, which is declared before entry_ and so is built first and lives
    // as long as the registration.
    entry_[0] = {L"UKEY", kUkeyTableResourceId, L"", reinterpret_cast<const unsigned char*>(text_.data()),
                 text_.size()};
    win32::RegisterResources(entry_);
  }
  ~OverlaidResource() { win32::TruncateResourceTables(keep_); }

 private:
  std::string text_;
  std::size_t keep_;
  std::array<win32::ResourceEntry, 1> entry_{};
};

TEST(UkeyTableTest, AResourceWithoutEntriesIsReadAgainAtEveryLookup) {
  CUkeyTable table;
  {
    // No line of this text gives an entry, so the lookup returns "" and the table stays empty.
    OverlaidResource nothing("no entries here\r\n=x\r\n");
    EXPECT_EQ(table.GetUkeyValue(L"PARAM_JS"), L"");
    EXPECT_TRUE(table.Entries().empty());
  }
  // The next lookup reads the shipped table; from then on it is kept.
  EXPECT_EQ(table.GetUkeyValue(L"PARAM_JS"), L"-a");
  // Once the shipped table has been read, this overlay is not read, and the lookup still gives
  // "-a".
  OverlaidResource other("PARAM_JS=-b\r\n");
  EXPECT_EQ(table.GetUkeyValue(L"PARAM_JS"), L"-a");
}

TEST(UkeyTableTest, TheTextEndsAtItsFirstNul) {
  CUkeyTable table;
  // The length 11 counts "A=1\r\n" (5), the NUL (1) and "B=2\r\n" (5). Without it the string would
  // stop at the NUL before the resource is even made.
  OverlaidResource withNul(std::string("A=1\r\n\0B=2\r\n", 11));
  EXPECT_EQ(table.GetUkeyValue(L"A"), L"1");
  EXPECT_EQ(table.GetUkeyValue(L"B"), L"");
}

}  // namespace
