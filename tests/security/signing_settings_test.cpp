// The signing library's settings as the shipped Set.ini gives them.
#include "security/signing_settings.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "win32/code_page.h"

namespace {

// An empty file gives the default module, prompt program and no mechanism. Sm2Mechanism accepts
// hex and decimal, and 2147484417 equals 0x80000301. A non-number or a negative value leaves no
// mechanism.
TEST(SigningSettingsTest, TheShippedFileNamesModulePromptAndMechanism) {
  const struct {
    std::string section;
    std::string module;
    std::string pinEntry;
    std::optional<unsigned long> mechanism;
  } cases[] = {
      {"", isign::kDefaultModulePath, isign::kDefaultPinEntry, std::nullopt},
      {"[Signing]\nModulePath=/opt/key/lib/pkcs11.so\nPinEntry=pinentry-gtk-2\nSm2Mechanism=0x80000301\n",
       "/opt/key/lib/pkcs11.so", "pinentry-gtk-2", 0x80000301ul},
      {"[Signing]\nSm2Mechanism=2147484417\n", isign::kDefaultModulePath, isign::kDefaultPinEntry, 2147484417ul},
      // Not a number: none, and SM2 signing then says why it cannot sign.
      {"[Signing]\nSm2Mechanism=SM2-SM3\n", isign::kDefaultModulePath, isign::kDefaultPinEntry, std::nullopt},
      {"[Signing]\nSm2Mechanism=-5\n", isign::kDefaultModulePath, isign::kDefaultPinEntry, std::nullopt},
  };
  for (const auto& c : cases) {
    // Each case gets its own temporary folder, so one case's Set.ini never leaks into the next.
    testing_support::TempDir dir;
    testing_support::WriteFile(dir.File("Set.ini"), c.section);
    CConfigInfo config(win32::Utf8ToWideLossy(dir.File("Set.ini")));
    config.Load();
    const isign::Settings settings = SigningSettingsFrom(config);
    EXPECT_EQ(settings.modulePath, c.module) << c.section;
    EXPECT_EQ(settings.pinEntryProgram, c.pinEntry) << c.section;
    EXPECT_EQ(settings.sm2SignMechanism, c.mechanism) << c.section;
  }
}

}  // namespace
