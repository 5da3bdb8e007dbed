// Which origins get the page objects: the origin reading of URLs and the
// policy built from the shipped Set.ini.
#include "bridge/script_origin_policy.h"

#include <gtest/gtest.h>

#include "core/config_info.h"
#include "core/front_end_urls.h"
#include "support/temp_dir.h"
#include "win32/code_page.h"
#include "win32/module.h"

namespace {

using testing_support::TempDir;

TEST(ScriptOriginPolicyTest, UrlOriginKeepsSchemeHostAndOnlyAnOtherThanDefaultPort) {
  const struct {
    const char* url;
    const char* origin;
  } cases[] = {
      {"https://Bank.Example/login?x=1", "https://bank.example"},
      {"https://bank.example:443/", "https://bank.example"},
      {"http://bank.example:80/a", "http://bank.example"},
      {"https://bank.example:8443/a", "https://bank.example:8443"},
      {"HTTPS://bank.example", "https://bank.example"},
      {"  https://bank.example/  ", "https://bank.example"},
      {"https://user:pw@bank.example/", "https://bank.example"},
      {"data:text/html,<p>x</p>", "null"},
      {"file:///opt/ridor/error.html", "null"},
      {"not a url", ""},
      {"", ""},
  };
  // The host is lower-cased, and a default port, user info and surrounding spaces are dropped.
  // data: and file: give "null", and unparsable or empty input gives an empty string.
  for (const auto& c : cases) EXPECT_EQ(UrlOrigin(c.url), c.origin) << c.url;
}

TEST(ScriptOriginPolicyTest, AllowsTheConfiguredSitesTheListAndTheErrorPagesOnly) {
  // The constructor takes full URLs and keeps only their origins, so /index.html and the trailing
  // slash play no part.
  ScriptOriginPolicy policy{"https://bank.example/index.html", "https://h5.bank.example:8443/"};
  // Entries may be separated by ';' or ',' and padded with spaces; a path is cut to its origin,
  // and the data: entry admits nothing, since "null" is refused below.
  policy.AllowList(" https://a.example ; https://b.example:9000/path,data:text/html,x");
  for (const char* origin : {"https://bank.example", "https://h5.bank.example:8443", "https://a.example",
                             "https://b.example:9000", "https://error.ridor.invalid"}) {
    EXPECT_TRUE(policy.Allows(origin)) << origin;
  }
  // Another scheme, port or sub-domain is another origin; a hostless
  // document (data:, file:, about:blank) is never let in.
  for (const char* origin : {"http://bank.example", "https://h5.bank.example", "https://evil.bank.example",
                             "https://bank.example.evil", "null", ""}) {
    EXPECT_FALSE(policy.Allows(origin)) << origin;
  }
}

TEST(ScriptOriginPolicyTest, ReadsTheShippedSetIni) {
  TempDir exeDir;
  testing_support::WriteFile(exeDir.File("Set.ini"),
                             "[MainSite]\nUrl=https://bank.example/main\n"
                             "[InterceptAddress]\nUrl=https://h5.bank.example/\n"
                             "[ScriptBridge]\nAllowedOrigins=https://extra.example\n");
  // The configuration is located through the module path, so the module name is pointed at the
  // temporary folder and g_programConfig is reset to drop anything loaded earlier; both are
  // restored at once so later tests see the defaults again.
  win32::SetModuleFileNameForTesting(exeDir.wpath() + L"ridor-client");
  g_programConfig.ResetForTesting();
  // MainSite, InterceptAddress and the ScriptBridge AllowedOrigins entry each add an origin.
  const ScriptOriginPolicy policy = ScriptOriginPolicy::FromProgramConfig();
  win32::SetModuleFileNameForTesting(L"");
  g_programConfig.ResetForTesting();
  EXPECT_TRUE(policy.Allows("https://bank.example"));
  EXPECT_TRUE(policy.Allows("https://h5.bank.example"));
  EXPECT_TRUE(policy.Allows("https://extra.example"));
  EXPECT_FALSE(policy.Allows("https://other.example"));
}

TEST(ScriptOriginPolicyTest, WithoutAMainSiteSettingTheBuiltInDefaultFrontEndIsAllowed) {
  TempDir exeDir;
  // The shipped Set.ini as the build installs it names no main site.
  testing_support::WriteFile(exeDir.File("Set.ini"), "[ScriptBridge]\nHmacKey=00112233445566778899AABBCCDDEEFF\n");
  win32::SetModuleFileNameForTesting(exeDir.wpath() + L"ridor-client");
  g_programConfig.ResetForTesting();
  const ScriptOriginPolicy policy = ScriptOriginPolicy::FromProgramConfig();
  // The page the main window opens then.
  const FrontEndUrl mainPage = EffectiveMainSiteUrl(*g_programConfig);
  win32::SetModuleFileNameForTesting(L"");
  g_programConfig.ResetForTesting();
  // fromSettings false means the built-in default URL was used, not one from Set.ini.
  ASSERT_FALSE(mainPage.fromSettings);
  EXPECT_EQ(UrlOrigin(win32::WideToUtf8(mainPage.url)), "https://frontend.ridor.invalid:3443");
  EXPECT_TRUE(policy.Allows(UrlOrigin(win32::WideToUtf8(mainPage.url))));
  // The default front end's port is part of its origin, so the same host without that port, or
  // over http, is refused.
  EXPECT_FALSE(policy.Allows("https://frontend.ridor.invalid"));
  EXPECT_FALSE(policy.Allows("http://frontend.ridor.invalid:3443"));
}

TEST(ScriptOriginPolicyTest, WithoutSettingsNoHostlessOrOtherPageIsAllowed) {
  TempDir exeDir;
  win32::SetModuleFileNameForTesting(exeDir.wpath() + L"ridor-client");
  g_programConfig.ResetForTesting();
  const ScriptOriginPolicy policy = ScriptOriginPolicy::FromProgramConfig();
  win32::SetModuleFileNameForTesting(L"");
  g_programConfig.ResetForTesting();
  // With no Set.ini at all, only the error pages' origin remains allowed.
  EXPECT_TRUE(policy.Allows(kErrorPageOrigin));
  EXPECT_FALSE(policy.Allows("null"));
  EXPECT_FALSE(policy.Allows("http://127.0.0.1"));
}

}  // namespace
