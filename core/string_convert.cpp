/*
 * Wraps the win32 code-page helpers into functions returning new strings, and adds URL decoding
 * and a prefix test that ignores case.
 */
#include "core/string_convert.h"

#include <cwctype>

#include "win32/code_page.h"

std::wstring AnsiToCString(std::string_view ansi) { return win32::AnsiToWide(ansi); }

std::string CStringToAnsi(const std::wstring& wide) { return win32::WideToAnsi(std::wstring_view(wide.c_str())); }

std::wstring Utf8ToCString(std::string_view utf8) {
  std::wstring out;
  // Cuts the bytes at the first NUL; with none, find gives npos and substr keeps them all.
  win32::Utf8ToWide(utf8.substr(0, utf8.find('\0')), out);
  return out;
}

std::string CStringToUtf8(std::wstring_view wide) { return win32::WideToUtf8(wide); }

std::optional<std::string> WideToAnsi(const wchar_t* wide) {
  if (wide == nullptr) return std::nullopt;
  std::string out = win32::WideToAnsi(wide);
  if (out.empty()) return std::nullopt;
  return out;
}

std::string AnsiToUtf8(std::string_view ansi) { return win32::WideToUtf8(win32::AnsiToWide(ansi)); }

std::wstring Utf8ToWString(std::string_view utf8) { return win32::Utf8ToWideLossy(utf8); }

namespace {
// Letters count 10 to 35 in either case, so %zz decodes to (16 * 35 + 35) % 256 = 83.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  return -1;
}
}  // namespace

std::string UrlDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && DigitValue(text[i + 1]) >= 0 && DigitValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>((16 * DigitValue(text[i + 1]) + DigitValue(text[i + 2])) % 256));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

bool StartsWithNoCase(std::wstring_view text, std::wstring_view lowerPrefix) {
  if (text.size() < lowerPrefix.size()) return false;
  for (std::size_t i = 0; i < lowerPrefix.size(); ++i) {
    // Only text is lowered, so a prefix holding capitals never matches.
    if (std::towlower(static_cast<wint_t>(text[i])) != static_cast<wint_t>(lowerPrefix[i])) return false;
  }
  return true;
}
