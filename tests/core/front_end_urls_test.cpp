// The one place that decides the main site's and the update service's
// addresses: the shipped setting, or the built-in default front end's.
#include "core/front_end_urls.h"

#include <gtest/gtest.h>

#include "core/config_info.h"
#include "support/temp_dir.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteFile;

const std::wstring kDefaultLogin = std::wstring(kDefaultFrontEnd) + L"/view-rire/#!/login?bankId=100";
const std::wstring kDefaultVersionQuery =
    std::wstring(kDefaultFrontEnd) +
    L"/gw-nbs/at/eaip-ecommon/PCVersionList/Query.json?version=1.0.0&channel=RIRE&PartyId=ougc_jvqi_7";

TEST(FrontEndUrlsTest, TheSettingWhenItNamesOneElseTheBuiltInDefault) {
  const struct {
    const char* file;
    std::wstring mainSite;
    bool mainFromSettings;
    std::wstring updateSite;
    bool updateFromSettings;
  } cases[] = {
      // The shipped Set.ini as the build installs it: no [MainSite] Url.
      {"[ScriptBridge]\nHmacKey=00112233445566778899AABBCCDDEEFF\n", kDefaultLogin, false, kDefaultVersionQuery, false},
      {"", kDefaultLogin, false, kDefaultVersionQuery, false},
      {"[MainSite]\nUrl=\n", kDefaultLogin, false, kDefaultVersionQuery, false},
      {"[MainSite]\nUrl=https://bank.example/login\n", L"https://bank.example/login", true, kDefaultVersionQuery,
       false},
      {"[UpdateSite]\nUrl=https://up.bank.example/q\n", kDefaultLogin, false, L"https://up.bank.example/q", true},
      {"[UpdateSite]\nUrl=HTTPS://up.bank.example/q\n", kDefaultLogin, false, L"HTTPS://up.bank.example/q", true},
      // A plain http:// service is refused: no service at all.
      {"[UpdateSite]\nUrl=http://up.bank.example/q\n", kDefaultLogin, false, L"", false},
      {"[UpdateSite]\nUrl=http://127.0.0.1.evil.example/q\n", kDefaultLogin, false, L"", false},
      {"[UpdateSite]\nUrl=ftp://up.bank.example/q\n", kDefaultLogin, false, L"", false},
      {"[UpdateSite]\nUrl=http://localhost.evil.example:80/q\n", kDefaultLogin, false, L"", false},
      // A user part is no host: these go to another server, and would send
      // the user part as credentials.
      {"[UpdateSite]\nUrl=http://127.0.0.1:80@192.0.2.2:20203/q\n", kDefaultLogin, false, L"", false},
      {"[UpdateSite]\nUrl=http://localhost@192.0.2.2/q\n", kDefaultLogin, false, L"", false},
      {"[UpdateSite]\nUrl=http://[::1]:81@192.0.2.2/q\n", kDefaultLogin, false, L"", false},
      {"[UpdateSite]\nUrl=https://user:pass@up.bank.example/q\n", kDefaultLogin, false, L"", false},
      // Loopback stays allowed over http (a service on the same machine).
      {"[UpdateSite]\nUrl=http://127.0.0.1:8080/q\n", kDefaultLogin, false, L"http://127.0.0.1:8080/q", true},
      {"[UpdateSite]\nUrl=http://localhost/q\n", kDefaultLogin, false, L"http://localhost/q", true},
      {"[UpdateSite]\nUrl=http://[::1]:81/q\n", kDefaultLogin, false, L"http://[::1]:81/q", true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteFile(dir.File("Set.ini"), c.file);
    CConfigInfo shipped(dir.wpath() + L"Set.ini");
    shipped.Load();
    const FrontEndUrl main = EffectiveMainSiteUrl(shipped);
    EXPECT_EQ(main.url, c.mainSite) << c.file;
    EXPECT_EQ(main.fromSettings, c.mainFromSettings) << c.file;
    const FrontEndUrl update = EffectiveUpdateSiteUrl(shipped);
    EXPECT_EQ(update.url, c.updateSite) << c.file;
    EXPECT_EQ(update.fromSettings, c.updateFromSettings) << c.file;
  }
}

}  // namespace
