#pragma once
// Registry reads. HKEY_LOCAL_MACHINE is a read-only store file, an ini file
// whose sections are key paths and whose entries are string values:
//
//   [SOFTWARE\TORV\Ridor]
//   PackageVersion=1.0.0.3
//
// Key paths and value names match without regard to case, as in the
// registry. The file is /etc/ridor/registry.ini unless $RIDOR_REGISTRY names
// another. Nothing writes to it.
#include <string>

#include "win32/scalar_types.h"

namespace win32 {

inline constexpr LONG ERROR_FILE_NOT_FOUND_ = 2;
inline constexpr LONG ERROR_MORE_DATA_ = 234;

// The store file in use.
std::string RegistryStorePath();

// RegOpenKeyExW(HKLM, subKey, KEY_READ) + RegQueryValueExW for a string value:
// 0 with the value in `value`; ERROR_FILE_NOT_FOUND_ when the key or value is
// missing; ERROR_MORE_DATA_ when the value with its terminating NUL needs more
// than maxChars characters.
LONG RegQueryHklmString(const std::wstring& subKey, const std::wstring& valueName, DWORD maxChars, std::wstring& value);
// True when HKLM holds the key.
bool RegHklmKeyExists(const std::wstring& subKey);

}  // namespace win32
