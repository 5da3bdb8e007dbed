// The build step that puts the shipped defaults into the Set.ini beside the
// executable, and what it leaves out of the binaries: the default HMAC key
// is a shipped setting only.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "bridge/qnapp_hmac.h"
#include "core/config_info.h"
#include "core/hex_codec.h"
#include "support/temp_dir.h"
#include "win32/code_page.h"
#include "win32/module.h"

extern char** environ;

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// The tool's exit status; -1 when it did not run.
int Install(const std::string& target) {
  std::vector<std::string> argv = {RIDOR_INSTALL_TOOL, RIDOR_SHIPPED_SETTINGS, target};
  std::vector<char*> args;
  for (std::string& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The HMAC key the program reads from a Set.ini.
std::string KeyOf(const std::string& setIni) {
  CConfigInfo settings(win32::Utf8ToWideLossy(setIni));
  settings.Load();
  return win32::WideToUtf8(settings.GetText(ConfigKey::ScriptBridgeHmacKey));
}

std::string ShippedKey() { return KeyOf(RIDOR_SHIPPED_SETTINGS); }

TEST(InstallShippedSettingsTest, TheShippedDefaultsHoldAWellFormedKeyAndNoMainSite) {
  TempDir exeDir;
  WriteFile(exeDir.File("Set.ini"), ReadFile(RIDOR_SHIPPED_SETTINGS));
  win32::SetModuleFileNameForTesting(exeDir.wpath() + L"ridor-client");
  g_programConfig.ResetForTesting();
  ResetQnAppHmacKeyForTesting();
  EXPECT_EQ(QnAppHmacKeyText(), ShippedKey());
  EXPECT_EQ(ShippedKey().size(), 32u);
  // The main window opens the built-in default front end.
  EXPECT_EQ(g_programConfig->GetText(ConfigKey::MainSiteUrl), L"");
  // The start-up report's whitelist cookie: nine lower-case letters.
  const std::wstring whitelist = g_programConfig->GetText(ConfigKey::UpdateWhitelistCookie);
  EXPECT_EQ(whitelist.size(), 9u);
  EXPECT_EQ(whitelist.find_first_not_of(L"abcdefghijklmnopqrstuvwxyz"), std::wstring::npos);
  win32::SetModuleFileNameForTesting(L"");
  g_programConfig.ResetForTesting();
}

// The deployment's other shipped settings, in a file that sets all of them.
#define RIDOR_DEPLOYMENT_LISTS                                                                             \
  "[Downloads]\nPreviewOpenTypes=pdf\n[ResourceFilter]\nToken=abcdefgh\nProtectOrigin=https://p.example\n" \
  "StorageOrigin1=https://s1.example\nStorageOrigin2=https://s2.example\nDownloadOrigin=http://d.example:81\n"

TEST(InstallShippedSettingsTest, AddsWhatIsMissingAndKeepsWhatADeploymentSet) {
  const std::string shipped = ReadFile(RIDOR_SHIPPED_SETTINGS);
  const struct {
    const char* name;
    const char* before;  // nullptr: no Set.ini
    bool keyAdded;
  } cases[] = {
      {"no Set.ini", nullptr, true},
      {"a deployment's own key",
       "[MainSite]\nUrl=https://bank.example/\n[ScriptBridge]\nHmacKey=00112233445566778899AABBCCDDEEFF\n"
       "[UpdateSite]\nWhitelistCookie=ownvalue\n" RIDOR_DEPLOYMENT_LISTS,
       false},
      {"no key", "[MainSite]\nUrl=https://bank.example/\n", true},
      {"an empty key", "[scriptbridge]\nHmacKey=\nAllowedOrigins=https://a.example\n", true},
      {"a malformed key", "[ScriptBridge]\nHmacKey=not hex\n[UpdateSite]\nWhitelistCookie=x\n" RIDOR_DEPLOYMENT_LISTS,
       false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string target = dir.File("Set.ini");
    if (c.before) WriteFile(target, c.before);
    ASSERT_EQ(Install(target), 0) << c.name;
    const std::string after = ReadFile(target);
    if (!c.before) {
      EXPECT_EQ(after, shipped) << c.name;
      continue;
    }
    CConfigInfo settings(win32::Utf8ToWideLossy(target));
    settings.Load();
    if (c.keyAdded) {
      EXPECT_EQ(KeyOf(target), ShippedKey()) << c.name;
    } else {
      EXPECT_EQ(after, c.before) << c.name;  // not a byte changed
    }
    // Whatever else the file held is still there.
    const std::string before = c.before;
    if (before.find("bank.example") != std::string::npos) {
      EXPECT_EQ(settings.GetText(ConfigKey::MainSiteUrl), L"https://bank.example/") << c.name;
    }
    if (before.find("ownvalue") != std::string::npos) {
      EXPECT_EQ(settings.GetText(ConfigKey::UpdateWhitelistCookie), L"ownvalue") << c.name;
    }
    if (before.find("a.example") != std::string::npos) {
      EXPECT_EQ(settings.GetText(ConfigKey::ScriptBridgeAllowedOrigins), L"https://a.example") << c.name;
    }
    // A second build changes nothing.
    ASSERT_EQ(Install(target), 0) << c.name;
    EXPECT_EQ(ReadFile(target), after) << c.name;
  }
}

TEST(InstallShippedSettingsTest, TheBuildPutTheKeyBesideTheExecutable) {
  // A developer's own Set.ini there may name another key, never none.
  EXPECT_EQ(KeyOf(RIDOR_CLIENT_DIR "/Set.ini").size(), 32u);
}

TEST(InstallShippedSettingsTest, NoBinaryHoldsTheDefaultKey) {
  const std::string key = ShippedKey();
  ASSERT_EQ(key.size(), 32u);
  std::string lower = key;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  const std::vector<unsigned char> keyBytes = HexDecode(key);
  const std::string raw(keyBytes.begin(), keyBytes.end());
  for (const char* binary : {RIDOR_CLIENT_PATH, RIDOR_RENDER_EXTENSION_PATH}) {
    const std::string bytes = ReadFile(binary);
    ASSERT_FALSE(bytes.empty()) << binary;
    EXPECT_EQ(bytes.find(key), std::string::npos) << binary;
    EXPECT_EQ(bytes.find(lower), std::string::npos) << binary;
    EXPECT_EQ(bytes.find(raw), std::string::npos) << binary;  // nor its 16 bytes
  }
  // Nor the update service's whitelist cookie.
  CConfigInfo shipped(win32::Utf8ToWideLossy(RIDOR_SHIPPED_SETTINGS));
  shipped.Load();
  const std::string whitelist = win32::WideToUtf8(shipped.GetText(ConfigKey::UpdateWhitelistCookie));
  ASSERT_FALSE(whitelist.empty());
  EXPECT_EQ(ReadFile(RIDOR_CLIENT_PATH).find(whitelist), std::string::npos);
}

}  // namespace
