// Menu resource text (embedded, but a build may ship any text).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "win32/code_page.h"
#include "win32/menu_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring text = win32::Utf8ToWideLossy(std::string_view(reinterpret_cast<const char*>(data), size));
  std::wstring error;
  (void)win32::detail::ParseMenuText(text, &error);
  return 0;
}
