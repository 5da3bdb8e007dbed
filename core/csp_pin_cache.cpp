/*
 * Acquires the named provider, sets its signature PIN parameter to null to clear the cached PIN,
 * releases it, and turns a failure's code into error text.
 */
#include "core/csp_pin_cache.h"

#include <cstdio>

#include "win32/crypt_provider.h"

win32::BOOL ClearCspPinCache(const std::string& providerName, char* errorText, std::size_t errorTextSize) {
  win32::DWORD error = 0;
  win32::HCRYPTPROV provider = 0;
  bool ok = win32::CryptAcquireContextW(provider, providerName, error) &&
            win32::CryptSetProvParam(provider, win32::PP_SIGNATURE_PIN, nullptr, error);
  // Released even when setting the parameter failed; a failed acquire leaves it 0.
  if (provider != 0) win32::CryptReleaseContext(provider);
  if (ok) return 1;
  if (errorText != nullptr && errorTextSize > 0)
    std::snprintf(errorText, errorTextSize, "%s", CspPinCacheError(error).c_str());
  return 0;
}

std::string CspPinCacheError(win32::DWORD code) {
  char text[64];
  std::snprintf(text, sizeof text, "CryptSetProvParam false,error code :0x%x", code);
  return text;
}
