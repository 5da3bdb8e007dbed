#pragma once
// The signing library's settings as the shipped Set.ini gives them:
// [Signing] ModulePath (a PKCS#11 module; the system's proxy module when
// empty), PinEntry (the PIN prompt program; "pinentry" on PATH when empty)
// and Sm2Mechanism (the token's SM2 signing mechanism, decimal or 0x
// hexadecimal; SM2 signing fails with a clear text without one).
#include "core/config_info.h"
#include "isign/settings.h"

isign::Settings SigningSettingsFrom(CConfigInfo& config);
// Hands the program's settings to the library, for every instance made
// afterwards. Once at start-up, after the shipped Set.ini was loaded.
void ApplySigningSettings();
