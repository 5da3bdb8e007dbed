#pragma once
// printf-style formatting of wide text with the Windows meaning of the
// conversions: in a wide format "%s" and "%c" take wide arguments and "%S",
// "%hs", "%C" narrow ones. glibc reads "%s" in a wide format as narrow text,
// so formats are translated before they reach vswprintf.
#include <cstdarg>
#include <cstddef>
#include <string>

namespace win32 {

// Formats like swprintf_s on Windows. Output longer than maxChars characters is
// cut to maxChars. A format that vswprintf rejects yields "".
std::wstring FormatW(const wchar_t* format, ...);
std::wstring VFormatW(const wchar_t* format, va_list args, std::size_t maxChars = 1u << 20);

// The glibc form of a Windows wide format (exposed for tests).
std::wstring TranslateWideFormat(const wchar_t* format);

}  // namespace win32
