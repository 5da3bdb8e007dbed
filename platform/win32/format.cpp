/*
 * Rewrites a wide format from the Windows meaning of its conversions to glibc's, then formats it
 * with vswprintf into a buffer that grows until the text fits or the cap is reached. Flags, width
 * and precision are copied unchanged.
 */
#include "win32/format.h"

#include <algorithm>
#include <cwchar>
#include <vector>

namespace win32 {

std::wstring TranslateWideFormat(const wchar_t* format) {
  std::wstring out;
  if (format == nullptr) return out;
  for (const wchar_t* p = format; *p != L'\0'; ++p) {
    out.push_back(*p);
    if (*p != L'%') continue;
    ++p;
    if (*p == L'%') {
      out.push_back(L'%');
      continue;
    }
    // Flags, width, precision.
    while (*p != L'\0' && std::wcschr(L"-+ #0123456789.*'", *p) != nullptr) out.push_back(*p++);
    // Length modifiers; "h" before s/c means narrow on Windows.
    bool narrow = false;
    bool wide = false;
    std::wstring length;
    while (*p != L'\0' && std::wcschr(L"hlLqjzt", *p) != nullptr) {
      if (*p == L'h') narrow = true;
      if (*p == L'l' || *p == L'w') wide = true;
      length.push_back(*p++);
    }
    if (*p == L'w') {  // Microsoft's "%ws"
      wide = true;
      ++p;
    }
    if (*p == L'\0') break;
    switch (*p) {
      case L's':
      case L'c':
        // Windows' %s and %c take wide arguments, so they get "l": "%s" becomes "%ls". An h
        // modifier is dropped, which leaves glibc's narrow form.
        if (narrow) {
          out.push_back(*p);  // "%hs" -> "%s": narrow in glibc's wide printf
        } else {
          out += L"l";
          out.push_back(*p);
        }
        break;
      case L'S':
      case L'C':
        // %S and %C take narrow arguments unless l or w asks for wide ones: "%S" becomes "%s" and
        // "%lS" becomes "%ls".
        if (wide) out += L"l";
        out.push_back(*p == L'S' ? L's' : L'c');
        break;
      default:
        out += length;
        out.push_back(*p);
        break;
    }
  }
  return out;
}

std::wstring VFormatW(const wchar_t* format, va_list args, std::size_t maxChars) {
  if (format == nullptr) return {};
  const std::wstring translated = TranslateWideFormat(format);
  std::size_t size = 256;
  for (;;) {
    std::vector<wchar_t> buffer(size + 1);
    va_list copy;
    // Each attempt consumes a copy, so args stays usable for the next, larger try.
    va_copy(copy, args);
    const int n = std::vswprintf(buffer.data(), buffer.size(), translated.c_str(), copy);
    va_end(copy);
    if (n >= 0) return std::wstring(buffer.data(), static_cast<std::size_t>(n));
    // vswprintf reports both a too-small buffer and a bad format as -1: grow
    // until the cap, then give back what fitted.
    if (size >= maxChars) {
      buffer[size] = L'\0';
      std::wstring cut(buffer.data());
      if (cut.size() > maxChars) cut.resize(maxChars);
      return cut;
    }
    // With the default cap the sizes run 256, 1024, 4096, and so on up to 1048576 on the seventh
    // try.
    size = std::min(maxChars, size * 4);
  }
}

std::wstring FormatW(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::wstring result = VFormatW(format, args);
  va_end(args);
  return result;
}

}  // namespace win32
