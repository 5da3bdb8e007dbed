#pragma once
// Text encodings: wide text (wchar_t, UTF-32 here) inside the program, UTF-8
// for JSON, HTTP and digests, UTF-16LE where a file format is UTF-16, and the
// "ANSI code page" for file names and the log. The ANSI code page is UTF-8
// unless SetAnsiCodePage names another one (an iconv name such as "GBK").
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace win32 {

// Sets the code page that the ANSI conversions use; false (and no change)
// when iconv does not know the name.
bool SetAnsiCodePage(const std::string& iconvName);
std::string GetAnsiCodePage();

// Strict UTF-8 decoding: false and an empty result on any invalid sequence
// (overlong forms, surrogates and values above U+10FFFF included).
bool Utf8ToWide(std::string_view in, std::wstring& out);
// Lenient decoding: each invalid byte becomes U+FFFD.
std::wstring Utf8ToWideLossy(std::string_view in);
// Encoding; characters that cannot exist in UTF-8 (lone surrogates, values
// above U+10FFFF) become U+FFFD.
std::string WideToUtf8(std::wstring_view in);

// ANSI code page conversions (CP_ACP). Unconvertible characters become "?".
std::wstring AnsiToWide(std::string_view in);
std::string WideToAnsi(std::wstring_view in);
// Appends WideToAnsi(in) to `out` (in the UTF-8 code page without a copy
// between: every log line goes through here).
void AppendWideAsAnsi(std::string& out, std::wstring_view in);

// UTF-16LE bytes (no byte-order mark handling) to wide text and back.
// Unpaired surrogates become U+FFFD; an odd last byte is dropped.
std::wstring Utf16LeToWide(std::span<const unsigned char> bytes);
std::string WideToUtf16Le(std::wstring_view in);

}  // namespace win32

namespace win32 {
// A wide path as the file system takes it (UTF-8 bytes on Linux).
inline std::string NativePath(std::wstring_view path) { return WideToUtf8(path); }
}  // namespace win32
