#pragma once
// Cryptographic service providers by name (CryptAcquireContextW with
// PROV_RSA_FULL and no key container) and the one parameter the program
// sets: PP_SIGNATURE_PIN to NULL, which makes a provider forget a cached PIN.
// The token layer registers a provider for each token library it serves.
#include <functional>
#include <string>

#include "win32/scalar_types.h"

namespace win32 {

using HCRYPTPROV = unsigned long;
inline constexpr DWORD PP_SIGNATURE_PIN = 33;
inline constexpr DWORD NTE_KEYSET_NOT_DEF = 0x80090019u;
inline constexpr DWORD NTE_BAD_TYPE = 0x8009000Au;
inline constexpr DWORD NTE_FAIL = 0x80090020u;

// forgetPin ends the provider's logged-in sessions; false on failure.
void RegisterCryptProvider(const std::string& name, std::function<bool()> forgetPin);
void UnregisterCryptProvider(const std::string& name);

BOOL CryptAcquireContextW(HCRYPTPROV& provider, const std::string& name, DWORD& error);
// Only PP_SIGNATURE_PIN with a null value is supported.
BOOL CryptSetProvParam(HCRYPTPROV provider, DWORD param, const void* value, DWORD& error);
BOOL CryptReleaseContext(HCRYPTPROV provider);

}  // namespace win32
