#pragma once
// Makes a signing token's provider forget the PIN it holds.
#include <cstddef>
#include <string>

#include "win32/scalar_types.h"

// Asks the provider (by name) to forget its cached PIN. TRUE on success;
// FALSE with "CryptSetProvParam false,error code :0x<code>" written into
// errorText (at most errorTextSize bytes, NUL included) otherwise.
win32::BOOL ClearCspPinCache(const std::string& providerName, char* errorText, std::size_t errorTextSize);

// That error text for the provider's `code` (win32/crypt_provider.h).
std::string CspPinCacheError(win32::DWORD code);
