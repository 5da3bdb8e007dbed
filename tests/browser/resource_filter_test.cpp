// The addresses that skip the resource manager: the fixed entries, and the
// deployment's from the shipped settings or their built-in values.
#include "browser/resource_filter.h"

#include <gtest/gtest.h>

#include "core/config_info.h"
#include "support/temp_dir.h"
#include "win32/code_page.h"

namespace {

// Writes the text as Set.ini in the temporary folder, loads it as the shipped settings and builds
// the filter from them. An empty text therefore leaves every deployment key unset, so the first
// test sees only the built-in values.
CResourceLoadFilter FromFile(testing_support::TempDir& dir, const std::string& text) {
  testing_support::WriteFile(dir.File("Set.ini"), text);
  CConfigInfo shipped(dir.wpath() + L"Set.ini");
  shipped.Load();
  return CResourceLoadFilter::FromSettings(shipped);
}

TEST(ResourceFilterTest, FixedAndBuiltInEntriesBypassAndOthersDoNot) {
  testing_support::TempDir dir;
  const CResourceLoadFilter filter = FromFile(dir, "");
  // Ten entries with an empty settings file; this count changes whenever a fixed or built-in entry
  // is added or removed.
  EXPECT_EQ(filter.Entries().size(), 10u);
  const struct {
    const char* url;
    bool bypasses;
  } cases[] = {
      {"blob:https://front.example.test/5f0c", true},
      {"https://front.example.test/view-rire/index.html?js_test=1", true},
      {"https://front.example.test/view-rire/js_test/a.js", true},
      {"file:///tmp/a.html", true},
      {"chrome-devtools://devtools/bundled/inspector.html", true},
      {"https://127.0.0.1:8443/local", true},
      {"https://front.example.test/x?token=qnrsahlo", true},
      {"https://protect.example.com/kb.js", true},
      {"https://files-a.storage.example.com/p.png", true},
      {"https://files-b.storage.example.com/p.png", true},
      {"http://download.example.com:8080/setup.exe", true},
      {"http://download.example.com/setup.exe", false},  // the origin names its port
      {"https://front.example.test/view-rire/index.html", false},
      {"http://127.0.0.1:8080/", false},
      {"https://bank.example/blob/1", false},
      {"", false},
  };
  // Each failure carries its URL, so a wrong row names itself.
  for (const auto& c : cases) EXPECT_EQ(filter.Bypasses(c.url), c.bypasses) << c.url;
}

TEST(ResourceFilterTest, TheDeploymentsEntriesComeFromTheShippedSettings) {
  testing_support::TempDir dir;
  const CResourceLoadFilter filter =
      FromFile(dir, "[ResourceFilter]\nToken=zzyzxabc\nDownloadOrigin=http://dl.bank.example:81\n");
  // The token and download origin set in the file replace the built-in ones, so the built-in token
  // and origin stop bypassing. The key left unset in the file still bypasses with its built-in
  // value.
  EXPECT_TRUE(filter.Bypasses("https://front.example.test/?zzyzxabc"));
  EXPECT_FALSE(filter.Bypasses("https://front.example.test/?qnrsahlo"));
  EXPECT_TRUE(filter.Bypasses("http://dl.bank.example:81/a"));
  EXPECT_FALSE(filter.Bypasses("http://download.example.com:8080/a"));
  EXPECT_TRUE(filter.Bypasses("https://protect.example.com/kb.js"));  // not set: the built-in value
}

TEST(ResourceFilterTest, AnEmptyEntryBypassesNothing) {
  // Construction drops the empty entry, so Entries holds only "blob:" and a plain https address
  // does not bypass.
  const CResourceLoadFilter filter({"", "blob:"});
  EXPECT_EQ(filter.Entries(), std::vector<std::string>{"blob:"});
  EXPECT_FALSE(filter.Bypasses("https://front.example.test/"));
}

}  // namespace
