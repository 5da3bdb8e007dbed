#pragma once
// Conversions between wide text, the ANSI code page and UTF-8, URL
// decoding, and a prefix compared without case. Each returns a fresh result.
#include <optional>
#include <string>
#include <string_view>

std::wstring AnsiToCString(std::string_view ansi);
// Stops at the first NUL of the wide text.
std::string CStringToAnsi(const std::wstring& wide);
// "" when the bytes are not valid UTF-8.
std::wstring Utf8ToCString(std::string_view utf8);
std::string CStringToUtf8(std::wstring_view wide);
// Nothing when the text converts to nothing (an empty text).
std::optional<std::string> WideToAnsi(const wchar_t* wide);
std::string AnsiToUtf8(std::string_view ansi);
std::wstring Utf8ToWString(std::string_view utf8);
// "+" becomes a blank and "%xy" the byte 16*x+y (digits and letters of either
// case count 0-35, modulo 256); a "%" without two letters or digits after it
// is copied as it stands.
std::string UrlDecode(std::string_view text);

// True when `text` begins with `lowerPrefix` (written in lower case),
// whatever the case of `text`'s letters.
bool StartsWithNoCase(std::wstring_view text, std::wstring_view lowerPrefix);
