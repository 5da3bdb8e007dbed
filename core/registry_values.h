#pragma once
// The few registry values the program reads, all under HKEY_LOCAL_MACHINE.
#include <string>

// The program's own key.
inline constexpr wchar_t kProgramRegistryKey[] = L"SOFTWARE\\TORV\\Ridor";

// "PackageVersion" under subKey (up to 15 characters): 0 and out set when it
// reads and is not empty; -1 and out unchanged otherwise.
int GetRegPackageVersion(std::wstring& out, const std::wstring& subKey);
// True when valueName under the program's own key reads exactly "true"
// (case-sensitive). subKey is not consulted: the value is always the program's.
bool IsRegValueTrue(const std::wstring& subKey, const std::wstring& valueName);
// The value (up to 255 characters); true and out set when it reads.
bool ReadRegString(const std::wstring& subKey, const std::wstring& valueName, std::wstring& out);
