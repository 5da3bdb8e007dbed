// Response header blocks with Set-Cookie lines, as a server sends them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/cookie_text.h"
#include "win32/code_page.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring headers = win32::Utf8ToWideLossy(std::string_view(reinterpret_cast<const char*>(data), size));
  (void)BuildCookieHeader(headers);
  (void)ParseSetCookies(headers);
  return 0;
}
