#include "cef/cef_string.h"

#include <glib.h>

#include <algorithm>

// wchar_t is UTF-32 here, so GLib's UCS-4 conversions fit; invalid input
// becomes an empty string rather than a half-converted one.
CefString::CefString(const std::string& utf8) {
  // ASCII, the common case of names and codes, needs no converter.
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return c > 0; })) {
    text_.assign(utf8.begin(), utf8.end());
    return;
  }
  glong written = 0;
  gunichar* wide = g_utf8_to_ucs4(utf8.data(), static_cast<glong>(utf8.size()), nullptr, &written, nullptr);
  if (wide) {
    text_.assign(reinterpret_cast<const wchar_t*>(wide), static_cast<std::size_t>(written));
    g_free(wide);
  }
}

std::string CefString::ToString() const {
  if (std::all_of(text_.begin(), text_.end(), [](wchar_t c) { return c > 0 && c < 0x80; })) {
    return std::string(text_.begin(), text_.end());
  }
  glong written = 0;
  gchar* utf8 = g_ucs4_to_utf8(reinterpret_cast<const gunichar*>(text_.data()), static_cast<glong>(text_.size()),
                               nullptr, &written, nullptr);
  std::string result;
  if (utf8) {
    result.assign(utf8, static_cast<std::size_t>(written));
    g_free(utf8);
  }
  return result;
}
