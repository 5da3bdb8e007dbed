/*
 * Reads the [Signing] keys of the program's configuration into isign::Settings. An empty key keeps
 * the library's own default for that field. ApplySigningSettings makes the result the library's
 * default for instances made afterwards.
 */
#include "security/signing_settings.h"

#include <cerrno>
#include <cstdlib>

#include "core/logger.h"
#include "win32/code_page.h"

isign::Settings SigningSettingsFrom(CConfigInfo& config) {
  isign::Settings settings;
  const std::string module = win32::WideToUtf8(config.GetText(ConfigKey::SigningModulePath));
  if (!module.empty()) settings.modulePath = module;
  const std::string pinEntry = win32::WideToUtf8(config.GetText(ConfigKey::SigningPinEntry));
  if (!pinEntry.empty()) settings.pinEntryProgram = pinEntry;
  const std::string mechanism = win32::WideToUtf8(config.GetText(ConfigKey::SigningSm2Mechanism));
  if (!mechanism.empty()) {
    char* end = nullptr;
    errno = 0;
    // Base 0 takes decimal, 0x hexadecimal and leading-0 octal: "0x1A" gives 26. Trailing text,
    // overflow (errno set) and a leading '-' are all rejected, the last because strtoull would
    // wrap it to a huge value. A rejected value is logged and the default is kept.
    const unsigned long long value = std::strtoull(mechanism.c_str(), &end, 0);
    if (errno == 0 && end && *end == '\0' && mechanism[0] != '-') {
      settings.sm2SignMechanism = static_cast<unsigned long>(value);
    } else {
      WriteLog(L"SigningSettings", L"[Signing] Sm2Mechanism is no number: " + win32::Utf8ToWideLossy(mechanism));
    }
  }
  return settings;
}

void ApplySigningSettings() { isign::SetDefaultSettings(SigningSettingsFrom(*g_programConfig)); }
