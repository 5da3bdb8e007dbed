#pragma once
// File versions ("a.b.c.d" from a file's version resource) and the
// comparison of version texts.
#include <string>

#include "win32/scalar_types.h"

// Reads the version of path into out ("%d.%d.%d.%d"); infoSize is what
// win32::GetFileVersionInfoSizeW gave for the file. FALSE when it has none.
win32::BOOL GetFileVersionString(const std::wstring& path, std::wstring& out, win32::DWORD infoSize);
// The running executable's version, read from its file at the first call;
// out unchanged when it has none.
void GetExeVersion(std::wstring& out);
// Compares the first `parts` dot-separated components: 2 when candidate is
// newer, 0 when it is not, 1 when all `parts` components are equal texts.
// See the definition for the exact rules.
int CompareVersion(const std::wstring& current, const std::wstring& candidate, int parts);
